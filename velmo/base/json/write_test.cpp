#include "velmo/base/json/write.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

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
  value["inner"] = {{"b", json_f32(-2.5f)}, {"a", ordered_json::array()}};
  EXPECT_EQ(write_json(value),
            R"({"zoom":0.1,"area":null,"list":[1,-2,612,1e-07,0.1,null],"text":"q\"\\\n\u0001é",)"
            R"("flag":true,"none":null,"inner":{"b":-2.5,"a":[]}})");
}

TEST(JsonWrite, WholeRealsWithAPointWhereAFormatAsksForIt) {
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
    EXPECT_EQ(std::memcmp(&*back, &value, sizeof value), 0) << text;
  }
  EXPECT_EQ(write_json(ordered_json(json_f32(std::numeric_limits<float>::quiet_NaN()))), "null");
}

TEST(JsonWrite, IllFormedUtf8IsReplaced) {
  EXPECT_EQ(write_json(ordered_json("a\xff" "b")), "\"a\xEF\xBF\xBD" "b\"");
  EXPECT_EQ(write_json(ordered_json::object({{"k\xff", 1}})), "{\"k\xEF\xBF\xBD\":1}");
}

TEST(JsonWrite, AParsedValueIsWrittenBackUnchanged) {
  const char* text = R"({"z":1,"a":[-1,1.5,"x",null,true,{"m":{},"b":18446744073709551615}],"e":-0.25})";
  EXPECT_EQ(write_json(to_ordered_json(*parse_strict(text))), text);
}

TEST(JsonWrite, ANegativeZeroWritesWhatReadsBackTheSame) {
  const std::string written = write_json(to_ordered_json(*parse_strict("[-0.0,-0e400,0.0]")));
  EXPECT_EQ(written, "[0,0,0]");
  EXPECT_EQ(write_json(to_ordered_json(*parse_strict(written))), written);
}

}  // namespace
}  // namespace velmo::json
