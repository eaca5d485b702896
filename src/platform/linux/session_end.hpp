// Tells an end of the desktop session from any other reason for the agent to stop.
//
// Only an exit the session really asked for is the operating system's (and so a clean one): logind
// says this login session is closing, or that the machine prepares to shut down, or the desktop's
// session manager ends the session. Anything else that stops the agent (a signal from a terminal,
// a kill) is an unexpected close.
//
// `SessionEndWatcher` listens for those notices on the system bus (logind) and the session bus (the
// session manager's client protocol, org.gnome.SessionManager, which GNOME, Cinnamon and MATE speak)
// and calls `on_end` once, on the main loop, when the session ends. `session_ending` answers, when a
// termination signal arrives, whether the session is going away: a notice already seen, or else one
// short question to logind in case its notice has not been dispatched yet.
//
// Without a bus, a logind or a session manager, the watcher stays quiet and answers false.
// Thread safety: built and used on the main thread (the thread whose default main context the
// event loop runs); bus callbacks are dispatched there.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace holvanta {

class SessionEndWatcher {
 public:
  virtual ~SessionEndWatcher() = default;
  virtual bool session_ending() = 0;
};

// `app_id` is the name under which the agent registers with the session manager.
std::shared_ptr<SessionEndWatcher> start_session_end_watcher(const std::string& app_id, std::function<void()> on_end);

}  // namespace holvanta
