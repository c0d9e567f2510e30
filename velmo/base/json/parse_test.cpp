/*
 * Pins down what parse_strict accepts, the tree it builds and the wording and place of its errors.
 * Texts go in whole, and the tests either walk the resulting JsonValue through its typed accessors
 * or compare the complete message. The size and nesting tests also exercise the builder's limits,
 * such as its switch to a name set for large objects and its stop at `max_depth`.
 */
#include "velmo/base/json/parse.h"

#include <gtest/gtest.h>

#include <string>

namespace velmo::json {
namespace {

using Type = JsonValue::Type;

// The type follows from how the number is written, not from its value: `1.0` and `1e3` are reals
// although they are whole, and `-0` is a negative integer because of its sign. One past
// 18446744073709551615, the largest 64-bit unsigned value, becomes a big integer.
TEST(JsonParse, IntegersStayApartFromReals) {
  struct Case {
    const char* text;
    Type type;
  };
  for (auto [text, type] : {
           Case{"0", Type::unsigned_integer},
           Case{"18446744073709551615", Type::unsigned_integer},
           Case{"-1", Type::negative_integer},
           Case{"-9223372036854775808", Type::negative_integer},
           Case{"-0", Type::negative_integer},
           Case{"18446744073709551616", Type::big_integer},
           Case{"-9223372036854775809", Type::big_integer},
           Case{"1.0", Type::real},
           Case{"1e3", Type::real},
           Case{"-0.0", Type::real},
           Case{"2.5E-3", Type::real},
       }) {
    auto parsed = parse_strict(text);
    // The streamed error() is evaluated only when the assertion fails, so it is not called on a
    // result that holds a value.
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    EXPECT_EQ(parsed->type(), type) << text;
  }
  EXPECT_EQ(*parse_strict("18446744073709551615")->as_unsigned(), 18446744073709551615u);
  EXPECT_EQ(*parse_strict("-9223372036854775808")->as_negative(), INT64_MIN);
  // The digits are kept as written, sign included. A double could not hold this number exactly and
  // would round it to -18446744073709551616.
  EXPECT_EQ(parse_strict("-18446744073709551617")->as_big_integer()->digits, "-18446744073709551617");
}

TEST(JsonParse, MembersKeepTheOrderOfTheText) {
  auto parsed = parse_strict(R"({"z":1,"a":{"y":[true,null,"s"],"b":false},"m":-2})");
  ASSERT_TRUE(parsed) << parsed.error();
  // `members`, and `inner` and `items` below, refer into the parsed tree, so `parsed` has to
  // outlive them.
  const Object& members = *parsed->as_object();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].name, "z");
  EXPECT_EQ(members[1].name, "a");
  EXPECT_EQ(members[2].name, "m");
  const Object& inner = *members[1].value.as_object();
  EXPECT_EQ(inner[0].name, "y");
  EXPECT_EQ(inner[1].name, "b");
  const Array& items = *inner[0].value.as_array();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(*items[0].as_boolean());
  EXPECT_TRUE(items[1].is_null());
  EXPECT_EQ(*items[2].as_string(), "s");
}

TEST(JsonParse, StringsAreUnescapedToUtf8) {
  auto parsed = parse_strict(R"(["\u00e9\ud83d\ude00\n\"\\\/", "é😀"])");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*(*parsed->as_array())[0].as_string(), "é😀\n\"\\/");
  EXPECT_EQ(*(*parsed->as_array())[1].as_string(), "é😀");
}

TEST(JsonParse, AMemberNamedTwiceIsRefused) {
  // Forty distinct names exceed the 16 that the builder compares directly. `k7` is copied into its
  // name set when the seventeenth name arrives, and the repeat at the end is found there.
  std::string wide = "{";
  for (int i = 0; i < 40; ++i) wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  wide += "\"k7\":0}";
  struct Case {
    std::string text;
    const char* message;
  };
  for (const auto& [text, message] : {
           Case{R"({"a":1,"a":2})", "duplicate field `a`"},
           Case{R"({"x":{"t":"box","t":"line"}})", "duplicate field `t`"},
           Case{R"([1,{"b":null,"c":0,"b":null}])", "duplicate field `b`"},
           Case{R"({"a":1,"\u0061":2})", "duplicate field `a`"},
           Case{wide, "duplicate field `k7`"},
       }) {
    auto parsed = parse_strict(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), message) << text;
  }
  // The same name in different objects is no repeat.
  EXPECT_TRUE(parse_strict(R"([{"a":1},{"a":2,"b":{"a":3}}])"));
}

TEST(JsonParse, SyntaxErrorsSayWhatAndWhere) {
  struct Case {
    // A std::string with an explicit length is needed for the texts with a NUL inside; a plain C
    // string would end there.
    std::string text;
    const char* message;
  };
  for (const auto& [text, message] : {
           Case{"", "EOF while parsing a value at line 1 column 0"},
           Case{"   ", "EOF while parsing a value at line 1 column 3"},
           Case{"x", "expected value at line 1 column 1"},
           Case{"tru", "expected value at line 1 column 3"},
           Case{"1 x", "trailing characters at line 1 column 3"},
           Case{"{} {}", "trailing characters at line 1 column 4"},
           Case{"[1,2", "EOF while parsing a list at line 1 column 4"},
           Case{R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
           Case{R"({"a":)", "EOF while parsing a value at line 1 column 5"},
           Case{R"("abc)", "EOF while parsing a string at line 1 column 4"},
           Case{"[1,]", "trailing comma at line 1 column 4"},
           Case{R"({"a":1,})", "trailing comma at line 1 column 8"},
           Case{"[1 2]", "expected `,` or `]` at line 1 column 4"},
           Case{R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
           Case{R"({"a" 1})", "expected `:` at line 1 column 6"},
           Case{"{1:2}", "key must be a string at line 1 column 2"},
           Case{"[-]", "invalid number at line 1 column 3"},
           Case{"[1e400]", "number out of range at line 1 column 6"},
           Case{R"(["\q"])", "invalid escape at line 1 column 4"},
           Case{"[\"a\nb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
           Case{"[\"\xff\"]", "invalid unicode code point at line 1 column 3"},
           Case{"[\"\xc3\"]", "invalid unicode code point at line 1 column 4"},
           Case{R"(["\ud800"])", "invalid unicode code point at line 1 column 9"},
           Case{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
           Case{"// note\n{}", "expected value at line 1 column 1"},
           Case{"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
           Case{std::string("[1\0]", 4), "expected `,` or `]` at line 1 column 3"},
           Case{std::string("{}\0{}", 5), "trailing characters at line 1 column 3"},
           Case{std::string("[\"\0\"]", 5), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
       }) {
    auto parsed = parse_strict(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), message) << text;
  }
}

// Depth 2 with brackets gives `[[]]`. Objects need `inside`, because the innermost `{"a":` still
// lacks a value.
std::string nested(std::size_t depth, std::string_view open, std::string_view close,
                   std::string_view inside = "") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inside;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JsonParse, NestingIsLimited) {
  EXPECT_TRUE(parse_strict(nested(max_depth, "[", "]")));
  EXPECT_TRUE(parse_strict(nested(max_depth, R"({"a":)", "}", "0")));
  EXPECT_EQ(parse_strict(nested(max_depth + 1, "[", "]")).error(),
            "recursion limit exceeded at line 1 column 129");
  // Each opening `{"a":` takes 5 bytes, so the brace of the 129th object is byte 128 * 5 + 1 =
  // 641.
  EXPECT_EQ(parse_strict(nested(max_depth + 1, R"({"a":)", "}", "0")).error(),
            "recursion limit exceeded at line 1 column 641");
}

TEST(JsonParse, LargeInputsNeedNoDeepStack) {
  // A million open brackets stop at the limit instead of at the stack's end.
  EXPECT_EQ(parse_strict(std::string(1'000'000, '[')).error(),
            "recursion limit exceeded at line 1 column 129");

  std::string wide = "[";
  for (int i = 0; i < 200'000; ++i) wide += R"({"i":)" + std::to_string(i) + R"(,"s":"x"},)";
  // Turns the comma after the last element into the closing bracket, as a trailing comma would be
  // refused.
  wide.back() = ']';
  auto parsed = parse_strict(wide);
  ASSERT_TRUE(parsed) << parsed.error();
  const Array& items = *parsed->as_array();
  ASSERT_EQ(items.size(), 200'000u);
  // Reading the last element shows that its members survived the array's repeated growth.
  EXPECT_EQ(*items.back().find("i")->as_unsigned(), 199'999u);
}

}  // namespace
}  // namespace velmo::json
