// The markup replies' writer must give the very text the shared JSON writer
// gives for the same values, wherever in its room a value falls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/markup/json_out.h"
#include "velmo/markup/shape.h"
#include "velmo/base/json/write.h"

namespace velmo::markup {
namespace {

using ordered_json = nlohmann::ordered_json;

const std::vector<double> kReals = {
    0.0, -0.0, 612, 2384, -1684, 0.1, 0.30000000000000004, 17.638888888888889, 1e-7, 1.5e300, -3e21,
    std::numeric_limits<double>::denorm_min(), -2.2250738585072014e-308, std::numeric_limits<double>::max(),
    std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
};

const std::vector<std::string> kTexts = {
    "",
    "Check this opening against the door schedule",
    "quote \" and backslash \\ inside",
    std::string("controls \x01\x1f\b\f\n\r\t end"),
    std::string(1, '\0') + "after a nul",
    "Müller – 1:50 Ø 12 mm",
    "emoji \xF0\x9F\x98\x80 and plain",
    "ill-formed \xFF\xC3 bytes",
    std::string(5000, 'x') + "\"",
};

TEST(JsonOut, ValuesAreWrittenAsTheSharedWriterWritesThem) {
  for (double v : kReals) {
    std::string text;
    JsonOut(text).value(v);
    EXPECT_EQ(text, json::write_json(ordered_json(v))) << v;
  }
  for (std::uint64_t v : {std::uint64_t{0}, std::uint64_t{4294967295u}, std::numeric_limits<std::uint64_t>::max()}) {
    std::string text;
    JsonOut(text).value(v);
    EXPECT_EQ(text, json::write_json(ordered_json(v))) << v;
  }
  for (const std::string& s : kTexts) {
    std::string text;
    JsonOut(text).value(s);
    EXPECT_EQ(text, json::write_json(ordered_json(s))) << s;
  }
}

// Many values of every sort in nested containers, appended to a text that
// already holds something and has little room: the room grows many times
// over, values fall across each end of it, and the text is exact as soon as
// the top-level value is done, before the writer ends.
TEST(JsonOut, GrowingTextHoldsExactlyWhatWasWritten) {
  const std::vector<PathOp> ops = {{PathOp::Kind::move, {Point{10.25, 20.5}}},
                                   {PathOp::Kind::curve, {Point{1e16, -0.004}, Point{3, 4}, Point{5.555, 6}}},
                                   {PathOp::Kind::close, {}}};
  for (std::size_t items : {1u, 7u, 3000u}) {
    ordered_json want = ordered_json::array();
    std::string text = "prefix:";
    text.shrink_to_fit();
    {
      JsonOut out(text);
      out.begin_array();
      for (std::size_t i = 0; i < items; ++i) {
        const double real = kReals[i % kReals.size()];
        const std::string& words = kTexts[i % kTexts.size()];
        out.begin_object();
        out.key("n").value(static_cast<std::uint32_t>(i));
        out.key("real").value(real);
        out.key("text").value(words);
        out.key("d").plain_string([&](std::string& d) { append_path_data(d, ops); });
        out.key("list").begin_array().value(true).null().value(false).end_array();
        out.key("empty").begin_object().end_object();
        out.key("raw").raw(R"({"a":[1,2]})");
        out.end_object();
        want.push_back({{"n", i}, {"real", real}, {"text", words}, {"d", path_data(ops)},
                        {"list", {true, nullptr, false}}, {"empty", ordered_json::object()},
                        {"raw", {{"a", {1, 2}}}}});
      }
      out.end_array();
      EXPECT_EQ(text, "prefix:" + json::write_json(want)) << items << " items";
    }
    EXPECT_EQ(text, "prefix:" + json::write_json(want)) << items << " items";
  }
}

}  // namespace
}  // namespace velmo::markup
