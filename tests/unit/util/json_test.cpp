
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "util/json.hpp"

using namespace holvanta;

namespace {

template <typename T>
std::string mismatch(const Json& v) {
  auto r = read_json<T>(v);
  return r ? "<accepted>" : r.error().message;
}

}  // namespace

TEST(JsonReader, EveryMismatchIsWordedOneWay) {
  struct Case {
    std::function<std::string()> read;
    const char* text;
  };
  const Case cases[] = {
      {[] { return mismatch<int32_t>("5"); }, R"(invalid type: string "5", expected i32)"},
      {[] { return mismatch<int32_t>(2147483648LL); }, "invalid value: integer `2147483648`, expected i32"},
      {[] { return mismatch<int32_t>(-2147483649LL); }, "invalid value: integer `-2147483649`, expected i32"},
      {[] { return mismatch<int16_t>(40000); }, "invalid value: integer `40000`, expected i16"},
      {[] { return mismatch<int64_t>(3.5); }, "invalid type: floating point `3.5`, expected i64"},
      {[] { return mismatch<int64_t>(std::numeric_limits<uint64_t>::max()); },
       "invalid value: integer `18446744073709551615`, expected i64"},
      {[] { return mismatch<bool>(1); }, "invalid type: integer `1`, expected a boolean"},
      {[] { return mismatch<std::string>(nullptr); }, "invalid type: null, expected a string"},
      {[] { return mismatch<std::string>(true); }, "invalid type: boolean `true`, expected a string"},
      {[] { return mismatch<double>(Json::array()); }, "invalid type: sequence, expected f64"},
      {[] { return mismatch<std::string>(Json::object()); }, "invalid type: map, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(), c.text);

  EXPECT_EQ(read_json<int32_t>(-2147483648LL).value(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(read_json<int64_t>(-1).value(), -1);
  EXPECT_EQ(read_json<double>(7).value(), 7.0);  // an integer is a number too
  EXPECT_EQ(read_json<int32_t>("2").error().kind, ErrorKind::Parse);
}

TEST(JsonReader, ObjectMembersAreRequiredOptionalOrDefaulted) {
  struct Out {
    std::string name;
    int32_t limit = -1;
    std::optional<bool> flag;
    bool extra = true;
  };
  auto read = [](const Json& j, Out& o) {
    JsonObjectReader r(j, "Thing");
    r.required("name", o.name).required("limit", o.limit).optional("flag", o.flag).defaulted("extra", o.extra, false);
    return r.status();
  };

  Out o;
  ASSERT_TRUE(read(Json::parse(R"({"limit":3,"name":"a","flag":null,"other":[1]})"), o));
  EXPECT_EQ(o.name, "a");
  EXPECT_EQ(o.limit, 3);
  EXPECT_FALSE(o.flag.has_value());
  EXPECT_FALSE(o.extra);  // absent: the default

  struct Bad {
    const char* json;
    const char* text;
  };
  const Bad bad[] = {
      {R"({"limit":3})", "missing field `name`"},
      {R"({"name":"a","limit":"3"})", R"(invalid type: string "3", expected i32)"},
      // the first failure is kept: "limit" is missing too
      {R"({"name":1})", "invalid type: integer `1`, expected a string"},
      {R"({"name":"a","limit":1,"flag":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"name":"a","limit":1,"extra":null})", "invalid type: null, expected a boolean"},
      {R"(["a",1])", "invalid type: sequence, expected struct Thing"},
  };
  for (const auto& b : bad) {
    Out ignored;
    auto st = read(Json::parse(b.json), ignored);
    ASSERT_FALSE(st) << b.json;
    EXPECT_EQ(st.error().message, b.text) << b.json;
  }
}

TEST(JsonReader, ListMembersFailOnTheFirstBadElement) {
  auto read = [](const Json& j) {
    std::optional<std::vector<int32_t>> out;
    JsonObjectReader r(j, "Thing");
    r.optional_list("items", out, [](const Json& e) { return read_json<int32_t>(e); });
    return r.ok() ? Result<std::optional<std::vector<int32_t>>>(out) : std::unexpected(r.status().error());
  };
  EXPECT_EQ(read(Json::parse(R"({"items":[1,2]})")).value(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(read(Json::parse(R"({"items":[]})")).value(), std::vector<int32_t>{});
  EXPECT_FALSE(read(Json::parse(R"({"items":null})")).value().has_value());
  EXPECT_EQ(read(Json::parse(R"({"items":[1,"2"]})")).error().message, R"(invalid type: string "2", expected i32)");
  EXPECT_EQ(read(Json::parse(R"({"items":{}})")).error().message, "invalid type: map, expected a sequence");
}

TEST(JsonValue, ObjectsKeepTheOrderTheirKeysWereWritten) {
  Json j;
  j["b"] = 1;
  j["a"] = json_or_null(std::optional<std::string>());
  j["c"] = json_or_null(std::optional<double>(1.5));
  EXPECT_EQ(j.dump(), R"({"b":1,"a":null,"c":1.5})");
  EXPECT_EQ(Json::parse(R"({"z":1,"y":2})").dump(), R"({"z":1,"y":2})");
}
