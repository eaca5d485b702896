// The peer measured beside the agent: timekpr-next from Debian's packages, tracking one x11
// session of the bench's account on a logind of its own (python3-dbusmock on a private bus), so
// that it counts time as it would on a child's desktop. `bench/real_day/peer setup` installs it
// and makes the account; the world below only starts and stops processes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace holvanta::bench {

class PeerWorld {
 public:
  static constexpr const char* kAccount = "kidbench";

  PeerWorld();  // starts everything; `error()` says what failed
  ~PeerWorld();
  PeerWorld(const PeerWorld&) = delete;
  PeerWorld& operator=(const PeerWorld&) = delete;

  const std::string& error() const { return error_; }
  pid_t daemon() const { return daemon_; }
  // Whether its log shows it counting the account's time since it started.
  bool tracking() const;

 private:
  std::string error_;
  std::string bus_;
  std::vector<pid_t> children_;
  pid_t daemon_ = -1;
  long log_start_ = 0;  // size of its log when it started
};

}  // namespace holvanta::bench
