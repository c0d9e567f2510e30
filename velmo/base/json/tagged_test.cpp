/*
 * Pins how variant names become indexes, both as tags inside records and as plain enumerations.
 * Each table row gives a JSON text and one string, either the index in decimal or the full
 * message, and `shown` brings a result into that same form. The order of the name lists fixes both
 * the expected indexes and the order of names in the messages.
 */
#include "velmo/base/json/tagged.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "velmo/base/json/messages.h"
#include "velmo/base/json/parse.h"

namespace velmo::json {
namespace {

// `add` is 0 and `redo` is 8; reordering the list changes the numbers and messages that the rows
// below expect.
constexpr std::array<std::string_view, 9> kCmd{"add",    "paste",    "update", "move", "delete",
                                               "reply",  "setScale", "undo",   "redo"};
constexpr std::array<std::string_view, 3> kStamp{"image", "text", "redact"};
constexpr std::array<std::string_view, 6> kPattern{"email", "phone", "card", "tfn", "abn", "date"};

struct Case {
  const char* text;
  const char* result;  // the index, or the message
};

std::string shown(const std::expected<std::size_t, std::string>& read) {
  return read ? std::to_string(*read) : read.error();
}

TEST(JsonTagged, TagOfAnInternallyTaggedRecord) {
  // The tag may stand anywhere among the members: in `{"drafts":[],"kind":"redo"}` it comes second
  // and still gives 8. Case and spelling must match, so `Undo` and `set_scale` fail.
  for (auto [text, result] : {
           Case{R"({"kind":"add"})", "0"},
           Case{R"({"drafts":[],"kind":"redo"})", "8"},
           Case{R"({"kind":"undo","by":"anything","ids":{}})", "7"},
           Case{R"({"kind":"Undo"})",
                "unknown variant `Undo`, expected one of `add`, `paste`, `update`, `move`, `delete`, "
                "`reply`, `setScale`, `undo`, `redo`"},
           Case{R"({"kind":"set_scale"})",
                "unknown variant `set_scale`, expected one of `add`, `paste`, `update`, `move`, "
                "`delete`, `reply`, `setScale`, `undo`, `redo`"},
           Case{R"({})", "missing field `kind`"},
           Case{R"({"kind":7})", "invalid type: integer `7`, expected variant identifier"},
           Case{R"({"kind":null})", "invalid type: null, expected variant identifier"},
           Case{R"("undo")", R"(invalid type: string "undo", expected internally tagged enum Cmd)"},
           Case{R"(null)", "invalid type: null, expected internally tagged enum Cmd"},
       }) {
    // The last parameter keeps its default `TagIndex::refused`, so the 7 in `{"kind":7}` is a
    // wrong type, although 7 is a position in `kCmd`.
    EXPECT_EQ(shown(read_tag(*parse_strict(text), "kind", kCmd, "internally tagged enum Cmd")), result)
        << text;
  }
}

TEST(JsonTagged, TagByIndexWhereAllowed) {
  // With three names the indexes run from 0 to 2, so 3 is an invalid value. -1 and 1.0 are not
  // unsigned integers and get the type message instead; names still work beside indexes.
  for (auto [text, result] : {
           Case{R"({"kind":1})", "1"},
           Case{R"({"kind":"redact"})", "2"},
           Case{R"({"kind":3})", "invalid value: integer `3`, expected variant index 0 <= i < 3"},
           Case{R"({"kind":-1})", "invalid type: integer `-1`, expected variant identifier"},
           Case{R"({"kind":1.0})", "invalid type: floating point `1.0`, expected variant identifier"},
           Case{R"({"kind":"stamp"})", "unknown variant `stamp`, expected one of `image`, `text`, `redact`"},
       }) {
    EXPECT_EQ(shown(read_tag(*parse_strict(text), "kind", kStamp, "internally tagged enum AnnotSpec",
                             TagIndex::accepted)),
              result)
        << text;
  }
}

TEST(JsonTagged, PlainEnumerationByNameOrSingleKeyMap) {
  // A single key may carry only null or `{}`, so 1 fails as no unit. No key and two keys share one
  // message, and a bare 2 is refused, since a plain enumeration takes no index.
  for (auto [text, result] : {
           Case{R"("email")", "0"},
           Case{R"({"phone":null})", "1"},
           Case{R"({"date":{}})", "5"},
           Case{R"("Email")",
                "unknown variant `Email`, expected one of `email`, `phone`, `card`, `tfn`, `abn`, `date`"},
           Case{R"({"Phone":null})",
                "unknown variant `Phone`, expected one of `email`, `phone`, `card`, `tfn`, `abn`, `date`"},
           Case{R"({"phone":1})", "invalid type: integer `1`, expected unit"},
           Case{R"({})", "invalid value: map, expected map with a single key"},
           Case{R"({"email":null,"phone":null})", "invalid value: map, expected map with a single key"},
           Case{R"(2)", "invalid type: integer `2`, expected string or map"},
           Case{R"(["email"])", "invalid type: sequence, expected string or map"},
       }) {
    EXPECT_EQ(shown(read_variant_name(*parse_strict(text), kPattern)), result) << text;
  }
}

TEST(JsonTagged, AcceptedNamesAreListedInFull) {
  // The wording depends on the count: two names are joined by `or`, one stands alone, and an empty
  // list has a phrase of its own. Longer lists, as in the tests above, use `one of`.
  constexpr std::array<std::string_view, 2> two{"keep", "set"};
  constexpr std::array<std::string_view, 1> one{"only"};
  EXPECT_EQ(unknown_variant("x", two), "unknown variant `x`, expected `keep` or `set`");
  EXPECT_EQ(unknown_variant("x", one), "unknown variant `x`, expected `only`");
  EXPECT_EQ(unknown_variant("x", {}), "unknown variant `x`, there are no variants");

  // `read_enum` casts the index, so the members must stand in the order of `lines`: `dot` is at 2
  // in both.
  enum class Line { solid, dash, dot };
  constexpr std::array<std::string_view, 3> lines{"solid", "dash", "dot"};
  EXPECT_EQ(*read_enum<Line>(*parse_strict(R"("dot")"), lines), Line::dot);
}

}  // namespace
}  // namespace velmo::json
