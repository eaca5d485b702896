#include "shell/desktop/start_environment.hpp"

#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace holvanta::desktop {
namespace {

constexpr std::string_view kLoader[] = {"LD_PRELOAD", "LD_AUDIT", "LD_LIBRARY_PATH"};
constexpr std::string_view kInspector[] = {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"};
constexpr std::string_view kAlways[] = {"GTK_DEBUG",
                                        "GTK_MODULES",
                                        "GTK3_MODULES",
                                        "GTK_PATH",
                                        "GTK_EXE_PREFIX",
                                        "GTK_IM_MODULE_FILE",
                                        "GDK_PIXBUF_MODULE_FILE",
                                        "GDK_PIXBUF_MODULEDIR",
                                        "GIO_EXTRA_MODULES",
                                        "GIO_MODULE_DIR",
                                        "GST_PLUGIN_PATH",
                                        "GST_PLUGIN_PATH_1_0",
                                        "GST_PLUGIN_SYSTEM_PATH",
                                        "GST_PLUGIN_SYSTEM_PATH_1_0",
                                        "GST_PLUGIN_SCANNER",
                                        "GST_PLUGIN_SCANNER_1_0",
                                        "TZ"};

// Set on the new start; its value names what the first start removed.
constexpr std::string_view kMark = "HOLVANTA_START_CLEANED";

template <size_t N>
bool listed(const std::string_view (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

std::vector<std::string> split_names(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    if (comma != 0) out.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

void add_once(std::vector<std::string>& names, std::string_view name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}

}  // namespace

bool loader_variable(std::string_view name) { return listed(kLoader, name); }

bool removed_at_start(std::string_view name, bool keep_inspector) {
  return loader_variable(name) || listed(kAlways, name) || (!keep_inspector && listed(kInspector, name));
}

StartPlan plan_start(const std::vector<std::string>& env, bool keep_inspector) {
  StartPlan plan;
  bool loader = false;
  for (const auto& entry : env) {
    const std::string_view name = name_of(entry);
    if (name == kMark) {
      plan.restarted = true;
      if (entry.size() > kMark.size())
        for (const auto& n : split_names(std::string_view(entry).substr(kMark.size() + 1))) add_once(plan.removed, n);
      continue;
    }
    if (!removed_at_start(name, keep_inspector)) {
      plan.environment.push_back(entry);
      continue;
    }
    loader = loader || loader_variable(name);
    add_once(plan.removed, name);
  }
  if (plan.restarted) {
    plan.step = loader ? StartStep::Refuse : StartStep::Run;
    plan.environment.clear();
    return plan;
  }
  if (plan.removed.empty()) {
    plan.environment.clear();
    return plan;
  }
  std::string mark(kMark);
  mark += '=';
  for (size_t i = 0; i < plan.removed.size(); ++i) mark += (i ? "," : "") + plan.removed[i];
  plan.environment.push_back(std::move(mark));
  plan.step = StartStep::Restart;
  return plan;
}

StartEnvironment clean_start_environment(char** argv, bool keep_inspector) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  StartPlan plan = plan_start(env, keep_inspector);

  StartEnvironment out;
  out.removed = plan.removed;
  out.restarted = plan.restarted;
  out.refused = plan.step == StartStep::Refuse;
  if (plan.step == StartStep::Restart) {
    std::vector<char*> entries;
    for (auto& entry : plan.environment) entries.push_back(entry.data());
    entries.push_back(nullptr);
    execve("/proc/self/exe", argv, entries.data());
    out.restart_error = strerror(errno);
  }
  // Removed here too: on a restart that failed, and after one (the mark; anything set since).
  for (const auto& name : plan.removed) unsetenv(name.c_str());
  unsetenv(std::string(kMark).c_str());
  tzset();
  return out;
}

}  // namespace holvanta::desktop
