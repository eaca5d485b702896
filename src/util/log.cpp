#include "util/log.hpp"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

namespace holvanta::log {
namespace {

struct State {
  std::mutex mu;
  std::vector<spdlog::sink_ptr> sinks;  // guarded by mu
  Hook hook;                            // guarded by mu
};

State& state() {
  static State* s = [] {
    auto* st = new State;
    st->sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    for (auto& sink : st->sinks) {
      sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v"));
    }
    return st;
  }();
  return *s;
}

const char* level_name(Level level) {
  switch (level) {
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  return "INFO";
}

// "[date][time][target][LEVEL] message", the time in UTC.
std::string format_line(Level level, std::string_view target, std::string_view message) {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, target, level_name(level), message);
}

spdlog::level::level_enum to_spd(Level level) {
  switch (level) {
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

void call_hook(Level level, std::string_view target, std::string_view message) {
  Hook hook;
  {
    std::lock_guard lock(state().mu);
    hook = state().hook;
  }
  if (hook) hook(level, target, message);
}

}  // namespace

bool init(const std::filesystem::path& log_dir) {
  std::error_code ec;
  std::filesystem::create_directories(log_dir, ec);
  if (ec) return false;
  namespace fs = std::filesystem;
  fs::permissions(log_dir, fs::perms::owner_all, ec);
  std::vector<spdlog::sink_ptr> files;
  try {
    // max_files 0: a full file is truncated and written anew.
    for (const char* name : {"Holvanta.log", "holvanta.log"}) {
      auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>((log_dir / name).string(), kMaxFileBytes, 0);
      sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v"));
      fs::permissions(log_dir / name, fs::perms::owner_read | fs::perms::owner_write, ec);
      files.push_back(std::move(sink));
    }
  } catch (const spdlog::spdlog_ex&) {
    return false;
  }
  std::lock_guard lock(state().mu);
  for (auto& f : files) state().sinks.push_back(std::move(f));
  return true;
}

void write(Level level, std::string_view target, std::string_view message) {
  if (level == Level::Debug) return;  // the program logs at level info
  {
    std::lock_guard lock(state().mu);
    std::string line = format_line(level, target, message);
    spdlog::details::log_msg msg(spdlog::string_view_t(target.data(), target.size()), to_spd(level),
                                 spdlog::string_view_t(line.data(), line.size()));
    for (auto& sink : state().sinks) {
      sink->log(msg);
      sink->flush();
    }
  }
  call_hook(level, target, message);
}

void write_stdout(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  call_hook(Level::Info, "stdout", line);
}

void write_stderr(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  call_hook(Level::Error, "stderr", line);
}

void set_hook(Hook hook) {
  std::lock_guard lock(state().mu);
  state().hook = std::move(hook);
}

}  // namespace holvanta::log
