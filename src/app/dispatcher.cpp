#include "app/dispatcher.hpp"

#include <fmt/format.h>

#include <exception>

#include "app/command_table.hpp"
#include "core/command_args.hpp"
#include "shell/shell.hpp"
#include "util/json.hpp"
#include "util/runtime.hpp"

namespace holvanta {
namespace {

void run_row(const CommandSpec& row, const AppHandle& app, const Json& args, bool bytes, const InvokeReply& reply) {
  if ((row.inject & kInjectState) && !app.state) {
    reply.err(fmt::format("state not managed for field `state` on command `{}`", row.name));
    return;
  }
  // Nothing a page sends may end the thread that answers it, the decoding of its arguments included.
  Result<Json> result = [&]() -> Result<Json> {
    try {
      HV_CHECK(decode_args(row, args, bytes));
      return row.body(app, args, row);
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }();
  if (result) {
    reply.ok(*result);
  } else {
    reply.err(result.error().message);
  }
}

}  // namespace

void dispatch(const std::shared_ptr<AppHandle>& app, InvokeRequest& request, InvokeReply reply) {
  const CommandSpec* row = find_command(request.command);
  if (!row) {
    reply.err(fmt::format("Command {} not found", request.command));
    return;
  }
  static const Json kNoArgs = Json::object();
  const Json& args = request.args ? *request.args : kNoArgs;
  if (row->runs == Runs::Main) {
    run_row(*row, *app, args, request.args_are_bytes, reply);
    return;
  }
  AppHandle handle = *app;
  handle.runtime->spawn([row, handle, args = Json(args), bytes = request.args_are_bytes, reply = std::move(reply)] {
    run_row(*row, handle, args, bytes, reply);
  });
}

std::function<void(InvokeRequest&, InvokeReply)> make_invoke_handler(std::shared_ptr<AppHandle> app) {
  // Held weakly: the shell that keeps this handler belongs to the handle.
  std::weak_ptr<AppHandle> weak = app;
  return [weak](InvokeRequest& request, InvokeReply reply) {
    auto live = weak.lock();
    if (!live) {
      reply.err(fmt::format("Command {} not found", request.command));
      return;
    }
    dispatch(live, request, std::move(reply));
  };
}

}  // namespace holvanta
