// A real GtkShell in a real window: the harness plays the agent's part (handlers, a couple of
// commands) while the fixture pages play the web interface's. It runs the stages in order and
// reports every check; the exit status is the number of failed checks (1 on a hang).
//
//   shell_harness            the whole scenario, in a fresh temporary HOME and XDG folders
//   shell_harness second     a second launch only (the scenario starts it itself)
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "config/app_config.hpp"
#include "config/assets.hpp"
#include "config/version.hpp"
#include "process_support.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/x11_time.hpp"
#include "shell/shell.hpp"
#include "temp_home.hpp"
#include "util/json.hpp"
#include "wait.hpp"
#include "x11_support.hpp"

namespace holvanta {
const AssetTable& gui_fixture_assets();
}

namespace {

using namespace holvanta;
namespace fs = std::filesystem;

std::atomic<int> g_failures{0};
std::string g_stage = "start";  // main thread only

void check(bool ok, const std::string& what) {
  std::cout << (ok ? "PASS " : "FAIL ") << what << std::endl;
  if (!ok) ++g_failures;
}

// A key of a page's result object, null when the page left it out.
// The page builds these objects itself: their content is checked, not their key order.
nlohmann::json at(const Json& object, const char* key) {
  return object.contains(key) ? nlohmann::json(object[key]) : nlohmann::json();
}

GtkShellOptions harness_options() {
  auto options = default_gtk_shell_options(paths::process_env());
  if (!options) {
    std::cerr << "no shell options: " << options.error().message << "\n";
    std::exit(1);
  }
  options->assets = &gui_fixture_assets();
  return *options;
}

// --- outside helpers ----------------------------------------------------------------------------

// Share of the screen's pixels that have the fixture page's colour (#F26C2A).
double orange_share_of_screen() {
  FILE* pipe = popen("import -window root -depth 8 ppm:- 2>/dev/null", "r");
  if (!pipe) return -1;
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) data.append(buf, n);
  pclose(pipe);
  int width = 0, height = 0, maxval = 0, offset = 0;
  if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &offset) != 3 || maxval != 255) return -1;
  const size_t start = static_cast<size_t>(offset) + 1,
               pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (data.size() < start + pixels * 3) return -1;
  size_t orange = 0;
  for (size_t i = 0; i < pixels; ++i) {
    auto px = [&](size_t c) { return static_cast<unsigned char>(data[start + i * 3 + c]); };
    if (std::abs(px(0) - 0xF2) <= 3 && std::abs(px(1) - 0x6C) <= 3 && std::abs(px(2) - 0x2A) <= 3) ++orange;
  }
  return static_cast<double>(orange) / static_cast<double>(pixels);
}

// Whether one of this process's windows is a tray icon that a system tray has embedded and shown.
bool embedded_tray_icon_mapped() {
  GList* toplevels = gtk_window_list_toplevels();
  bool found = false;
  for (GList* it = toplevels; it; it = it->next) {
    // GTK's tray icon is an XEmbed plug; its X11 header would bring Xlib's macros along.
    auto* widget = static_cast<GtkWidget*>(it->data);
    if (!g_type_is_a(G_OBJECT_TYPE(widget), g_type_from_name("GtkPlug"))) continue;
    gboolean embedded = FALSE;
    g_object_get(widget, "embedded", &embedded, nullptr);
    if (embedded && gtk_widget_get_mapped(widget)) found = true;
  }
  g_list_free(toplevels);
  return found;
}

// --- the scenario -------------------------------------------------------------------------------

class Scenario {
 public:
  explicit Scenario(std::shared_ptr<Shell> shell) : shell_(std::move(shell)) {}

  void install() {
    shell_->set_invoke_handler([this](InvokeRequest& req, InvokeReply reply) { on_invoke(req, std::move(reply)); });
    shell_->set_window_event_handler([this](WindowEvent& ev) { on_window_event(ev); });
    shell_->set_run_event_handler([this](RunEvent& ev) { on_run_event(ev); });
    shell_->set_second_instance_handler([this] {
      second_instance_seen_ = true;
      (void)shell_->show_window("main");
      (void)shell_->focus_window("main");
    });
    shell_->set_tray_handler([](const std::string&) {});
  }

  holvanta::Status setup(const fs::path& temp_root) {
    g_stage = "setup";
    check(shell_->has_window("main"), "window main exists before setup, created from the configuration");
    check(shell_->is_window_visible("main") == holvanta::Result<bool>(false), "window main starts hidden");
    check(!shell_->monitors().empty() && shell_->primary_monitor().has_value(), "monitors are listed");
    {
      // A desktop whose tray is an X11 system tray (no StatusNotifier host on the bus): the icon is
      // embedded there, and the toolkit asserts nothing on the way.
      tray_host_ = guitest::start_program("/usr/bin/trayer", "/dev/null", "/dev/null");
      check(guitest::eventually([] { return x11_system_tray_present(); }, guitest::kStartDeadline),
            "an X11 system tray runs (trayer)");
      int asserted = 0;
      const guint handler = g_log_set_handler(
          "Gdk", G_LOG_LEVEL_CRITICAL,
          [](const gchar*, GLogLevelFlags, const gchar* message, gpointer n) {
            std::cout << "Gdk-CRITICAL " << message << std::endl;
            ++*static_cast<int*>(n);
          },
          &asserted);
      check(shell_
                ->set_tray(
                    "Holvanta - Ebeveyn Kontrol",
                    {{"show", "Göster / Show"}, {"parent", "Ebeveyn Paneli / Parent Panel"}, {"quit", "Çıkış / Quit"}})
                .has_value(),
            "the tray is built");
      check(guitest::eventually(
                [] {
                  while (g_main_context_iteration(nullptr, FALSE)) {
                  }
                  return embedded_tray_icon_mapped();
                },
                guitest::kStartDeadline),
            "the tray icon is embedded in the system tray and shown");
      // The embedding's last events, through a round trip to the display.
      gdk_display_sync(gdk_display_get_default());
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_log_remove_handler("Gdk", handler);
      check(asserted == 0, "embedding the tray icon raises no toolkit assertion");
    }
    {
      // The menu is rebuilt on every change of language: the one it replaces must still be a live
      // widget when it is let go (the indicator drops its own hold on it first).
      int refused = 0;
      const guint handler = g_log_set_handler(
          "Gtk", G_LOG_LEVEL_CRITICAL,
          [](const gchar*, GLogLevelFlags, const gchar*, gpointer n) { ++*static_cast<int*>(n); }, &refused);
      for (int i = 0; i < 3; ++i) {
        check(shell_->set_tray("Holvanta - Parental Control", {{"show", "Show"}, {"quit", "Quit"}}).has_value(),
              "the tray is built again");
        // Let the indicator finish with the menu it was handed, as the running program would.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
      }
      g_log_remove_handler("Gtk", handler);
      check(refused == 0, "replacing the tray menu raises no toolkit assertion");
    }
    check(shell_->set_activation_policy(ActivationPolicy::Accessory).has_value(), "the activation policy is applied");

    check(shell_->set_autostart(true).has_value(), "start at login can be enabled");
    const fs::path entry = temp_root / "config/autostart/com.quarnivel.holvanta.desktop";
    std::ifstream in(entry);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    check(text.find("\"--minimized\"") != std::string::npos, "the autostart entry starts the program minimized");
    check(shell_->autostart_enabled() == holvanta::Result<bool>(true), "start at login reads as enabled");
    check(shell_->set_autostart(false).has_value() && !fs::exists(entry), "start at login can be disabled");

    check(
        shell_->create_window(app_config().main_window).error().message == "a window with label `main` already exists",
        "a second window with a taken label is refused");
    check(shell_->show_window("main").has_value() && shell_->focus_window("main").has_value(), "window main is shown");
    g_stage = "waiting for the page";
    return {};
  }

  bool exit_seen() const { return exit_seen_; }
  // The tray host goes with the scenario: the display is shared with the next test.
  void stop_tray_host() {
    if (tray_host_ <= 0) return;
    kill(tray_host_, SIGTERM);
    guitest::wait_exit(tray_host_, guitest::kStepDeadline);
    tray_host_ = -1;
  }
  bool finished() const { return finished_; }

 private:
  void on_invoke(InvokeRequest& req, InvokeReply reply) {
    const Json& args = *req.args;
    if (req.command == "echo") {
      reply.ok(args);
    } else if (req.command == "later") {
      std::thread([reply = std::move(reply)] { reply.ok(Json{{"from", "thread"}}); }).detach();
    } else if (req.command == "fails") {
      reply.err("boom \"quoted\"");
    } else if (req.command == "dropped") {
      // never answered
    } else if (req.command == "bytes") {
      reply.ok(Json{{"flagged", req.args_are_bytes}, {"args", args}});
    } else if (req.command == "page-results") {
      reply.ok(nullptr);
      page_results(args);
    } else if (req.command == "page-error") {
      check(false, "the page's script ran without error: " + args.dump());
      finish();
    } else if (req.command == "event-seen") {
      reply.ok(nullptr);
      event_seen(args);
    } else if (req.command == "overlay-results") {
      reply.ok(nullptr);
      overlay_results(req.window_label, args);
    } else {
      reply.err("Command " + req.command + " not found");
    }
  }

  void page_results(const Json& r) {
    g_stage = "page results";
    std::cout << "page results: " << r.dump() << std::endl;
    check(at(r, "echo") == nlohmann::json{{"value", {{"text", "hi"}, {"n", 2}}}},
          "an inline command's reply reaches the page");
    check(at(r, "later") == nlohmann::json{{"value", {{"from", "thread"}}}},
          "a reply from another thread reaches the page");
    check(at(r, "fails") == nlohmann::json{{"error", "boom \"quoted\""}},
          "an error reaches the page as its plain text");
    check(at(r, "dropped") == nlohmann::json{{"error", "the command ended without a reply"}},
          "a dropped reply still answers the page");
    check(at(r, "version") == nlohmann::json{{"value", std::string(config::kVersion)}},
          "window main may ask for the version");
    check(at(r, "bytes") == nlohmann::json{{"value", {{"flagged", true}, {"args", {1, 2}}}}},
          "a binary payload arrives flagged, as its bytes");
    check(at(r, "inlineHandlerRan") == false, "an inline event handler is blocked by the policy");
    auto text = [&](const char* key) { return r.contains(key) && r[key].is_string() ? r[key].get<std::string>() : ""; };
    check(text("routeType") == "text/html", "a route of the application is served as text/html");
    check(text("routeCsp").starts_with("default-src 'self'; script-src 'self' 'sha256-"),
          "an HTML response carries the policy with the script hash");
    check(at(r, "localStorage") == "kept", "pages can use local storage");
    guitest::DisplayWatch display;
    auto size = display.size("main");
    check(size && size->first == 1024 && size->second == 768,
          "window main measures its configured 1024 x 768, its minimum no taller than a small screen (" +
              (size ? std::to_string(size->first) + " x " + std::to_string(size->second) : std::string("absent")) +
              ")");

    g_stage = "event";
    const Json payload = {{"n", 1}, {"s", "</script>\"');"}, {"u", "S\xC3\xBCre"}};
    std::thread([shell = shell_, payload] { shell->emit("ping", payload); }).detach();
  }

  void event_seen(const Json& args) {
    if (at(args, "event") == "window-visibility-changed") {
      std::lock_guard lock(visibility_mu_);
      visibility_ = at(args, "payload");
      return;
    }
    if (at(args, "event") != "ping") return;  // e.g. "close-requested", checked later
    check(at(args, "payload") == nlohmann::json({{"n", 1}, {"s", "</script>\"');"}, {"u", "S\xC3\xBCre"}}),
          "an event emitted from another thread reaches the page intact");

    g_stage = "overlay";
    WindowSpec overlay;
    overlay.label = "eye-break";
    overlay.url = "overlay.html?lang=en";
    overlay.title = "Holvanta";
    overlay.width = 360;
    overlay.height = 64;
    overlay.decorations = false;
    overlay.resizable = false;
    overlay.transparent = true;
    overlay.always_on_top = true;
    overlay.focus = false;
    overlay.shadow = false;
    overlay.visible = false;
    overlay.all_workspaces = true;
    check(shell_->create_window(overlay).has_value(), "an overlay window is created");
    check(shell_->set_ignore_cursor_events("eye-break", true).has_value(), "the overlay lets clicks through");
    check(shell_->set_physical_position("eye-break", 100, 14).has_value(), "the overlay is placed");
    check(shell_->show_window("eye-break").has_value(), "the overlay is shown");
  }

  void overlay_results(const std::string& label, const Json& r) {
    std::cout << "overlay results: " << r.dump() << std::endl;
    check(label == "eye-break", "the overlay's message names its window");
    check(at(r, "ownScriptRan") == true, "a page's own inline script runs (its hash is in the policy)");
    check(at(r, "tamperedScriptRan") == false, "an inline script whose hash is not in the policy does not run");
    check(at(r, "lang") == "en", "the query reaches the page");
    guitest::DisplayWatch display;
    check(display.on_all_workspaces("eye-break") == true, "the overlay is on every workspace");
    check(at(r, "version") == nlohmann::json{{"error", "shell:app_version not allowed in window `eye-break`"}},
          "an overlay window may not call the shell's operations");
    check(shell_->close_window("eye-break").has_value() && !shell_->has_window("eye-break"), "the overlay is closed");

    g_stage = "second launch";
    std::thread([shell = shell_, this] {
      pid_t pid = fork();
      if (pid == 0) {
        execl("/proc/self/exe", "shell_harness", "second", static_cast<char*>(nullptr));
        _exit(127);
      }
      int status = -1;
      waitpid(pid, &status, 0);
      shell->post([this, status] { second_launch_ended(status); });
    }).detach();
  }

  void second_launch_ended(int status) {
    check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the second launch exits with status 0");
    check(second_instance_seen_, "the running instance heard of the second launch");
    check(shell_->is_window_visible("main") == holvanta::Result<bool>(true), "window main is shown after the handover");

    g_stage = "screenshot";
    std::thread([shell = shell_, this] {
      // The window is mapped before the page is painted into it: look until it is drawn.
      double share = 0;
      guitest::eventually([&] { return (share = orange_share_of_screen()) > 0.2; }, guitest::kStepDeadline,
                          std::chrono::milliseconds(200));
      shell->post([this, share] {
        check(share > 0.2, "the screenshot shows the page (share of page colour " + std::to_string(share) + ")");
        visibility_stage();
      });
    }).detach();
  }

  // The page hears its window being hidden, covered and shown again.
  void visibility_stage() {
    g_stage = "visibility";
    std::thread([shell = shell_, this] {
      auto told = [this](const char* state) {
        return guitest::eventually([&] {
          std::lock_guard lock(visibility_mu_);
          return visibility_.is_object() && visibility_.value("state", "") == state;
        });
      };
      shell->post([shell] { (void)shell->hide_window("main"); });
      check(told("hidden"), "the page hears that its window was hidden");
      shell->post([shell] { (void)shell->show_window("main"); });
      check(told("visible"), "the page hears that its window is shown again");
      {
        guitest::ScreenCover cover;
        check(cover.ok() && told("covered"), "the page hears that its window is covered");
      }
      check(told("visible"), "the page hears that its window is uncovered");
      {
        // Here X tells no window it is covered: the stacking order must.
        guitest::CompositingDesktop compositing;
        guitest::ScreenCover part(0.5);
        {
          guitest::ScreenCover cover;
          check(compositing.ok() && part.ok() && cover.ok() && told("covered"),
                "on a compositing desktop, the page hears that its window is covered");
        }
        check(told("visible"), "on a compositing desktop, a window half covered is still seen");
      }
      shell->post([this] {
        g_stage = "close request";
        check(guitest::send_close_request("main"), "window main is found on the display");
      });
    }).detach();
  }

  void on_window_event(WindowEvent& ev) {
    if (ev.kind != WindowEventKind::CloseRequested || ev.label != "main") return;
    *ev.prevent_close = true;
    close_refused_ = true;
    shell_->emit("close-requested", nullptr);
    shell_->post([this] {
      check(close_refused_ && shell_->has_window("main"), "closing window main can be refused");
      g_stage = "exit";
      refuse_exit_ = true;
      shell_->request_exit(0);
      check(!exit_seen_ && shell_->has_window("main"), "an exit request can be refused");
      refuse_exit_ = false;
      shell_->request_exit(0);
    });
  }

  void on_run_event(RunEvent& ev) {
    if (ev.kind == RunEventKind::ExitRequested && refuse_exit_) *ev.prevent_exit = true;
    if (ev.kind == RunEventKind::Exit) {
      exit_seen_ = true;
      finish();
    }
  }

  void finish() {
    finished_ = true;
    shell_->exit(0);
  }

  std::shared_ptr<Shell> shell_;
  std::mutex visibility_mu_;
  Json visibility_;  // guarded by visibility_mu_; the last "window-visibility-changed" payload
  bool second_instance_seen_ = false;
  bool close_refused_ = false;
  bool refuse_exit_ = false;
  bool exit_seen_ = false;
  bool finished_ = false;
  pid_t tray_host_ = -1;  // main thread only
};

int run_second_launch() {
  auto shell = make_gtk_shell(harness_options());
  return shell->run([]() -> holvanta::Status { return fail("the second launch must not start an agent"); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "second") return run_second_launch();

  const char* home = std::getenv("HOME");
  const fs::path real_home = home ? home : getpwuid(getuid())->pw_dir;
  const auto since = fs::file_time_type::clock::now();
  int code = 0;
  {
    guitest::TempHome temp;
    auto shell = make_gtk_shell(harness_options());
    Scenario scenario(shell);
    scenario.install();

    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::thread watchdog([&] {
      std::unique_lock lock(mu);
      if (!cv.wait_for(lock, std::chrono::seconds(240), [&] { return done; })) {
        std::cout << "FAIL the scenario hung at stage: " << g_stage << std::endl;
        std::_Exit(1);
      }
    });

    code = shell->run([&] { return scenario.setup(temp.root); });
    {
      std::lock_guard lock(mu);
      done = true;
    }
    cv.notify_all();
    watchdog.join();
    scenario.stop_tray_host();

    check(code == 0, "run returns the exit code");
    check(scenario.exit_seen(), "the Exit event was delivered");
    check(fs::exists(temp.root / "data/com.quarnivel.holvanta/webview"),
          "the web view keeps its data in the data folder");
    check(!fs::exists(temp.root / "run/com.quarnivel.holvanta/com.quarnivel.holvanta.sock"),
          "the single-instance socket is removed at exit");
  }
  auto outside = guitest::written_outside(real_home, since);
  for (const auto& p : outside) std::cout << "written outside the temporary home: " << p << std::endl;
  check(outside.empty(), "nothing was written outside the temporary home");
  std::cout << (g_failures == 0 ? "all checks passed" : std::to_string(g_failures.load()) + " checks failed")
            << std::endl;
  return g_failures > 0 ? 1 : 0;
}
