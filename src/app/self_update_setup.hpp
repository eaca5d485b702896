// Self-update as the application composes it: the flow object with the product's feed, key and
// transport, the hooks it needs from this layer (overlay windows, their language, detached
// helpers), and the automatic-update loop that runs for the life of the process.
//
// `make_self_update` builds the flow for the installed executable `exe` from `source` (the built-in
// configuration in the product, config/update_source.hpp). `start_auto_update_loop` starts the loop
// once and hands it to the process state, which stops it with the other services at exit.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "config/update_source.hpp"
#include "core/handle.hpp"
#include "update/self_update.hpp"

namespace holvanta {

SelfUpdateHooks application_update_hooks();
std::shared_ptr<SelfUpdate> make_self_update(const UpdateSource& source, const std::string& running_version,
                                             const std::filesystem::path& exe);
void start_auto_update_loop(const AppHandle& app);

}  // namespace holvanta
