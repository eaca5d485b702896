// The real log-out and shut-down requests, through systemd-logind on the system bus (GDBus).
//
// Log-out terminates the login session this process belongs to; shut-down asks the manager to power
// off without prompting. Each request runs on a short-lived thread of its own with fixed arguments,
// so the caller never waits; its outcome (no system bus, no logind, refused by policy, or taken) is
// told to the request's `done` from that thread.
//
// Never link this into a test: CI runs as root, and a real power-off would stop the machine.
#pragma once

#include <memory>

#include "platform/linux/linux_platform.hpp"

namespace holvanta {

std::shared_ptr<SessionRequests> make_logind_session_requests();

}  // namespace holvanta
