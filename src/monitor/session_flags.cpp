#include "monitor/session_flags.hpp"

namespace holvanta {

std::atomic<bool>& os_session_locked() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace holvanta
