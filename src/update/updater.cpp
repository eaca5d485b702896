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
Status check_release_signature(const std::string& public_key, const std::string& signature,
                               const std::string& version) {
  if (signature.empty()) return fail("the release has no signature");
  HV_ASSIGN(auto key, parse_minisign_key(public_key));
  HV_ASSIGN(auto sig, parse_minisign_signature(signature));
  return verify_signed_version(key, sig, version);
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
  if (!res)
    return fail(fmt::format("update feed unreachable: {}", res.error().message), ErrorKind::Network, res.error().code);
  if (res->status < 200 || res->status > 299)
    return fail(fmt::format("update feed answered HTTP {}", res->status), ErrorKind::Network,
                static_cast<int>(res->status));
  HV_ASSIGN(auto feed, parse_feed(res->body, settings_.target));
  if (!is_strictly_newer(feed.version, running_version_)) return std::optional<UpdateRecord>();
  HV_CHECK(check_release_signature(settings_.public_key, feed.signature, feed.version));
  UpdateRecord rec;
  rec.version = feed.version;
  rec.current_version = running_version_;
  rec.body = feed.notes;
  rec.date = feed.date;
  rec.archive_url = feed.archive_url;
  rec.signature = feed.signature;
  return std::optional<UpdateRecord>(std::move(rec));
}

Status Updater::download_and_install(const UpdateRecord& release, const DownloadCallbacks& callbacks) const {
  // Everything that can be refused without touching the disk is refused first.
  if (!is_strictly_newer(release.version, running_version_))
    return fail(fmt::format("version {} is not newer than the running {}", release.version, running_version_));
  if (!is_https(release.archive_url)) return fail("the archive URL is not https");
  HV_CHECK(check_release_signature(settings_.public_key, release.signature, release.version));

  HV_ASSIGN(auto staging, make_staging_dir(executable_));
  RemoveOnExit cleanup{staging};
  return install_from(staging, release, callbacks);
}

Status Updater::install_from(const fs::path& staging, const UpdateRecord& release,
                             const DownloadCallbacks& callbacks) const {
  const fs::path archive = staging / "archive";
  HV_ASSIGN(auto file, durable::FileWriter::create(archive));

  Status write_status;
  HttpRequest req;
  req.method = "GET";
  req.url = release.archive_url;
  req.max_body_bytes = settings_.max_archive_bytes;
  req.cancel = abandoned_;
  req.on_body = [&](std::string_view piece, std::optional<uint64_t> announced) {
    write_status = file.write(piece);
    if (!write_status) return false;
    if (callbacks.on_chunk) callbacks.on_chunk(piece.size(), announced);
    return true;
  };
  auto res = transport_->send(req);
  HV_CHECK(write_status);
  if (!res) return fail(fmt::format("download failed: {}", res.error().message), ErrorKind::Network, res.error().code);
  if (res->status < 200 || res->status > 299)
    return fail(fmt::format("download failed: HTTP {}", res->status), ErrorKind::Network,
                static_cast<int>(res->status));
  HV_CHECK(file.finish());
  if (callbacks.on_finished) callbacks.on_finished();

  auto key = parse_minisign_key(settings_.public_key);
  auto sig = parse_minisign_signature(release.signature);
  HV_CHECK(verify_file(*key, *sig, archive, settings_.max_archive_bytes));

  const fs::path content = staging / "content";
  std::error_code ec;
  fs::create_directory(content, ec);
  if (ec) return fail(fmt::format("cannot create the update folder: {}", ec.message()), ErrorKind::Io);
  HV_CHECK(extract_archive(archive, content, {settings_.max_extracted_bytes, 10'000}));

  const fs::path program = content / executable_.filename();
  if (!fs::is_regular_file(fs::symlink_status(program, ec)))
    return fail(fmt::format("the archive holds no `{}`", executable_.filename().string()), ErrorKind::Parse);
  return install_executable(program, executable_);
}

}  // namespace holvanta::update
