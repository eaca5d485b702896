#include "proc_sample.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace holvanta::bench {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> slurp(const fs::path& p) {
  std::ifstream in(p);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The value after "name:" on its line, or nullopt.
std::optional<long long> field(const std::string& text, const std::string& name) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(name + ":")) continue;
    try {
      return std::stoll(line.substr(name.size() + 1));
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The fields of /proc/<pid>/stat after the command name (which may hold blanks): [0] is field 3.
std::vector<std::string> stat_fields(pid_t pid) {
  std::vector<std::string> out;
  auto stat = slurp(fs::path("/proc") / std::to_string(pid) / "stat");
  if (!stat) return out;
  const size_t close = stat->rfind(')');
  if (close == std::string::npos || close + 2 > stat->size()) return out;
  std::istringstream rest(stat->substr(close + 2));
  for (std::string f; rest >> f;) out.push_back(f);
  return out;
}

}  // namespace

std::string process_name(pid_t pid) {
  auto comm = slurp(fs::path("/proc") / std::to_string(pid) / "comm");
  if (!comm) return {};
  while (!comm->empty() && comm->back() == '\n') comm->pop_back();
  return *comm;
}

std::optional<ProcSample> sample_process(pid_t pid) {
  const fs::path dir = fs::path("/proc") / std::to_string(pid);
  ProcSample out;
  out.at = std::chrono::steady_clock::now();
  const auto stat = stat_fields(pid);
  if (stat.size() < 13) return std::nullopt;
  // utime and stime are fields 14 and 15.
  out.cpu_seconds =
      static_cast<double>(std::stoull(stat[11]) + std::stoull(stat[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(dir / "task", ec)) {
    auto status = slurp(task.path() / "status");
    if (!status) continue;  // the thread ended meanwhile
    ThreadCount t;
    auto comm = slurp(task.path() / "comm");
    t.name = comm ? comm->substr(0, comm->find('\n')) : "?";
    t.switches = field(*status, "voluntary_ctxt_switches").value_or(0) +
                 field(*status, "nonvoluntary_ctxt_switches").value_or(0);
    out.threads[std::stoi(task.path().filename().string())] = t;
  }
  if (auto io = slurp(dir / "io")) {
    out.written_bytes = field(*io, "write_bytes").value_or(0) - field(*io, "cancelled_write_bytes").value_or(0);
  }
  if (auto rollup = slurp(dir / "smaps_rollup")) {
    if (auto kb = field(*rollup, "Pss")) out.pss_mb = static_cast<double>(*kb) / 1024.0;
    auto clean = field(*rollup, "Private_Clean"), dirty = field(*rollup, "Private_Dirty");
    if (clean && dirty) out.private_mb = static_cast<double>(*clean + *dirty) / 1024.0;
  }
  return out;
}

std::vector<pid_t> descendants(pid_t pid) {
  std::map<pid_t, std::vector<pid_t>> children;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t p = std::stoi(name);
    const auto stat = stat_fields(p);
    if (stat.size() > 1) children[std::stoi(stat[1])].push_back(p);
  }
  std::vector<pid_t> out;
  std::vector<pid_t> todo{pid};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    for (pid_t c : children[p]) {
      out.push_back(c);
      todo.push_back(c);
    }
  }
  return out;
}

Cost cost_between(const ProcSample& before, const ProcSample& after, pid_t main_thread) {
  Cost c;
  const double wall = std::chrono::duration<double>(after.at - before.at).count();
  if (wall <= 0) return c;
  c.cpu_percent = 100.0 * (after.cpu_seconds - before.cpu_seconds) / wall;
  c.written_kb = static_cast<double>(after.written_bytes - before.written_bytes) / 1024.0 / wall;
  c.pss_mb = after.pss_mb;
  c.private_mb = after.private_mb;
  long long switches = 0;
  for (const auto& [tid, t] : after.threads) {
    auto was = before.threads.find(tid);
    const long long d = t.switches - (was == before.threads.end() ? 0 : was->second.switches);
    switches += d;
    c.wakeups_by_thread[tid == main_thread ? std::string("(main thread)") : t.name] += static_cast<double>(d) / wall;
  }
  c.wakeups = static_cast<double>(switches) / wall;
  return c;
}

Cost& operator+=(Cost& sum, const Cost& more) {
  sum.cpu_percent += more.cpu_percent;
  sum.wakeups += more.wakeups;
  sum.written_kb += more.written_kb;
  if (more.pss_mb) sum.pss_mb = sum.pss_mb.value_or(0) + *more.pss_mb;
  if (more.private_mb) sum.private_mb = sum.private_mb.value_or(0) + *more.private_mb;
  for (const auto& [name, rate] : more.wakeups_by_thread) sum.wakeups_by_thread[name] += rate;
  return sum;
}

}  // namespace holvanta::bench
