// GtkShell: the web context, the asset scheme, the invoke bridge, navigation policy, scripts and
// events.
#include <fmt/core.h>

#include <gio/gio.h>

#include "config/app_config.hpp"
#include "config/asset_resolver.hpp"
#include "config/shell_commands.hpp"
#include "shell/desktop/desktop_paths.hpp"
#include "shell/desktop/engine_environment.hpp"
#include "shell/desktop/gl_renderer.hpp"
#include "shell/gtk/gtk_automation.hpp"
#include "shell/gtk/gtk_shell_impl.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {
namespace {
constexpr const char* kHandlerName = "holvanta";
constexpr guint kWebProcessMemoryLimitMb = 160;

std::string local_prefix() { return std::string(config::kAssetOrigin) + "/"; }

bool is_local_uri(std::string_view uri) { return uri.starts_with(local_prefix()) || uri == config::kAssetOrigin; }

bool scheme_allowed(std::string_view uri, const std::vector<std::string>& schemes) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme(uri.substr(0, colon));
  for (auto& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
  for (const auto& s : schemes)
    if (s == scheme) return true;
  return false;
}

// One page's reply channel. Answered at most once; if every copy of the InvokeReply is dropped
// unanswered, the page still gets an error. WebKit objects are only touched on the main thread.
class PendingReply {
 public:
  PendingReply(std::weak_ptr<GtkShell> shell, WebKitScriptMessageReply* reply, JSCContext* context)
      : shell_(std::move(shell)),
        reply_(webkit_script_message_reply_ref(reply)),
        context_(static_cast<JSCContext*>(g_object_ref(context))) {}

  ~PendingReply() {
    if (!done_.exchange(true)) send(std::string("the command ended without a reply"));
  }

  void answer(std::variant<Json, std::string> outcome) {
    if (done_.exchange(true)) return;
    send(std::move(outcome));
  }

 private:
  static void finish(WebKitScriptMessageReply* reply, JSCContext* context,
                     const std::variant<Json, std::string>& outcome) {
    if (const Json* value = std::get_if<Json>(&outcome)) {
      std::string text = value->dump(-1, ' ', false, Json::error_handler_t::replace);
      JSCValue* js = jsc_value_new_from_json(context, text.c_str());
      webkit_script_message_reply_return_value(reply, js);
      g_object_unref(js);
    } else {
      webkit_script_message_reply_return_error_message(reply, std::get<std::string>(outcome).c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }

  void send(std::variant<Json, std::string> outcome) {
    WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
    JSCContext* context = std::exchange(context_, nullptr);
    auto shell = shell_.lock();
    if (!shell) return;  // the process is ending; the page goes with it
    if (shell->on_main_thread()) {
      finish(reply, context, outcome);
    } else {
      shell->post([reply, context, outcome = std::move(outcome)] { finish(reply, context, outcome); });
    }
  }

  std::weak_ptr<GtkShell> shell_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> done_{false};
};

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<GtkShell*>(data)->serve_scheme_request(request);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* w = static_cast<GtkShellWindow*>(data);
  w->shell->handle_script_message(w, message, reply);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* w = static_cast<GtkShellWindow*>(data);
  w->shell->window_visibility_changed(w, /*again=*/true);
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* w = static_cast<GtkShellWindow*>(data);
  w->shell->web_process_ended(w, reason);
}

gboolean reload_cb(gpointer data) {
  auto* w = static_cast<GtkShellWindow*>(data);
  w->reload_source = 0;
  w->shell->reload_page(w);
  return G_SOURCE_REMOVE;
}

// The driver ended its session: nobody else would ever close this window, so the program ends.
void on_automation_close(WebKitWebView*, gpointer data) {
  log::info(log_target::kShell, "[Shell] the automation session closed window main");
  static_cast<GtkShell*>(data)->exit(0);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* w = static_cast<GtkShellWindow*>(data);
  return w->shell->decide_policy(w, decision, type) ? TRUE : FALSE;
}

// Runs first in every page: rejections reach the page as the plain error text, not wrapped in an
// Error object; binary arguments (which would arrive as plain objects) travel as an array of byte
// values marked "bytes".
constexpr const char* kBridgeScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.holvanta;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const wire = (message) => {
    if (!message || typeof message !== 'object') return message;
    const a = message.args;
    if (!(a instanceof ArrayBuffer) && !ArrayBuffer.isView(a)) return message;
    const view = a instanceof ArrayBuffer ? new Uint8Array(a) : new Uint8Array(a.buffer, a.byteOffset, a.byteLength);
    return { cmd: message.cmd, args: Array.from(view), bytes: true };
  };
  Object.defineProperty(handler, 'postMessage', {
    value: (message) => post(wire(message)).catch((e) => { throw (e instanceof Error ? e.message : e); }),
  });
})();)JS";

}  // namespace

std::string page_uri(const std::string& url) {
  if (url.starts_with(std::string(config::kAssetScheme) + "://")) return url;
  std::string_view rest = url;
  while (rest.starts_with('/')) rest.remove_prefix(1);
  return local_prefix() + std::string(rest);
}

WebKitWebView* create_web_view(GtkShell* shell, GtkShellWindow* w, WebKitWebContext* context) {
  w->content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(w->content, kHandlerName, nullptr);
  g_signal_connect(w->content, "script-message-with-reply-received::holvanta", G_CALLBACK(on_script_message), w);
  WebKitUserScript* bridge = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(w->content, bridge);
  webkit_user_script_unref(bridge);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, shell->options().developer_extras);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  if (shell->software_gl()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  const bool driven = shell->options().automation != nullptr && w->label == kMainWindow;
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            w->content, "settings", settings, "is-controlled-by-automation",
                                            driven ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), w);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), w);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), w);
  if (driven) g_signal_connect(view, "close", G_CALLBACK(on_automation_close), shell);
  return view;
}

Status GtkShell::init_web_context() {
  WebKitWebsiteDataManager* manager = nullptr;
  if (options_.web_data_dir.empty()) {
    manager = webkit_website_data_manager_new_ephemeral();
  } else if (auto folders = desktop::prepare_web_folders(options_.web_data_dir, options_.web_cache_dir); !folders) {
    log::warn(log_target::kShell, "[Shell] {}: the page's data is kept in memory for this run",
              folders.error().message);
    manager = webkit_website_data_manager_new_ephemeral();
  } else {
    const auto cache = options_.web_cache_dir.empty() ? options_.web_data_dir / "cache" : options_.web_cache_dir;
    manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                       options_.web_data_dir.c_str(), "base-cache-directory",
                                                       cache.c_str(), nullptr));
  }
  software_gl_ = desktop::software_gl_only(desktop::read_gl_facts());
  if (software_gl_)
    log::info(log_target::kShell, "[Shell] GL renders in software here: the web views do not composite");
  // The engine lets a web process grow to a third of the machine's memory (at most 3 GB) before it
  // frees anything; the interface, on screen all day, is held to a small budget instead: past a
  // third of it the engine drops its caches and collects, past half it does so harder, at its check
  // every 30 seconds. Never killed. Half the budget sits just above what the child's home writes
  // (70-80 MB) and below what the parent's pages leave behind them (100-130 MB): the code, heap and
  // caches only they used are let go at the first check after the parent goes back to child mode.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebProcessMemoryLimitMb);
  web_context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                 "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string scheme(config::kAssetScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), on_scheme_request, this, nullptr);
  if (options_.automation) {
    options_.automation->attach(web_context_, [this]() -> WebKitWebView* {
      auto it = windows_.find(kMainWindow);
      return it == windows_.end() ? nullptr : it->second->view;
    });
  }

  if (!options_.icon_png.empty()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(options_.icon_png.data()),
                                options_.icon_png.size(), &error) &&
        gdk_pixbuf_loader_close(loader, &error)) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) icon_ = GDK_PIXBUF(g_object_ref(pixbuf));
    } else {
      log::warn(log_target::kShell, "[Shell] the window icon cannot be read: {}",
                error ? error->message : "unknown error");
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_clear_error(&error);
    g_object_unref(loader);
  }
  return {};
}

void GtkShell::serve_scheme_request(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  Result<ServedAsset> served = options_.assets ? serve_asset(*options_.assets, path ? path : "", options_.csp)
                                               : Result<ServedAsset>(fail(kAssetNotFound));
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::string(std::move(served->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, served->mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", served->mime.c_str());
  if (served->csp) soup_message_headers_append(headers, "Content-Security-Policy", served->csp->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void GtkShell::handle_script_message(GtkShellWindow* w, JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(weak_from_this(), reply, jsc_value_get_context(message));
  const char* uri = webkit_web_view_get_uri(w->view);
  const bool local = uri && is_local_uri(uri);

  std::string cmd;
  if (jsc_value_is_object(message)) {
    JSCValue* cmd_value = jsc_value_object_get_property(message, "cmd");
    if (jsc_value_is_string(cmd_value)) {
      gchar* text = jsc_value_to_string(cmd_value);
      cmd = text;
      g_free(text);
    }
    g_object_unref(cmd_value);
  }
  if (cmd.empty()) {
    pending->answer(std::string("invalid invoke message: expected {cmd, args}"));
    return;
  }
  if (auto answer = answer_shell_command(w->label, local, cmd)) {
    if (*answer)
      pending->answer(**answer);
    else
      pending->answer(answer->error().message);
    return;
  }
  if (!local) {
    log::warn(log_target::kShell, "[Shell] `{}` refused: window `{}` does not show the program's own page", cmd,
              w->label);
    pending->answer(fmt::format("{} refused: the page is not the program's own", cmd));
    return;
  }

  Json args = Json::object();
  JSCValue* bytes_value = jsc_value_object_get_property(message, "bytes");
  const bool bytes = jsc_value_is_boolean(bytes_value) && jsc_value_to_boolean(bytes_value);
  g_object_unref(bytes_value);
  JSCValue* args_value = jsc_value_object_get_property(message, "args");
  if (!jsc_value_is_undefined(args_value) && !jsc_value_is_null(args_value)) {
    gchar* text = jsc_value_to_json(args_value, 0);
    args = text ? Json::parse(text, nullptr, false) : Json();
    g_free(text);
  }
  g_object_unref(args_value);
  if (args.is_discarded()) {
    pending->answer(fmt::format("invalid args for command `{}`", cmd));
    return;
  }
  if (!invoke_handler_) {
    pending->answer(fmt::format("Command {} not found", cmd));
    return;
  }

  InvokeRequest request{w->label, cmd, &args, bytes};
  InvokeReply replier{[pending](const Json& value) { pending->answer(value); },
                      [pending](const std::string& error) { pending->answer(error); }};
  try {
    invoke_handler_(request, std::move(replier));
  } catch (const std::exception& e) {
    log::error(log_target::kShell, "[Shell] command `{}` failed: {}", cmd, e.what());
    pending->answer(std::string(e.what()));
  }
}

bool GtkShell::decide_policy(GtkShellWindow* w, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw ? raw : "";

  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (is_local_uri(uri) || uri == "about:blank")) {
    webkit_policy_decision_use(decision);
    return true;
  }
  webkit_policy_decision_ignore(decision);

  const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                       webkit_navigation_action_is_user_gesture(action);
  if (clicked && scheme_allowed(uri, options_.opener_schemes)) {
    // The user's own program: it starts with the user's environment, not the engine's.
    GAppLaunchContext* launch = g_app_launch_context_new();
    for (const auto& name : desktop::engine_variables_in_effect(paths::process_env()))
      g_app_launch_context_unsetenv(launch, name.c_str());
    GError* error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), launch, &error);
    g_object_unref(launch);
    if (!launched)
      log::warn(log_target::kShell, "[Shell] cannot open a link in the default application: {}",
                error ? error->message : "");
    g_clear_error(&error);
  } else {
    log::warn(log_target::kShell, "[Shell] navigation of window `{}` away from the program's pages refused", w->label);
  }
  return true;
}

// Killed, crashed or over its memory budget, the web process leaves a blank window that nothing
// would ever fill again: the page is loaded anew, later each time while it keeps dying.
void GtkShell::web_process_ended(GtkShellWindow* w, WebKitWebProcessTerminationReason reason) {
  if (shutting_down_ || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || w->reload_source) return;
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit" : "ended";
  const auto wait = w->reload_backoff.after_end(std::chrono::steady_clock::now());
  if (wait.count() == 0) {
    log::warn(log_target::kShell, "[Shell] the web process of window `{}` {}: loading its page again", w->label, why);
    reload_page(w);
    return;
  }
  log::warn(log_target::kShell, "[Shell] the web process of window `{}` {} again: loading its page again in {} s",
            w->label, why, std::chrono::duration_cast<std::chrono::seconds>(wait).count());
  w->reload_source = g_timeout_add(static_cast<guint>(wait.count()), reload_cb, w);
}

void GtkShell::reload_page(GtkShellWindow* w) {
  if (shutting_down_) return;
  const char* current = webkit_web_view_get_uri(w->view);
  const std::string uri = current && is_local_uri(current) ? std::string(current) : page_uri(w->spec.url);
  webkit_web_view_load_uri(w->view, uri.c_str());
}

Status GtkShell::eval_script(const std::string& label, const std::string& script) {
  HV_ASSIGN(auto w, find(label));
  webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return {};
}

void GtkShell::emit(const std::string& event, const Json& payload) {
  auto deliver = [self = shared_from_this(), script = event_script(event, payload)] {
    for (const auto& label : self->window_labels()) (void)self->eval_script(label, script);
  };
  if (on_main_thread())
    deliver();
  else
    post(std::move(deliver));
}

void GtkShell::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  auto deliver = [self = shared_from_this(), label, script = event_script(event, payload)] {
    (void)self->eval_script(label, script);
  };
  if (on_main_thread())
    deliver();
  else
    post(std::move(deliver));
}

}  // namespace holvanta
