// The program: logging, the built-in configuration (built on a thread of its own with an 8 MiB
// stack), the desktop shell, the Platform, the handlers and the event loop. Answers the process exit
// code when the loop ends; a failed start answers non-zero after printing why.
#pragma once

#include <memory>

namespace holvanta {

class SessionRequests;
class WebAutomation;

struct RunOptions {
  // Log-out and shut-down as the Platform carries them out (required).
  std::shared_ptr<SessionRequests> session_requests;
  // Lets WebDriver drive window "main"; only the end-to-end test build passes one.
  std::shared_ptr<WebAutomation> automation;
};

// The web engine's environment for this machine's GL renderer (shell/desktop/engine_environment.hpp).
// First thing in main: it must run before any thread exists.
void set_engine_environment();

int run(RunOptions options);

}  // namespace holvanta
