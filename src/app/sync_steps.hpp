// The one sync step set: the sync engine's own steps with the family's joined in, composed once at
// start-up for the scheduler (by job bit) and the sync commands (in their own order).
#pragma once

#include "sync/scheduler.hpp"

namespace holvanta {

SchedulerSteps compose_sync_steps();

}  // namespace holvanta
