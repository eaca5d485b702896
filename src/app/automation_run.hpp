// How the end-to-end test build (HOLVANTA_AUTOMATION) runs the program: log-out and shut-down are
// only written to the log ("[Platform] log-out requested; recorded only"), never carried out (and
// answered as not carried out, as a refusal of the system would be), and
// when started driven (by WebDriver, with "--automation") window "main" accepts an automation
// session. The product never links this.
#pragma once

#include "app/run.hpp"

namespace holvanta {

RunOptions automation_run_options(bool driven);

}  // namespace holvanta
