// The whole program through the flows that handle secrets (the parent's PIN and secret answer set
// and entered, pairing with a code against the fake backend, a sync pass, a doorbell ring after a
// restart), then every file it left under the temporary home (logs, store, web view storage) and
// its standard output and error searched for each secret. The store may keep the device token and
// the key; the PIN, the answer and the pairing code are never kept in the clear anywhere. The data
// and log folders and their files are the user's alone.
//
//   holvanta_secrets_test <path of holvanta_program_under_test>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_backend/fake_backend.hpp"
#include "process_support.hpp"
#include "program_store.hpp"
#include "store/sqlite.hpp"
#include "temp_home.hpp"
#include "window_test.hpp"
#include "x11_support.hpp"

using namespace holvanta::guitest;
using namespace std::chrono_literals;

namespace {

// Fixed in the stand-in page: the PIN, the answer and the code it uses.
constexpr const char* kPin = "905318";
constexpr const char* kAnswer = "marmalade-otter";
constexpr const char* kCode = "K7Q2M9";

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::optional<std::string> result_profile(const fs::path& data_dir) {
  auto conn = holvanta::sql::Connection::open(data_dir / "holvanta.db");
  if (!conn) return std::nullopt;
  (void)conn->set_busy_timeout(2000);
  auto row = conn->query_optional<std::string>("SELECT name FROM profiles WHERE name LIKE 'secrets-result %'",
                                               holvanta::sql::first_text);
  if (!row || !*row) return std::nullopt;
  return **row;
}

bool is_store_file(const fs::path& p) { return p.filename().string().starts_with("holvanta.db"); }

void stop(pid_t pid, Checks& check, const std::string& run) {
  kill(pid, SIGTERM);
  check(wait_exit(pid, kStepDeadline).has_value(), run + " ends when asked");
}

}  // namespace

int main(int argc, char** argv) {
  WindowTest t(argc, argv);
  if (t.failed()) return t.failed();
  Checks check;
  const fs::path data = t.temp->program_data();
  const fs::path out = t.temp->root / "program.out";
  const fs::path err = t.temp->root / "program.err";
  holvanta::testing::FakeBackend backend;
  backend.add_pairing_code(kCode);
  check(store_profile(data, "secrets-seed", "secrets " + backend.url()),
        "the store holds the profile that sends the page through the secret flows");

  pid_t agent = start_program(t.program, out, err);
  std::optional<std::string> result;
  check(t.display->wait_until(
            [&] {
              result = result_profile(data);
              return result.has_value();
            },
            kStartDeadline),
        "the page runs the flows and records their replies");
  std::cout << "replies: " << result.value_or("none") << std::endl;
  // The page records the replies as JSON after the profile name's prefix.
  const auto replies =
      nlohmann::json::parse(result ? result->substr(std::string("secrets-result ").size()) : "", nullptr, false);
  auto reply = [&](const char* name) {
    return replies.is_object() ? replies.value(name, nlohmann::json()) : nlohmann::json();
  };
  check(reply("pin") == true, "the PIN set is accepted when entered");
  check(reply("answer") == true, "the answer set is accepted when given");
  check(reply("pairing").is_object() && reply("pairing").value("success", false) == true,
        "pairing with the code succeeds");
  const auto registers = backend.requests_to("/rest/v1/rpc/register_device_with_code");
  std::string token;
  if (!registers.empty()) token = registers.front().json.value("p_device_token", std::string());
  check(!token.empty(), "the device registered with a token of its own");
  stop(agent, check, "the first run");

  // A paired start opens the doorbell; a ring makes the program fetch again.
  agent = start_program(t.program, out, err);
  check(backend.wait_ws_joined(1, kStartDeadline), "the paired program joins the doorbell channel");
  const size_t before = backend.requests().size();
  backend.ring("budget");
  check(t.display->wait_until([&] { return backend.requests().size() > before; }, kStepDeadline),
        "a ring starts a pass against the backend");
  stop(agent, check, "the second run");

  struct Secret {
    const char* what;
    std::string text;
    bool may_be_in_store;
  };
  const std::vector<Secret> secrets = {{"the PIN", kPin, false},
                                       {"the secret answer", kAnswer, false},
                                       {"the pairing code", kCode, false},
                                       {"the device token", token, true},
                                       {"the publishable key", backend.anon_key(), true}};
  size_t searched = 0, local_storage = 0, indexed_db = 0;
  bool leaked = false;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(t.temp->root, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    ++searched;
    std::string where = entry.path().string();
    std::transform(where.begin(), where.end(), where.begin(), [](unsigned char c) { return std::tolower(c); });
    if (where.find("localstorage") != std::string::npos) ++local_storage;
    if (where.find("indexeddb") != std::string::npos) ++indexed_db;
    const std::string text = contents(entry.path());
    for (const auto& s : secrets) {
      if (s.text.empty() || (s.may_be_in_store && is_store_file(entry.path()))) continue;
      if (text.find(s.text) == std::string::npos) continue;
      std::cout << s.what << " found in " << entry.path() << std::endl;
      leaked = true;
    }
  }
  std::cout << "files searched: " << searched << " (local storage " << local_storage << ", IndexedDB " << indexed_db
            << ")" << std::endl;
  check(fs::exists(out) && fs::exists(err) && fs::exists(data / "holvanta.db"),
        "standard output and error and the store are among the files searched");
  check(local_storage > 0 && indexed_db > 0, "the web view's local storage and IndexedDB are among the files searched");
  check(!leaked, "no secret appears in a log, the output, the web view's storage or (in the clear) the store");

  const fs::path logs = t.temp->program_logs();
  for (const auto& dir : {data, logs}) {
    if (!fs::exists(dir)) continue;
    const auto perms = fs::status(dir).permissions();
    check((perms & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none,
          dir.string() + " is the user's alone");
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      const auto p = entry.status().permissions();
      check((p & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none,
            entry.path().string() + " is readable by the user only");
    }
  }
  return check.finish();
}
