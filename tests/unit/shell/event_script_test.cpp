#include <gtest/gtest.h>

#include <vector>

#include "shell/shell.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {

TEST(EventScript, NameAndPayloadAreJsonEncodedNeverSpliced) {
  struct Case {
    std::string event;
    Json payload;
    std::string script;
  };
  const std::vector<Case> cases = {
      {"cloud-changed", Json{{"domains", {"requests"}}, {"activeProfileId", nullptr}},
       R"(window.__holvantaEmit && window.__holvantaEmit("cloud-changed", {"domains":["requests"],"activeProfileId":null}))"},
      {"request-quit", true, R"(window.__holvantaEmit && window.__holvantaEmit("request-quit", true))"},
      {"close-requested", nullptr, R"(window.__holvantaEmit && window.__holvantaEmit("close-requested", null))"},
      // Quotes, backslashes and line breaks stay inside the string literals.
      {"x\"); alert(1); (\"", "a\\\"b\n</script>",
       R"(window.__holvantaEmit && window.__holvantaEmit("x\"); alert(1); (\"", "a\\\"b\n</script>"))"},
      // Non-ASCII text is escaped, so U+2028 cannot end a line of the script.
      {"m", "S\xC3\xBCre \xE2\x80\xA8", R"(window.__holvantaEmit && window.__holvantaEmit("m", "S\u00fcre \u2028"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(event_script(c.event, c.payload), c.script);
}

TEST(EventScript, InvalidUtf8IsReplacedNotThrown) {
  std::string script;
  ASSERT_NO_THROW(script = event_script("e", Json("bad \xFF byte")));
  EXPECT_EQ(script, R"(window.__holvantaEmit && window.__holvantaEmit("e", "bad \ufffd byte"))");
}

}  // namespace
}  // namespace holvanta
