// Every command of the table, called with arbitrary arguments, answers exactly once and never
// crashes; a call whose arguments the dispatcher refuses leaves the store exactly as it was.
//
// Input: one byte picks the command, one byte the shape of the arguments; the rest is either JSON
// text taken as the argument value, or the material of an object built key by key from the row's
// own argument keys (so that the bodies are reached, not only the decoder). Strings are UTF-8, as
// everything the page sends arrives as parsed JSON text. The backend is a
// transport that fails at once, the desktop a fake one, the store a real one in a temporary folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "app/command_table.hpp"
#include "app/dispatcher.hpp"
#include "core/command_args.hpp"
#include "core/handle.hpp"
#include "fuzz_input.hpp"
#include "fuzz_store.hpp"
#include "monitor/activity_monitor.hpp"
#include "platform/fake/fake_platform.hpp"
#include "shell/headless/headless_shell.hpp"
#include "store/app_state.hpp"
#include "store/database.hpp"
#include "support/temp_dir.hpp"
#include "sync/transport.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"
#include "util/timefmt.hpp"

using holvanta::Json;
namespace fs = std::filesystem;

namespace {

class OfflineTransport final : public holvanta::Transport {
 public:
  holvanta::Result<holvanta::HttpResponse> send(const holvanta::HttpRequest&) override {
    return holvanta::fail("Could not connect to server", holvanta::ErrorKind::Network, 7);
  }
};

struct World {
  World() {
    holvanta::log::set_hook([](holvanta::log::Level, std::string_view, std::string_view) {});
    auto clock = std::make_shared<holvanta::FakeClock>(*holvanta::timefmt::parse_rfc3339("2025-06-15T12:00:00Z"));
    auto platform = std::make_shared<holvanta::FakePlatform>();
    platform->set([&](holvanta::FakePlatform::Answers& a) {
      a.home = dir.path() / "home";
      a.data_dir = dir.path() / "data";
      a.log_dir = dir.path() / "logs";
      a.boot_time = clock->wall() - std::chrono::hours(1);
    });
    auto shell = std::make_shared<holvanta::HeadlessShell>();
    holvanta::WindowSpec main;
    main.label = "main";
    main.url = "index.html";
    shell->add_window(main, false);
    auto db = holvanta::open_database(dir.path() / "data");
    if (!db) std::abort();
    app->shell = shell;
    app->platform = platform;
    app->clock = clock;
    app->runtime = holvanta::Runtime::inline_for_tests();
    app->sleep_for = [](std::chrono::nanoseconds) {};
    app->state = std::make_shared<holvanta::AppState>(*db);
    app->monitor = std::make_shared<holvanta::ActivityMonitor>(clock);
    app->process->transport_factory = [] { return std::make_shared<OfflineTransport>(); };
    holvanta::fuzz::seed_store(*app->state->db);
  }

  holvanta::testing::TempDir dir{"holvanta-dispatch-fuzz"};
  std::shared_ptr<holvanta::AppHandle> app = std::make_shared<holvanta::AppHandle>();
};

// One value for an argument: the shapes a page could send, with the edges of each number type.
Json value_from(holvanta::fuzz::Input& in, int depth) {
  switch (in.byte() % 12) {
    case 0: return nullptr;
    case 1: return in.byte() & 1;
    case 2: return static_cast<int64_t>(in.u32()) - (int64_t{1} << 31);
    case 3: return std::numeric_limits<int64_t>::min() + static_cast<int64_t>(in.byte());
    case 4: return std::numeric_limits<uint64_t>::max() - in.byte();
    case 5: return static_cast<double>(static_cast<int32_t>(in.u32())) / 7.0;
    case 6: return in.utf8_text(24);
    case 7:
      return holvanta::timefmt::to_rfc3339_z(holvanta::WallTime{} +
                                             std::chrono::seconds(1'500'000'000 + in.u32() % 400'000'000));
    case 8: return std::string("2025-06-") + std::to_string(in.byte() % 40);
    case 9:
    case 10: {
      if (depth > 2) return in.utf8_text(8);
      Json arr = Json::array();
      for (int n = in.byte() % 4; n > 0 && !in.empty(); --n) arr.push_back(value_from(in, depth + 1));
      return arr;
    }
    default: {
      if (depth > 2) return nullptr;
      Json obj = Json::object();
      for (int n = in.byte() % 6; n > 0 && !in.empty(); --n) obj[in.utf8_text(12)] = value_from(in, depth + 1);
      return obj;
    }
  }
}

// Record arguments get objects made of the keys records really have, so their checks are passed
// now and then and the bodies behind them run.
Json record_from(holvanta::fuzz::Input& in) {
  static const char* const keys[] = {"app_id",
                                     "display_name",
                                     "mode",
                                     "app_match",
                                     "code",
                                     "supabase_url",
                                     "supabase_anon_key",
                                     "name",
                                     "pid",
                                     "bundle_id",
                                     "daily_limit_minutes",
                                     "warning_minutes",
                                     "time_expired_action",
                                     "hidden_mode",
                                     "language",
                                     "idle_pause_seconds",
                                     "track_sites",
                                     "eye_break_reminder"};
  Json obj = Json::object();
  for (int n = in.byte() % 8; n > 0 && !in.empty(); --n) {
    obj[keys[in.byte() % std::size(keys)]] = value_from(in, 2);
  }
  return obj;
}

Json args_for(const holvanta::CommandSpec& row, holvanta::fuzz::Input& in) {
  Json args = Json::object();
  for (const auto& a : row.args) {
    const uint8_t how = in.byte();
    if (how % 8 == 0) continue;  // missing
    const std::string key(a.key);
    if (a.type->name == "record" && how % 8 < 5) {
      args[key] = record_from(in);
    } else if (a.type->name == "records" && how % 8 < 5) {
      Json list = Json::array();
      for (int n = in.byte() % 3; n > 0; --n) list.push_back(record_from(in));
      args[key] = list;
    } else {
      args[key] = value_from(in, 0);
    }
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  holvanta::fuzz::Input in(data, size);
  const auto& table = holvanta::command_table();
  const holvanta::CommandSpec& row = table[in.byte() % table.size()];
  const uint8_t shape = in.byte();

  Json args;
  if (shape % 4 == 0) {
    args = Json::parse(in.rest(), nullptr, false);
  } else {
    args = args_for(row, in);
  }
  const bool bytes = shape % 16 == 5;

  const bool refused = !holvanta::decode_args(row, args, bytes);
  const std::string before = refused ? holvanta::fuzz::store_digest(*world.app->state->db) : std::string();

  int answers = 0;
  holvanta::InvokeRequest request;
  request.window_label = "main";
  request.command = std::string(row.name);
  request.args = &args;
  request.args_are_bytes = bytes;
  holvanta::InvokeReply reply{[&](const Json&) { ++answers; }, [&](const std::string&) { ++answers; }};
  holvanta::dispatch(world.app, request, reply);
  world.app->runtime->drain();

  if (answers != 1) std::abort();  // every call is answered exactly once
  if (refused && holvanta::fuzz::store_digest(*world.app->state->db) != before) std::abort();
  return 0;
}
