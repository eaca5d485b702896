// The updater: the two operations the self-update flow uses.
//
// `check` reads the feed (update/feed.hpp) from the configured endpoints in order, the first that
// answers a valid feed deciding, and answers the release when its version is strictly newer than
// the running one (semantic-version precedence), nothing otherwise. Without any endpoint it fails
// with `kUpdatesNotConfiguredText`. A newer release is offered only
// when its signature is the configured key's and its trusted comment names that very version
// (update/minisign.hpp); otherwise the check fails with the reason.
//
// `download_and_install` fetches the release's archive into a staging folder beside the installed
// executable, reporting each received piece (`on_chunk`: its length and the length the server
// announced, if any) and the end of the download (`on_finished`), after refusing a release whose
// signature does not name its version; then, in this order, verifies the
// archive's minisign signature against the configured public key, extracts it (update/archive.hpp),
// takes the file named like the installed executable from its top level and puts it in place
// (update/replace.hpp). The staging folder is removed whatever happens. Any error before the final
// rename leaves the installed program as it was; the error text says what failed.
//
// Transport rules: https only, the transport's TLS checks, no redirects, its time limits; the feed
// and the archive each have a size cap. The transport is shared and thread-safe; the updater itself
// holds no mutable state, so both operations may run from any thread (one install at a time is the
// caller's rule).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sync/transport.hpp"
#include "update/feed.hpp"
#include "util/error.hpp"

namespace holvanta::update {

// The check's answer when no feed is configured at all (a build whose updates are not published).
inline constexpr const char* kUpdatesNotConfiguredText = "updates_not_configured";

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string public_key;  // minisign public key (see update/minisign.hpp for the accepted forms)
  std::string target = std::string(current_target());
  uint64_t max_feed_bytes = 1u << 20;
  uint64_t max_archive_bytes = 256ull << 20;
  uint64_t max_extracted_bytes = 1ull << 30;
};

// The transport limits of update downloads: a longer total limit than a backend call, with a stall limit.
TransportOptions download_transport_options();

// A newer release, as `check` found it.
struct UpdateRecord {
  std::string version;
  std::string current_version;
  std::optional<std::string> body;
  std::optional<ReleaseDate> date;
  // What the install needs; opaque to the flow.
  std::string archive_url;
  std::string signature;
};

struct DownloadCallbacks {
  std::function<void(uint64_t chunk_length, std::optional<uint64_t> total)> on_chunk;
  std::function<void()> on_finished;
};

class Updater {
 public:
  Updater(UpdaterSettings settings, std::string running_version, std::filesystem::path executable,
          std::shared_ptr<Transport> transport);

  Result<std::optional<UpdateRecord>> check() const;
  Status download_and_install(const UpdateRecord& release, const DownloadCallbacks& callbacks) const;

  // Abandons every transfer in flight and to come (the program is ending).
  void abandon() const { abandoned_->store(true); }

  const std::string& running_version() const { return running_version_; }
  const std::filesystem::path& executable() const { return executable_; }

 private:
  Result<std::optional<UpdateRecord>> check_endpoint(const std::string& endpoint) const;
  Status install_from(const std::filesystem::path& staging, const UpdateRecord& release,
                      const DownloadCallbacks& callbacks) const;

  UpdaterSettings settings_;
  std::string running_version_;
  std::filesystem::path executable_;
  std::shared_ptr<Transport> transport_;
  std::shared_ptr<std::atomic<bool>> abandoned_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace holvanta::update
