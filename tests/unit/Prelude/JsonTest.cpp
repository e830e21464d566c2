#include "Torvane/Prelude/Json.hpp"

#include <gtest/gtest.h>

using namespace Torvane::Prelude;

namespace {

TEST(Json, PrettyLayout) {
  Json value = Json::object({
      {"contents", Json::array({Json::integer(1), Json::array({}), Json::object({})})},
      {"tag", Json::string("Q\"\n")},
      {"b", Json::object({{"a", Json::null()}, {"c", Json::boolean(true)}, {"b", Json::integer(-2)}})},
      {"big", Json::integer(mpz_class("-123456789012345678901234567890"))},
  });
  EXPECT_EQ(encodePrettyJson(value), "{\n"
                                     "  \"tag\": \"Q\\\"\\n\",\n"
                                     "  \"contents\": [\n"
                                     "    1,\n"
                                     "    [],\n"
                                     "    {}\n"
                                     "  ],\n"
                                     "  \"big\": -123456789012345678901234567890,\n"
                                     "  \"b\": {\n"
                                     "    \"c\": true,\n"
                                     "    \"b\": -2,\n"
                                     "    \"a\": null\n"
                                     "  }\n"
                                     "}");
  EXPECT_EQ(encodePrettyJson(Json::object({{"libraryVersion", Json::string("0.11.0")},
                                           {"libraryName", Json::string("stdlib")}}),
                             libraryJSONConfig),
            "{\n    \"libraryName\": \"stdlib\",\n    \"libraryVersion\": \"0.11.0\"\n}");
  // Code point order, not byte-signedness or case folding: "é" > "z" > "Z".
  EXPECT_EQ(encodePrettyJson(Json::object({{"Z", Json::null()}, {"é", Json::null()}, {"z", Json::null()}})),
            "{\n  \"é\": null,\n  \"z\": null,\n  \"Z\": null\n}");
  EXPECT_EQ(encodePrettyJson(Json::integer(3)), "3");
}

TEST(Json, EscapesAndSharedValues) {
  // Named escapes, \u00XX for the other control characters; DEL and the
  // bytes of multi-byte characters as they are.
  EXPECT_EQ(encodePrettyJson(Json::string(std::string("\b\t\n\f\r\x01\x1f\x7f\\/\"\xc3\xa9") + '\0')),
            "\"\\b\\t\\n\\f\\r\\u0001\\u001F\x7f\\\\/\\\"\xc3\xa9\\u0000\"");

  // A value held at several places (and depths) is written as a copy of it
  // would be.
  auto make = [] {
    return Json::object({{"steps", Json::array({Json::integer(1), Json::object({{"a", Json::string("x")}})})},
                         {"n", Json::null()}});
  };
  const Json shared = make();
  auto tree = [](const Json& a, const Json& b, const Json& c) {
    return Json::array({a, Json::object({{"inner", b}, {"again", c}}), Json::array({})});
  };
  EXPECT_EQ(encodePrettyJson(tree(shared, shared, shared)), encodePrettyJson(tree(make(), make(), make())));

  // Many members (another sort) keep equal keys in insertion order.
  std::vector<Json::Member> members;
  for (int i = 0; i < 40; ++i) members.emplace_back(std::string(1, static_cast<char>('a' + i % 7)), Json::integer(i));
  std::string expected = "{";
  for (int k = 6; k >= 0; --k)
    for (int i = k; i < 40; i += 7)
      expected += std::string(expected.size() > 1 ? ",\n" : "\n") + "  \"" + static_cast<char>('a' + k) + "\": " + std::to_string(i);
  EXPECT_EQ(encodePrettyJson(Json::object(members)), expected + "\n}");
}

TEST(Json, NumbersAndReading) {
  const std::vector<std::pair<double, std::string>> numbers = {
      {0.0, "0"}, {3.0, "3"}, {-2.5, "-2.5"}, {0.5, "0.5"}, {0.05, "5.0e-2"}, {1.25e-2, "1.25e-2"},
      {12345678.5, "1.23456785e7"}, {1e20, "100000000000000000000"}};
  for (const auto& [d, text] : numbers) EXPECT_EQ(Json::number(d).numberText(), text) << text;
  EXPECT_TRUE(Json::number(std::numeric_limits<double>::quiet_NaN()).isNull());

  Json parsed = parseJson(R"({"a": [1, 2.5, 123456789012345678901234567890], "b": {"c": "x"}, "d": null})");
  EXPECT_EQ(parsed.member("a")->asArray()[2].asInteger(), mpz_class("123456789012345678901234567890"));
  EXPECT_EQ(parsed.member("a")->asArray()[0].asInt64(), 1);
  EXPECT_EQ(parsed.member("a")->asArray()[1].asDouble(), 2.5);
  EXPECT_THROW(parsed.member("a")->asArray()[2].asInt64(), JsonDecodeError);
  EXPECT_EQ(parsed.member("b")->member("c")->asString(), "x");
  EXPECT_TRUE(parsed.member("d")->isNull());
  EXPECT_EQ(parsed.member("e"), nullptr);
  EXPECT_THROW(parsed.member("b")->asString(), JsonDecodeError);
  for (const char* bad : {"", "{", "[1,]", "1 2", "\"\xff\"", "{\"a\" 1}"}) EXPECT_THROW(parseJson(bad), JsonDecodeError) << bad;
}

// Integers beyond the doubles (a rational's numerator in a plan) read back
// exactly, in arrays and objects, beside numbers and strings that look alike.
TEST(Json, IntegersBeyondTheDoubles) {
  const std::string big = "5" + std::string(599, '0');
  const std::string text = "{\"n\": [" + big + ", 1, -" + big + "], \"s\": \"" + big + "\\\" 1\", \"m\": {\"k\": " + big + "}, \"t\": 2}";
  Json parsed = parseJson(text);
  const auto& n = parsed.member("n")->asArray();
  EXPECT_EQ(n[0].asInteger(), mpz_class(big));
  EXPECT_EQ(n[1].asInt64(), 1);
  EXPECT_EQ(n[2].asInteger(), mpz_class("-" + big));
  EXPECT_EQ(parsed.member("s")->asString(), big + "\" 1");
  EXPECT_EQ(parsed.member("m")->member("k")->asInteger(), mpz_class(big));
  EXPECT_EQ(parsed.member("t")->asInt64(), 2);
  EXPECT_EQ(parseJson(encodePrettyJson(Json::integer(mpz_class(big)))).asInteger(), mpz_class(big));
  // A long run that is no number stays an error; a long number that is no
  // integer is read as its text, which the integer readers refuse.
  EXPECT_THROW(parseJson("[1" + std::string(400, '-') + "]"), JsonDecodeError);
  EXPECT_THROW(parseJson("[" + big + "e99999]").asArray()[0].asInteger(), JsonDecodeError);
}

TEST(Json, DeepValues) {
  // Reading and releasing do not recurse.
  const int depth = 100000;
  Json deep = parseJson(std::string(depth, '[') + std::string(depth, ']'));
  EXPECT_EQ(deep.asArray().size(), 1u);
  // Neither does writing (the indented text grows with the square of the
  // depth, so a smaller nest here).
  Json built = Json::integer(0);
  for (int i = 0; i < 3000; ++i) built = Json::object({{"k", built}});
  std::string written = encodePrettyJson(built);
  EXPECT_EQ(written.substr(written.size() - 2), "\n}");
}

} // namespace
