// Monitor effects that go nowhere: for tests that drive the watchers and look only at the store.
#pragma once

#include <string>

#include "monitor/monitor_effects.hpp"
#include "util/json.hpp"

namespace holvanta::testing {

class SilentEffects final : public MonitorEffects {
 public:
  void emit(const std::string&, const Json&) override {}
  void request_budget_push() override {}
  void show_idle_indicator() override {}
  void resume_idle_indicator() override {}
  void show_eye_break() override {}
  void day_expired(const std::string&) override {}
  void carry_out_expired_action(const std::string&) override {}
};

}  // namespace holvanta::testing
