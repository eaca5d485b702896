// The program: logging, the built-in configuration (built on a thread of its own with an 8 MiB
// stack), the desktop shell, the Platform, the handlers and the event loop. Answers the process exit
// code when the loop ends; a failed start answers non-zero after printing why.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace holvanta {

class SessionRequests;
class WebAutomation;

// What the start removed from its environment before anything read it.
struct StartNotes {
  std::vector<std::string> removed;  // variable names
  bool restarted = false;            // the program started again without them
  bool refused = false;              // a loader variable survived that restart: the program does not run
  std::string restart_error;         // the restart failed: they are gone from this process only
};

struct RunOptions {
  // Log-out and shut-down as the Platform carries them out (required).
  std::shared_ptr<SessionRequests> session_requests;
  // Lets WebDriver drive window "main"; only the end-to-end test build passes one.
  std::shared_ptr<WebAutomation> automation;
  StartNotes start;  // from prepare_process
};

// First thing in main, before any thread exists: removes what the agent never keeps from its
// environment, starting the program again when that is needed (shell/desktop/start_environment.hpp;
// `keep_inspector` keeps the web engine's inspector for WebDriver), then sets the web engine's
// environment for this machine's GL renderer (shell/desktop/engine_environment.hpp).
StartNotes prepare_process(char** argv, bool keep_inspector);

int run(RunOptions options);

}  // namespace holvanta
