// The command dispatcher: serves every invocation of the web interface from the command table.
//
// For one invocation it finds the row by exact name; a name outside the table is answered
// "Command {} not found". A main-thread row is checked, decoded and run at once, inside the call; a
// task row is moved onto the runtime and answered when its body ends.
// Either way the reply channel is answered exactly once: with the body's JSON value, its error text,
// the injected-state error ("state not managed for field `{}` on command `{}`"), or the argument
// error of `decode_args` (core/command_args.hpp).
//
// The handler made by `make_invoke_handler` holds the handle weakly (the shell keeps the handler and
// the handle keeps the shell). The handle is shared with start-up, which fills in `state` before the
// shell delivers the first invocation (`run` builds the rest first); tasks take a copy of it when
// they start.
#pragma once

#include <functional>
#include <memory>

#include "core/handle.hpp"

namespace holvanta {

struct InvokeRequest;
struct InvokeReply;

void dispatch(const std::shared_ptr<AppHandle>& app, InvokeRequest& request, InvokeReply reply);

std::function<void(InvokeRequest&, InvokeReply)> make_invoke_handler(std::shared_ptr<AppHandle> app);

}  // namespace holvanta
