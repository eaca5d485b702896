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

struct Target {
  spdlog::sink_ptr sink;
  bool is_file = false;
  bool failing = false;  // its last write failed; said once on standard error until one succeeds
};

struct State {
  std::mutex mu;
  std::vector<Target> targets;  // guarded by mu
  Hook hook;                    // guarded by mu
};

State& state() {
  static State* s = [] {
    auto* st = new State;
    auto out = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    out->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v"));
    st->targets.push_back(Target{std::move(out)});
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

// The caller holds state().mu.
void write_to(Target& target, const spdlog::details::log_msg& msg) noexcept {
  try {
    target.sink->log(msg);
    target.sink->flush();
    target.failing = false;
  } catch (const std::exception& e) {
    if (!target.failing) std::fprintf(stderr, "[Log] a log file cannot be written: %s\n", e.what());
    target.failing = true;
  } catch (...) {
    target.failing = true;
  }
}

void call_hook(Level level, std::string_view target, std::string_view message) noexcept {
  try {
    Hook hook;
    {
      std::lock_guard lock(state().mu);
      hook = state().hook;
    }
    if (hook) hook(level, target, message);
  } catch (...) {
  }
}

void write_stream(std::FILE* stream, std::string_view line, Level level, std::string_view tag) noexcept {
  try {
    const std::string cut = capped_line(line);
    std::fwrite(cut.data(), 1, cut.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
    call_hook(level, tag, cut);
  } catch (...) {
  }
}

}  // namespace

std::string capped_line(std::string_view text, size_t max) {
  if (text.size() <= max) return std::string(text);
  size_t end = max;
  // Back to the first byte of the character that would be split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return fmt::format("{} [… {} bytes cut]", text.substr(0, end), text.size() - end);
}

bool init(const std::filesystem::path& log_dir, size_t max_file_bytes) {
  std::error_code ec;
  std::filesystem::create_directories(log_dir, ec);
  if (ec) return false;
  namespace fs = std::filesystem;
  fs::permissions(log_dir, fs::perms::owner_all, ec);
  std::vector<Target> files;
  try {
    // max_files 0: a full file is truncated and written anew.
    for (const char* name : {"Holvanta.log", "holvanta.log"}) {
      auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>((log_dir / name).string(), max_file_bytes, 0);
      sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v"));
      fs::permissions(log_dir / name, fs::perms::owner_read | fs::perms::owner_write, ec);
      files.push_back(Target{std::move(sink), true});
    }
  } catch (const std::exception&) {
    return false;
  }
  std::lock_guard lock(state().mu);
  std::erase_if(state().targets, [](const Target& t) { return t.is_file; });
  for (auto& f : files) state().targets.push_back(std::move(f));
  return true;
}

void write(Level level, std::string_view target, std::string_view message) noexcept {
  try {
    const std::string cut = capped_line(message);
    // The program prints from level info on; a debug line reaches only the hook (tests).
    if (level != Level::Debug) {
      std::lock_guard lock(state().mu);
      const std::string line = format_line(level, target, cut);
      const spdlog::details::log_msg msg(spdlog::string_view_t(target.data(), target.size()), to_spd(level),
                                         spdlog::string_view_t(line.data(), line.size()));
      for (auto& t : state().targets) write_to(t, msg);
    }
    call_hook(level, target, cut);
  } catch (...) {  // out of memory for the line: it is lost, nothing else
  }
}

void write_stdout(std::string_view line) noexcept { write_stream(stdout, line, Level::Info, "stdout"); }

void write_stderr(std::string_view line) noexcept { write_stream(stderr, line, Level::Error, "stderr"); }

void set_hook(Hook hook) {
  std::lock_guard lock(state().mu);
  state().hook = std::move(hook);
}

}  // namespace holvanta::log
