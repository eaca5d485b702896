// The desktop's session services over D-Bus (GDBus): the login session's lock, console and sleep
// state and its type from logind, the desktop's screensaver where logind has no session for us,
// the desktop's own idle time, who keeps the display awake on purpose (MPRIS players that are
// playing, logind's idle inhibitors), and the processes that serve the session.
//
// Every call waits at most `kCallTimeout`; a bus that cannot be reached is tried again at most
// every five seconds, and the logind session is looked up once and again only after it fails.
// The session's state is read once and then follows logind's signals: the values that
// PropertiesChanged carries (LockedHint, Active, PreparingForSleep) and PrepareForSleep's argument
// are taken as they stand, and only a property the signal names as invalidated is read again. A
// caller that asks every second costs no round trip while nothing happens; a full read is made at
// most every `kRecheckAfter` in case a signal went missing. Only signals sent by the connection
// that owns logind's name are taken, so another client of the bus cannot lock or unlock the
// session for us; the signals are dispatched on a context of our own, drained by the caller, so
// no main loop is needed.
// The logind session is the one XDG_SESSION_ID names, else the one holding this process, else the
// user's display session.
//
// Thread safety: every method may be called from any thread (GDBus connections are thread-safe;
// the cached lookups are guarded by mu_).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.hpp"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GVariant GVariant;

namespace holvanta {

class SessionServices {
 public:
  static constexpr auto kCallTimeout = std::chrono::milliseconds(300);
  // A change signal that went missing is made good after this long.
  static constexpr auto kRecheckAfter = std::chrono::seconds(60);
  // While the locked flag stands, the screen saver is asked again this often.
  static constexpr auto kSaverRecheckAfter = std::chrono::seconds(5);

  // Programs that claim a free name on the bus (a screen saver) are believed only when they
  // started before `trusted_before` (clock ticks after boot, as `ProcessFacts::start_time`).
  explicit SessionServices(uint64_t trusted_before);
  ~SessionServices();
  SessionServices(const SessionServices&) = delete;
  SessionServices& operator=(const SessionServices&) = delete;

  // Locked, on console and preparing for sleep from logind; else locked from the screensaver;
  // none when neither answers. A lock from logind's LockedHint, which the session's own user may
  // set, is `locker_unseen` unless a screen saver that ran before the agent says it is active
  // (the freedesktop, GNOME, Cinnamon, MATE or Xfce screensaver's GetActive).
  std::optional<SessionState> session_state();
  // The pids of playing MPRIS players (session bus) and of logind's blocking "idle" inhibitors;
  // none when neither source can be read.
  std::optional<std::vector<int32_t>> display_awake_pids();
  // The login session's type ("x11", "wayland", "tty", ...) as logind reports it for our session;
  // none without a logind session. Read once per session.
  std::optional<std::string> session_type();
  // Seconds since the last input as the desktop itself counts it: GNOME's IdleMonitor
  // (GetIdletime), else the freedesktop screensaver (GetSessionIdleTime); none when neither
  // answers. What a Wayland session offers in place of the X display's counter.
  std::optional<double> desktop_idle_seconds();
  // The processes that serve this session, each found by identity: the session bus daemon (the
  // peer of our own connection), logind's leader of our session and the user's service manager (the
  // main process of user@<uid>.service, as the system's service manager tells it). Whatever cannot
  // be asked is left out.
  std::vector<int32_t> session_process_pids();
  // The owners of the desktop shells', session managers' and the user manager's well-known names on
  // the session bus. A claim, not an identity: most of these names are free on any one desktop and
  // any client may take a free one.
  std::vector<int32_t> desktop_name_owner_pids();

 private:
  GDBusConnection* bus(bool system);            // caller holds mu_; borrowed, may be null
  std::optional<std::string> logind_session();  // caller holds mu_
  void watch(GDBusConnection* sys, const std::string& session_path, const std::string& owner);  // caller holds mu_
  void unwatch();                                                                               // caller holds mu_
  static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, void* self);
  void apply_signal(const char* member, GVariant* params);  // caller holds mu_
  // Whether a trusted screen saver says it is active; none when none answers. Caller holds mu_.
  std::optional<bool> screensaver_active();

  const uint64_t trusted_before_;
  std::mutex mu_;
  std::map<std::string, bool> trusted_owners_;  // guarded by mu_; a saver's unique bus name -> ran before the agent
  // guarded by mu_; when a trusted saver was last asked while the locked flag stood, and its answer
  std::optional<std::pair<std::chrono::steady_clock::time_point, bool>> saver_seen_;
  GDBusConnection* system_ = nullptr;                             // guarded by mu_
  GDBusConnection* session_ = nullptr;                            // guarded by mu_
  std::chrono::steady_clock::time_point system_retry_{};          // guarded by mu_
  std::chrono::steady_clock::time_point session_retry_{};         // guarded by mu_
  std::optional<std::string> session_path_;                       // guarded by mu_
  std::chrono::steady_clock::time_point session_lookup_retry_{};  // guarded by mu_
  GMainContext* signals_ = nullptr;                               // owned; iterated only under mu_
  GDBusConnection* watched_bus_ = nullptr;                        // guarded by mu_; the connection `watches_` belong to
  std::string watched_path_;                                      // guarded by mu_
  std::string watched_owner_;                                     // guarded by mu_; logind's unique name
  std::vector<unsigned> watches_;                                 // guarded by mu_
  bool changed_ = true;                                           // guarded by mu_ (its callback runs under mu_)
  std::optional<SessionState> logind_state_;                      // guarded by mu_; the last state read from logind
  std::optional<std::string> session_type_;                       // guarded by mu_; of `session_path_`
  std::chrono::steady_clock::time_point logind_read_at_{};        // guarded by mu_
};

}  // namespace holvanta
