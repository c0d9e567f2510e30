/*
 * Pins down how edit JSON becomes an `Edit`. Each text passes two gates, the strict JSON parser
 * and then `read_edit`, and the result is compared either with a whole expected variant or with an
 * exact error message. Comparing whole values means that a field filled wrongly, or left at its
 * default by mistake, fails its row. Comparing whole messages fixes the wording and also which of
 * several faults is told first. No document is opened, so uids and positions need only have the
 * right form.
 */
#include "ostrane/edit/edit_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmo/base/json/parse.h"

namespace ostrane::edit {
namespace {

// Parses `text` and hands the value to `read_edit`. A text the parser refuses is recorded as a
// failure here and its error is still returned, so the caller never touches an empty value.
// Without that record, a mistyped row in a table of refusals could pass for one the reader
// refused.
ReadResult<Edit> read(std::string_view text) {
  auto value = velmo::json::parse_strict(text);
  EXPECT_TRUE(value) << text << ": " << (value ? "" : value.error());
  if (!value) return std::unexpected(value.error());
  return read_edit(*value);
}

// Builds the tail of the unknown-kind message: the names of `edit_kind_names` in backquotes,
// joined by a comma and a space, from `rotate` to `travel`. Since it is taken from the array,
// adding a kind there changes the expected messages with it.
std::string all_kinds() {
  std::string out;
  for (std::size_t i = 0; i < edit_kind_names.size(); ++i) {
    if (i > 0) out += ", ";
    out += "`" + std::string(edit_kind_names[i]) + "`";
  }
  return out;
}

// A text that must be read and the edit it must become. Variants are equal when they hold the same
// alternative and its fields are equal, so `Undo{}` and `Redo{}` differ although both are empty.
struct Good {
  std::string text;
  Edit expected;
};

// The protection that several spellings must all yield. Its seven values in this order are also
// written out in the JSON texts of the tests, by name and as a plain list, so a change here has to
// be made there too.
const velmo::edit::Security protect{.user_password = "",
                                    .owner_password = "",
                                    .allow_print = true,
                                    .allow_copy = false,
                                    .allow_edit = false,
                                    .allow_comments = true,
                                    .allow_forms = true};

// Covers what the reader lets pass. Members may come in any order and unknown ones are ignored, as
// the first row shows with `uids` ahead of `kind` and a stray `extra`. An optional field may be
// absent or null in the object form, but the array form must spell out its null.
TEST(EditRequest, ReadsEveryFormItShouldAndWhatItMeans) {
  using namespace kind;
  // A null `clean` gives the default, true, and not false. The lowest i32 is written `-2147483647
  // - 1` because 2147483648 does not fit an int. The `Sanitize` values have nine members where the
  // JSON array has eight; the ninth stays false, also when a member `review` with the value 1 is
  // sent.
  const std::vector<Good> cases{
      {R"({"uids":[3,4],"kind":"rotate","quarterTurns":-1,"extra":{"x":1}})", Rotate{{3, 4}, -1}},
      {R"(["rotate",[3],2])", Rotate{{3}, 2}},
      {R"({"kind":"delete","uids":[]})", Delete{{}}},
      {R"({"kind":"undo","by":5})", Undo{}},
      {R"(["undo"])", Undo{}},
      {R"({"kind":"redo"})", Redo{}},
      {R"({"kind":"flatten","anything":[1,2]})", Flatten{}},
      {R"({"kind":"travel","by":-3})", Travel{-3}},
      {R"(["travel",-1])", Travel{-1}},
      {R"({"kind":"travel","by":-2147483648})", Travel{-2147483647 - 1}},
      {R"({"kind":"insertBlank","at":0})", InsertBlank{0, std::nullopt}},
      {R"({"kind":"insertBlank","at":2,"size":null})", InsertBlank{2, std::nullopt}},
      {R"({"kind":"insertBlank","at":2,"size":[612,792.5]})", InsertBlank{2, Size{612, 792.5f}}},
      {R"(["insertBlank",1,null])", InsertBlank{1, std::nullopt}},
      {R"({"kind":"updateAnnot","uid":1,"id":"#2"})", UpdateAnnot{1, "#2", {}, {}, {}, {}, {}}},
      {R"({"kind":"updateAnnot","uid":1,"id":"qz-1-2","rect":[1,2,3,4],"color":[255,0,0,128],"status":"Resolved"})",
       UpdateAnnot{1, "qz-1-2", Rect{1, 2, 3, 4}, Rgba{255, 0, 0, 128}, {}, "Resolved", {}}},
      {R"({"kind":"applyRedactions","color":[0,0,0]})", ApplyRedactions{{0, 0, 0}, true}},
      {R"({"kind":"applyRedactions","color":[0,0,0],"clean":null})", ApplyRedactions{{0, 0, 0}, true}},
      {R"({"kind":"applyRedactions","color":[255,255,255],"clean":false})",
       ApplyRedactions{{255, 255, 255}, false}},
      {R"({"kind":"setOptimize"})", SetOptimize{std::nullopt}},
      {R"({"kind":"setOptimize","optimize":null})", SetOptimize{std::nullopt}},
      {R"({"kind":"setOptimize","optimize":[true]})", SetOptimize{Optimize{true}}},
      {R"({"kind":"setSecurity","plan":{"value":{"userPassword":"","ownerPassword":"","allowPrint":true,)"
       R"("allowCopy":false,"allowEdit":false,"allowComments":true,"allowForms":true},"kind":"set"}})",
       SetSecurity{protect}},
      {R"({"kind":"sanitize","opts":{"metadata":true,"comments":false,"attachments":false,"scripts":true,)"
       R"("bookmarks":false,"forms":false,"outsideCrop":false,"invisibleText":true,"review":1}})",
       Sanitize{{true, false, false, true, false, false, false, true, false}}},
      {R"({"kind":"sanitize","opts":[false,true,false,false,false,false,true,false]})",
       Sanitize{{false, true, false, false, false, false, true, false, false}}},
      {R"({"kind":"shrinkImages","shrink":[150,80]})", ShrinkImages{{150, 80}}},
      {R"({"kind":"addRedactions","items":[[4,[[1,2,3,4]]],{"uid":5,"rects":[],"label":null}]})",
       AddRedactions{{{4, {{1, 2, 3, 4}}, std::nullopt}, {5, {}, std::nullopt}}}},
      {R"({"kind":"cropToContent","uids":[1],"pad":6.5})", CropToContent{{1}, 6.5f}},
      {R"({"kind":"crop","uids":[1,2],"margins":[10,20,30,40]})", Crop{{1, 2}, {10, 20, 30, 40}}},
      {R"({"kind":"pastePages","from":2,"uids":[7,8],"at":99})", PastePages{2, {7, 8}, 99}},
      {R"({"kind":"insertImageData","data":"data:image/png;base64,AAAA","at":0})",
       InsertImageData{"data:image/png;base64,AAAA", 0}},
      {R"({"kind":"setLabels","ranges":[[0,"r","",1]]})", SetLabels{{{0, "r", "", 1}}}},
      {R"({"kind":"detach","name":"a.txt"})", Detach{"a.txt"}},
  };
  // An unreadable row ends the test, since there would be no edit to look at; a row read wrongly
  // is only recorded and the rows after it still run.
  for (const Good& c : cases) {
    auto edit = read(c.text);
    ASSERT_TRUE(edit) << c.text << ": " << edit.error();
    EXPECT_EQ(*edit, c.expected) << c.text;
  }
}

// The thirteen values of the marks are a null, the footer's three strings, the watermark and ten
// more. The watermark stops after six of its ten values, which leaves `tile` false and `font`
// empty. That `date` still comes out as "today", the last value, shows that the short inner array
// did not shift what follows it.
TEST(EditRequest, NestedRecordsTakeTheArrayFormTooWithTheirDefaults) {
  // A watermark may leave its last four values off; marks need all thirteen.
  auto edit = read(R"({"kind":"addMarks","marks":[null,["a","b","c"],["W",40,[1,2,3],0.5,45,true],)"
                   R"(null,9,[24,29,40],28,[],1,"X",1,6,"today"]})");
  ASSERT_TRUE(edit) << edit.error();
  const auto& marks = std::get<kind::AddMarks>(*edit).marks;
  // Both are optional parts and are dereferenced below, so the test stops here if either is
  // absent.
  ASSERT_TRUE(marks.footer && marks.watermark);
  EXPECT_EQ(marks.footer->center, "b");
  EXPECT_EQ(marks.watermark->text, "W");
  EXPECT_FALSE(marks.watermark->tile);
  EXPECT_FALSE(marks.watermark->font);
  EXPECT_EQ(marks.date, "today");
}

// A description's kind may be a name or an index: 8 is the last of the nine kinds, `redact`. Each
// item is a pair with the page uid first. The checks look the name up by the variant's `index()`,
// so they hold only while `annot_kind_names` and the alternatives of the description keep the same
// order.
TEST(EditRequest, AnnotationDescriptionsAreToldApartByKind) {
  auto edit = read(R"({"kind":"addAnnots","items":[[3,{"kind":"note","x":1,"y":2,"color":[1,2,3],"contents":""}],)"
                   R"([4,{"kind":8,"rects":[]}]]})");
  ASSERT_TRUE(edit) << edit.error();
  const auto& items = std::get<kind::AddAnnots>(*edit).items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].first, 3u);
  EXPECT_EQ(annot_kind_names[items[0].second.index()], "note");
  EXPECT_EQ(annot_kind_names[items[1].second.index()], "redact");
}

// A text that is valid JSON but must be refused by the reader, with the complete message expected.
struct Bad {
  std::string text;
  std::string message;
};

// Fixes what is told when an edit is refused, and in which order faults are found. With both
// values of `rotate` wrong, `quarterTurns` is named although `uids` is declared first, because "q"
// sorts before "u". In an array the values are taken from left to right, so `["rotate","x"]`
// complains of the "x" and not of the missing second value.
TEST(EditRequest, RefusesWithTheReadersMessages) {
  const std::string kinds = all_kinds();
  // Leaves out `date` and four more of the thirteen members. The message must name `date`, which
  // shows that the other four may be absent.
  const std::string marks_but_date = R"({"kind":"addMarks","marks":{"size":9,"color":[0,0,0],"margin":1,)"
                                     R"("uids":[],"start":1,"batesPrefix":"","batesStart":1,"batesDigits":6}})";
  // Numbers are tried one step past their range: 2147483648 for i32, 4294967296 for u32 and 256
  // for u8; 2.0 is refused as well, whole or not. Lengths count the values after the kind, so
  // `["travel"]` has length 0. Too few values name the type that was wanted, too many only the
  // number of elements, and both wordings have to stay as they are.
  const std::vector<Bad> cases{
      // The edit itself and its kind.
      {R"({"kind":"Undo"})", "unknown variant `Undo`, expected one of " + kinds},
      {R"({"kind":"travel ","by":1})", "unknown variant `travel `, expected one of " + kinds},
      {R"({"kind":"nope","uids":"x"})", "unknown variant `nope`, expected one of " + kinds},
      {"{}", "missing field `kind`"},
      {"[]", "missing field `kind`"},
      {R"({"kind":36})", "invalid type: integer `36`, expected variant identifier"},
      {R"([36])", "invalid type: integer `36`, expected variant identifier"},
      {R"("undo")", R"(invalid type: string "undo", expected internally tagged enum Edit)"},
      {"null", "invalid type: null, expected internally tagged enum Edit"},
      // The positional form.
      {R"(["rotate",[1]])", "invalid length 1, expected struct variant Edit::Rotate with 2 elements"},
      {R"(["travel"])", "invalid length 0, expected struct variant Edit::Travel with 1 element"},
      {R"(["travel",1,2])", "invalid length 2, expected 1 element in sequence"},
      {R"(["undo",1])", "invalid length 1, expected 0 elements in sequence"},
      {R"(["insertBlank",1])", "invalid length 1, expected struct variant Edit::InsertBlank with 2 elements"},
      {R"(["rotate","x"])", R"(invalid type: string "x", expected a sequence)"},
      // Values: the first wrong one in byte order of names, before any missing field.
      {R"({"kind":"rotate","uids":"x"})", R"(invalid type: string "x", expected a sequence)"},
      {R"({"kind":"rotate","uids":"a","quarterTurns":"b"})", R"(invalid type: string "b", expected i32)"},
      {R"({"kind":"rotate","Uids":[1],"quarterTurns":1})", "missing field `uids`"},
      {R"({"kind":"travel","by":2.0})", "invalid type: floating point `2.0`, expected i32"},
      {R"({"kind":"travel","by":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"kind":"travel"})", "missing field `by`"},
      {R"({"kind":"delete","uids":[-1]})", "invalid value: integer `-1`, expected u32"},
      {R"({"kind":"delete","uids":[4294967296]})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"kind":"insertBlank","at":0,"size":[612]})", "invalid length 1, expected an array of length 2"},
      {R"({"kind":"insertBlank","at":0,"size":[1,2,3]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"kind":"updateAnnot","uid":1,"id":"a","color":[1,2,3]})",
       "invalid length 3, expected an array of length 4"},
      {R"({"kind":"applyRedactions","clean":true})", "missing field `color`"},
      {R"({"kind":"applyRedactions","color":[256,0,0]})", "invalid value: integer `256`, expected u8"},
      // Records.
      {R"({"kind":"sanitize","opts":{"metadata":true,"comments":false,"attachments":false,"scripts":true,)"
       R"("bookmarks":false,"forms":false,"outsideCrop":false}})",
       "missing field `invisibleText`"},
      {R"({"kind":"sanitize","opts":[true,true,true,true,true,true,true]})",
       "invalid length 7, expected struct Sanitize with 8 elements"},
      {marks_but_date, "missing field `date`"},
      {R"({"kind":"shrinkImages","shrink":[150]})", "invalid length 1, expected struct Shrink with 2 elements"},
      {R"({"kind":"addRedactions","items":[{"uid":-1,"rects":[]}]})", "invalid value: integer `-1`, expected u32"},
      {R"({"kind":"addRedactions","items":[{"uid":1}]})", "missing field `rects`"},
      {R"({"kind":"addRedactions","items":[[1]]})", "invalid length 1, expected struct RedactItem with 3 elements"},
      {R"({"kind":"addAnnots","items":[[1,{"kind":"note","x":1,"y":1,"color":[0,0,0],"contents":""},3]]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"kind":"addAnnots","items":[{"kind":"note"}]})", "invalid type: map, expected a tuple of size 2"},
      {R"({"kind":"addAnnot","uid":1,"spec":{"kind":"Note"}})",
       "unknown variant `Note`, expected one of `markup`, `note`, `ink`, `shape`, `line`, `image`, `text`, "
       "`callout`, `redact`"},
      {R"({"kind":"addAnnot","uid":1,"spec":{"kind":9}})",
       "invalid value: integer `9`, expected variant index 0 <= i < 9"},
  };
  // A row that is accepted by mistake ends the test, because an edit that was read has no error to
  // compare.
  for (const Bad& c : cases) {
    auto edit = read(c.text);
    ASSERT_FALSE(edit) << c.text;
    EXPECT_EQ(edit.error(), c.message) << c.text;
  }
}

// Field values and security plans are a kind with a payload, written as an object with `kind` and
// `value` in either order or as an array of the two. The kind may be a name or an index here,
// unlike the edit's own `kind`, where 36 is refused. The kind decides how the payload is read:
// `[1,false]` is a checked value, while `[1,"true"]` fails for want of a boolean.
TEST(EditRequest, FieldValuesAndSecurityPlansTakeAKindIndexAndTheKindValuePair) {
  using namespace kind;
  using velmo::edit::FieldChecked;
  using velmo::edit::FieldChoice;
  using velmo::edit::FieldText;
  // The settings of `protect` written by member name, for the two rows that splice it in; the two
  // must stay equal.
  const std::string security = R"({"userPassword":"","ownerPassword":"","allowPrint":true,"allowCopy":false,)"
                               R"("allowEdit":false,"allowComments":true,"allowForms":true})";
  // A field `index` of -1 is read without complaint, as the number is signed and reading does not
  // judge whether such a field exists. Keeping and removing the security carry no payload, so
  // `value` may be absent or null.
  const std::vector<Good> good{
      {R"({"kind":"setField","uid":1,"index":0,"value":{"value":"Ann","kind":"text"}})", SetField{1, 0, FieldText{"Ann"}}},
      {R"({"kind":"setField","uid":1,"index":0,"value":{"kind":1,"value":true,"other":3}})",
       SetField{1, 0, FieldChecked{true}}},
      {R"({"kind":"setField","uid":1,"index":-1,"value":{"kind":2,"value":[]}})", SetField{1, -1, FieldChoice{}}},
      {R"({"kind":"setField","uid":1,"index":2,"value":["choice",[0,3]]})", SetField{1, 2, FieldChoice{{0, 3}}}},
      {R"({"kind":"setField","uid":1,"index":2,"value":[0,""]})", SetField{1, 2, FieldText{""}}},
      {R"(["setField",1,2,[1,false]])", SetField{1, 2, FieldChecked{false}}},
      {R"({"kind":"setFields","items":[[4,1,["text","x"]],{"uid":5,"index":0,"value":{"kind":1,"value":true}}]})",
       SetFields{{{4, 1, FieldText{"x"}}, {5, 0, FieldChecked{true}}}}},
      {R"({"kind":"setSecurity","plan":{"kind":0}})", SetSecurity{velmo::edit::KeepSecurity{}}},
      {R"({"kind":"setSecurity","plan":[1,null]})", SetSecurity{velmo::edit::RemoveSecurity{}}},
      {R"({"kind":"setSecurity","plan":{"kind":"remove"}})", SetSecurity{velmo::edit::RemoveSecurity{}}},
      {R"({"kind":"setSecurity","plan":{"kind":2,"value":)" + security + "}}", SetSecurity{protect}},
      {R"({"kind":"setSecurity","plan":["set",)" + security + "]}", SetSecurity{protect}},
      // The protection itself may come as its seven values too.
      {R"({"kind":"setSecurity","plan":[2,["","",true,false,false,true,true]]})", SetSecurity{protect}},
  };
  for (const Good& c : good) {
    auto edit = read(c.text);
    ASSERT_TRUE(edit) << c.text << ": " << edit.error();
    EXPECT_EQ(*edit, c.expected) << c.text;
  }
  // An index past the end and a negative one fail differently: 3 is out of the range 0 to 2, while
  // -1 does not count as an index at all and is told as a wrong type. A null payload, fine for
  // keeping or removing, is refused for index 2, which needs the settings; an empty object is
  // refused for index 0, which takes none.
  const std::vector<Bad> bad{
      {R"({"kind":"setField","uid":1,"index":0,"value":{"kind":3,"value":1}})",
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"kind":"setField","uid":1,"index":0,"value":{"kind":"texts","value":""}})",
       "unknown variant `texts`, expected one of `text`, `checked`, `choice`"},
      {R"({"kind":"setField","uid":1,"index":0,"value":{"kind":-1,"value":""}})",
       "invalid type: integer `-1`, expected string or map"},
      {R"({"kind":"setField","uid":1,"index":0,"value":{"value":""}})", "missing field `kind`"},
      {R"({"kind":"setField","uid":1,"index":0,"value":{"kind":"text"}})", "missing field `value`"},
      {R"({"kind":"setField","uid":1,"index":0,"value":["text"]})",
       "invalid length 1, expected adjacently tagged enum FieldValue"},
      {R"({"kind":"setField","uid":1,"index":0,"value":[]})",
       "invalid length 0, expected adjacently tagged enum FieldValue"},
      {R"({"kind":"setField","uid":1,"index":0,"value":["text","a","b"]})",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"kind":"setField","uid":1,"index":0,"value":[1,"true"]})",
       R"(invalid type: string "true", expected a boolean)"},
      {R"({"kind":"setField","uid":1,"index":0,"value":["choice",[-1]]})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"kind":"setField","uid":1,"index":0,"value":"text"})",
       R"(invalid type: string "text", expected adjacently tagged enum FieldValue)"},
      {R"({"kind":"setSecurity","plan":{"kind":3}})", "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"kind":"setSecurity","plan":[0,{}]})", "invalid type: map, expected unit variant SecurityPlan::Keep"},
      {R"({"kind":"setSecurity","plan":[2]})", "invalid length 1, expected adjacently tagged enum SecurityPlan"},
      {R"({"kind":"setSecurity","plan":[2,null]})", "invalid type: null, expected struct Security"},
      {R"({"kind":"setSecurity","plan":[2,["","",true]]})", "invalid length 3, expected struct Security with 7 elements"},
      {R"({"kind":"setSecurity","plan":{"kind":"set"}})", "missing field `value`"},
      {R"({"kind":"setSecurity","plan":"keep"})",
       R"(invalid type: string "keep", expected adjacently tagged enum SecurityPlan)"},
  };
  for (const Bad& c : bad) {
    auto edit = read(c.text);
    ASSERT_FALSE(edit) << c.text;
    EXPECT_EQ(edit.error(), c.message) << c.text;
  }
  // A kind given twice never reaches the reader: the parser refuses it.
  auto twice = velmo::json::parse_strict(R"({"kind":"setField","uid":1,"index":0,"value":{"kind":"text","kind":"text","value":""}})");
  // The parser is called directly because `read` would record this wanted refusal as a failure.
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "duplicate field `kind`");
}

// Guards against a limit or a cut in long lists. The uids run from 1 to 300000, so the last one
// equals the count, and a list that lost its tail fails both checks.
TEST(EditRequest, ReadsAHugeUidListWhole) {
  std::string text = R"({"kind":"delete","uids":[)";
  // The comma goes before each number but the first, as strict JSON allows none at the end of a
  // list.
  for (int i = 0; i < 300000; ++i) text += (i ? "," : "") + std::to_string(i + 1);
  text += "]}";
  auto edit = read(text);
  ASSERT_TRUE(edit) << edit.error();
  const auto& uids = std::get<kind::Delete>(*edit).uids;
  ASSERT_EQ(uids.size(), 300000u);
  EXPECT_EQ(uids.back(), 300000u);
}

}  // namespace
}  // namespace ostrane::edit
