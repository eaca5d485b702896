#include <gtest/gtest.h>

#include <functional>

#include "commands/auth.hpp"
#include "commands/data_reset.hpp"
#include "commands/parent_auth.hpp"
#include "commands/timer.hpp"
#include "commands_fixture.hpp"
#include "support/log_capture.hpp"

namespace holvanta::testing {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

class AuthTest : public CommandsTest {
 public:
  // The answer of verify_pin_cmd as text: "true", "false" or the error.
  std::string verify(const std::string& pin) {
    auto r = verify_pin_cmd(app_, *state_, pin);
    return r ? r->dump() : r.error().message;
  }
  uint32_t failures() { return state_->parent_auth->get().failed_attempts; }
  bool guarded_passes() { return require_parent_auth(*state_, *clock_).has_value(); }
};

TEST_F(AuthTest, WithoutAPinEveryGuardPassesAndAnyPinFails) {
  EXPECT_EQ(is_pin_set(*state_).value(), false);
  EXPECT_TRUE(guarded_passes());
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(verify("123456"), "false") << i;
  EXPECT_EQ(verify("123456"), "pin_locked:30");
}

TEST_F(AuthTest, MalformedPinsAnswerFalseWithoutCounting) {
  store_pin("123456");
  for (const char* pin : {"12345", "1234567", "12345a", "", "１２３４５６"}) {
    EXPECT_EQ(verify(pin), "false") << pin;
  }
  EXPECT_EQ(failures(), 0u);
}

TEST_F(AuthTest, LockoutScheduleOnTheMonotonicClock) {
  store_pin("123456");
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(verify("000000"), "false");
  clock_->advance(milliseconds(1));
  EXPECT_EQ(verify("123456"), "pin_locked:29");  // even the right PIN is not looked at
  clock_->advance(milliseconds(29500));
  EXPECT_EQ(verify("12"), "pin_locked:1");  // a lock-out is reported before the format
  EXPECT_EQ(failures(), 5u);

  // A wall-clock jump does not end the lock-out; only monotonic time counts.
  clock_->step_wall(hours(2));
  EXPECT_EQ(verify("000000"), "pin_locked:1");

  const std::vector<int> next_lockouts = {60, 120, 240, 480, 900, 900};
  for (int lock : next_lockouts) {
    clock_->advance(seconds(1000));
    EXPECT_EQ(verify("000000"), "false");
    EXPECT_EQ(verify("000000"), fmt::format("pin_locked:{}", lock));
  }
  clock_->advance(seconds(900));
  EXPECT_EQ(verify("123456"), "true");
  EXPECT_EQ(failures(), 0u);
  EXPECT_FALSE(state_->parent_auth->get().locked_until.has_value());
}

TEST_F(AuthTest, SessionLastsFourHoursAndEachGuardedPassExtendsIt) {
  store_pin("123456");
  EXPECT_FALSE(guarded_passes());
  EXPECT_EQ(verify("000000"), "false");
  EXPECT_EQ(verify("123456"), "true");
  EXPECT_EQ(failures(), 0u);

  clock_->advance(hours(3) + minutes(59));
  EXPECT_TRUE(guarded_passes());  // extends to four hours from now
  clock_->advance(hours(3) + minutes(59));
  EXPECT_TRUE(guarded_passes());
  clock_->advance(hours(4) + seconds(1));
  auto refused = require_parent_auth(*state_, *clock_);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "parent_auth_required");

  EXPECT_EQ(verify("123456"), "true");
  ASSERT_TRUE(end_parent_session(*state_).has_value());
  EXPECT_FALSE(guarded_passes());
}

// Every parent-only command of this area: refused without a session (nothing changes), passing
// within one.
TEST_F(AuthTest, GuardedCommandsNeedTheParentSession) {
  login(child_);
  store_pin("123456");
  add_closed_log(child_, "2025-03-10", 10);
  const std::vector<std::pair<const char*, std::function<Result<Json>()>>> guarded = {
      {"add_time", [&] { return add_time(app_, *state_, 5); }},
      {"reduce_time", [&] { return reduce_time(app_, *state_, 5); }},
      {"set_manual_time", [&] { return set_manual_time(app_, *state_, 5); }},
      {"reset_daily_state", [&] { return reset_daily_state(app_, *state_); }},
      {"clear_usage_history", [&] { return clear_usage_history(app_, *state_); }},
      {"reset_pin", [&] { return reset_pin(app_, *state_, "654321"); }},
      {"setup_pin", [&] { return setup_pin(app_, *state_, "654321", "Pet?", "Tom"); }},
  };
  auto snapshot = [&] {
    return std::make_tuple(count("SELECT COUNT(*) FROM usage_logs"), count("SELECT COUNT(*) FROM daily_state_new"),
                           load_pin_hash(db()).value(), load_secret_question(db()).value());
  };
  const auto before = snapshot();
  for (const auto& [name, call] : guarded) {
    auto r = call();
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_EQ(r.error().message, "parent_auth_required") << name;
  }
  EXPECT_EQ(snapshot(), before);

  for (const auto& [name, call] : guarded) {
    open_parent_session();
    auto r = call();
    EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error().message);
  }
}

TEST_F(AuthTest, SetupPinStoresHashesOpensTheSessionAndRefusesBadInput) {
  struct Bad {
    const char* pin;
    const char* answer;
    const char* error;
  };
  for (const auto& b : std::vector<Bad>{{"12345", "Tom", "invalid_pin_length"},
                                        {"12345x", "Tom", "invalid_pin_length"},
                                        {"123456", "", "invalid_secret_answer"},
                                        {"123456", " \t ", "invalid_secret_answer"}}) {
    auto r = setup_pin(app_, *state_, b.pin, "Pet?", b.answer);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, b.error);
    EXPECT_FALSE(has_pin_hash(db()).value());
  }

  ASSERT_TRUE(setup_pin(app_, *state_, "123456", "First pet?", "  Fluffy ").has_value());
  EXPECT_TRUE(is_pin_set(*state_).value());
  EXPECT_EQ(get_secret_question(*state_).value(), "First pet?");
  const auto hash = load_pin_hash(db()).value().value();
  EXPECT_TRUE(hash.starts_with("$2b$12$")) << hash;
  EXPECT_EQ(hash.size(), 60u);
  EXPECT_TRUE(guarded_passes());
  EXPECT_TRUE(transport_->sent().empty());  // unpaired: nothing sent

  // With a PIN stored and no session the same command is refused and stores nothing.
  ASSERT_TRUE(end_parent_session(*state_).has_value());
  auto refused = setup_pin(app_, *state_, "999999", "Other?", "x");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "parent_auth_required");
  EXPECT_EQ(load_pin_hash(db()).value().value(), hash);
}

TEST_F(AuthTest, SecretAnswerRecoversThePin) {
  EXPECT_EQ(verify_secret_answer(app_, *state_, "anything").value(), false);  // no answer stored: counted
  EXPECT_EQ(failures(), 1u);
  auto answer_hash = hash_secret_answer("  Fluffy ");
  ASSERT_TRUE(answer_hash.has_value());
  store_pin("123456");
  ASSERT_TRUE(save_secret_question(db(), "Pet?", *answer_hash).has_value());

  EXPECT_EQ(verify_secret_answer(app_, *state_, "Rex").value(), false);
  EXPECT_EQ(failures(), 2u);
  EXPECT_EQ(verify_secret_answer(app_, *state_, "\tFLUFFY  ").value(), true);
  EXPECT_EQ(failures(), 0u);
  EXPECT_EQ(state_->parent_auth->get().recovery_answer, "\tFLUFFY  ");  // kept as typed

  ASSERT_TRUE(reset_pin(app_, *state_, "654321").has_value());
  EXPECT_FALSE(state_->parent_auth->get().recovery_answer.has_value());
  EXPECT_EQ(verify("654321"), "true");
  EXPECT_EQ(get_secret_question(*state_).value(), "Pet?");  // question and answer untouched

  // Ending the session after a matching answer: the reset is refused again.
  EXPECT_EQ(verify_secret_answer(app_, *state_, "fluffy").value(), true);
  ASSERT_TRUE(end_parent_session(*state_).has_value());
  auto refused = reset_pin(app_, *state_, "111111");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "parent_auth_required");
}

TEST_F(AuthTest, UnparsableStoredHashIsAnErrorNotAnAttempt) {
  ASSERT_TRUE(save_pin_hash(db(), "not-a-bcrypt-hash").has_value());
  auto r = verify_pin_cmd(app_, *state_, "123456");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(failures(), 0u);
}

TEST_F(AuthTest, PairedDeviceSendsThePinWithItsProof) {
  pair();
  ASSERT_TRUE(setup_pin(app_, *state_, "123456", "Pet?", " Tom ").has_value());
  auto sent = transport_->sent("device_set_parent_pin");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, (nlohmann::json{{"p_device_token", "token-1"},
                                          {"p_pin", "123456"},
                                          {"p_secret_question", "Pet?"},
                                          {"p_secret_answer", " Tom "},
                                          {"p_current_pin", "123456"}}));

  ASSERT_TRUE(reset_pin(app_, *state_, "222222").has_value());  // no recovery answer taken
  sent = transport_->sent("device_set_parent_pin");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].body, (nlohmann::json{{"p_device_token", "token-1"}, {"p_pin", "222222"}}));

  ASSERT_EQ(verify_secret_answer(app_, *state_, "TOM").value(), true);
  ASSERT_TRUE(reset_pin(app_, *state_, "333333").has_value());
  sent = transport_->sent("device_set_parent_pin");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].body["p_recovery_answer"], "TOM");

  // A backend that only knows the call without proof answers 404: it is sent once more without it.
  transport_->reply("device_set_parent_pin", HttpResponse{404, "not found", {}});
  ASSERT_EQ(verify_secret_answer(app_, *state_, "tom").value(), true);
  ASSERT_TRUE(reset_pin(app_, *state_, "444444").has_value());
  sent = transport_->sent("device_set_parent_pin");
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_FALSE(sent[4].body.contains("p_recovery_answer"));
}

TEST_F(AuthTest, SecretsNeverReachALogLineOrAReply) {
  pair();
  LogCapture logs;
  transport_->reply("device_set_parent_pin", HttpResponse{500, "{\"error\":\"db down\"}", {}});
  std::vector<std::string> replies;
  auto keep = [&](const Result<Json>& r) { replies.push_back(r ? r->dump() : r.error().message); };
  keep(setup_pin(app_, *state_, "482913", "Pet?", "Zanzibar"));
  keep(verify_pin_cmd(app_, *state_, "482913"));
  keep(verify_pin_cmd(app_, *state_, "771100"));
  keep(verify_secret_answer(app_, *state_, "zanzibar"));
  keep(reset_pin(app_, *state_, "559013"));
  keep(get_secret_question(*state_));
  std::vector<std::string> lines;
  for (const auto& l : logs.lines()) lines.push_back(l.target + " " + l.message);

  bool warned = false;
  for (const auto& line : lines) {
    warned = warned || line.find("[Auth] Failed to push") != std::string::npos;
    for (const char* secret : {"482913", "771100", "559013", "Zanzibar", "zanzibar"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(warned);
  for (const auto& reply : replies) {
    for (const char* secret : {"482913", "771100", "559013", "anzibar"})
      EXPECT_EQ(reply.find(secret), std::string::npos);
  }
  EXPECT_TRUE(shell_->emitted().empty());
}

}  // namespace
}  // namespace holvanta::testing
