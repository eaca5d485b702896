// Every line written through the log (`log::info` and the like, `print`, `eprint`) while a
// `LogCapture` lives, with its level and target.
//
// It installs the log's hook when made and removes it when it goes, also when the test fails
// early. Lines may arrive from any thread and are read under a lock; the hook holds the lines
// itself, so a thread that writes one just after the capture went writes into nothing that is
// gone. One capture at a time: the hook is process-wide.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "support/at.hpp"
#include "util/log.hpp"

namespace holvanta::testing {

class LogCapture {
 public:
  struct Line {
    log::Level level;
    std::string target;  // "stdout" and "stderr" for `print` and `eprint`
    std::string message;
  };

  LogCapture() : lines_(std::make_shared<Lines>()) {
    log::set_hook([sink = lines_](log::Level level, std::string_view target, std::string_view message) {
      std::lock_guard lock(sink->mu);
      sink->all.push_back({level, std::string(target), std::string(message)});
    });
  }
  ~LogCapture() { log::set_hook(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> lines() const {
    std::lock_guard lock(lines_->mu);
    return lines_->all;
  }
  // The messages of the lines that `which` picks (all of them without it), in order.
  std::vector<std::string> messages(const std::function<bool(const Line&)>& which = {}) const {
    std::lock_guard lock(lines_->mu);
    std::vector<std::string> out;
    for (const auto& l : lines_->all) {
      if (!which || which(l)) out.push_back(l.message);
    }
    return out;
  }
  std::vector<std::string> messages(log::Level level) const {
    return messages([level](const Line& l) { return l.level == level; });
  }
  std::vector<std::string> containing(std::string_view part) const {
    return messages([part](const Line& l) { return l.message.find(part) != std::string::npos; });
  }

  bool has(std::string_view message) const {
    return count([message](const Line& l) { return l.message == message; }) > 0;
  }
  bool has_from(std::string_view target, std::string_view message) const {
    return count([&](const Line& l) { return l.target == target && l.message == message; }) > 0;
  }
  std::size_t count_containing(std::string_view part) const {
    return count([part](const Line& l) { return l.message.find(part) != std::string::npos; });
  }
  std::size_t count_starting(std::string_view prefix) const {
    return count([prefix](const Line& l) { return l.message.starts_with(prefix); });
  }

  // Where the first line with exactly this message stands; a missing line fails the test.
  std::size_t index_of(std::string_view message, std::source_location where = std::source_location::current()) const {
    std::lock_guard lock(lines_->mu);
    auto it = std::find_if(lines_->all.begin(), lines_->all.end(), [&](const Line& l) { return l.message == message; });
    if (it == lines_->all.end()) at_detail::fail("no log line \"" + std::string(message) + "\"", where);
    return static_cast<std::size_t>(it - lines_->all.begin());
  }

  void clear() {
    std::lock_guard lock(lines_->mu);
    lines_->all.clear();
  }

 private:
  struct Lines {
    std::mutex mu;
    std::vector<Line> all;  // guarded by mu
  };

  std::size_t count(const std::function<bool(const Line&)>& which) const {
    std::lock_guard lock(lines_->mu);
    return static_cast<std::size_t>(std::count_if(lines_->all.begin(), lines_->all.end(), which));
  }

  std::shared_ptr<Lines> lines_;
};

}  // namespace holvanta::testing
