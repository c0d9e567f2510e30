/*
 * Tests read_edit, which turns a parsed JSON value into one Edit variant or an error message. Text
 * passes through the strict JSON parser first and the reader second, so the rows of both tables
 * must be valid JSON, and the messages in the malformed table are the reader's. One table pairs
 * well-formed text with the exact value it must give, the other pairs faulty text with the exact
 * message. Two further tests pin the position of kinds in the variant and the nesting depth of
 * bookmark trees. A kind's variant index is also its place in the list of names in the
 * unknown-kind message, so adding or moving a kind affects the tables, the list, the indices and
 * the count together.
 */
#include "velmo/edit_records/edit.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "velmo/base/json/parse.h"

namespace velmo::edit {
namespace {

// Shared route of the tests from text to edit. Both stages return an expected, so a parse failure
// is handed on in the same form as a reader's refusal. The difference is that a parse failure also
// marks the running test as failed, so callers use this only for text that the parser must accept.
ReadResult<Edit> read(std::string_view text) {
  auto value = json::parse_strict(text);
  // EXPECT is needed here because ASSERT contains a bare return, which does not compile in a
  // function that returns a value. The streamed operands run only when the check fails, so error()
  // is not called on a result that holds a value.
  EXPECT_TRUE(value) << text << ": " << value.error();
  // EXPECT lets the function continue after a failure, so this return is what keeps the next line
  // from dereferencing a result without a value.
  if (!value) return std::unexpected(value.error());
  return read_edit(*value);
}

// One row of the well-formed table. The comparison covers the whole variant, so a member left out
// of the designated initializer is still checked: it must come back from the reader as the default
// that the struct itself declares.
struct Good {
  const char* text;
  Edit expected;
};

// The row that uses this leaves opacity out of its JSON, so the 1 here is the value a missing
// opacity must read as. That row also puts the tag last in the object, which shows that the place
// of "kind" among the members makes no difference.
const ImageStamp tick{.rect = {10, 20, 30, 40}, .png = "iVBORw0K", .label = "Tick", .opacity = 1};
// Its row names the kind by number: a stamp's tag may be an index into image, text, redact, so 1
// selects text and 2 selects redact. The JSON gives opacity as 0.5, so this row covers an explicit
// value where the image stamp covers the default.
const TextStamp date_stamp{
    .x = 1, .y = 2.5f, .text = "15/12/2026", .size = 10, .color = {0, 0, 255}, .opacity = 0.5f};
// allow_edit is the one permission set to false, so a reader that mixed it up with another of the
// flags would not give an equal value.
const Security chosen{.user_password = "",
                      .owner_password = "owner",
                      .allow_print = true,
                      .allow_copy = true,
                      .allow_edit = false,
                      .allow_comments = true,
                      .allow_forms = true};

// One or more well-formed edits of every kind, each with what it must read as:
// defaults and none where members are left out, extra members skipped.
std::vector<Good> good_edits() {
  using namespace kind;
  // Several rules show only in the rows. Lists keep their order and duplicates, so
  // [4294967295,0,0] comes back unchanged. Values that fit their type are not checked for sense: 5
  // quarter turns, opacity 7 and a pad of -6.5 are kept. The largest 64-bit "at" must survive
  // exactly, which a detour through double would not allow. Kinds without members ignore whatever
  // else the object holds, so deleteBlank accepts "uids" as a string. Positional initializers
  // follow the declaration order of the struct, not the order of the JSON members.
  return {
      {R"({"kind":"rotate","uids":[3,4],"quarterTurns":-1,"zzz":{"any":"thing"}})",
       Rotate{.uids = {3, 4}, .quarter_turns = -1}},
      {R"({"kind":"rotate","uids":[],"quarterTurns":5})", Rotate{.uids = {}, .quarter_turns = 5}},
      {R"({"kind":"delete","uids":[4294967295,0,0]})", Delete{.uids = {4294967295u, 0, 0}}},
      {R"({"kind":"reorder","order":[3,1,2]})", Reorder{.order = {3, 1, 2}}},
      {R"({"kind":"insertBlank","at":0})", InsertBlank{.at = 0, .size = std::nullopt}},
      {R"({"kind":"insertBlank","at":2,"size":null})", InsertBlank{.at = 2, .size = std::nullopt}},
      {R"({"kind":"insertBlank","at":18446744073709551615,"size":[2592,1728.5]})",
       InsertBlank{.at = 18446744073709551615ull, .size = Size{2592, 1728.5f}}},
      {R"({"kind":"insertFiles","paths":["/drawings/A1 sheet.pdf",""],"at":3})",
       InsertFiles{.paths = {"/drawings/A1 sheet.pdf", ""}, .at = 3}},
      {R"({"kind":"insertImageData","data":"data:image/png;base64,iVBOR","at":1})",
       InsertImageData{.data = "data:image/png;base64,iVBOR", .at = 1}},
      {R"({"kind":"duplicate","uids":[2,4]})", Duplicate{.uids = {2, 4}}},
      {R"({"kind":"pastePages","from":2,"uids":[7,5],"at":0})",
       PastePages{.from = 2, .uids = {7, 5}, .at = 0}},
      {R"({"kind":"replacePages","uids":[1],"path":""})", ReplacePages{.uids = {1}, .path = ""}},
      {R"({"kind":"crop","uids":[1],"margins":[14.17,0,28,-1e1]})",
       Crop{.uids = {1}, .margins = {14.17f, 0, 28, -10}}},
      {R"({"kind":"cropToContent","uids":[1],"pad":6})", CropToContent{.uids = {1}, .pad = 6}},
      {R"({"kind":"cropToContent","uids":[1],"pad":-6.5})", CropToContent{.uids = {1}, .pad = -6.5f}},
      {R"({"kind":"setLabels","ranges":[]})", SetLabels{}},
      {R"({"kind":"setLabels","ranges":[{"first":1,"prefix":"","start":2,"style":"r"},
                                        {"start":0,"style":"x","prefix":"A-","first":0,"more":1}]})",
       SetLabels{.ranges = {{2, "r", "", 1}, {0, "x", "A-", 0}}}},
      {R"({"kind":"setOutline","items":[
           {"id":4,"title":"Plans","page":0,"open":true,"children":[
             {"title":"Level 1","open":false,"id":null,"page":null,"children":[
               {"title":"","open":false,"page":7,"children":[]}]}]},
           {"title":"Untitled","open":true,"children":[]}]})",
       SetOutline{.items = {
                      OutlineItem{.id = 4,
                                  .title = "Plans",
                                  .page = 0,
                                  .open = true,
                                  .children = {OutlineItem{
                                      .title = "Level 1",
                                      .children = {OutlineItem{.title = "", .page = 7}}}}},
                      OutlineItem{.title = "Untitled", .open = true}}}},
      {R"({"kind":"deleteBlank","uids":"not even a list"})", DeleteBlank{}},
      {R"({"kind":"upright","quarterTurns":1.5})", Upright{}},
      {R"({"kind":"setField","uid":1,"index":-1,"value":{"kind":"choice","value":[]}})",
       SetField{.uid = 1, .index = -1, .value = FieldChoice{}}},
      {R"({"kind":"setField","uid":1,"index":0,"value":{"value":[2],"kind":{"choice":{}}}})",
       SetField{.uid = 1, .index = 0, .value = FieldChoice{{2}}}},
      {R"({"kind":"setFields","items":[
           {"uid":1,"index":0,"value":{"kind":"text","value":"Jo Smith","other":3}},
           {"uid":2,"index":2147483647,"value":{"kind":{"checked":null},"value":true}}]})",
       SetFields{.items = {{1, 0, FieldText{"Jo Smith"}}, {2, 2147483647, FieldChecked{true}}}}},
      {R"({"kind":"addFields","fields":[{"uid":3,"rect":[1,2,3,4],"check":true,"multiline":false}]})",
       AddFields{.fields = {{3, {1, 2, 3, 4}, true, false}}}},
      {R"({"kind":"addFields","fields":[]})", AddFields{}},
      {R"({"kind":"addStamp","uid":2,"spec":{"rect":[10,20,30,40],"png":"iVBORw0K","label":"Tick","kind":"image"}})",
       AddStamp{.uid = 2, .spec = tick}},
      {R"({"kind":"addStamps","items":[
           [3,{"kind":1,"x":1,"y":2.5,"text":"15/12/2026","size":10,"color":[0,0,255],"opacity":0.5}],
           [4,{"kind":"redact","rects":[[1,2,3,4]],"label":null}],
           [5,{"kind":2,"rects":[],"label":"PII"}]]})",
       AddStamps{.items = {{3, date_stamp},
                           {4, RedactMark{.rects = {{1, 2, 3, 4}}}},
                           {5, RedactMark{.rects = {}, .label = "PII"}}}}},
      {R"({"kind":"moveStamp","uid":1,"id":"zk-1765800000000-12","rect":[1,2,3,4]})",
       MoveStamp{.uid = 1, .id = "zk-1765800000000-12", .rect = {1, 2, 3, 4}}},
      {R"({"kind":"deleteStamp","uid":1,"id":""})", DeleteStamp{.uid = 1, .id = ""}},
      {R"({"kind":"stampOpacity","uid":1,"id":"zk-1-2","opacity":7})",
       StampOpacity{.uid = 1, .id = "zk-1-2", .opacity = 7}},
      {R"({"kind":"setSecurity","plan":{"kind":"remove"}})", SetSecurity{.plan = RemoveSecurity{}}},
      {R"({"kind":"setSecurity","plan":{"kind":"remove","value":null}})",
       SetSecurity{.plan = RemoveSecurity{}}},
      {R"({"kind":"setSecurity","plan":{"kind":{"keep":{}}}})", SetSecurity{.plan = KeepSecurity{}}},
      {R"({"kind":"setSecurity","plan":{"kind":{"set":null},"value":{"userPassword":"","ownerPassword":"owner",
           "allowPrint":true,"allowCopy":true,"allowEdit":false,"allowComments":true,"allowForms":true,"x":0}}})",
       SetSecurity{.plan = chosen}},
      {R"({"kind":"setOptimize"})", SetOptimize{}},
      {R"({"kind":"setOptimize","optimize":null})", SetOptimize{}},
      {R"({"kind":"setOptimize","optimize":{"linearize":true}})",
       SetOptimize{.optimize = Optimize{true}}},
      {R"({"kind":"shrinkImages","shrink":{"dpi":150.5,"quality":75}})",
       ShrinkImages{.shrink = {150.5f, 75}}},
      {R"({"kind":"flatten","marks":null})", Flatten{}},
      {R"({"kind":"addMarks","marks":{"watermark":{"text":"DRAFT","size":64,"color":[200,0,0],
           "opacity":0.18,"rotation":45,"behind":false},
           "size":9,"color":[24,29,40],"margin":28,"uids":[3,3],"start":1,"batesPrefix":"",
           "batesStart":1,"batesDigits":6,"date":"15/12/2026"}})",
       AddMarks{.marks = {.watermark = Watermark{.text = "DRAFT",
                                                 .size = 64,
                                                 .color = {200, 0, 0},
                                                 .opacity = 0.18f,
                                                 .rotation = 45},
                          .size = 9,
                          .color = {24, 29, 40},
                          .margin = 28,
                          .uids = {3, 3},
                          .start = 1,
                          .bates_start = 1,
                          .bates_digits = 6,
                          .date = "15/12/2026"}}},
      {R"({"kind":"addMarks","marks":{"header":{"left":"{file}","center":"","right":"{date}"},
           "footer":null,"background":[250,245,230],
           "watermark":{"text":"","size":64,"color":[0,0,0],"opacity":1,"rotation":-90,"behind":true,
             "font":null,"position":"top","tile":true,"image":{"png":"iVBOR","scale":0.4}},
           "size":10.5,"color":[24,29,40],"margin":28,"uids":[],"start":0,"batesPrefix":"ABC-",
           "batesStart":999999999,"batesDigits":12,"date":""}})",
       AddMarks{.marks = {.header = Slots{"{file}", "", "{date}"},
                          .watermark = Watermark{.text = "",
                                                 .size = 64,
                                                 .opacity = 1,
                                                 .rotation = -90,
                                                 .behind = true,
                                                 .position = "top",
                                                 .tile = true,
                                                 .image = WatermarkImage{"iVBOR", 0.4f}},
                          .background = Colour{250, 245, 230},
                          .size = 10.5f,
                          .color = {24, 29, 40},
                          .margin = 28,
                          .start = 0,
                          .bates_prefix = "ABC-",
                          .bates_start = 999999999,
                          .bates_digits = 12,
                          .date = ""}}},
      {R"({"kind":"sanitize","opts":{}})", kind::Sanitize{}},
      {R"({"kind":"sanitize","opts":{"metadata":true,"outsideCrop":true,"invisibleText":false,"review":true}})",
       kind::Sanitize{.opts = {.metadata = true, .outside_crop = true, .review = true}}},
      {R"({"kind":"setInfo","info":{"title":"","author":"","subject":"","keywords":""}})", SetInfo{}},
      {R"({"kind":"setInfo","info":{"keywords":"k","subject":"s","author":"a","title":"t"}})",
       SetInfo{.info = {"t", "a", "s", "k"}}},
      {R"({"kind":"attach","path":"/tmp/notes.txt"})", Attach{.path = "/tmp/notes.txt"}},
      {R"({"kind":"detach","name":"notes.txt"})", Detach{.name = "notes.txt"}},
      {R"({"kind":"addOcrText","pages":[{"uid":1,"words":[]},
           {"uid":2,"words":[{"text":"GRID","rect":[1,2,3,4]},{"rect":[5,6,7,8],"text":"A"}]}]})",
       AddOcrText{.pages = {{1, {}}, {2, {{"GRID", {1, 2, 3, 4}}, {"A", {5, 6, 7, 8}}}}}}},
      {R"({"kind":"scanText","scan":{"ink":[0,0,0],"lines":[{"text":"NOTE 1","rect":[1,2,3,4]}],
           "uid":9,"paper":[255,255,250],"area":[0,0,100,50]}})",
       kind::ScanText{.scan = {.uid = 9,
                               .area = {0, 0, 100, 50},
                               .lines = {{"NOTE 1", {1, 2, 3, 4}}},
                               .paper = {255, 255, 250},
                               .ink = {0, 0, 0}}}},
      {R"({"kind":"addRedactions","items":[{"uid":1,"rects":[[1,2,3,4]]},
           {"uid":2,"rects":[],"label":null},{"uid":3,"rects":[],"label":" PII "}]})",
       AddRedactions{.items = {{1, {{1, 2, 3, 4}}, std::nullopt},
                               {2, {}, std::nullopt},
                               {3, {}, " PII "}}}},
      {R"({"kind":"findAndRedact","find":{}})", FindAndRedact{}},
      {R"({"kind":"findAndRedact","label":null,"find":{"query":"\\d+","regex":true,"matchCase":true,
           "wholeWord":false,"patterns":["email",{"phone":null},"email",{"date":{}},"tfn","abn","card"]}})",
       FindAndRedact{.find = {.query = "\\d+",
                              .regex = true,
                              .match_case = true,
                              .patterns = {RedactPattern::email, RedactPattern::phone,
                                           RedactPattern::email, RedactPattern::date,
                                           RedactPattern::tfn, RedactPattern::abn,
                                           RedactPattern::card}}}},
      {R"({"kind":"findAndRedact","find":{"wholeWord":true},"label":"Confidential"})",
       FindAndRedact{.find = {.whole_word = true}, .label = "Confidential"}},
      {R"({"kind":"unmark","uid":4,"id":"zk-5-6"})", Unmark{.uid = 4, .id = "zk-5-6"}},
      {R"({"kind":"removeRedactions","color":"whatever"})", RemoveRedactions{}},
      {R"({"kind":"applyRedactions","color":[255,255,255],"clean":true})",
       ApplyRedactions{.color = {255, 255, 255}, .clean = true}},
  };
}

// Walks the well-formed table and compares each result with its expected variant, while collecting
// the indices that were read. The closing count turns the table into a coverage check: a kind
// whose row is removed makes the set smaller than 39, and a new kind needs a row as well as a
// higher number.
TEST(EditRead, EveryKindReadsWithItsDefaults) {
  std::set<std::size_t> kinds_seen;
  // The returned vector is a temporary that the range-for keeps alive until the loop ends, so the
  // reference to each row stays valid.
  for (const Good& good : good_edits()) {
    ReadResult<Edit> edit = read(good.text);
    // ASSERT stops the test at the first row that is refused, because the lines after it
    // dereference the result. A row that reads but differs fails only an EXPECT, and the later
    // rows still run.
    ASSERT_TRUE(edit) << good.text << "\n" << edit.error();
    // Comparing the indices first makes a wrong kind visible as two numbers. The full comparison
    // below can only report true or false along with the text of the row.
    EXPECT_EQ(edit->index(), good.expected.index()) << good.text;
    EXPECT_TRUE(*edit == good.expected) << good.text;
    // The index is taken from the value that was read, not from the expected one, so the set
    // records what the reader really produced. Repeated kinds collapse, which is why the rows can
    // outnumber the kinds.
    kinds_seen.insert(edit->index());
  }
  EXPECT_EQ(kinds_seen.size(), 39u);
}

// Pins the two lookups between a kind's JSON name and its place in the Edit variant. The spot
// checks take the first, a middle and the last name, so a kind inserted or moved ahead of one of
// them shifts its index and fails here.
TEST(EditRead, KindsMatchExactlyAndInTheirOrder) {
  // The result must be dereferenced to compare the index, and its truth only tells whether a name
  // was found. The first kind shows the difference: "rotate" is found, yet its index is 0.
  EXPECT_EQ(*match_edit_kind("rotate"), 0u);
  EXPECT_EQ(*match_edit_kind("setSecurity"), 23u);
  EXPECT_EQ(*match_edit_kind("applyRedactions"), 38u);
  // Case counts, so a capital letter makes the name unknown. The malformed table holds the same
  // rule for the reader, and adds that a trailing space is not trimmed.
  EXPECT_FALSE(match_edit_kind("Rotate"));
  // The opposite direction: the name comes from the alternative that the variant holds, and a
  // default-constructed record is enough for that.
  EXPECT_EQ(edit_kind_name(Edit{kind::ScanText{}}), "scanText");
}

// The tail of the unknown-kind message, in the order of the variant: `setSecurity` is the 24th
// name here and has index 23. It is spelled out by hand, so a renamed or reordered kind fails the
// rows that use it until this list follows. The pieces are joined by the compiler, so each one
// that is not the last must end in a comma and a space.
const std::string all_kinds =
    "`rotate`, `delete`, `reorder`, `insertBlank`, `insertFiles`, `insertImageData`, `duplicate`, "
    "`pastePages`, `replacePages`, `crop`, `cropToContent`, `setLabels`, `setOutline`, `deleteBlank`, "
    "`upright`, `setField`, `setFields`, `addFields`, `addStamp`, `addStamps`, `moveStamp`, "
    "`deleteStamp`, `stampOpacity`, `setSecurity`, `setOptimize`, `shrinkImages`, `flatten`, "
    "`addMarks`, `sanitize`, `setInfo`, `attach`, `detach`, `addOcrText`, `scanText`, "
    "`addRedactions`, `findAndRedact`, `unmark`, `removeRedactions`, `applyRedactions`";

// One row of the malformed table. The text is a std::string, unlike in the well-formed rows,
// because many rows are put together by the helpers below. The message is compared as a whole, so
// wording, backquotes and number formatting all count.
struct Bad {
  std::string text;
  std::string message;
};

// Shortcuts for the records that the malformed cases put one fault into.
std::string marks_with(std::string_view members) {
  // Supplies size, color, margin and uids, and ends in a comma, so the members passed in cannot be
  // empty and must not start with a comma. A row still has to bring start, the three bates members
  // and date, or it also has a missing field. The view is copied into a std::string because string
  // concatenation with a string_view is not available before C++26.
  return std::string(R"({"kind":"addMarks","marks":{"size":9,"color":[1,2,3],"margin":28,"uids":[],)") +
         std::string(members) + "}}";
}
// Has no comma at either end, so callers add their own. The date is left out on purpose of the row
// that passes this string alone: there it is the one required member missing, and the message
// names it. Rows with a fault in one of these members write out the whole group instead.
const std::string bates = R"("start":1,"batesPrefix":"","batesStart":1,"batesDigits":6)";
std::string watermark_with(std::string_view members) {
  // Leaves the watermark object open after rotation, so the members passed in complete it and must
  // include "behind" unless its absence is the fault under test. The rest of the marks are filled
  // in correctly around it, so the fault in the watermark is the one that is reported.
  return marks_with(R"("watermark":{"text":"","size":64,"color":[0,0,0],"opacity":1,"rotation":0,)" +
                    std::string(members) + "}," + bates + R"(,"date":"")");
}
// Inserts the value as raw JSON, so a row can pass a bare string or an object with a broken tag as
// well as a proper plan. The tag may be a string or a map with a single key, but not a number,
// which is refused here although stamps accept one.
std::string plan(std::string_view value) {
  return R"({"kind":"setSecurity","plan":)" + std::string(value) + "}";
}
std::string security_with(std::string_view members) {
  // Both passwords are supplied, with a comma after them, which leaves the five permission flags
  // to the row. Listing four of them gives a missing-field message for the fifth. The call to plan
  // adds the outer edit object, so only the value and the plan are closed here.
  return plan(R"({"kind":"set","value":{"userPassword":"","ownerPassword":"",)" + std::string(members) +
              "}}");
}
// Wraps raw JSON as the value of an otherwise complete setField edit. The value carries its tag in
// "kind" and its content in "value", and unlike the keep and remove plans each field kind needs
// that content, so a text field without it is refused.
std::string field_value(std::string_view value) {
  return R"({"kind":"setField","uid":1,"index":0,"value":)" + std::string(value) + "}";
}
// Wraps raw JSON as the spec of an otherwise complete addStamp edit. A stamp's members sit beside
// its tag in the same object, so a missing color or label is reported as a field of the spec
// itself. An index tag must be below 3, the number of stamp kinds.
std::string stamp(std::string_view spec) {
  return R"({"kind":"addStamp","uid":1,"spec":)" + std::string(spec) + "}";
}

// Each row gives the one message that must come out, even where the text holds several faults, so
// the table also fixes which fault wins. The tag is settled before other members: an unknown kind
// is reported although "uids" and "quarterTurns" are wrong too. Members that are present are read
// before absent ones are reported, so a lines list of [3] in a scan complains about the 3 and not
// about the missing uid.
std::vector<Bad> bad_edits() {
  // Wrong members are met in byte order of their names, so with "uids":"a" and "quarterTurns":"b"
  // the message is about "b". Missing members go by declaration order instead: a bare rotate names
  // `uids` first. A number of the wrong form is an invalid type, as 1.0 for an i32, while a whole
  // number out of range is an invalid value, as 2147483648. Fixed arrays are worded by direction:
  // three of four margins give "an array of length 4", five give "4 elements in sequence". Null
  // stands for absence only in optional members, so a null opacity is refused.
  return {
      // The edit itself and its kind.
      {R"({"kind":"rotate","uids":[1]})", "missing field `quarterTurns`"},
      {R"({"kind":"rotate"})", "missing field `uids`"},
      {R"({"kind":"Rotate"})", "unknown variant `Rotate`, expected one of " + all_kinds},
      {R"({"kind":"rotate "})", "unknown variant `rotate `, expected one of " + all_kinds},
      {R"({"kind":"travel","uids":"x","quarterTurns":[]})",
       "unknown variant `travel`, expected one of " + all_kinds},
      {R"({"uids":[1],"quarterTurns":1})", "missing field `kind`"},
      {R"({"kind":7})", "invalid type: integer `7`, expected variant identifier"},
      {R"({"kind":null})", "invalid type: null, expected variant identifier"},
      {R"("rotate")", R"(invalid type: string "rotate", expected internally tagged enum Edit)"},
      {"null", "invalid type: null, expected internally tagged enum Edit"},
      {"[]", "invalid type: sequence, expected internally tagged enum Edit"},
      // Fields: byte order of names picks the fault; integers and reals apart.
      {R"({"kind":"rotate","uids":"a","quarterTurns":"b"})",
       R"(invalid type: string "b", expected i32)"},
      {R"({"kind":"rotate","uids":[1],"quarterTurns":1.0})",
       "invalid type: floating point `1.0`, expected i32"},
      {R"({"kind":"rotate","uids":[1],"quarterTurns":2147483648})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"kind":"delete","uids":[3.0]})", "invalid type: floating point `3.0`, expected u32"},
      {R"({"kind":"delete","uids":[1e3]})", "invalid type: floating point `1000.0`, expected u32"},
      {R"({"kind":"delete","uids":[-1]})", "invalid value: integer `-1`, expected u32"},
      {R"({"kind":"delete","uids":[4294967296]})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"kind":"delete","uids":null})", "invalid type: null, expected a sequence"},
      {R"({"kind":"reorder","order":{}})", "invalid type: map, expected a sequence"},
      {R"({"kind":"insertBlank","at":-1})", "invalid value: integer `-1`, expected usize"},
      {R"({"kind":"insertBlank","at":0,"size":[612]})", "invalid length 1, expected an array of length 2"},
      {R"({"kind":"insertFiles","paths":["a",1],"at":0})", "invalid type: integer `1`, expected a string"},
      {R"({"kind":"insertImageData","data":"x"})", "missing field `at`"},
      {R"({"kind":"pastePages","from":-2,"uids":[],"at":0})", "invalid value: integer `-2`, expected u32"},
      {R"({"kind":"replacePages","uids":[1]})", "missing field `path`"},
      {R"({"kind":"attach","path":null})", "invalid type: null, expected a string"},
      {R"({"kind":"detach"})", "missing field `name`"},
      {R"({"kind":"crop","uids":[1],"margins":[1,2,3]})", "invalid length 3, expected an array of length 4"},
      {R"({"kind":"crop","uids":[1],"margins":[1,2,3,4,5]})", "invalid length 5, expected 4 elements in sequence"},
      {R"({"kind":"crop","uids":[1],"margins":[1,"2",3]})", R"(invalid type: string "2", expected f32)"},
      {R"({"kind":"cropToContent","uids":[1],"pad":"6"})", R"(invalid type: string "6", expected f32)"},
      {R"({"kind":"moveStamp","uid":1,"id":7,"rect":[1,2,3,4]})", "invalid type: integer `7`, expected a string"},
      {R"({"kind":"deleteStamp","id":"a"})", "missing field `uid`"},
      {R"({"kind":"stampOpacity","uid":1,"id":"a","opacity":null})", "invalid type: null, expected f32"},
      {R"({"kind":"unmark","uid":1})", "missing field `id`"},
      {R"({"kind":"applyRedactions","color":[0,0,256],"clean":true})", "invalid value: integer `256`, expected u8"},
      {R"({"kind":"applyRedactions","color":[0,0,0]})", "missing field `clean`"},
      {R"({"kind":"applyRedactions","color":[0,0,0],"clean":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"kind":"applyRedactions","color":[0,0],"clean":true})", "invalid length 2, expected an array of length 3"},
      {R"({"kind":"applyRedactions","color":[0,0,0.0],"clean":true})", "invalid type: floating point `0.0`, expected u8"},
      {R"({"kind":"setOptimize","optimize":{}})", "missing field `linearize`"},
      {R"({"kind":"setOptimize","optimize":1})", "invalid type: integer `1`, expected struct Optimize"},
      // Redaction, scan and OCR records.
      {R"({"kind":"findAndRedact","find":null})", "invalid type: null, expected struct RedactFind"},
      {R"({"kind":"findAndRedact"})", "missing field `find`"},
      {R"({"kind":"findAndRedact","find":{"regex":"yes"}})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"kind":"findAndRedact","find":{"query":null}})", "invalid type: null, expected a string"},
      {R"({"kind":"findAndRedact","find":{},"label":3})", "invalid type: integer `3`, expected a string"},
      {R"({"kind":"findAndRedact","find":{"patterns":["Email"]}})",
       "unknown variant `Email`, expected one of `email`, `phone`, `card`, `tfn`, `abn`, `date`"},
      {R"({"kind":"findAndRedact","find":{"patterns":[{}]}})", "invalid value: map, expected map with a single key"},
      {R"({"kind":"findAndRedact","find":{"patterns":[{"email":null,"phone":null}]}})",
       "invalid value: map, expected map with a single key"},
      {R"({"kind":"findAndRedact","find":{"patterns":[{"phone":1}]}})", "invalid type: integer `1`, expected unit"},
      {R"({"kind":"findAndRedact","find":{"patterns":[3]}})", "invalid type: integer `3`, expected string or map"},
      {R"({"kind":"addRedactions","items":[{"uid":1}]})", "missing field `rects`"},
      {R"({"kind":"addRedactions","items":[{"uid":"a","rects":"b"}]})", R"(invalid type: string "b", expected a sequence)"},
      {R"({"kind":"addRedactions","items":[{"uid":2.5,"rects":[]}]})", "invalid type: floating point `2.5`, expected u32"},
      {R"({"kind":"addRedactions","items":[{"uid":1,"rects":[[1,2,3]]}]})", "invalid length 3, expected an array of length 4"},
      {R"({"kind":"addRedactions","items":[5]})", "invalid type: integer `5`, expected struct RedactItem"},
      {R"({"kind":"scanText","scan":{"uid":1,"area":[0,0,1,1],"lines":[],"ink":[0,0,0]}})", "missing field `paper`"},
      {R"({"kind":"scanText","scan":{"uid":1,"area":[0,0,1,1],"lines":[{"text":"a"}],"paper":[0,0,0],"ink":[0,0,0]}})",
       "missing field `rect`"},
      {R"({"kind":"scanText","scan":{"lines":[3]}})", "invalid type: integer `3`, expected struct ScanLine"},
      {R"({"kind":"scanText","scan":"text"})", R"(invalid type: string "text", expected struct ScanText)"},
      {R"({"kind":"addOcrText","pages":[{"uid":1,"words":[{"rect":[0,0,1,1]}]}]})", "missing field `text`"},
      {R"({"kind":"addOcrText","pages":[{"uid":1,"words":[null]}]})", "invalid type: null, expected struct OcrWord"},
      {R"({"kind":"addOcrText","pages":[[]]})", "invalid type: sequence, expected struct OcrPage"},
      {R"({"kind":"addOcrText","pages":[{"uid":1}]})", "missing field `words`"},
      // Marks, details and clean-up records.
      {marks_with(bates), "missing field `date`"},
      {R"({"kind":"addMarks","marks":{"color":[1,2,3]}})", "missing field `size`"},
      {marks_with(R"("start":1,"batesPrefix":"","batesStart":1,"batesDigits":-1,"date":"")"),
       "invalid value: integer `-1`, expected usize"},
      {marks_with(R"("start":1,"batesPrefix":"","batesStart":1,"batesDigits":2.5,"date":"")"),
       "invalid type: floating point `2.5`, expected usize"},
      {marks_with(R"("start":1.0,"batesPrefix":"","batesStart":1,"batesDigits":6,"date":"")"),
       "invalid type: floating point `1.0`, expected u32"},
      {marks_with(R"("header":3,)" + bates + R"(,"date":"")"), "invalid type: integer `3`, expected struct Slots"},
      {marks_with(R"("footer":{"left":"","center":""},)" + bates + R"(,"date":"")"), "missing field `right`"},
      {marks_with(R"("background":[1,2,3,4],)" + bates + R"(,"date":"")"),
       "invalid length 4, expected 3 elements in sequence"},
      {R"({"kind":"addMarks","marks":"x"})", R"(invalid type: string "x", expected struct Marks)"},
      {watermark_with(R"("behind":false,"tile":null)"), "invalid type: null, expected a boolean"},
      {watermark_with(R"("font":"times")"), "missing field `behind`"},
      {watermark_with(R"("behind":false,"image":1)"), "invalid type: integer `1`, expected struct WatermarkImage"},
      {watermark_with(R"("behind":false,"image":{"png":""})"), "missing field `scale`"},
      {marks_with(R"("watermark":[],)" + bates + R"(,"date":"")"), "invalid type: sequence, expected struct Watermark"},
      {R"({"kind":"sanitize","opts":{"metadata":1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"kind":"sanitize","opts":null})", "invalid type: null, expected struct Sanitize"},
      {R"({"kind":"setInfo","info":{"title":null,"author":"","subject":"","keywords":""}})",
       "invalid type: null, expected a string"},
      {R"({"kind":"setInfo","info":{"title":"","author":"","subject":""}})", "missing field `keywords`"},
      {R"({"kind":"setInfo","info":[]})", "invalid type: sequence, expected struct DocInfo"},
      {R"({"kind":"shrinkImages","shrink":{"dpi":150,"quality":256}})", "invalid value: integer `256`, expected u8"},
      {R"({"kind":"shrinkImages","shrink":{"quality":75}})", "missing field `dpi`"},
      {R"({"kind":"shrinkImages","shrink":true})", "invalid type: boolean `true`, expected struct Shrink"},
      // Security plans.
      {plan(R"({"kind":"keep","value":{}})"), "invalid type: map, expected unit variant SecurityPlan::Keep"},
      {plan(R"({"kind":"remove","value":0})"), "invalid type: integer `0`, expected unit variant SecurityPlan::Remove"},
      {plan(R"({"kind":"set"})"), "missing field `value`"},
      {plan(R"({"kind":"set","value":null})"), "invalid type: null, expected struct Security"},
      {plan(R"("keep")"), R"(invalid type: string "keep", expected adjacently tagged enum SecurityPlan)"},
      {plan(R"({"kind":"Set"})"), "unknown variant `Set`, expected one of `keep`, `remove`, `set`"},
      {plan(R"({"kind":2})"), "invalid type: integer `2`, expected string or map"},
      {plan(R"({"kind":{}})"), "invalid value: map, expected map with a single key"},
      {plan(R"({"kind":{"set":1}})"), "invalid type: integer `1`, expected unit"},
      {plan(R"({"value":null})"), "missing field `kind`"},
      {security_with(R"("allowPrint":true,"allowCopy":true,"allowEdit":true,"allowComments":true)"),
       "missing field `allowForms`"},
      {security_with(R"("allowPrint":1,"allowCopy":true,"allowEdit":true,"allowComments":true,"allowForms":true)"),
       "invalid type: integer `1`, expected a boolean"},
      {plan(R"({"kind":"set","value":{"userPassword":null}})"), "invalid type: null, expected a string"},
      // Form fields.
      {field_value(R"({"kind":"choice","value":[-1]})"), "invalid value: integer `-1`, expected usize"},
      {field_value(R"({"kind":"checked","value":"true"})"), R"(invalid type: string "true", expected a boolean)"},
      {field_value(R"({"kind":"text"})"), "missing field `value`"},
      {field_value(R"({"kind":"Text","value":"a"})"), "unknown variant `Text`, expected one of `text`, `checked`, `choice`"},
      {field_value(R"("text")"), R"(invalid type: string "text", expected adjacently tagged enum FieldValue)"},
      {R"({"kind":"setField","uid":1,"value":{"kind":"text","value":""}})", "missing field `index`"},
      {R"({"kind":"setFields","items":[{"uid":1,"index":2147483648,"value":{"kind":"text","value":""}}]})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"kind":"setFields","items":[{"uid":1,"index":1.5,"value":{"kind":"text","value":""}}]})",
       "invalid type: floating point `1.5`, expected i32"},
      {R"({"kind":"setFields","items":[{"uid":1,"index":1}]})", "missing field `value`"},
      {R"({"kind":"setFields","items":[1]})", "invalid type: integer `1`, expected struct FieldItem"},
      {R"({"kind":"addFields","fields":[{"uid":-1,"rect":[1,2,3,4],"check":5,"multiline":true}]})",
       "invalid type: integer `5`, expected a boolean"},
      {R"({"kind":"addFields","fields":[{"uid":1,"rect":[1,2,3],"check":true,"multiline":true}]})",
       "invalid length 3, expected an array of length 4"},
      {R"({"kind":"addFields","fields":[{"uid":1,"rect":[1,2,3,4],"check":true}]})", "missing field `multiline`"},
      {R"({"kind":"addFields","fields":[null]})", "invalid type: null, expected struct FoundField"},
      // Bookmarks and labels.
      {R"({"kind":"setOutline","items":[{"title":"a","children":[]}]})", "missing field `open`"},
      {R"({"kind":"setOutline","items":[{"title":"a","open":true,"children":null}]})",
       "invalid type: null, expected a sequence"},
      {R"({"kind":"setOutline","items":[{"title":"a","open":true,"children":[
           {"title":"b","open":true,"children":[{"title":"c","open":true,"page":-3,"children":[]}]}]}]})",
       "invalid value: integer `-3`, expected u32"},
      {R"({"kind":"setOutline","items":[true]})", "invalid type: boolean `true`, expected struct OutlineItem"},
      {R"({"kind":"setLabels","ranges":[{"start":-1,"style":"D","prefix":"","first":1}]})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"kind":"setLabels","ranges":[{"start":0,"style":"D","first":1}]})", "missing field `prefix`"},
      {R"({"kind":"setLabels","ranges":[null]})", "invalid type: null, expected struct LabelRange"},
      // Stamps and their placements.
      {R"({"kind":"addStamps","items":[[3,{"kind":"redact","rects":[]}],[4]]})",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"kind":"addStamps","items":[[]]})", "invalid length 0, expected a tuple of size 2"},
      {R"({"kind":"addStamps","items":[{"uid":3,"spec":{"kind":"redact","rects":[]}}]})",
       "invalid type: map, expected a tuple of size 2"},
      {R"({"kind":"addStamps","items":[[3,{"kind":"redact","rects":[]},4]]})",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"kind":"addStamps","items":[[-3,{"kind":"redact","rects":[]}]]})",
       "invalid value: integer `-3`, expected u32"},
      {stamp(R"({"kind":"stamp"})"), "unknown variant `stamp`, expected one of `image`, `text`, `redact`"},
      {stamp(R"({"kind":3})"), "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {stamp(R"({"kind":true})"), "invalid type: boolean `true`, expected variant identifier"},
      {stamp(R"({"rects":[]})"), "missing field `kind`"},
      {stamp(R"("image")"), R"(invalid type: string "image", expected internally tagged enum AnnotSpec)"},
      {stamp(R"({"kind":"text","x":1,"y":2,"text":"a","size":10})"), "missing field `color`"},
      {stamp(R"({"kind":"text","x":1,"y":2,"text":"a","size":10,"color":[1,2]})"),
       "invalid length 2, expected an array of length 3"},
      {stamp(R"({"kind":"image","rect":[0,0,1,1],"png":"","label":"Tick","opacity":null})"),
       "invalid type: null, expected f32"},
      {stamp(R"({"kind":"image","rect":[0,0,1,1],"png":""})"), "missing field `label`"},
      {stamp(R"({"kind":"redact","rects":[[0,0,1,1]],"label":5})"), "invalid type: integer `5`, expected a string"},
      {R"({"kind":"addStamp","uid":1})", "missing field `spec`"},
  };
}

// Sends each faulty row through the same route as the good ones. Since the helper also expects the
// parse to succeed, a typing slip that breaks the JSON of a row shows up as a parser failure and
// cannot pass for a refusal by the reader.
TEST(EditRead, MalformedEditsAreRefusedWithTheReadersMessage) {
  for (const Bad& bad : bad_edits()) {
    ReadResult<Edit> edit = read(bad.text);
    // This has to be an ASSERT, because error() may be called only on a result that holds no
    // value.
    ASSERT_FALSE(edit) << bad.text;
    EXPECT_EQ(edit.error(), bad.message) << bad.text;
  }
}

// A tree as deep as the parser lets through is read whole, and one level
// deeper is refused by the parser before any reading.
TEST(EditRead, BookmarkTreesAsDeepAsTheParserAllows) {
  // Builds an outline in which every bookmark has exactly one child, down to the given number of
  // levels. The edit object, an array and an object for each level, and the empty innermost list
  // make a nesting depth of 2 * levels + 2.
  auto tree = [](std::size_t levels) {
    std::string text = R"({"kind":"setOutline","items":)";
    // Each pass stops right after "children":, so the next pass, or the empty list after the loop,
    // becomes its value.
    for (std::size_t i = 0; i < levels; ++i) text += R"([{"title":"t","open":true,"children":)";
    text += "[]";
    // Closes the item and then the array around it, the reverse of the order in which they were
    // opened.
    for (std::size_t i = 0; i < levels; ++i) text += "}]";
    return text + "}";
  };
  // Each level nests an array and an object inside the edit object.
  std::size_t deepest = (json::max_depth - 2) / 2;
  // The 2 taken off the limit stands for the edit object and the innermost empty list. With a
  // limit of 10 the result would be 4 levels, which nest 1 + 8 + 1 = 10 deep, while a fifth level
  // would need 12. An odd limit of 11 also gives 4, because the division rounds down.
  ReadResult<Edit> edit = read(tree(deepest));
  ASSERT_TRUE(edit) << edit.error();
  // The pointer goes into the tree owned by edit, which lives to the end of the test. A wrong kind
  // makes std::get throw and an empty list makes at(0) throw, so neither leads to a read through a
  // bad pointer.
  const OutlineItem* item = &std::get<kind::SetOutline>(*edit).items.at(0);
  // Starts at 1 because the pointer already stands on the first level.
  std::size_t depth = 1;
  // Following the first child is enough, as the builder gives each item at most one. The emptiness
  // test has to come before front(), which is undefined on an empty vector, and it ends the walk
  // at the innermost item.
  while (!item->children.empty()) {
    item = &item->children.front();
    ++depth;
  }
  // Equality shows that no level was dropped or cut off on the way down, which a successful read
  // alone would not prove.
  EXPECT_EQ(depth, deepest);
  // Calls the parser directly instead of the helper, because the helper would record the expected
  // parse failure as a failed check. It also pins the refusal on the parser, since the reader is
  // not involved.
  EXPECT_FALSE(json::parse_strict(tree(deepest + 1)));
}

}  // namespace
}  // namespace velmo::edit
