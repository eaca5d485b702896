#include "util/wire.hpp"

#include <gtest/gtest.h>

using namespace holvanta;

namespace {

struct Item {
  std::string name;
  std::optional<int32_t> minutes;
};

struct Basket {
  bool open = false;
  std::vector<Item> items;
  std::optional<std::string> note;  // key left out when none
};

}  // namespace

template <>
struct holvanta::WireRecord<Item> {
  static constexpr std::string_view name = "Item";
  static constexpr auto fields = std::tuple{wire_field("name", &Item::name), wire_field("minutes", &Item::minutes)};
};

template <>
struct holvanta::WireRecord<Basket> {
  static constexpr std::string_view name = "Basket";
  static constexpr auto fields = std::tuple{wire_field("open", &Basket::open), wire_field("items", &Basket::items),
                                            wire_optional_field("note", &Basket::note)};
};

TEST(Wire, OneDescriptionWritesTheJsonAndItsType) {
  const Basket basket{true, {{"a", 5}, {"b", std::nullopt}}, std::nullopt};
  EXPECT_EQ(wire_json(basket),
            Json::parse(R"({"open":true,"items":[{"name":"a","minutes":5},{"name":"b","minutes":null}]})"));
  EXPECT_EQ(wire_json(Basket{false, {}, "x"})["note"], "x");

  WireRecords records;
  EXPECT_EQ(wire_type<std::optional<Basket>>(records),
            Json::parse(R"({"kind":"nullable","of":{"kind":"record","name":"Basket"}})"));
  EXPECT_EQ(records["Basket"], Json::parse(R"({"fields":[
      {"key":"open","type":{"kind":"boolean"},"optional":false},
      {"key":"items","type":{"kind":"array","of":{"kind":"record","name":"Item"}},"optional":false},
      {"key":"note","type":{"kind":"nullable","of":{"kind":"string"}},"optional":true}]})"));
  EXPECT_EQ(records["Item"]["fields"][1]["type"], Json::parse(R"({"kind":"nullable","of":{"kind":"number"}})"));
  EXPECT_TRUE(wire_conforms(wire_json(basket), wire_type<Basket>(records), records));
}

TEST(Wire, ConformsNamesTheFirstPlaceAValueLeavesItsType) {
  WireRecords records;
  const Json type = wire_type<Basket>(records);
  const std::pair<const char*, const char*> cases[] = {
      {R"({"open":true,"items":[]})", ""},
      {R"({"open":true,"items":[],"note":null})", ""},
      {R"({"open":true,"items":[{"name":"a","minutes":null}],"note":"n"})", ""},
      {R"(null)", "$: expected Basket, found null"},
      {R"({"items":[]})", "$: the key open of Basket is missing"},
      {R"({"open":true,"items":[],"colour":"red"})", "$: Basket has no key colour"},
      {R"({"open":"yes","items":[]})", "$.open: expected boolean, found"},
      {R"({"open":true,"items":{}})", "$.items: expected a list of Item, found"},
      {R"({"open":true,"items":[{"name":"a","minutes":1},{"name":2,"minutes":1}]})",
       "$.items[1].name: expected string"},
      {R"({"open":true,"items":[{"name":"a"}]})", "$.items[0]: the key minutes of Item is missing"},
  };
  for (const auto& [value, error] : cases) {
    auto fits = wire_conforms(Json::parse(value), type, records);
    if (std::string_view(error).empty()) {
      EXPECT_TRUE(fits) << value << ": " << fits.error().message;
    } else {
      ASSERT_FALSE(fits) << value;
      EXPECT_TRUE(fits.error().message.starts_with(error)) << value << ": " << fits.error().message;
    }
  }
  EXPECT_FALSE(wire_conforms(Json::object(), Json::parse(R"({"kind":"record","name":"Nowhere"})"), records));
}
