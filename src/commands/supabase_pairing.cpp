#include <nlohmann/json.hpp>

#include "sync/backend_url.hpp"
#include "core/command_call.hpp"
#include "commands/parent_auth.hpp"
#include "commands/supabase.hpp"
#include "family/pairing.hpp"
#include "store/app_state.hpp"

namespace holvanta {

using nlohmann::json;

Result<json> pair_device(const CommandCall& call) {
  auto request = pairing_request_from_json(call.record("request"));
  if (!request) return std::unexpected(request.error());
  if (auto ok = check_backend_url(request->supabase_url); !ok)
    return json(pairing_result_to_json(PairingResult::failure(ok.error().message)));
  auto result = holvanta::pair_device(call.app(), *request);
  if (!result) return std::unexpected(result.error());
  return json(pairing_result_to_json(*result));
}

Result<json> unpair_device(const CommandCall& call) {
  if (auto ok = require_parent_auth(call.state(), *call.app().clock); !ok) return std::unexpected(ok.error());
  if (auto st = holvanta::unpair_device(call.app()); !st) return std::unexpected(st.error());
  return json(nullptr);
}

}  // namespace holvanta
