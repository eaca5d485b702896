// Commands as the web interface reaches them: by name through the dispatcher's table, on the
// headless shell. `call` answers the reply's JSON text or the error text, and expects one reply.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/command_table.hpp"
#include "app/dispatcher.hpp"
#include "commands_fixture.hpp"

namespace holvanta::testing {

class DispatchedCommandsTest : public CommandsTest {
 public:
  void SetUp() override {
    CommandsTest::SetUp();
    handle_ = std::make_shared<AppHandle>(app_);
    shell_->set_invoke_handler(make_invoke_handler(handle_));
  }
  void TearDown() override {
    shell_->set_invoke_handler(nullptr);  // the handler holds the handle, which holds the shell
    CommandsTest::TearDown();
  }
  std::string call(const std::string& command, Json args = Json::object()) {
    auto out = shell_->invoke(command, std::move(args));
    EXPECT_EQ(out->replies, 1) << command;
    // A reply is what the command map says the page receives.
    if (out->ok) {
      if (const CommandSpec* spec = find_command(command)) {
        WireRecords records;
        const Json type = spec->reply(records);
        auto fits = wire_conforms(*out->ok, type, records);
        EXPECT_TRUE(fits) << command << ": " << (fits ? "" : fits.error().message);
      }
    }
    return out->ok ? out->ok->dump() : out->err.value_or("<no reply>");
  }
  std::shared_ptr<AppHandle> handle_;
};

}  // namespace holvanta::testing
