// The product's one sync step set: the sync engine's own steps with what lives above the sync
// library joined in: how a profile the parent removed stops being logged in, the account step's
// inputs (the administrator check, the unclean-exit minutes, the installed-application scan on the
// blocking pool), the Dock policy that ends a pass which changed the settings and, once built, the
// family's remote commands. Start-up builds it once and hands
// it to the scheduler and, through the process state, to the sync commands.
//
// The set keeps only a weak reference to the process state, so it can live inside it.
#pragma once

#include "sync/sync_steps.hpp"

namespace holvanta {

struct AppHandle;

SyncSteps compose_sync_steps(const AppHandle& app);

}  // namespace holvanta
