// The whole program updating itself on a private desktop. The program is installed in a temporary
// folder; the fake backend serves over HTTPS on loopback a feed and a signed archive that holds a
// copy of the same program counting itself one version newer. Its page stands in for the parent's
// update check (check_for_update, install_update) and leaves every answer and update event in the
// store. First a tampered archive: the install fails with the installed program untouched and the
// agent running on. Then, with automatic updates on, a signed release whose program cannot start:
// the previous version is put back and started. Then a good one: the agent installs it by itself,
// ends through the restart, the new program starts, confirms its start (the previous one is then
// removed), shows the post-update notice, and finds nothing newer in the same feed.
//
//   holvanta_self_update_test <path of holvanta_update_under_test>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "fake_backend/fake_backend.hpp"
#include "fake_backend/test_certs.hpp"
#include "gui/desktop_world.hpp"
#include "process_support.hpp"
#include "temp_home.hpp"
#include "update_fixture/update_fixture.hpp"
#include "update_version_slot.hpp"
#include "window_test.hpp"
#include "x11_support.hpp"

using namespace holvanta::guitest;
using namespace std::chrono_literals;
namespace ht = holvanta::testing;

namespace {

constexpr const char* kFeedPath = "/latest.json";
constexpr const char* kArchivePath = "/holvanta-next.tar.gz";
constexpr const char* kNotice = "update-indicator";

// The first column of every row `query` answers, read without disturbing the running agent;
// nullopt when the store cannot be read.
std::optional<std::vector<std::string>> column(const fs::path& db_file, const std::string& query) {
  sqlite3* db = nullptr;
  std::optional<std::vector<std::string>> out;
  if (sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      std::vector<std::string> rows;
      int rc = SQLITE_ROW;
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(st, 0);
        rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      }
      if (rc == SQLITE_DONE) out = std::move(rows);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

bool execute(const fs::path& db_file, const std::string& sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// What the page left under `what`: the JSON text after "{what} " of each such profile.
std::vector<std::string> noted(const fs::path& db_file, const std::string& what) {
  std::vector<std::string> values;
  for (const auto& n : column(db_file, "SELECT name FROM profiles").value_or(std::vector<std::string>{}))
    if (n.rfind(what + " ", 0) == 0) values.push_back(n.substr(what.size() + 1));
  return values;
}

std::optional<std::string> first_noted(const fs::path& db_file, const std::string& what) {
  auto values = noted(db_file, what);
  if (values.empty()) return std::nullopt;
  return values.front();
}

std::optional<std::string> wait_noted(const fs::path& db_file, const std::string& what,
                                      std::chrono::milliseconds timeout) {
  std::optional<std::string> found;
  eventually([&] { return (found = first_noted(db_file, what)).has_value(); }, timeout);
  return found;
}

bool contains(const std::optional<std::string>& text, const std::string& part) {
  return text && text->find(part) != std::string::npos;
}

// The file's text; empty when it cannot be read (a process gone, a log not yet written).
std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> folder(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A process that is this test's child (directly, or adopted as the subreaper) and runs `exe`.
std::optional<pid_t> child_running(const fs::path& exe) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (fs::read_symlink(e.path() / "exe", ec) != exe || ec) continue;
    const std::string stat = text_of(e.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() && state != 'Z')
      return static_cast<pid_t>(std::stoi(name));
  }
  return std::nullopt;
}

std::string newer_version() {
  using namespace holvanta::config;
  return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." + std::to_string(kVersionPatch + 1);
}

}  // namespace

int main(int argc, char** argv) {
  WindowTest t(argc, argv, {.desktop = true});
  if (t.failed()) return t.failed();
  Checks check;
  // The restarted program is the old one's child; once that ends it is adopted by this test.
  prctl(PR_SET_CHILD_SUBREAPER, 1);

  const fs::path install_dir = t.temp->root / "opt";
  const fs::path installed = install_dir / "holvanta";
  const fs::path db_file = t.temp->program_data() / "holvanta.db";
  const fs::path log_file = t.temp->program_logs() / "holvanta.log";
  const std::string current(holvanta::config::kVersion);
  const std::string next = newer_version();
  fs::create_directories(install_dir);
  const std::string old_program = ht::read_file(t.program);
  ht::write_file(installed, old_program, 0755);
  const auto new_program = with_slot_version(old_program, next);
  if (!new_program) {
    std::cout << "FAIL the program under test has no version slot" << std::endl;
    return 1;
  }

  ht::TestCerts certs;
  ht::SigningKey key;
  ht::FakeBackend backend({.tls = true, .cert_file = certs.server_cert, .key_file = certs.server_key});
  const std::string archive = ht::make_tar_gz({{"holvanta", *new_program, ht::ArchiveEntry::Kind::File, 0755}});
  const std::string signature = key.sign(archive, next);
  // Announces `next` with `sig`, serving `served` as its archive `times` times (then none).
  auto publish = [&](const std::string& served, const std::string& sig, int times = -1) {
    backend.clear_scripts();
    backend.clear_requests();
    backend.script(kFeedPath,
                   {.body = ht::feed_json(next, backend.url() + kArchivePath, sig, "Fixes", "2025-06-01T09:30:00Z")});
    backend.script(kArchivePath, {.body = served, .headers = {{"Content-Type", "application/gzip"}}, .times = times});
  };
  ht::ScopedEnv update_source{{kEndpointVariable, backend.url() + kFeedPath},
                              {kKeyVariable, key.public_key_base64()},
                              {kCaVariable, certs.ca_file}};

  // A tampered archive: one byte changed after signing.
  std::string tampered = archive;
  tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 0x5a);
  publish(tampered, signature);
  pid_t agent = start_program(installed);
  check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStartDeadline),
        "the installed program starts");
  const auto checked = wait_noted(db_file, "check", kStartDeadline);
  check(contains(checked, "\"version\":\"" + next + "\"") &&
            contains(checked, "\"currentVersion\":\"" + current + "\"") && contains(checked, "\"body\":\"Fixes\"") &&
            contains(checked, "\"date\":\"2025-06-01 9:30:00.0 +00:00:00\""),
        "check_for_update offers the newer release of the feed: " + checked.value_or("nothing"));
  const auto refused = wait_noted(db_file, "install-error", kStartDeadline);
  check(contains(refused, "install failed: ") && contains(refused, "signature"),
        "install_update answers the signature failure: " + refused.value_or("nothing"));
  check(backend.requests_to(kArchivePath).size() == 1, "the archive was downloaded before it was refused");
  check(contains(first_noted(db_file, "event update-installing"), next), "the page heard update-installing");
  const auto failed = first_noted(db_file, "event update-failed");
  check(contains(failed, "signature") && !contains(failed, "install failed"),
        "the page heard update-failed with the updater's text: " + failed.value_or("nothing"));
  check(ht::read_file(installed) == old_program, "the installed program is unchanged");
  check(folder(install_dir) == std::vector<std::string>{"holvanta"},
        "no download, staging or previous version is left");
  check(eventually([&] { return column(db_file, "SELECT clean_exit FROM settings") == std::vector<std::string>{"0"}; }),
        "the clean-exit mark is back to unclean");
  check(t.display->wait_until([&] { return !t.display->exists_with_role_prefix(kNotice); }, kStepDeadline),
        "the update notice has closed");
  check(!exited_within(agent, 0ms), "the agent runs on");
  kill(agent, SIGTERM);
  check(wait_exit(agent, kStepDeadline).has_value(), "the agent ends when asked");

  // A signed release whose program cannot start, installed by the agent itself: the restart finds
  // it ending unconfirmed and puts the previous version back. The archive is served once, so the
  // restored agent's next try fails and it runs on. On its way out the release writes down the
  // threads of the program that started it, its parent, which waits for it by then.
  check(execute(db_file, "DELETE FROM profiles; DELETE FROM profile_settings; UPDATE settings SET auto_update = 1"),
        "automatic updates are switched on");
  const fs::path threads_beside = t.temp->root / "threads-beside-the-new-program";
  const std::string broken = ht::make_tar_gz(
      {{"holvanta", "#!/bin/sh\ncat /proc/$PPID/task/*/comm > '" + threads_beside.string() + "'\nexit 3\n",
        ht::ArchiveEntry::Kind::File, 0755}});
  publish(broken, key.sign(broken, next), 1);
  agent = start_program(installed);
  check(exited_within(agent, kStartDeadline) == 0, "the agent installs the release and ends through the restart");
  std::optional<pid_t> restored;
  check(eventually([&] { return (restored = child_running(installed)).has_value(); }, kStartDeadline),
        "the installed program is running again");
  check(ht::read_file(installed) == old_program, "it is the previous version, put back");
  check(folder(install_dir) == std::vector<std::string>{"holvanta"}, "nothing else is left beside it");
  {
    // The restart stops the background work before it starts the new program, never leaving it to
    // run beside it (the store would have two writers).
    std::istringstream lines(text_of(threads_beside));
    std::vector<std::string> left;
    bool read = false;
    for (std::string name; std::getline(lines, name);) {
      read = true;
      for (const char* service : {"sync-scheduler", "doorbell", "auto-update", "watchers", "site-visits"})
        if (name == service) left.push_back(name);
    }
    check(read && left.empty(), "the previous program's background threads had ended before the new program started" +
                                    (left.empty() ? std::string() : ": " + left.front() + " still ran"));
  }
  check(eventually([&] {
          return contains(text_of(log_file), "the new version did not start; going back to the previous one");
        }),
        "the log tells why");
  check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStartDeadline),
        "the previous version starts fully");
  if (restored) {
    kill(*restored, SIGTERM);
    check(wait_exit(*restored, kStepDeadline).has_value(), "the previous version ends when asked");
  }

  // The good archive, installed by the agent itself.
  publish(archive, signature);
  check(execute(db_file, "DELETE FROM profiles; DELETE FROM profile_settings"), "the page's notes are cleared");
  agent = start_program(installed);
  check(t.display->wait_until([&] { return t.display->exists_with_role_prefix(kNotice); }, kStartDeadline),
        "the agent starts installing by itself and shows the update notice");
  check(exited_within(agent, kStartDeadline) == 0, "the agent ends through the restart with status 0");
  std::optional<pid_t> renewed;
  check(eventually([&] { return (renewed = child_running(installed)).has_value(); }, kStepDeadline),
        "the installed program is running again");
  check(t.display->wait_until([&] { return t.display->exists_with_role_prefix(kNotice); }, kStartDeadline),
        "the post-update notice shows");
  check(eventually([&] { return !fs::exists(install_dir / ".holvanta.previous"); }, kStartDeadline),
        "the new program confirms its start and the previous version is removed");
  check(ht::read_file(installed) == *new_program, "the installed program is the new one");
  // The new program clears what the install left in its own time after it confirms its start.
  check(eventually([&] { return folder(install_dir) == std::vector<std::string>{"holvanta"}; }, kStartDeadline),
        "nothing else is left beside it");
  check(
      eventually([&] { return column(db_file, "SELECT run_version FROM settings") == std::vector<std::string>{next}; }),
      "the new program records itself as " + next);
  // The old program may have asked too before it installed; the new one's answer is null.
  check(
      eventually([&] { return std::ranges::count(noted(db_file, "check"), std::string("null")) == 1; }, kStartDeadline),
      "the new program finds nothing newer in the same feed");
  check(eventually([&] {
          const std::string log = text_of(log_file);
          return contains(log, "[AutoUpdate] Installed, restarting") &&
                 contains(log, "[AutoUpdate] Now running " + next);
        }),
        "the log tells the install and the new version");
  if (renewed) {
    kill(*renewed, SIGTERM);
    check(wait_exit(*renewed, kStepDeadline).has_value(), "the new program ends when asked");
  }
  // Whatever a failed run left.
  while (auto stray = child_running(installed)) wait_exit(*stray, 0s);
  return check.finish();
}
