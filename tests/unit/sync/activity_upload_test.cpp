#include <gtest/gtest.h>

#include "support/at.hpp"
#include "sync/activity_upload.hpp"
#include "unit/sync/step_env.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {

using testing::last;

using namespace std::chrono_literals;
using testing::at_utc;
using testing::LogCapture;
using testing::StepEnv;

const char* kEvents = "/rest/v1/rpc/device_insert_activity_events";
const char* kVisits = "/rest/v1/rpc/device_insert_site_visits";

ActivitySegment segment(const std::string& app, int64_t seconds, WallTime start = at_utc(2026, 3, 14, 10, 15, 30)) {
  return {"child-1", "mac:bundle:" + app, app, seconds, start, start + std::chrono::seconds(seconds)};
}

std::vector<std::string> sent_apps(const Json& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r["app_id"]);
  return out;
}

TEST(ActivityFlush, SendsTheWholeQueueAsValidUtf8AndEmptiesIt) {
  StepEnv e;
  LogCapture logs;
  ActivityMonitor& m = *e.t.app.monitor;
  m.segments().push(segment("a", 10));
  m.segments().push({"child-1", "mac:bundle:b", "Caf\xE9 \xFF", 20, at_utc(2026, 3, 14, 10, 15, 30) + 250ms,
                     at_utc(2026, 3, 14, 10, 15, 50) + 250ms});
  m.segments().push(segment("c", 30));
  flush_activity_events(*e.service, m);
  EXPECT_EQ(m.segments().size(), 0u);
  Json rows = e.env.backend.table("activity_events");
  ASSERT_EQ(sent_apps(rows), (std::vector<std::string>{"mac:bundle:a", "mac:bundle:b", "mac:bundle:c"}));
  EXPECT_EQ(rows[0]["started_at"], "2026-03-14T10:15:30Z");
  EXPECT_EQ(rows[1]["started_at"], "2026-03-14T10:15:30.250Z");
  EXPECT_EQ(rows[1]["app_display_name"], "Caf\xEF\xBF\xBD \xEF\xBF\xBD");
  EXPECT_EQ(rows[0]["duration_seconds"], 10);
  EXPECT_EQ(logs.count_containing("[Sync] Activity flush: sent 3 events, server accepted 3"), 1u);

  flush_activity_events(*e.service, m);  // nothing queued: no request
  EXPECT_EQ(e.calls("device_insert_activity_events"), 1u);
}

TEST(ActivityFlush, AFailedUploadPutsTheSegmentsBackInFrontAndTheyGoOutLaterInOrder) {
  StepEnv e;
  ActivityMonitor& m = *e.t.app.monitor;
  for (const char* app : {"a", "b", "c"}) m.segments().push(segment(app, 5));
  e.env.backend.script(kEvents, {.status = 500, .body = "down", .times = 1});
  flush_activity_events(*e.service, m);
  m.segments().push(segment("d", 5));  // the activity thread goes on meanwhile
  EXPECT_EQ(m.segments().size(), 4u);
  flush_activity_events(*e.service, m);
  EXPECT_EQ(sent_apps(e.env.backend.table("activity_events")),
            (std::vector<std::string>{"mac:bundle:a", "mac:bundle:b", "mac:bundle:c", "mac:bundle:d"}));
}

TEST(ActivityFlush, AnyTwoHundredReplyIsSuccessWhateverItsBody) {
  for (const char* body : {"null", "{}", "1.5", "3 trailing", ""}) {
    StepEnv e;
    e.t.app.monitor->segments().push(segment("a", 5));
    e.env.backend.script(kEvents, {.status = 200, .body = body});
    flush_activity_events(*e.service, *e.t.app.monitor);
    EXPECT_EQ(e.t.app.monitor->segments().size(), 0u) << body;
  }
  StepEnv e;
  e.env.backend.script(kEvents, {.status = 200, .body = " 7 "});
  EXPECT_EQ(insert_activity_events(*e.service, Json::array()), 7);
}

TEST(SiteVisitUpload, FollowsTrackingAndPermissionAndKeepsVisitsAcrossAFailure) {
  StepEnv e;
  ActivityMonitor& m = *e.t.app.monitor;
  auto visit = [](const std::string& domain) {
    return SiteVisit{
        "child-1", domain, "mac:bundle:com.browser", 12, at_utc(2026, 3, 14, 10, 0), at_utc(2026, 3, 14, 10, 0, 12)};
  };
  m.site_visits().push(visit("a.example"));
  upload_site_visits(*e.service, m, /*tracking_enabled=*/false, true);
  EXPECT_EQ(m.site_visits().size(), 0u);  // dropped, nothing sent
  EXPECT_EQ(e.calls("device_insert_site_visits"), 0u);

  m.site_visits().push(visit("b.example"));
  e.env.backend.script(kVisits, {.status = 502, .times = 1});
  upload_site_visits(*e.service, m, true, false);
  m.site_visits().push(visit("c.example"));
  upload_site_visits(*e.service, m, true, false);
  Json rows = e.env.backend.table("site_visits");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["domain"], "b.example");
  EXPECT_EQ(rows[1]["domain"], "c.example");
  EXPECT_EQ(rows[0]["status"], "needs_permission");
  EXPECT_EQ(rows[0]["ended_at"], "2026-03-14T10:00:12Z");

  upload_site_visits(*e.service, m, true, true);  // nothing queued: still tells the permission state
  auto newest = last(e.env.backend.requests_to(kVisits)).json;
  EXPECT_EQ(newest["p_visits"], Json::array());
  EXPECT_EQ(newest["p_status"], "ok");
}

}  // namespace
}  // namespace holvanta
