#include <nlohmann/json.hpp>

#include "commands/parent_auth.hpp"
#include "commands/supabase.hpp"
#include "core/handle.hpp"
#include "store/app_state.hpp"
#include "sync/backend_url.hpp"
#include "sync/transport.hpp"

namespace holvanta {

using nlohmann::json;

Result<json> pair_device(const AppHandle& app, AppState& state, const PairingRequest& request) {
  if (auto ok = check_backend_url(request.supabase_url); !ok)
    return json(pairing_result_to_json(PairingResult::failure(ok.error().message)));
  auto result = pair_with_family(state, *app.clock, new_transport(app.process->transport_factory), request);
  if (!result) return std::unexpected(result.error());
  return json(pairing_result_to_json(*result));
}

Result<json> unpair_device(const AppHandle& app, AppState& state, ActivityMonitor& monitor) {
  if (auto ok = require_parent_auth(state, *app.clock); !ok) return std::unexpected(ok.error());
  if (auto st = unpair_from_family(state, monitor, *app.clock, new_transport(app.process->transport_factory)); !st)
    return std::unexpected(st.error());
  return json(nullptr);
}

}  // namespace holvanta
