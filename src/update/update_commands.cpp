#include "update/update_commands.hpp"

#include "update/self_update.hpp"

namespace holvanta {
namespace {

Result<SelfUpdate*> flow(const AppHandle& app) {
  auto& su = app.process->part<SelfUpdateSlot>().flow;
  if (!su) return fail("Self-update is not available");
  return su.get();
}

}  // namespace

UpdateOffer update_offer(const update::UpdateRecord& release) {
  std::optional<std::string> date;
  if (release.date) date = update::format_release_date(*release.date);
  return UpdateOffer{release.version, release.current_version, release.body, std::move(date)};
}

Result<Json> check_for_update(const AppHandle& app) {
  HV_ASSIGN(auto su, flow(app));
  HV_ASSIGN(auto found, su->check_update());
  if (!found) return Json(nullptr);
  return update_record_json(*found);
}

Result<Json> install_update(const AppHandle& app) {
  HV_ASSIGN(auto su, flow(app));
  HV_ASSIGN(auto found, su->check_update());
  if (!found) return Json(false);
  HV_CHECK(su->install_available_update(app, *found));
  return Json(true);
}

}  // namespace holvanta
