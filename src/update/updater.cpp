#include "update/updater.hpp"

#include <fmt/core.h>

#include "update/archive.hpp"
#include "update/minisign.hpp"
#include "update/replace.hpp"
#include "update/semver.hpp"
#include "util/durable_file.hpp"

namespace holvanta::update {
namespace {

namespace fs = std::filesystem;

bool is_https(const std::string& url) { return url.rfind("https://", 0) == 0; }

struct RemoveOnExit {
  fs::path dir;
  ~RemoveOnExit() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// The signature must be the configured key's and name the announced version in its trusted
// comment: the feed is not signed, and an older signed build announced as newer would otherwise be
// installed (and installed again at every pass).
Status check_release_signature(const std::string& public_key, const std::string& signature, const std::string& version) {
  if (signature.empty()) return fail("the release has no signature");
  auto key = parse_minisign_key(public_key);
  if (!key) return std::unexpected(key.error());
  auto sig = parse_minisign_signature(signature);
  if (!sig) return std::unexpected(sig.error());
  return verify_signed_version(*key, *sig, version);
}

}  // namespace

TransportOptions download_transport_options() {
  TransportOptions o;
  o.connect_timeout = std::chrono::seconds(10);
  o.total_timeout = std::chrono::minutes(15);
  o.stall_timeout = std::chrono::seconds(30);
  return o;
}

Updater::Updater(UpdaterSettings settings, std::string running_version, fs::path executable,
                 std::shared_ptr<Transport> transport)
    : settings_(std::move(settings)),
      running_version_(std::move(running_version)),
      executable_(std::move(executable)),
      transport_(std::move(transport)) {}

Result<std::optional<UpdateRecord>> Updater::check() const {
  if (settings_.endpoints.empty()) return fail(kUpdatesNotConfiguredText);
  Error last;
  for (const auto& endpoint : settings_.endpoints) {
    auto r = check_endpoint(endpoint);
    if (r) return r;
    last = r.error();
  }
  return std::unexpected(last);
}

Result<std::optional<UpdateRecord>> Updater::check_endpoint(const std::string& endpoint) const {
  if (!is_https(endpoint)) return fail("the update endpoint is not https");
  HttpRequest req;
  req.method = "GET";
  req.url = endpoint;
  req.headers = {{"Accept", "application/json"}};
  req.max_body_bytes = settings_.max_feed_bytes;
  req.cancel = abandoned_;
  auto res = transport_->send(req);
  if (!res) return fail(fmt::format("update feed unreachable: {}", res.error().message), ErrorKind::Network, res.error().code);
  if (res->status < 200 || res->status > 299)
    return fail(fmt::format("update feed answered HTTP {}", res->status), ErrorKind::Network, static_cast<int>(res->status));
  auto feed = parse_feed(res->body, settings_.target);
  if (!feed) return std::unexpected(feed.error());
  if (!is_strictly_newer(feed->version, running_version_)) return std::optional<UpdateRecord>();
  if (auto st = check_release_signature(settings_.public_key, feed->signature, feed->version); !st)
    return std::unexpected(st.error());
  UpdateRecord rec;
  rec.version = feed->version;
  rec.current_version = running_version_;
  rec.body = feed->notes;
  rec.date = feed->date;
  rec.archive_url = feed->archive_url;
  rec.signature = feed->signature;
  return std::optional<UpdateRecord>(std::move(rec));
}

Status Updater::download_and_install(const UpdateRecord& release, const DownloadCallbacks& callbacks) const {
  // Everything that can be refused without touching the disk is refused first.
  if (!is_strictly_newer(release.version, running_version_))
    return fail(fmt::format("version {} is not newer than the running {}", release.version, running_version_));
  if (!is_https(release.archive_url)) return fail("the archive URL is not https");
  if (auto st = check_release_signature(settings_.public_key, release.signature, release.version); !st) return st;

  auto staging = make_staging_dir(executable_);
  if (!staging) return std::unexpected(staging.error());
  RemoveOnExit cleanup{*staging};
  return install_from(*staging, release, callbacks);
}

Status Updater::install_from(const fs::path& staging, const UpdateRecord& release,
                             const DownloadCallbacks& callbacks) const {
  const fs::path archive = staging / "archive";
  auto file = durable::FileWriter::create(archive);
  if (!file) return std::unexpected(file.error());

  Status write_status;
  HttpRequest req;
  req.method = "GET";
  req.url = release.archive_url;
  req.max_body_bytes = settings_.max_archive_bytes;
  req.cancel = abandoned_;
  req.on_body = [&](std::string_view piece, std::optional<uint64_t> announced) {
    write_status = file->write(piece);
    if (!write_status) return false;
    if (callbacks.on_chunk) callbacks.on_chunk(piece.size(), announced);
    return true;
  };
  auto res = transport_->send(req);
  if (!write_status) return std::unexpected(write_status.error());
  if (!res) return fail(fmt::format("download failed: {}", res.error().message),
                        ErrorKind::Network, res.error().code);
  if (res->status < 200 || res->status > 299)
    return fail(fmt::format("download failed: HTTP {}", res->status), ErrorKind::Network, static_cast<int>(res->status));
  if (auto st = file->finish(); !st) return st;
  if (callbacks.on_finished) callbacks.on_finished();

  auto key = parse_minisign_key(settings_.public_key);
  auto sig = parse_minisign_signature(release.signature);
  if (auto st = verify_file(*key, *sig, archive, settings_.max_archive_bytes); !st) return st;

  const fs::path content = staging / "content";
  std::error_code ec;
  fs::create_directory(content, ec);
  if (ec) return fail(fmt::format("cannot create the update folder: {}", ec.message()), ErrorKind::Io);
  if (auto st = extract_archive(archive, content, {settings_.max_extracted_bytes, 10'000}); !st) return st;

  const fs::path program = content / executable_.filename();
  if (!fs::is_regular_file(fs::symlink_status(program, ec)))
    return fail(fmt::format("the archive holds no `{}`", executable_.filename().string()), ErrorKind::Parse);
  return install_executable(program, executable_);
}

}  // namespace holvanta::update
