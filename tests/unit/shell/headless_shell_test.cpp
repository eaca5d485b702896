#include <gtest/gtest.h>

#include "shell/headless/headless_shell.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {

TEST(HeadlessShell, PostedWorkRunsInOrderIncludingWorkPostedWhilePumping) {
  HeadlessShell shell;
  std::vector<int> order;
  shell.post([&] {
    order.push_back(1);
    shell.post([&] { order.push_back(3); });
  });
  shell.post([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(shell.run_pending(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(shell.has_pending());
}

TEST(HeadlessShell, WindowsByLabelWithTheShellsErrors) {
  HeadlessShell shell;
  WindowSpec spec;
  spec.label = "toast";
  spec.visible = false;
  ASSERT_TRUE(shell.create_window(spec));
  auto again = shell.create_window(spec);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "a window with label `toast` already exists");

  EXPECT_FALSE(shell.show_window("missing"));
  EXPECT_FALSE(*shell.is_window_visible("toast"));
  ASSERT_TRUE(shell.show_window("toast"));
  EXPECT_TRUE(*shell.is_window_visible("toast"));

  shell.inject_failure("focus", "toast");
  auto focus = shell.focus_window("toast");
  ASSERT_FALSE(focus);
  EXPECT_EQ(focus.error().message, "injected failure: focus");
  shell.clear_failures();
  EXPECT_TRUE(shell.focus_window("toast"));

  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"create toast ", "create toast ", "show missing", "show toast",
                                                     "focus toast", "focus toast"}));
}

TEST(HeadlessShell, WorkForAWindowWaitsUntilItIsShownAndNotMinimised) {
  HeadlessShell shell;
  std::vector<std::string> ran;
  auto note = [&](const char* what) { return [&ran, what] { ran.push_back(what); }; };
  shell.when_window_up("main", note("before it exists"));
  shell.add_window({.label = "main"}, false);
  shell.when_window_up("main", note("while hidden"));
  ASSERT_TRUE(shell.show_window("main"));
  shell.set_minimized("main", true);
  shell.when_window_up("main", note("while minimised"));
  EXPECT_EQ(shell.run_pending(), 2u);
  EXPECT_EQ(ran, (std::vector<std::string>{"before it exists", "while hidden"}));

  // Closed and made again under its label: the work still waits for it.
  ASSERT_TRUE(shell.close_window("main"));
  ASSERT_TRUE(shell.create_window({.label = "main", .visible = false}));
  ASSERT_TRUE(shell.show_window("main"));
  EXPECT_EQ(shell.run_pending(), 1u);
  shell.when_window_up("main", note("while up"));
  EXPECT_EQ(ran, (std::vector<std::string>{"before it exists", "while hidden", "while minimised", "while up"}));

  ASSERT_TRUE(shell.hide_window("main"));
  shell.when_window_up("main", note("never"));
  shell.end_loop();
  ASSERT_TRUE(shell.show_window("main"));
  EXPECT_EQ(shell.run_pending(), 0u);
  EXPECT_EQ(ran.size(), 4u);
}

TEST(HeadlessShell, ExitRequestGoesThroughTheRunHandler) {
  HeadlessShell shell;
  bool refuse = true;
  std::vector<RunEventKind> seen;
  shell.set_run_event_handler([&](RunEvent& ev) {
    seen.push_back(ev.kind);
    if (ev.kind == RunEventKind::ExitRequested && refuse) *ev.prevent_exit = true;
  });
  shell.request_exit(0);
  shell.run_pending();
  EXPECT_FALSE(shell.exit_code());

  refuse = false;
  shell.request_exit(3);
  shell.run_pending();
  EXPECT_EQ(shell.exit_code(), 3);
  EXPECT_EQ(seen,
            (std::vector<RunEventKind>{RunEventKind::ExitRequested, RunEventKind::ExitRequested, RunEventKind::Exit}));
}

TEST(HeadlessShell, InvokeKeepsTheFirstReplyAndCountsEvery) {
  HeadlessShell shell;
  shell.set_invoke_handler([](InvokeRequest& req, InvokeReply reply) {
    reply.ok(Json{{"echo", (*req.args)["x"]}, {"cmd", req.command}});
    reply.err("late");
  });
  auto out = shell.invoke("ping", Json{{"x", 5}});
  ASSERT_TRUE(out->ok);
  EXPECT_EQ((*out->ok)["echo"], 5);
  EXPECT_EQ((*out->ok)["cmd"], "ping");
  EXPECT_FALSE(out->err);
  EXPECT_EQ(out->replies, 2);
}

TEST(HeadlessShell, AcceptedCloseRequestClosesTheWindow) {
  HeadlessShell shell;
  WindowSpec spec;
  spec.label = "main";
  shell.add_window(spec, true);
  shell.set_window_event_handler([](WindowEvent& ev) { *ev.prevent_close = true; });
  EXPECT_TRUE(shell.window_event("main", WindowEventKind::CloseRequested));
  EXPECT_TRUE(shell.has_window("main"));
  shell.set_window_event_handler([](WindowEvent&) {});
  EXPECT_FALSE(shell.window_event("main", WindowEventKind::CloseRequested));
  EXPECT_FALSE(shell.has_window("main"));
}

}  // namespace
}  // namespace holvanta
