#include "support/test_app.hpp"

#include "util/timefmt.hpp"

namespace holvanta::testing {

TestApp::TestApp(const AppBuilder& parts) : tmp(parts.prefix_) {
  if (parts.time_zone_) tz.emplace(*parts.time_zone_);
  if (parts.clock_) {
    app.clock = parts.clock_;
    clock = std::dynamic_pointer_cast<FakeClock>(parts.clock_);
  } else {
    auto start = timefmt::parse_rfc3339(parts.start_);
    if (!start) throw std::invalid_argument("start time " + parts.start_ + ": " + start.error().message);
    clock = std::make_shared<FakeClock>(*start);
    app.clock = clock;
  }
  shell = std::make_shared<HeadlessShell>();
  app.shell = shell;
  platform = std::make_shared<FakePlatform>();
  app.platform = platform;
  app.runtime = parts.runtime_ == AppBuilder::RuntimeKind::Threads ? std::make_shared<Runtime>(2, 1)
                                                                   : Runtime::inline_for_tests();
  app.monitor = std::make_shared<ActivityMonitor>(app.clock);
  if (parts.transport_) app.process->transport_factory = parts.transport_;
  if (parts.store_) open_store(parts.store_folder_.empty() ? dir : dir / parts.store_folder_);
}

TestApp::~TestApp() {
  if (app.runtime) app.runtime->shutdown();
  app = {};
}

void TestApp::open_store(const std::filesystem::path& folder) {
  auto db = open_database(folder);
  if (!db) throw std::runtime_error("could not open the store: " + db.error().message);
  app.state = std::make_shared<AppState>(*db);
}

Database& TestApp::db() {
  if (!app.state) throw std::logic_error("this test application has no store");
  return *app.state->db;
}

std::vector<HeadlessShell::Emitted> TestApp::events(const std::string& name) const {
  std::vector<HeadlessShell::Emitted> out;
  for (auto& e : shell->emitted()) {
    if (e.event == name) out.push_back(e);
  }
  return out;
}

}  // namespace holvanta::testing
