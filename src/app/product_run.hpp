// How the product runs the program: log-out and shut-down go to systemd-logind for real. Linked by
// the program `holvanta` only, never by a test.
#pragma once

#include "app/run.hpp"

namespace holvanta {

RunOptions product_run_options();

}  // namespace holvanta
