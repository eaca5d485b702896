#include "platform/linux/process_table.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <charconv>

namespace holvanta {
namespace {

// Reads a small /proc file whole; empty when it cannot be read.
std::string slurp(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > (1u << 20)) break;
  }
  ::close(fd);
  return out;
}

std::string read_link(const std::string& path) {
  char buf[4096];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

// A desktop file's id: its path under an applications folder, else its file name.
std::string desktop_file_id(const std::string& file) {
  std::string id;
  for (const auto& dir : applications_dirs()) {
    std::string prefix = dir.string() + "/";
    if (file.starts_with(prefix)) {
      id = file.substr(prefix.size());
      for (char& c : id) {
        if (c == '/') c = '-';
      }
      break;
    }
  }
  if (id.empty()) id = procfs::base_name(file);
  if (id.ends_with(".desktop")) id.resize(id.size() - 8);
  return id;
}

// The program's file as a canonical path: a script named relatively is found from the process's
// working folder; links are resolved. Empty when it cannot be found.
std::string canonical_program(const ProcessFacts& process, const std::string& path) {
  if (path.empty()) return {};
  std::string full = path;
  if (full.front() != '/') {
    if (process.cwd.empty()) return {};
    full = process.cwd + "/" + full;
  }
  char buf[PATH_MAX];
  return ::realpath(full.c_str(), buf) ? std::string(buf) : std::string();
}

void add_unique(std::vector<std::string>& list, const std::string& id) {
  if (!id.empty() && std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

}  // namespace

std::optional<ProcessFacts> read_process(int32_t pid, bool full) {
  const std::string dir = fmt::format("/proc/{}/", pid);
  auto stat = procfs::parse_stat(slurp(dir + "stat"));
  if (!stat) return std::nullopt;
  ProcessFacts f;
  f.pid = pid;
  f.ppid = stat->ppid;
  f.start_time = stat->start_time;
  f.comm = stat->comm;
  f.uid = procfs::parse_status_uid(slurp(dir + "status")).value_or(-1);
  f.exe = read_link(dir + "exe");
  f.argv = procfs::split_nul(slurp(dir + "cmdline"));
  if (full) {
    f.cgroup = slurp(dir + "cgroup");
    f.environ = slurp(dir + "environ");
    f.cwd = read_link(dir + "cwd");
    // The sandbox's own file lies in the root the sandbox gave the process; outside one there is
    // none, whatever the cgroup is called.
    f.flatpak_sandbox = procfs::parse_cgroup_app(f.cgroup).kind == procfs::CgroupApp::Kind::Flatpak &&
                        ::access((dir + "root/.flatpak-info").c_str(), F_OK) == 0;
  }
  return f;
}

bool still_same_process(const ProcessFacts& facts) {
  const std::string dir = fmt::format("/proc/{}/", facts.pid);
  auto stat = procfs::parse_stat(slurp(dir + "stat"));
  return stat && stat->start_time == facts.start_time && stat->comm == facts.comm &&
         read_link(dir + "exe") == facts.exe && procfs::split_nul(slurp(dir + "cmdline")) == facts.argv;
}

std::vector<int32_t> list_pids() {
  std::vector<int32_t> out;
  DIR* d = ::opendir("/proc");
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    int32_t pid = 0;
    const char* name = e->d_name;
    auto [end, ec] = std::from_chars(name, name + std::char_traits<char>::length(name), pid);
    if (ec == std::errc{} && *end == '\0' && pid > 0) out.push_back(pid);
  }
  ::closedir(d);
  return out;
}

std::string program_file(const ProcessFacts& process) { return canonical_program(process, process.program().path); }

uint64_t boot_ticks_now() {
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  const auto hz = static_cast<uint64_t>(::sysconf(_SC_CLK_TCK));
  return static_cast<uint64_t>(ts.tv_sec) * hz + static_cast<uint64_t>(ts.tv_nsec) * hz / 1000000000u;
}

bool AppIdentity::goes_by(const std::string& id) const {
  return !id.empty() && (id == bundle_id || std::find(aliases.begin(), aliases.end(), id) != aliases.end());
}

AppIdentity identify_app(const ProcessFacts& process, const std::string& wm_class, DesktopIndex& desktop) {
  const auto program = process.program();
  const std::vector<std::string> starting = desktop.ids_for_program(canonical_program(process, program.path));
  const auto starts_it = [&](const std::string& id) {
    return std::find(starting.begin(), starting.end(), id) != starting.end();
  };

  std::optional<std::string> id;
  const auto cg = procfs::parse_cgroup_app(process.cgroup);
  if (cg.kind == procfs::CgroupApp::Kind::Flatpak && process.flatpak_sandbox) {
    id = cg.id;
  } else if (cg.kind == procfs::CgroupApp::Kind::Snap &&
             program.path.starts_with("/snap/" + cg.id.substr(0, cg.id.find('_')) + "/") && desktop.find(cg.id)) {
    id = cg.id;
  }
  // The inputs a user chooses, in order of preference; each counts only for an entry that starts
  // this very program.
  std::vector<std::string> chosen;
  if (auto file = procfs::environ_value(process.environ, "GIO_LAUNCHED_DESKTOP_FILE")) {
    auto launched_pid = procfs::environ_value(process.environ, "GIO_LAUNCHED_DESKTOP_FILE_PID");
    // Children inherit the variable; only the launched process itself is that application.
    if (launched_pid && *launched_pid == std::to_string(process.pid) && !file->empty()) {
      chosen.push_back(desktop_file_id(*file));
    }
  }
  if (cg.kind == procfs::CgroupApp::Kind::Unit) chosen.push_back(cg.id);
  if (auto e = desktop.find_by_window_class(wm_class)) chosen.push_back(e->id);
  if (!id) {
    for (const auto& c : chosen) {
      if (starts_it(c)) {
        id = c;
        break;
      }
    }
  }
  if (!id && !starting.empty()) id = starting.front();
  if (!id) id = program.name;

  AppIdentity out{*id, wm_class, program.path, {}};
  if (auto e = desktop.find(*id)) out.name = e->name;
  for (const auto& other : starting) add_unique(out.aliases, other);
  add_unique(out.aliases, program.name);
  if (cg.kind == procfs::CgroupApp::Kind::Flatpak && process.flatpak_sandbox) add_unique(out.aliases, cg.id);
  std::erase(out.aliases, out.bundle_id);
  return out;
}

std::optional<std::string> kill_refusal(const ProcessFacts& target, const KillContext& context) {
  const int32_t pid = target.pid;
  if (pid <= 1) return fmt::format("refused to signal pid {}", pid);
  if (pid == context.own_pid) return std::string("refused to signal the agent itself");
  if (target.uid < 0 || target.uid != context.own_uid) {
    return fmt::format("refused to signal process {} of another user", pid);
  }
  if (context.session_pids.contains(pid))
    return fmt::format("refused to signal process {} of the desktop session", pid);
  auto parent = [&](int32_t p) -> int32_t {
    auto it = context.parent_of.find(p);
    return it == context.parent_of.end() ? 0 : it->second;
  };
  // Bounded walks: a table read while processes come and go may hold a cycle.
  int steps = 0;
  for (int32_t p = parent(context.own_pid); p > 1 && steps < 4096; p = parent(p), ++steps) {
    if (p == pid) return fmt::format("refused to signal process {}, an ancestor of the agent", pid);
  }
  steps = 0;
  for (int32_t p = target.ppid; p > 1 && steps < 4096; p = parent(p), ++steps) {
    if (p == context.own_pid) return fmt::format("refused to signal process {}, started by the agent", pid);
  }
  return std::nullopt;
}

}  // namespace holvanta
