/*
 * Checks how records are read out of JSON text, covering both what is accepted and the exact
 * wording of a refusal. A sample record's read_json asks an ObjectReader for the members one by
 * one and passes the result through finish. The record tests reach these functions through
 * read_text, then compare the record printed as one line, or the error message. The order of calls
 * inside a read_json matters: it settles which missing member is named first and, for records that
 * accept arrays, which element goes to which member.
 */
#include "velmo/base/json/object_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "velmo/base/json/parse.h"
#include "velmo/base/json/tagged.h"

namespace {
namespace sample {

// Records of the kind the commands read: required, defaulted and optional
// members, a nested record and a tagged variant.
struct Scale {
  double mm_per_pt = 0;
  std::string label;
};

// Leaves the record form at its default, under which an array is refused. The overload with a
// RecordForm parameter serves the scale nested in a Sheet.
std::expected<Scale, std::string> read_json(velmo::json::Tag<Scale>, const velmo::json::JsonValue& value) {
  velmo::json::ObjectReader r(value, "struct Scale");
  // Braced initialisers run left to right, so `mmPerPt` is asked for before `label`.
  Scale scale{r.required<double>("mmPerPt"), r.required<std::string>("label")};
  return r.finish(std::move(scale));
}

struct Move {
  std::vector<std::uint32_t> ids;
  double dx = 0;
  double dy = 0;
  bool rescale = false;
  std::optional<std::string> subject;
  std::optional<Scale> scale;
};

// The message for an unknown kind lists these names in this order.
constexpr std::array<std::string_view, 3> kKinds{"move", "undo", "setScale"};

std::expected<Move, std::string> read_json(velmo::json::Tag<Move>, const velmo::json::JsonValue& value) {
  // Runs before any member is read, so a wrong kind hides faults further in:
  // `{"kind":"Move","dy":"x"}` is answered with the unknown variant, not with the bad `dy`.
  auto kind = velmo::json::read_tag(value, "kind", kKinds, "internally tagged enum Cmd");
  if (!kind) return std::unexpected(kind.error());
  velmo::json::ObjectReader r(value, "internally tagged enum Cmd");
  Move move;
  // When several required members are missing, the first one asked for is reported: with only
  // `ids` present, `dx` is named and not `dy`. Bad values go by their place in the text instead.
  move.ids = r.required<std::vector<std::uint32_t>>("ids");
  move.dx = r.required<double>("dx");
  move.dy = r.required<double>("dy");
  // An absent member gives false, but a null is refused as not being a boolean.
  move.rescale = r.defaulted<bool>("rescale");
  // Null and an absent member both leave the optional empty, while an empty string counts as
  // present.
  move.subject = r.optional<std::string>("subject");
  move.scale = r.optional<Scale>("scale");
  // The reads above return plain values, so a failure in them shows up only here, as the error in
  // place of the record.
  return r.finish(std::move(move));
}

// A record whose members are walked in byte order of their names.
struct Field {
  std::uint32_t uid = 0;
  bool check = false;
};

std::expected<Field, std::string> read_json(velmo::json::Tag<Field>, const velmo::json::JsonValue& value) {
  // `check` sorts before `uid`, so when both are bad the message is about `check`, although `uid`
  // is requested first and may come first in the text.
  velmo::json::ObjectReader r(value, "struct FoundField", velmo::json::MemberOrder::by_name);
  Field field{r.required<std::uint32_t>("uid"), r.required<bool>("check")};
  return r.finish(field);
}

// A record that may also come as an array of its values: a nested record in
// the same form, an optional member that must still stand in an array and a
// defaulted last one that may be left off.
struct Sheet {
  std::string name;
  std::optional<Scale> scale;
  std::uint32_t count = 0;
  bool draft = false;
};

std::expected<Scale, std::string> read_json(velmo::json::Tag<Scale>, const velmo::json::JsonValue& value,
                                            velmo::json::RecordForm form) {
  velmo::json::ObjectReader r(value, "struct Scale", velmo::json::MemberOrder::document, form);
  // In an array the requests double as positions: `[2.5,"1:50"]` gives 2.5 to `mmPerPt` and `1:50`
  // to `label`, and `[2.5]` fails with length 1 where 2 elements are expected.
  Scale scale{r.required<double>("mmPerPt"), r.required<std::string>("label")};
  return r.finish(std::move(scale));
}

std::expected<Sheet, std::string> read_json(velmo::json::Tag<Sheet>, const velmo::json::JsonValue& value) {
  velmo::json::ObjectReader r(value, "struct Sheet", velmo::json::MemberOrder::by_name,
                              velmo::json::RecordForm::object_or_array);
  Sheet sheet;
  // These four calls fix the array layout. `["A1",[2.5,"1:50"],3,true]` is taken as name, scale,
  // count and draft, so swapping two calls would change which texts are accepted.
  sheet.name = r.required<std::string>("name");
  // In an array, null holds the place of a missing scale; without it the count would land in this
  // position.
  sheet.scale = r.optional<Scale>("scale");
  sheet.count = r.required<std::uint32_t>("count");
  // Has to stay last to be left off: `["A1",null,3]` is one element short and still reads, with
  // draft false.
  sheet.draft = r.defaulted<bool>("draft", false);
  return r.finish(std::move(sheet));
}

}  // namespace sample
}  // namespace

namespace velmo::json {
namespace {

// Folds success and failure into one string so that a single table covers both. An absent optional
// prints as `-`, which keeps it apart from an empty subject, printed as nothing between two
// spaces.
std::string move_outcome(std::string_view text) {
  auto move = read_text<sample::Move>(text);
  if (!move) return move.error();
  return fmt::format("ok {} {} {} {} {} {}", move->ids, move->dx, move->dy, move->rescale,
                     move->subject.value_or("-"),
                     move->scale ? fmt::format("{}/{}", move->scale->mm_per_pt, move->scale->label) : "-");
}

TEST(JsonObjectReader, ReadsMembersByTheirTypes) {
  struct Case {
    const char* text;
    const char* result;
  };
  // Names match exactly: in the second case `Dx` holds a string, yet it is ignored and `dx` reads
  // as 1.
  for (auto [text, result] : {
           Case{R"({"kind":"move","ids":[1,2],"dx":5,"dy":0.5})", "ok [1, 2] 5 0.5 false - -"},
           // Members nobody asks for are ignored, whatever they hold.
           Case{R"({"zz":[{"q":-1}],"dy":0,"kind":"move","dx":1,"ids":[],"rescale":true,"Dx":"no"})",
                "ok [] 1 0 true - -"},
           Case{R"({"kind":"move","ids":[],"dx":1,"dy":2,"subject":null,"scale":null})", "ok [] 1 2 false - -"},
           Case{R"({"kind":"move","ids":[],"dx":1,"dy":2,"subject":"","scale":{"label":"1:100","mmPerPt":3}})",
                "ok [] 1 2 false  3/1:100"},
           Case{R"({"kind":"move","ids":[1],"dx":1})", "missing field `dy`"},
           Case{R"({"kind":"move","ids":[1]})", "missing field `dx`"},
           Case{R"({"kind":"move","ids":[1],"dx":null,"dy":1})", "invalid type: null, expected f64"},
           Case{R"({"kind":"move","ids":[],"dx":1,"dy":1,"rescale":null})",
                "invalid type: null, expected a boolean"},
           // A value that does not read comes before a missing member.
           Case{R"({"kind":"move","dy":"x"})", R"(invalid type: string "x", expected f64)"},
           // Of two bad values, the first in the text.
           Case{R"({"kind":"move","dy":"x","ids":{}})", R"(invalid type: string "x", expected f64)"},
           // A nested record's message comes through unchanged.
           Case{R"({"kind":"move","ids":[],"dx":1,"dy":1,"scale":{"mmPerPt":1}})", "missing field `label`"},
           Case{R"({"kind":"move","ids":[],"dx":1,"dy":1,"scale":7})",
                "invalid type: integer `7`, expected struct Scale"},
           // The kind is judged before any member.
           Case{R"({"kind":"Move","dy":"x"})", "unknown variant `Move`, expected one of `move`, `undo`, `setScale`"},
           Case{R"({"dy":1})", "missing field `kind`"},
           Case{R"([1])", "invalid type: sequence, expected internally tagged enum Cmd"},
       }) {
    EXPECT_EQ(move_outcome(text), result) << text;
  }
}

TEST(JsonObjectReader, ByNameWalkReportsTheFirstNameInByteOrder) {
  struct Case {
    const char* text;
    const char* result;
  };
  // The first two cases hold the same faults in opposite text order and expect the same message. A
  // -1 is an invalid value and not an invalid type, because it is an integer outside the range of
  // u32.
  for (auto [text, result] : {
           Case{R"({"uid":-1,"check":5})", "invalid type: integer `5`, expected a boolean"},
           Case{R"({"check":5,"uid":-1})", "invalid type: integer `5`, expected a boolean"},
           Case{R"({"uid":-1})", "invalid value: integer `-1`, expected u32"},
           Case{R"({"check":true})", "missing field `uid`"},
           Case{R"("field")", R"(invalid type: string "field", expected struct FoundField)"},
       }) {
    auto field = read_text<sample::Field>(text);
    // Ends the test if a text is accepted, since error() may not be called on a result that holds
    // a value.
    ASSERT_FALSE(field) << text;
    EXPECT_EQ(field.error(), result) << text;
  }
  // The second element's failure becomes the failure of the whole list, with no index added.
  auto list = read_text<std::vector<sample::Field>>(R"([{"uid":1,"check":true},{"uid":2}])");
  EXPECT_EQ(list.error(), "missing field `check`");
}

TEST(JsonObjectReader, ARecordMayComeAsAnArrayOfItsValues) {
  struct Case {
    const char* text;
    const char* result;
  };
  // Elements are read in order, so `[7,null,-1]` reports the 7 and never gets to the -1.
  for (auto [text, result] : {
           Case{R"(["A1",[2.5,"1:50"],3,true])", "ok A1 2.5/1:50 3 true"},
           Case{R"(["A1",null,3])", "ok A1 - 3 false"},
           Case{R"({"count":3,"name":"A1","scale":[1,"x"]})", "ok A1 1/x 3 false"},
           // Too short before a member without a fallback, optional ones included.
           Case{R"(["A1",null])", "invalid length 2, expected struct Sheet with 4 elements"},
           Case{R"(["A1"])", "invalid length 1, expected struct Sheet with 4 elements"},
           Case{R"([])", "invalid length 0, expected struct Sheet with 4 elements"},
           Case{R"(["A1",[2.5],3])", "invalid length 1, expected struct Scale with 2 elements"},
           // Too long, and the first element that does not read.
           Case{R"(["A1",null,3,true,0])", "invalid length 5, expected 4 elements in sequence"},
           Case{R"([7,null,-1])", "invalid type: integer `7`, expected a string"},
           Case{R"(["A1",null,-1])", "invalid value: integer `-1`, expected u32"},
           Case{R"("A1")", R"(invalid type: string "A1", expected struct Sheet)"},
       }) {
    auto sheet = read_text<sample::Sheet>(text);
    const std::string outcome =
        sheet ? fmt::format("ok {} {} {} {}", sheet->name,
                            sheet->scale ? fmt::format("{}/{}", sheet->scale->mm_per_pt, sheet->scale->label) : "-",
                            sheet->count, sheet->draft)
              : sheet.error();
    EXPECT_EQ(outcome, result) << text;
  }
  // Records read the usual way still refuse arrays.
  EXPECT_EQ(read_text<sample::Scale>(R"([1,"x"])").error(), "invalid type: sequence, expected struct Scale");
}

TEST(JsonObjectReader, MembersByNameAreInByteOrder) {
  // Byte order puts `B` (0x42) before `a` (0x61), a prefix before the longer name, and `é` last
  // because its UTF-8 form starts with 0xC3.
  auto parsed = parse_strict(R"({"b":1,"é":2,"a":3,"B":4,"ab":5})");
  ASSERT_TRUE(parsed);
  std::vector<std::string> names;
  for (const Member* member : members_by_name(*parsed)) names.push_back(member->name);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "ab", "b", "é"}));
}

}  // namespace
}  // namespace velmo::json
