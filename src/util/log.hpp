// The program's logger.
//
// `init` sets up three targets: standard output and two files in the log directory, "Holvanta.log"
// and "holvanta.log", each restarted when it reaches 5,000,000 bytes. Each line is
// "[date][time UTC][target][level] message". Before `init` (and in tests) lines go to standard
// output only. Thread-safe.
//
// Nothing here throws, whatever the targets do: a log file that cannot be written (a full disk) is
// noted once on standard error and tried again with each line, and the other targets go on. The
// loops' barriers log from their own handlers, so a throw here would end the process. A message
// longer than `kMaxLineBytes` is cut there (at a character boundary, the number of bytes cut
// said), so that no one line ever fills a log file and restarts it empty.
//
// `print` and `eprint` write straight to standard output or error and never reach the files; the
// lines tagged "[Sync]", "[DB]", "[Startup]" and the like use them.
//
// Never log a PIN, a secret answer, a device token, a pairing code, an anon key or a request body.
#pragma once

#include <fmt/core.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace holvanta::log {

enum class Level { Debug, Info, Warn, Error };

inline constexpr size_t kMaxFileBytes = 5'000'000;
inline constexpr size_t kMaxLineBytes = 4096;

// Returns false (and keeps logging to standard output) when the directory cannot be used. Each file
// starts again empty once a line would take it past `max_file_bytes`. A later
// call replaces the files of an earlier one.
bool init(const std::filesystem::path& log_dir, size_t max_file_bytes = kMaxFileBytes);

void write(Level level, std::string_view target, std::string_view message) noexcept;
void write_stdout(std::string_view line) noexcept;
void write_stderr(std::string_view line) noexcept;

// `text` cut to at most `max` bytes at a character boundary, with " [… N bytes cut]" after it.
std::string capped_line(std::string_view text, size_t max = kMaxLineBytes);

// Every line written through write/print/eprint is also handed to the hook (tests only), debug lines
// too, which nothing else prints.
using Hook = std::function<void(Level, std::string_view target, std::string_view message)>;
void set_hook(Hook hook);

template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> f, Args&&... args) noexcept {
  try {
    write(Level::Info, target, fmt::format(f, std::forward<Args>(args)...));
  } catch (...) {  // only the formatting can throw (out of memory): the line is lost, nothing else
  }
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... args) noexcept {
  try {
    write(Level::Warn, target, fmt::format(f, std::forward<Args>(args)...));
  } catch (...) {  // only the formatting can throw (out of memory): the line is lost, nothing else
  }
}
template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> f, Args&&... args) noexcept {
  try {
    write(Level::Error, target, fmt::format(f, std::forward<Args>(args)...));
  } catch (...) {  // only the formatting can throw (out of memory): the line is lost, nothing else
  }
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... args) noexcept {
  try {
    write(Level::Debug, target, fmt::format(f, std::forward<Args>(args)...));
  } catch (...) {  // only the formatting can throw (out of memory): the line is lost, nothing else
  }
}
template <typename... Args>
void print(fmt::format_string<Args...> f, Args&&... args) noexcept {
  try {
    write_stdout(fmt::format(f, std::forward<Args>(args)...));
  } catch (...) {
  }
}
template <typename... Args>
void eprint(fmt::format_string<Args...> f, Args&&... args) noexcept {
  try {
    write_stderr(fmt::format(f, std::forward<Args>(args)...));
  } catch (...) {
  }
}

}  // namespace holvanta::log
