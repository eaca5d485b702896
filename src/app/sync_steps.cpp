#include "app/sync_steps.hpp"

namespace holvanta {

SchedulerSteps compose_sync_steps() {
  SchedulerSteps steps = built_sync_steps();
  // The family's steps (remote commands, the unclean-exit notice) are set here as they are built.
  return steps;
}

}  // namespace holvanta
