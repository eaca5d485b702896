// The window in front as X11Desktop follows it, on a display server of the test's own where the
// test plays the window manager: it publishes _NET_ACTIVE_WINDOW and makes, renames and ends the
// windows. What was read of the front is kept between calls, so each case checks that a change is
// seen long before the minute after which everything is read again anyway.
#include "platform/linux/x11_desktop.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "gui/wait.hpp"
#include "support/read_line.hpp"
#include "support/scoped_env.hpp"

namespace holvanta {
namespace {

using namespace std::chrono_literals;

// Far below X11Desktop::kRecheckAfter: a change seen only by the periodic read fails.
constexpr auto kSeenWithin = 10s;
static_assert(kSeenWithin < X11Desktop::kRecheckAfter);

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : 0;
  std::free(r);
  return a;
}

void set_class(xcb_connection_t* c, xcb_window_t w, const std::string& instance, const std::string& cls) {
  const std::string both = instance + '\0' + cls + '\0';
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(both.size()), both.data());
}

// A top-level window with a class; `id` reuses an id this connection has handed out before.
xcb_window_t make_window(xcb_connection_t* c, const std::string& cls, xcb_window_t id = 0) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = id ? id : xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  set_class(c, w, "app", cls);
  return w;
}

// Waits until the server has carried out every request sent so far.
void sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

bool exists(xcb_connection_t* c, xcb_window_t w) {
  auto* r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
  std::free(r);
  return r != nullptr;
}

long voluntary_switches_of_this_thread() {
  std::ifstream in("/proc/thread-self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(line.find(':') + 1));
  }
  return -1;
}

class X11DesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    server_ = ::fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    auto number = testing::read_line(fds[0], 60s);
    ::close(fds[0]);
    ASSERT_TRUE(number) << "Xvfb did not start";
    display_ = ":" + *number;
  }
  static void TearDownTestSuite() {
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
  }

  void SetUp() override {
    ASSERT_FALSE(display_.empty());
    wm_ = xcb_connect(display_.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(wm_));
    root_ = xcb_setup_roots_iterator(xcb_get_setup(wm_)).data->root;
    active_ = atom(wm_, "_NET_ACTIVE_WINDOW");
    set_active(0);
    desktop_.emplace();
  }
  void TearDown() override {
    desktop_.reset();
    for (pid_t child : children_) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    if (wm_) xcb_disconnect(wm_);
  }

  void set_active(xcb_window_t w) {
    xcb_change_property(wm_, XCB_PROP_MODE_REPLACE, root_, active_, XCB_ATOM_WINDOW, 32, 1, &w);
    sync(wm_);
  }

  // The front as X11Desktop reports it comes to `cls` (empty: nothing in front) within kSeenWithin.
  ::testing::AssertionResult front_becomes(const std::string& cls, int32_t pid = 0) {
    std::optional<X11Desktop::Window> seen;
    const bool ok = guitest::eventually(
        [&] {
          seen = desktop_->active_window();
          if (cls.empty()) return !seen.has_value();
          return seen && seen->wm_class == cls && (pid == 0 || seen->pid == pid);
        },
        kSeenWithin);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wanted " << (cls.empty() ? "nothing" : cls) << " (pid " << pid
                                         << "), still seeing "
                                         << (seen ? seen->wm_class + " (pid " + std::to_string(seen->pid) + ")"
                                                  : std::string("nothing"));
  }

  // Another client makes a window of class `cls`: its id, with the child's pid.
  std::pair<xcb_window_t, pid_t> window_of_another_client(const std::string& cls) {
    int fds[2];
    if (::pipe(fds) != 0) return {0, -1};
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
      if (xcb_connection_has_error(c)) ::_exit(1);
      const xcb_window_t w = make_window(c, cls);
      sync(c);
      const std::string line = std::to_string(w) + "\n";
      if (::write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    children_.push_back(child);
    auto line = testing::read_line(fds[0], 60s);
    ::close(fds[0]);
    if (!line) return {0, child};
    return {static_cast<xcb_window_t>(std::stoul(*line)), child};
  }

  static inline pid_t server_ = -1;
  static inline std::string display_;
  testing::ScopedEnv env_{{"DISPLAY", display_}};
  xcb_connection_t* wm_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t active_ = 0;
  std::optional<X11Desktop> desktop_;
  std::vector<pid_t> children_;
};

TEST_F(X11DesktopTest, AnotherWindowARenamedWindowAndAWindowBornUnderAnOldIdAreSeenAtOnce) {
  const xcb_window_t a = make_window(wm_, "Alpha");
  const xcb_window_t b = make_window(wm_, "Beta");
  set_active(a);
  ASSERT_TRUE(front_becomes("Alpha", ::getpid()));
  set_active(b);
  EXPECT_TRUE(front_becomes("Beta"));

  set_class(wm_, b, "app", "Renamed");
  sync(wm_);
  EXPECT_TRUE(front_becomes("Renamed"));

  // The window ends and its id comes back as another window, while the active window says the
  // same id all along.
  xcb_destroy_window(wm_, b);
  make_window(wm_, "Reborn", b);
  sync(wm_);
  EXPECT_TRUE(front_becomes("Reborn"));

  set_active(0);
  EXPECT_TRUE(front_becomes(""));
  set_active(a);
  EXPECT_TRUE(front_becomes("Alpha"));
}

// A client's window ids go to the next client that takes its place on the server: the same id in
// front may be another program's window.
TEST_F(X11DesktopTest, AnIdHandedToAnotherClientIsReadAsThatClientsWindow) {
  auto [first, first_pid] = window_of_another_client("First");
  ASSERT_NE(first, 0u);
  set_active(first);
  ASSERT_TRUE(front_becomes("First", first_pid));

  ::kill(first_pid, SIGKILL);
  ::waitpid(first_pid, nullptr, 0);
  ASSERT_TRUE(guitest::eventually([&] { return !exists(wm_, first); }, kSeenWithin)) << "the server kept the window";
  auto [second, second_pid] = window_of_another_client("Second");
  ASSERT_EQ(second, first) << "the server gave the new client other ids: the case does not arise";
  ASSERT_TRUE(front_becomes("Second", second_pid));
  set_class(wm_, second, "app", "Renamed");  // still listened to, though its id was once refused
  sync(wm_);
  EXPECT_TRUE(front_becomes("Renamed", second_pid));
}

TEST_F(X11DesktopTest, WithoutAPublishedActiveWindowTheInputFocusIsFollowed) {
  const xcb_window_t a = make_window(wm_, "Alpha");
  const xcb_window_t b = make_window(wm_, "Beta");
  xcb_map_window(wm_, a);
  xcb_map_window(wm_, b);
  set_active(a);
  ASSERT_TRUE(front_becomes("Alpha"));

  xcb_delete_property(wm_, root_, active_);  // the window manager went away
  xcb_set_input_focus(wm_, XCB_INPUT_FOCUS_POINTER_ROOT, b, XCB_CURRENT_TIME);
  sync(wm_);
  EXPECT_TRUE(front_becomes("Beta"));
  xcb_set_input_focus(wm_, XCB_INPUT_FOCUS_POINTER_ROOT, a, XCB_CURRENT_TIME);
  sync(wm_);
  EXPECT_TRUE(front_becomes("Alpha"));

  set_active(b);  // and came back
  EXPECT_TRUE(front_becomes("Beta"));
}

// The window manager is the client holding the screen's manager selection; the root's check
// window, which any client may point at a window of its own, vouches for no one by itself.
TEST_F(X11DesktopTest, TheWindowManagerIsTheSelectionOwnerNeverAClaimOnTheRoot) {
  auto [game, game_pid] = window_of_another_client("Game");
  ASSERT_NE(game, 0u);
  const xcb_atom_t check = atom(wm_, "_NET_SUPPORTING_WM_CHECK");
  const auto point_check_at = [&](xcb_window_t w) {
    xcb_change_property(wm_, XCB_PROP_MODE_REPLACE, root_, check, XCB_ATOM_WINDOW, 32, 1, &w);
    sync(wm_);
  };
  point_check_at(game);
  EXPECT_EQ(desktop_->window_manager_pid(), std::nullopt) << "the root's property alone named the game";

  const xcb_window_t own = make_window(wm_, "Manager");
  xcb_set_selection_owner(wm_, own, atom(wm_, "WM_S0"), XCB_CURRENT_TIME);
  point_check_at(own);
  EXPECT_EQ(desktop_->window_manager_pid(), ::getpid());
  point_check_at(game);
  EXPECT_NE(desktop_->window_manager_pid(), game_pid) << "the game took the window manager's place";
  EXPECT_EQ(desktop_->window_manager_pid(), std::nullopt);
}

// The watchers ask every second: a front that stays costs no round trip to the server, which
// would put the asking thread to sleep until the reply.
TEST_F(X11DesktopTest, AFrontThatStaysIsAnsweredWithoutWaitingForTheServer) {
  const xcb_window_t a = make_window(wm_, "Alpha");
  set_active(a);
  ASSERT_TRUE(front_becomes("Alpha"));
  const long before = voluntary_switches_of_this_thread();
  ASSERT_GE(before, 0);
  for (int i = 0; i < 50; ++i) {
    auto front = desktop_->active_window();
    ASSERT_TRUE(front && front->wm_class == "Alpha");
  }
  EXPECT_LT(voluntary_switches_of_this_thread() - before, 10);
}

}  // namespace
}  // namespace holvanta
