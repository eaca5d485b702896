#include "monitor/session_flags.hpp"

namespace holvanta {

SessionFlags& session_flags() {
  static SessionFlags flags;
  return flags;
}

std::atomic<bool>& os_session_locked() { return session_flags().os_session_locked; }

}  // namespace holvanta
