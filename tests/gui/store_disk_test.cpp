// The whole program against its disk and its store, on a private desktop:
// - a home on small disks of its own (tmpfs) that fill while the agent runs a child's timer with its
//   window hidden: the agent runs on, ends the day when the allowance runs out and brings the window
//   back although nothing can be written, and writes the end with its own time once there is room;
//   before that, a second launch from another runtime folder hands over instead of starting a second
//   agent on the same store, and writes on the window's thread that find the store held by another
//   process do not hold the window up;
// - the same home started on full disks: the agent starts, says the disk is full and shows its window;
// - a store held by another process at start: the agent waits for it past the store's busy timeout,
//   with a line saying so, and starts once it is free; meanwhile stores truncated, zeroed and paired
//   with another store's write-ahead log are each set aside whole at a start of their own and a new
//   store made.
// The disks need root (CI runs as root); elsewhere their part is skipped with a SKIP line.
//
//   holvanta_store_disk_test <path of holvanta_program_under_test>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "gui/desktop_world.hpp"
#include "process_support.hpp"
#include "program_store.hpp"
#include "store/daily_state.hpp"
#include "store/device_config.hpp"
#include "store/usage_logs.hpp"
#include "support/scoped_env.hpp"
#include "support/small_disk.hpp"
#include "temp_home.hpp"
#include "window_test.hpp"
#include "x11_support.hpp"

using namespace holvanta::guitest;
using namespace std::chrono_literals;
using holvanta::WallTime;

namespace {

constexpr const char* kChild = "disk-child";

std::optional<StoredUsageLog> open_log(const fs::path& data) {
  for (const auto& l : stored_usage_logs(data))
    if (!l.end) return l;
  return std::nullopt;
}

bool alive(pid_t pid) { return !exited_within(pid, 0ms).has_value(); }

bool has_line(const fs::path& out, const std::string& text) { return !lines_with(out, text).empty(); }

// The child's profile (the page logs it in and starts its timer) with `left` of a two-minute day.
bool prepare_day(const fs::path& data, std::chrono::seconds left, bool writer) {
  auto db = holvanta::open_database(data);
  if (!db || !holvanta::upsert_profile(**db, kChild, "heartbeat", std::nullopt)) return false;
  if (writer && !holvanta::upsert_profile(**db, "disk-writer", "writer", std::nullopt)) return false;
  holvanta::ProfileSettings s;
  s.profile_id = kChild;
  s.daily_limit_minutes = 2;
  if (!holvanta::save_profile_settings(**db, s)) return false;
  const WallTime now = std::chrono::system_clock::now();
  const auto used = 120s - left;
  auto id = holvanta::insert_usage_log(**db, kChild, holvanta::timefmt::local_date(now),
                                       holvanta::timefmt::to_rfc3339_local(now - 2 * used));
  return id && holvanta::end_usage_log(**db, *id, holvanta::timefmt::to_rfc3339_local(now - used),
                                       static_cast<double>(used.count()) / 60.0);
}

// A store with some history (and the device's pairing), written out whole.
bool prepare_store(const fs::path& data, int rows, bool paired = true) {
  auto db = holvanta::open_database(data);
  if (!db || !holvanta::upsert_profile(**db, kChild, "paired child", std::nullopt)) return false;
  if (paired && !holvanta::save_device_registration(**db, *holvanta::system_clock(), "device-1", "token-1",
                                                    std::nullopt, "family-1"))
    return false;
  return (*db)
      ->transaction([&](holvanta::sql::Connection&) -> holvanta::Status {
        for (int i = 0; i < rows; ++i)
          HV_CHECK(holvanta::insert_usage_log(**db, kChild, "2025-03-10", "2025-03-10T12:00:00+03:00"));
        return {};
      })
      .has_value();
}

void zero(const fs::path& file, std::streamoff from, size_t bytes) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(from);
  const std::string zeros(bytes, '\0');
  f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

// Another store's write-ahead log, holding its latest commits, put beside the store in `data`.
bool put_foreign_wal(const fs::path& data) {
  holvanta::testing::TempDir other;
  if (!prepare_store(other.path(), 40, false)) return false;
  auto conn = holvanta::sql::Connection::open(other.path() / "holvanta.db");
  if (!conn || !conn->exec_script("PRAGMA wal_autocheckpoint = 0")) return false;
  for (int i = 0; i < 5; ++i) {
    if (!conn->execute("UPDATE settings SET app_heartbeat_at = ?1 WHERE id = 1", std::to_string(i))) return false;
    if (!conn->execute("INSERT INTO usage_logs (profile_id, date, start_time) VALUES (?1, '2025-03-11', "
                       "'2025-03-11T08:00:00+03:00')",
                       kChild))
      return false;
  }
  std::error_code ec;
  fs::copy_file(other.path() / "holvanta.db-wal", data / "holvanta.db-wal", fs::copy_options::overwrite_existing, ec);
  return !ec;
}

std::optional<fs::path> kept_store(const fs::path& data) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(data, ec)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("holvanta-damaged-") && name.ends_with(".db")) return e.path();
  }
  return std::nullopt;
}

void stop(pid_t agent, Checks& check, const std::string& what) {
  kill(agent, SIGTERM);
  check(wait_exit(agent, kStepDeadline).has_value(), what + " ends when asked");
}

// A child's day in a home on two small disks of its own (data, state), which fill while it runs.
struct FullDisks {
  FullDisks(WindowTest& test, Checks& checks) : t(test), check(checks) {}
  WindowTest& t;
  Checks& check;
  TempHome temp;
  holvanta::testing::SmallDisk data_disk{8192, temp.root / "data"};
  holvanta::testing::SmallDisk state_disk{1024, temp.root / "state"};
  fs::path data = temp.program_data();
  fs::path out = temp.root / "agent.out";
  pid_t agent = -1;
  std::optional<StoredUsageLog> counting;
  WallTime allowance_end;

  bool usable() {
    if (data_disk.mounted() && state_disk.mounted()) return true;
    std::cout << "SKIP the full-disk runs: " << data_disk.why_not() << state_disk.why_not() << std::endl;
    return false;
  }

  // The child's day, up to the disks filling before its allowance runs out.
  void run_day() {
    t.desktop->show_program_data(temp.root);
    const fs::path launches = temp.root / "launches.out";
    check(prepare_day(data, 10s, true), "the store holds the child's profile with 10 s left today, and a writer");
    agent = start_program(t.program, out, out);
    check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStartDeadline), "the window shows");
    check(eventually([&] { return (counting = open_log(data)).has_value(); }), "the page starts the timer");
    allowance_end = counting ? counting->start + 10s : WallTime{};
    {
      // Another runtime folder, the same store.
      const fs::path other_run = temp.root / "run-2";
      fs::create_directories(other_run);
      fs::permissions(other_run, fs::perms::owner_all);
      holvanta::testing::ScopedEnv env{{"XDG_RUNTIME_DIR", other_run.string()}};
      check(wait_exit(start_program(t.program, launches, launches), kStepDeadline) == 0,
            "a launch from another runtime folder hands over to the agent on the same store and ends");
    }
    const auto still = open_log(data);
    check(counting && still && still->id == counting->id, "the running agent's usage log stays open");
    check(!has_line(out, "Previous run was closed unexpectedly"), "and no unexpected close is reported");

    // Another process holds the store while the page writes five times on the window's thread, each
    // of which would wait the store's five seconds there: the window hides within a few seconds.
    auto holder = holvanta::sql::Connection::open(data / "holvanta.db");
    check(holder && holder->exec_script("BEGIN IMMEDIATE"), "another process holds the store");
    check(send_close_request("main"), "the close button is pressed: the page writes, then hides the window");
    check(t.display->wait_until([&] { return t.display->mapped("main") == false; }, 10s),
          "the window's thread does not wait for the store: the window hides within ten seconds");
    if (holder) (void)holder->exec_script("ROLLBACK");
    holder = holvanta::sql::Connection();

    data_disk.fill();
    state_disk.fill();
    check(std::chrono::system_clock::now() + 1s < allowance_end, "both disks are full before the allowance runs out");
  }

  void day_ends_on_full_disks() {
    check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStepDeadline),
          "the day ends on the full disks: the hidden window comes back");
    check(alive(agent), "the agent runs on although neither its log files nor its store can be written");
    check(eventually([&] { return has_line(out, "[SessionGuard] Failed to record the end of the day"); }),
          "it says the end of the day could not be written");
    data_disk.free_up();
    state_disk.free_up();
  }

  // Once there is room again (the write is tried again ten seconds after the end).
  void check_end_recorded() {
    std::optional<StoredUsageLog> ended;
    check(eventually([&] {
            for (const auto& l : stored_usage_logs(data))
              if (counting && l.id == counting->id && l.end) ended = l;
            return ended.has_value();
          }),
          "once there is room the end is written");
    if (ended) {
      const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(*ended->end - allowance_end);
      std::cout << "the day's end was written as " << late.count() << " ms after the allowance" << std::endl;
      check(late >= 0ms && late <= 2s, "with the end's own time, within two seconds of the allowance");
    }
    stop(agent, check, "the agent");
  }

  void start_on_full_disks() {
    data_disk.fill();
    state_disk.fill();
    agent = start_program(t.program, out, out);
    check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStartDeadline),
          "started on full disks, the agent shows its window");
    check(eventually([&] { return has_line(out, "[DB] The disk is full ("); }), "and says the disk is full");
    check(alive(agent), "and runs on");
    stop(agent, check, "the agent on full disks");
  }
};

// Stores truncated, zeroed and paired with another store's write-ahead log, each started in a home
// of its own: set aside whole and a new store made, with the pairing where it can still be read.
void damaged_stores(WindowTest& t, Checks& check) {
  struct Damage {
    const char* name;
    std::function<bool(const fs::path& data)> apply;
    bool pairing_kept;
  } damages[] = {
      {"truncated",  // its last pages, the newest history, lost
       [](const fs::path& data) {
         std::error_code ec;
         fs::resize_file(data / "holvanta.db", fs::file_size(data / "holvanta.db") - 8 * 1024, ec);
         return !ec;
       },
       true},
      {"zeroed",
       [](const fs::path& data) {
         zero(data / "holvanta.db", 0, fs::file_size(data / "holvanta.db"));
         return true;
       },
       false},
      {"paired with another store's write-ahead log", put_foreign_wal, true},
  };
  for (const auto& d : damages) {
    TempHome home;
    t.desktop->show_program_data(home.root);
    const fs::path data = home.program_data();
    const fs::path out = home.root / "agent.out";
    check(prepare_store(data, 60) && d.apply(data), std::string("a store ") + d.name);
    const pid_t agent = start_program(t.program, out, out);
    check(eventually([&] { return has_line(out, "starting with a new one"); }, kStartDeadline),
          std::string("the agent sets the ") + d.name + " store aside and starts with a new one");
    check(alive(agent), "and runs on");
    stop(agent, check, "the agent");
    check(kept_store(data).has_value(), "the old store is kept beside it, the time in its name");
    auto fresh = holvanta::open_database(data);
    auto config = fresh ? holvanta::load_device_config(**fresh)
                        : holvanta::Result<holvanta::DeviceConfig>(holvanta::fail("the new store cannot be read"));
    check(config.has_value(), "the new store is sound");
    if (config)
      check(config->paired() == d.pairing_kept, d.pairing_kept ? "the pairing is kept" : "there is no pairing");
  }
}

}  // namespace

int main(int argc, char** argv) {
  WindowTest t(argc, argv, {.home = false, .desktop = true});
  if (t.failed()) return t.failed();
  Checks check;
  FullDisks disks(t, check);
  const bool full_disks = disks.usable();
  if (full_disks) disks.run_day();
  {
    // The homes below go with their folders: the data folders the desktop was shown come back.
    holvanta::testing::ScopedEnv keep;
    keep.set("XDG_DATA_DIRS", std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "");

    // A store held by another process at start. While its agent waits (without a window), the day
    // ends on the full disks, the damaged stores are started and the end is written.
    TempHome held_home;
    t.desktop->show_program_data(held_home.root);
    const fs::path held_data = held_home.program_data();
    const fs::path held_out = held_home.root / "agent.out";
    check(prepare_store(held_data, 0), "a store for the agent");
    auto holder = holvanta::sql::Connection::open(held_data / "holvanta.db");
    check(holder && holder->exec_script("BEGIN IMMEDIATE"), "another process holds the store");
    const auto held_since = std::chrono::steady_clock::now();
    const pid_t held_agent = start_program(t.program, held_out, held_out);
    check(eventually([&] { return has_line(held_out, "[Setup] The store is held by another process"); }),
          "the agent says it waits for the store");

    if (full_disks) disks.day_ends_on_full_disks();
    damaged_stores(t, check);
    if (full_disks) disks.check_end_recorded();

    const auto waited = std::chrono::steady_clock::now() - held_since;
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(12s - waited);
    check(holds_for([&] { return alive(held_agent); }, std::max(rest, 0ms)),
          "the agent still waits twelve seconds after its start, past the store's busy timeout and its retry");
    if (holder) (void)holder->exec_script("ROLLBACK");
    holder = holvanta::sql::Connection();
    check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStartDeadline),
          "once the store is free the agent starts and shows its window");
    check(has_line(held_out, "[Setup] The store is free: starting"), "saying so");
    stop(held_agent, check, "the agent");
  }
  if (full_disks) disks.start_on_full_disks();
  return check.finish();
}
