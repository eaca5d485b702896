// The configuration pull: the settings, PIN, profiles and rules the parent keeps in the backend,
// fetched with "device_get_config" and applied to the store.
//
// - `fetch_device_config`: the RPC (plain rule: any 2xx JSON is the reply, `success` unchecked).
// - `apply_device_config`: only a reply whose "success" is true is applied. The family's child
//   profiles are mirrored into the local ones first (added, renamed, and deleted when the backend
//   no longer lists them; "Parent" is kept), so that settings for a child this reply introduces
//   can be stored. A profile whose id the list names is never deleted; a list with a row that
//   cannot be read deletes none; of several children of one name only one is mirrored (the local
//   one, else the last listed), and no child is added under a name a profile kept here holds.
//   Device flags are overwritten on every pull (a missing flag is false); the
//   profile settings and the screen lock of "child_id" are applied when that profile is local
//   (else they wait for a later pull). Before a local profile is deleted its login is ended when it
//   is the active one (`end_login`) and its usage logs get one run of the upload; the profile stays
//   for a later pull while logs wait that the backend could still take, and goes when none is
//   left or the backend says the child is gone (a foreign-key refusal naming "child_id"). Answers
//   (applied, the profile that replaced the pass's profile by name). Store failures of the re-read
//   of the profiles, the settings row and the profile settings end the pull with Database; the
//   others are printed and the pull goes on.
// - `pull_settings`: fetch, then apply.
// - `pull_config`: the scheduler's step: fetch; a reply without success answers whether the
//   device is gone ("Device not found") and writes nothing; otherwise apply, pull the weekly
//   schedule (for the replacing profile with a fresh fetch, else for the pass's profile from this
//   reply; its failure counts as 0 entries) and fingerprint the reply.
// - `config_fingerprint`: SipHash-1-3 with zero keys over the reply's compact text (hashed as it is
//   written, never held) and one 0xFF byte; only equality matters.
// Lines go to standard output ("[Sync] ...") as the rest of the pull's history does; none holds
// a hash, a PIN or a token. No lock is held across a request.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sync/supabase_client.hpp"
#include "util/json.hpp"

namespace holvanta {

class Database;

using ProfileId = std::optional<std::string>;

// Ends the login of this profile when it is the active one (closing its open usage log).
using EndLogin = std::function<void(const std::string& profile_id)>;

struct ConfigPullOutcome {
  std::optional<std::string> new_active_profile_id;
  uint64_t fingerprint = 0;
  uint32_t schedule_entries = 0;
  bool applied = false;
  bool device_not_found = false;
};

struct AppliedConfig {
  bool applied = false;
  std::optional<std::string> new_active_profile_id;
};

SbResult<Json> fetch_device_config(const SupabaseClient& client, const ProfileId& active_profile);
SyncExpected<AppliedConfig> apply_device_config(const SyncService& service, Database& db, const Json& reply,
                                                const ProfileId& active_profile, const EndLogin& end_login);
SyncExpected<AppliedConfig> pull_settings(const SyncService& service, Database& db, const ProfileId& active_profile,
                                          const EndLogin& end_login);
SyncExpected<ConfigPullOutcome> pull_config(const SyncService& service, Database& db, const ProfileId& active_profile,
                                            const EndLogin& end_login);
uint64_t config_fingerprint(const Json& reply);

}  // namespace holvanta
