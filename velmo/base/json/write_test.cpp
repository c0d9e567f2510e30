/*
 * Pins the exact text the writer produces and checks that it reads back. Some tests compare with
 * literal expected text, others with nlohmann's own `dump` or with a pass through `parse_strict`,
 * so a change of escaping, member order or number form shows up as a differing string.
 */
#include "velmo/base/json/write.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "velmo/base/json/parse.h"
#include "velmo/base/json/read.h"

namespace velmo::json {
namespace {

using nlohmann::ordered_json;

TEST(JsonWrite, CompactInMemberOrderWithShortestReals) {
  ordered_json value = ordered_json::object();
  value["zoom"] = json_f32(0.1f);
  value["area"] = std::nan("");
  value["list"] = {1, -2, 612.0, json_f32(1e-7f), 0.1, std::numeric_limits<double>::infinity()};
  value["text"] = "q\"\\\n\x01\xC3\xA9";
  value["flag"] = true;
  value["none"] = nullptr;
  // b is put in before a, so sorting the names would fail the comparison.
  value["inner"] = {{"b", json_f32(-2.5f)}, {"a", ordered_json::array()}};
  EXPECT_EQ(write_json(value),
            R"({"zoom":0.1,"area":null,"list":[1,-2,612,1e-07,0.1,null],"text":"q\"\\\n\u0001é",)"
            R"("flag":true,"none":null,"inner":{"b":-2.5,"a":[]}})");
}

TEST(JsonWrite, WholeRealsWithAPointWhereAFormatAsksForIt) {
  // Only reals without a fraction or exponent gain the point: the integer 7 stays 7 and 1e21
  // already shows an exponent. The sign of -0.0 survives in that form alone.
  ordered_json value = {612.0, json_f32(100.0f), 0.5, 1e21, -0.0, 7, std::nan("")};
  EXPECT_EQ(write_json(value, WholeReals::with_point), "[612.0,100.0,0.5,1e+21,-0.0,7,null]");
  EXPECT_EQ(write_json(value), "[612,100,0.5,1e+21,0,7,null]");
}

TEST(JsonWrite, FloatsReadBackAsTheSameFloat) {
  for (float value : {0.1f, 1.0f / 3.0f, 123456.789f, -2.5f, 16777216.0f, FLT_MAX, FLT_MIN,
                      std::numeric_limits<float>::denorm_min()}) {
    std::string text = write_json(ordered_json(json_f32(value)));
    auto back = read_as<float>(*parse_strict(text));
    ASSERT_TRUE(back) << text;
    // Compares the bits, which is stricter than ==.
    EXPECT_EQ(std::memcmp(&*back, &value, sizeof value), 0) << text;
  }
  EXPECT_EQ(write_json(ordered_json(json_f32(std::numeric_limits<float>::quiet_NaN()))), "null");
}

TEST(JsonWrite, IllFormedUtf8IsReplaced) {
  // The literal is split because b is a hex digit and would be taken into the \xff escape.
  EXPECT_EQ(write_json(ordered_json("a\xff" "b")), "\"a\xEF\xBF\xBD" "b\"");
  EXPECT_EQ(write_json(ordered_json::object({{"k\xff", 1}})), "{\"k\xEF\xBF\xBD\":1}");
}

// Strings and integers are written without nlohmann's serialiser, so they
// are checked against it: the same text for every control character, for
// quotes, backslashes and UTF-8 of every length, and for ill-formed UTF-8 of
// each kind (replaced), in values and in member names alike.
TEST(JsonWrite, StringsAndIntegersAsNlohmannWritesThem) {
  // The ill-formed ones are, in order, a stray 0xFF, an overlong form, a surrogate, a cut-off
  // sequence, a lone continuation byte and a code point above U+10FFFF.
  std::vector<std::string> texts = {"", "plain", "q\"uote", "back\\slash", "\x7f", "é", "€ sign", "\xF0\x9F\x98\x80",
                                    "a\xff" "b", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\x80", "\xF4\x90\x80\x80"};
  for (int c = 0; c < 0x20; ++c) texts.push_back(std::string("<") + static_cast<char>(c) + ">");
  for (const std::string& text : texts) {
    const ordered_json value = text;
    EXPECT_EQ(write_json(value), value.dump(-1, ' ', false, ordered_json::error_handler_t::replace)) << text;
    const ordered_json named = ordered_json::object({{text, 1}});
    EXPECT_EQ(write_json(named), named.dump(-1, ' ', false, ordered_json::error_handler_t::replace)) << text;
  }
  const ordered_json numbers = {0, -1, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                                std::numeric_limits<std::uint64_t>::max(), 1234567890u, true, false, nullptr};
  EXPECT_EQ(write_json(numbers), numbers.dump());
}

TEST(JsonWrite, AParsedValueIsWrittenBackUnchanged) {
  // 18446744073709551615 is the largest unsigned 64-bit integer; one more would become a real and
  // lose its digits.
  const char* text = R"({"z":1,"a":[-1,1.5,"x",null,true,{"m":{},"b":18446744073709551615}],"e":-0.25})";
  EXPECT_EQ(write_json(to_ordered_json(*parse_strict(text))), text);
}

TEST(JsonWrite, ANegativeZeroWritesWhatReadsBackTheSame) {
  // -0e400 has an exponent, so it is a real, and a zero one however large the exponent.
  const std::string written = write_json(to_ordered_json(*parse_strict("[-0.0,-0e400,0.0]")));
  EXPECT_EQ(written, "[0,0,0]");
  EXPECT_EQ(write_json(to_ordered_json(*parse_strict(written))), written);
}

}  // namespace
}  // namespace velmo::json
