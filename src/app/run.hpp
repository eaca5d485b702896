// The program: logging, the built-in configuration (built on a thread of its own with an 8 MiB
// stack), the desktop shell, the Platform, the handlers and the event loop. Answers the process exit
// code when the loop ends; a failed start answers non-zero after printing why.
#pragma once

namespace holvanta {

int run();

}  // namespace holvanta
