#include "app/self_update_setup.hpp"

#include <unistd.h>

#include "app/overlay.hpp"
#include "app/restart.hpp"
#include "sync/transport.hpp"
#include "update/auto_update_loop.hpp"

namespace holvanta {
SelfUpdateHooks application_update_hooks() {
  SelfUpdateHooks hooks;
  hooks.open_overlay = [](const AppHandle& app, const std::string& label, const std::string& url) {
    return open_overlay_window(app, label, url);
  };
  hooks.overlay_lang = [](const AppHandle& app) { return ui_lang(app); };
  hooks.start_detached = start_detached;
  hooks.own_pid = static_cast<int>(getpid());
  return hooks;
}

std::shared_ptr<SelfUpdate> make_self_update(const UpdateSource& source, const std::string& running_version,
                                             const std::filesystem::path& exe) {
  update::UpdaterSettings settings;
  settings.endpoints = source.endpoints;
  settings.public_key = source.public_key;
  auto options = update::download_transport_options();
  options.ca_file = source.ca_file;
  auto updater = std::make_shared<update::Updater>(std::move(settings), running_version, exe,
                                                   std::make_shared<CurlTransport>(options));
  return std::make_shared<SelfUpdate>(std::move(updater), application_update_hooks());
}

void start_auto_update_loop(const AppHandle& app) {
  const auto& self_update = app.process->part<SelfUpdateSlot>().flow;
  if (!self_update) return;
  auto loop = std::make_unique<AutoUpdateLoop>(app, self_update);
  loop->start();
  app.process->own("auto-update", std::move(loop));
}

}  // namespace holvanta
