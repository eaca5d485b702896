
#include "commands/parent_auth.hpp"
#include "commands/supabase.hpp"
#include "core/handle.hpp"
#include "store/app_state.hpp"
#include "sync/backend_url.hpp"
#include "sync/transport.hpp"
#include "util/json.hpp"

namespace holvanta {

Result<Json> pair_device(const AppHandle& app, AppState& state, const PairingRequest& request) {
  if (auto ok = check_backend_url(request.supabase_url); !ok)
    return Json(pairing_result_to_json(PairingResult::failure(ok.error().message)));
  HV_ASSIGN(auto result, pair_with_family(state, *app.clock, new_transport(app.process->transport_factory), request));
  return Json(pairing_result_to_json(result));
}

Result<Json> unpair_device(const AppHandle& app, AppState& state, ActivityMonitor& monitor) {
  HV_CHECK(require_parent_auth(state, *app.clock));
  HV_CHECK(unpair_from_family(state, monitor, *app.clock, new_transport(app.process->transport_factory)));
  return Json(nullptr);
}

}  // namespace holvanta
