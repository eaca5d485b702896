
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <fmt/format.h>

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

std::string nested(size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JsonText, NestingPastTheLimitIsRefusedWhileReading) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {nested(kJsonMaxDepth), true},
      {nested(kJsonMaxDepth + 1), false},
      {nested(kJsonMaxDepth - 1, R"({"a":{}})"), false},
      {nested(kJsonMaxDepth - 1, R"({"a":1})"), true},
      // A hostile reply of 100,000 levels in about 200 KB: refused, not a stack overflow.
      {nested(100'000), false},
      {std::string(100'000, '['), false},  // not even closed
  };
  for (const auto& c : cases) {
    auto v = parse_json(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << c.text.substr(0, 80);
    if (!c.ok && c.text.back() == ']') {
      EXPECT_EQ(v.error().message, kJsonTooDeepText);
    }
  }
  EXPECT_FALSE(parse_json("{\"a\":"));
  EXPECT_FALSE(parse_json("[1] 2"));
  EXPECT_FALSE(parse_json(""));
}

TEST(JsonText, ObjectsKeepTheirOrderAndARepeatedKeyItsLastValue) {
  EXPECT_EQ(parse_json(R"({"z":1,"y":[true,null,"s",-2,1.5],"z":3})")->dump(), R"({"z":3,"y":[true,null,"s",-2,1.5]})");
  // A wide object (past the point where the reader indexes its keys) behaves the same.
  std::string wide = "{";
  for (int i = 0; i < 40; ++i) wide += fmt::format("\"k{}\":{},", i, i);
  wide += "\"k7\":\"again\"}";
  auto v = parse_json(wide);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->size(), 40u);
  EXPECT_EQ((*v)["k7"], "again");
  EXPECT_EQ(v->begin().key(), "k0");
}

TEST(JsonText, RowsNestedTooDeepAreMarkedAndKeepTheirShallowMembers) {
  const std::string text = R"([{"id":"a","payload":)" + nested(100'000) + R"(},{"id":"b","payload":[[1]]},7])";
  auto rows = parse_json_rows(text);
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_TRUE((*rows)[0].too_deep);
  EXPECT_EQ((*rows)[0].value["id"], "a");
  EXPECT_FALSE((*rows)[1].too_deep);
  EXPECT_EQ((*rows)[1].value.dump(), R"({"id":"b","payload":[[1]]})");
  EXPECT_FALSE((*rows)[2].too_deep);
  EXPECT_EQ(parse_json_rows(R"({"a":1})").error().message, "invalid type: map, expected a sequence");
  EXPECT_FALSE(parse_json_rows("[1,"));
}
