/*
 * Sends JSON commands to the markup layer through TestDoc and compares replies, labels, error
 * texts and stored state as exact JSON text. doc.run gives back a result or an error, doc.ok the
 * reply to a command that must succeed, doc.add the one markup it made, and doc.travel a list of
 * replies, one per history step. Some tests call markup_cmd or history_travel directly to name
 * another document id or pass engine hooks, and some write into the session store between
 * commands. Each TestDoc numbers its markups from 1, so ids written into later commands depend on
 * the adds before them.
 */
#include <gtest/gtest.h>

#include <regex>

#include <fmt/format.h>

#include "velmo/markup/markup_test_doc.h"

namespace velmo::markup {
namespace {

using testing::TestDoc;
using testing::ordered_json;

// Runs 72 points, from x 10 to x 82, and gives neither style nor subject, so the reply shows the
// defaults. Moving either point changes the measure that the first test expects.
constexpr std::string_view length_draft =
    R"({"kind":"length","page":0,"geom":{"t":"poly","pts":[[10,10],[82,10]]}})";

// ordered_json keeps members in insertion order, where plain nlohmann::json would sort them, so
// comparing this list checks the order of the members as well as their presence.
std::vector<std::string> keys(const ordered_json& object) {
  std::vector<std::string> out;
  for (const auto& [key, value] : object.items()) out.push_back(key);
  return out;
}

TEST(MarkupCmd, AddsALengthWithEveryMemberInOrder) {
  TestDoc doc;
  // Inches make the reply show 1 and 1.00", while the measure's value stays in millimetres at
  // 25.4.
  doc.prefs.units = {LengthUnit::in, AreaUnit::m2};
  const ordered_json reply = doc.ok(std::string(R"({"kind":"add","drafts":[)") +
                                    std::string(length_draft) + "]}");

  // pages and viewports are left out, not null.
  EXPECT_EQ(keys(reply), (std::vector<std::string>{"meta", "changed", "removed", "scales", "created"}));
  EXPECT_EQ(testing::text(reply["meta"]),
            R"({"load":{"state":"ready"},"readonly":null,"dirty":true,"canUndo":true,)"
            R"("canRedo":false,"undoLabel":"Add Length","redoLabel":null,)"
            R"("history":["Add Length"],"future":[]})");
  EXPECT_EQ(testing::text(reply["removed"]), "[]");
  // The list is indexed by page, with null for a page that has no scale. The rescaling test
  // further down sets page 0 and sees only the first slot filled.
  EXPECT_EQ(testing::text(reply["scales"]), "[null,null,null]");
  EXPECT_EQ(testing::text(reply["created"]), "[1]");

  // Taken by copy, because members are erased from it below before the rest is compared as one
  // text. The name and the two times differ from run to run, so only their form can be checked.
  ordered_json m = reply["changed"][0];
  EXPECT_EQ(keys(m), (std::vector<std::string>{
                         "id", "no", "kind", "page", "geom", "style", "subject", "comment",
                         "text", "author", "created", "modified", "status", "assignee",
                         "replies", "scale", "depth", "nm", "editable", "subtype", "shape",
                         "measure", "bbox", "typeName"}));
  EXPECT_TRUE(std::regex_match(m["nm"].get<std::string>(), std::regex(R"(velmo-\d{13,}-\d+)")));
  const std::regex local_time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
  EXPECT_TRUE(std::regex_match(m["created"].get<std::string>(), local_time));
  EXPECT_EQ(m["created"], m["modified"]);
  m.erase("nm");
  m.erase("created");
  m.erase("modified");
  m.erase("shape");
  m.erase("bbox");
  // The default length style on a sheet whose display unit is 1: width 0.8,
  // text 4.5 clamped to 7; 72 points unscaled are 25.4 mm, one inch.
  EXPECT_EQ(testing::text(m),
            R"({"id":1,"no":1,"kind":"length","page":0,)"
            R"("geom":{"t":"poly","pts":[[10,10],[82,10]]},)"
            R"("style":{"color":[37,99,235],"width":0.8,"opacity":1,"fill":null,)"
            R"("fillOpacity":0.25,"fontSize":7,"textColor":[37,99,235],"line":"solid",)"
            R"("head":"butt","tail":"butt","font":"helvetica","bold":false,"italic":false,)"
            R"("align":"left","cloud":1,"rounded":false},)"
            R"("subject":"Length Measurement","comment":"","text":"","author":"Ann",)"
            R"("status":"Open","assignee":"","replies":[],"scale":null,"depth":null,)"
            R"("editable":true,"subtype":"",)"
            R"("measure":{"value":25.4,"quantity":"length","shown":1,"unit":"in",)"
            R"("text":"1.00\"","perimeter":null,"perimeterText":null,"volume":null,)"
            R"("volumeText":null},"typeName":"Length"})");
}

// Markups and replies draw their names from one counter. The test compares differences only, so it
// doesn't depend on where the counter starts.
TEST(MarkupCmd, NamesCountUpAcrossMarkupsAndReplies) {
  TestDoc doc;
  // Reads the digits after the last dash. A name holds two dashes, so a search from the front
  // would stop too early: velmo-1700000000000-12 must give 12.
  const auto counter = [](const ordered_json& named) {
    const std::string nm = named["nm"];
    return std::stoul(nm.substr(nm.rfind('-') + 1));
  };
  const ordered_json first = doc.add(length_draft);
  // A reply is not listed on its own: changed holds the whole markup it belongs to, with the new
  // entry inside replies.
  const ordered_json replied = doc.ok(R"({"kind":"reply","id":1,"text":"checked"})")["changed"][0];
  const ordered_json second = doc.add(length_draft);
  // If the first markup took number n, the reply takes n + 1 and the second markup n + 2.
  EXPECT_EQ(counter(replied["replies"][0]), counter(first) + 1);
  EXPECT_EQ(counter(second), counter(first) + 2);
  EXPECT_EQ(replied["replies"][0]["author"], "Ann");
  EXPECT_EQ(replied["modified"], first["modified"]);  // a reply leaves modified alone
}

// ---- faulty commands ----

TEST(MarkupCmd, FaultyCommandsFailWholeWithTheReadersMessage) {
  // Each case is a whole command and the full error text, so a change of wording in the reader
  // fails here too.
  struct Case {
    std::string_view cmd, error;
  };
  // Numbers are refused in two ways. One written with a decimal point is the wrong type even when
  // whole, so 1.0 fails as an id, while an integer outside the range is a wrong value: -1 and
  // 4294967296, one more than a u32 holds, or 256 for a u8 colour channel. Variant names must
  // match exactly, so Undo and set_scale are unknown.
  const Case cases[] = {
      {R"({"kind":"Undo"})",
       "unknown variant `Undo`, expected one of `add`, `paste`, `update`, `move`, `delete`, "
       "`reply`, `setScale`, `undo`, `redo`"},
      {R"({"kind":"set_scale","pages":[0],"rescale":false})",
       "unknown variant `set_scale`, expected one of `add`, `paste`, `update`, `move`, "
       "`delete`, `reply`, `setScale`, `undo`, `redo`"},
      {R"({"kind":3})", "invalid type: integer `3`, expected variant identifier"},
      {R"({})", "missing field `kind`"},
      {R"([1])", "invalid type: sequence, expected internally tagged enum Cmd"},
      {R"({"kind":"move","ids":[1],"dx":5})", "missing field `dy`"},
      {R"({"kind":"delete"})", "missing field `ids`"},
      {R"({"kind":"paste","items":[],"dx":0,"dy":0})", "missing field `page`"},
      {R"({"kind":"paste","dx":0,"dy":0})", "missing field `items`"},
      {R"({"kind":"delete","ids":[1.0]})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"kind":"delete","ids":[1.5]})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"kind":"delete","ids":[-1]})", "invalid value: integer `-1`, expected u32"},
      {R"({"kind":"delete","ids":[4294967296]})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"kind":"delete","ids":{}})", "invalid type: map, expected a sequence"},
      {R"({"kind":"reply","id":1,"text":null})", "invalid type: null, expected a string"},
      {R"({"kind":"setScale","pages":[0]})", "missing field `rescale`"},
      {R"({"kind":"paste","items":[],"page":2.0,"dx":0,"dy":0})",
       "invalid type: floating point `2.0`, expected usize"},
      {R"({"kind":"add","drafts":[{"kind":"rect","page":0,"geom":{"t":"rect","r":[0,0,1,1]},)"
       R"("style":{"color":[255,0,256]}}]})",
       "invalid value: integer `256`, expected u8"},
      {R"({"kind":"add","drafts":[{"kind":"rect","page":0,"geom":{"t":"rect","r":[0,0,1,1]},)"
       R"("style":{"color":[12.0,0,0]}}]})",
       "invalid type: floating point `12.0`, expected u8"},
      {R"({"kind":"add","drafts":[{"kind":"rect","page":0,"geom":{"t":"rect","r":[0,0,1,1]},)"
       R"("style":null}]})",
       "invalid type: null, expected struct StylePatch"},
      {R"({"kind":"add","drafts":[{"kind":"blob","page":0,"geom":{"t":"rect","r":[0,0,1,1]}}]})",
       "unknown variant `blob`, expected one of `cloud`, `rect`, `ellipse`, `line`, `arrow`, "
       "`polyline`, `polygon`, `pen`, `highlight`, `text`, `callout`, `note`, `length`, "
       "`path`, `area`, `count`, `angle`, `radius`, `strike`, `underline`, `other`"},
      {R"({"kind":"add","drafts":[{"kind":"line","page":0,"geom":{"t":"poly","pts":[[1,2,3]]}}]})",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"kind":"add","drafts":[{"kind":"rect","page":0,"geom":{"t":"rect","r":[1,2,3]}}]})",
       "invalid length 3, expected an array of length 4"},
      {R"({"kind":"add","drafts":[{"kind":"rect","page":0,"geom":{"r":[1,2,3,4]}}]})",
       "missing field `t`"},
      {R"({"kind":"add","drafts":[{"kind":"rect","page":0,"geom":{"t":"box"}}]})",
       "missing field `r`"},
      {R"({"kind":"add","drafts":[{"kind":"rect","geom":{"t":"rect","r":[0,0,1,1]}}]})",
       "missing field `page`"},
      {R"({"kind":"paste","page":0,"dx":0,"dy":0,"items":[{"kind":"rect","geom":{"t":"rect",)"
       R"("r":[0,0,1,1]},"style":{"color":[1,2,3],"width":1,"opacity":1,"fillOpacity":0,)"
       R"("fontSize":9,"textColor":[1,2,3],"line":"solid","head":"none","tail":"none",)"
       R"("font":"times","italic":false,"align":"left","cloud":1}}]})",
       "missing field `bold`"},
  };
  // One markup has to exist first. The faulty delete and move commands name id 1, so a command
  // carried out in part would show up in the state.
  TestDoc doc;
  doc.add(length_draft);
  // Compared once after the loop, so a change made by any of the cases fails the test, but the
  // failure doesn't say which case made it.
  const std::string before = testing::text(doc.state());
  for (const Case& c : cases) {
    auto reply = doc.run(c.cmd);
    // ASSERT rather than EXPECT, because error() must not be read from a result that holds a
    // value.
    ASSERT_FALSE(reply.has_value()) << c.cmd;
    EXPECT_EQ(reply.error(), c.error) << c.cmd;
  }
  EXPECT_EQ(testing::text(doc.state()), before);
}

// Shows where the reader is tolerant: unknown members, empty id lists and ids that match nothing
// are accepted, and optional members may be null or absent.
TEST(MarkupCmd, LenientReadingTakesWhatThePageMaySend) {
  TestDoc doc;
  doc.add(length_draft);
  // Extra members everywhere are ignored; undo ignores everything but its kind.
  EXPECT_TRUE(doc.run(R"({"kind":"undo","ids":"whatever","x":[1,2]})"));
  // The undo before this left one step to redo, so the add is back when the commands below run.
  EXPECT_TRUE(doc.run(R"({"kind":"redo","by":7})"));
  // An empty id list is a valid command, unlike a missing one, which the test above expects to
  // fail.
  EXPECT_TRUE(doc.run(R"({"kind":"delete","ids":[],"extra":null})"));
  EXPECT_TRUE(doc.run(R"({"kind":"move","ids":[0],"dx":5,"dy":0})"));  // 5 is the real 5
  EXPECT_TRUE(doc.run(R"({"kind":"setScale","pages":[0],"rescale":false})"));
  const ordered_json box = doc.add(
      R"({"kind":"text","page":0,"geom":{"t":"box","r":[0,0,100,100]},"subject":null,"z":1})");
  // A text box drawn without tip and knee still gets both members in the reply, as null.
  EXPECT_EQ(testing::text(box["geom"]), R"({"t":"box","r":[0,0,100,100],"tip":null,"knee":null})");
  // A null subject takes the default name of the kind, here Text Box. An empty string counts as a
  // given subject and is kept, as the next check shows.
  EXPECT_EQ(box["subject"], "Text Box");
  EXPECT_EQ(doc.add(R"({"kind":"text","page":0,"geom":{"t":"box","r":[0,0,100,100]},"subject":""})")["subject"],
            "");
}

// An add is all or nothing for the markups, but the ids and numbers handed out before the refusal
// are not given back.
TEST(MarkupCmd, StoreRefusalsChangeNothingButUsedIds) {
  TestDoc doc(5);
  // The bad draft stands between two good ones and names page 7 of a document with five pages. By
  // then the first draft has taken id 1. The third is never reached, which is why the next
  // successful add gets id 2 and not 3.
  const std::string drafts =
      std::string(R"({"kind":"add","drafts":[)") + std::string(length_draft) + "," +
      R"({"kind":"length","page":7,"geom":{"t":"poly","pts":[[0,0],[1,1]]}},)" +
      std::string(length_draft) + "]}";
  auto refused = doc.run(drafts);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "that sheet doesn't exist");
  EXPECT_EQ(testing::text(doc.state()["markups"]), "[]");
  EXPECT_EQ(doc.state()["meta"]["canUndo"], false);
  // The first draft's id and number stay used up.
  const ordered_json next = doc.add(length_draft);
  EXPECT_EQ(next["id"], 2);
  EXPECT_EQ(next["no"], 2);

  // A reply needs its markup and fails without it. Update, move and delete pass over unknown ids
  // instead, as other tests here show.
  auto gone = doc.run(R"({"kind":"reply","id":99,"text":"hello"})");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "that markup is gone");
}

// The load state is checked before the command has any effect, so even an undo with no history and
// a delete of nothing are refused.
TEST(MarkupCmd, LoadingAndFailedStoresRefuseEveryKind) {
  TestDoc loading(1, /*ready=*/false);
  for (std::string_view cmd : {R"({"kind":"undo"})", R"({"kind":"delete","ids":[]})"}) {
    auto reply = loading.run(cmd);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Still reading this drawing's markups. Try again in a moment.");
  }
  // The reason stored with the failed state ends up after the colon in the message shown to the
  // user.
  loading.session().store.load = {LoadState::Kind::failed, "not a PDF"};
  auto reply = loading.run(R"({"kind":"redo"})");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "Markups can't be edited in this file: not a PDF");

  // This document is ready, so the errors below come only from id 9, which no session has. All
  // three entry points give the same text.
  TestDoc doc;
  auto cmd = deserialize_cmd(testing::parse(R"({"kind":"undo"})"));
  auto closed = markup_cmd(doc.sessions, doc.prefs, 9, *cmd);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "document is closed");
  EXPECT_EQ(history_travel(doc.sessions, doc.prefs, 9, -1).error(), "document is closed");
  EXPECT_EQ(markups_state(doc.sessions, {}, 9).error(), "document is closed");
}

// ---- store and history ----

constexpr std::string_view rect_draft = R"({"kind":"rect","page":0,"geom":{"t":"rect","r":[0,0,10,10]}})";

// The label is read from undoLabel after each command, so every case has to record a step. A
// command that changed nothing would leave the label of the case before it.
TEST(MarkupCmd, LabelsNameWhatEachStepDid) {
  struct Case {
    std::string_view cmd, label;
  };
  // A single draft is labelled by its kind, as in Add Rectangle. From two drafts on, the label
  // gives the count.
  const std::string two_drafts =
      std::string(R"({"kind":"add","drafts":[)") + std::string(rect_draft) + "," +
      std::string(length_draft) + "]}";
  const std::string paste_item =
      R"({"kind":"rect","geom":{"t":"rect","r":[0,0,1,1]},"style":{"color":[1,2,3],"width":1,)"
      R"("opacity":1,"fillOpacity":0,"fontSize":9,"textColor":[1,2,3],"line":"solid",)"
      R"("head":"none","tail":"none","font":"times","bold":false,"italic":false,"align":"left",)"
      R"("cloud":1}})";
  // Builds the same item with another kind by cutting the 15 characters of the opening and its
  // first member off the front and putting a new start before the rest.
  const std::string other_item = R"({"kind":"other",)" + paste_item.substr(std::string(R"({"kind":"rect",)").size());
  // Three items go in, but the label says 2, because the one of kind other is not pasted.
  const std::string paste_three = R"({"kind":"paste","page":0,"dx":1,"dy":1,"items":[)" + paste_item +
                                  "," + other_item + "," + paste_item + "]}";
  const std::string paste_one = R"({"kind":"paste","page":0,"dx":1,"dy":1,"items":[)" + paste_item + "]}";
  // The cases run in order on one document, so each starts from what the last one left. When a
  // patch holds several members, one decides the label: status comes before geometry, geometry
  // before style, and style before text. A move by 0, 0 still records a step. The delete naming 99
  // counts only the two markups it finds, and the scale command passes over page 5, which this
  // document doesn't have.
  const Case cases[] = {
      {two_drafts, "Add 2 markups"},
      {paste_three, "Paste 2 markups"},
      {paste_one, "Paste"},
      {R"({"kind":"update","ids":[1],"patch":{"status":"Resolved","geom":{"t":"rect","r":[1,1,5,5]}}})",
       "Change status"},
      {R"({"kind":"update","ids":[1],"patch":{"geom":{"t":"rect","r":[2,2,5,5]},"style":{"width":3}}})",
       "Reshape"},
      {R"({"kind":"update","ids":[1],"patch":{"style":{"width":4},"text":"a"}})", "Change style"},
      {R"({"kind":"update","ids":[1],"patch":{"text":"b"}})", "Edit text"},
      {R"({"kind":"update","ids":[1],"patch":{"comment":"c"}})", "Edit details"},
      {R"({"kind":"update","ids":[1],"patch":{"depth":5}})", "Edit details"},
      {R"({"kind":"move","ids":[1],"dx":0,"dy":0})", "Move"},
      {R"({"kind":"delete","ids":[1]})", "Delete markup"},
      {R"({"kind":"delete","ids":[2,3,99]})", "Delete 2 markups"},
      {R"({"kind":"setScale","pages":[0,5],"scale":{"mmPerPt":10,"label":"1:10"},"rescale":true})",
       "Set scale"},
  };
  // These three rectangles get ids 1 to 3, which the update, move and delete cases name. The
  // pasted and added markups come later and take higher ids.
  TestDoc doc;
  doc.add(rect_draft);
  doc.add(rect_draft);
  doc.add(rect_draft);
  for (const Case& c : cases) {
    const ordered_json reply = doc.ok(c.cmd);
    EXPECT_EQ(reply["meta"]["undoLabel"], c.label) << c.cmd;
  }
}

// A step is recorded only if something really changes. Otherwise Undo would appear to do nothing
// when the user presses it.
TEST(MarkupCmd, UpdatesThatChangeNothingAddNoStep) {
  TestDoc doc;
  doc.add(rect_draft);
  const ordered_json changed = doc.ok(R"({"kind":"update","ids":[1],"patch":{"status":"Resolved"}})");
  ASSERT_EQ(changed["changed"].size(), 1u);
  EXPECT_NE(changed["changed"][0]["modified"], nullptr);

  // Each command is a no-op for its own reason: the status is already set, the patch is empty,
  // depth 0 equals having no depth and a null text counts as not given, the id is unknown, and the
  // page has no scale to remove.
  for (std::string_view same : {R"({"kind":"update","ids":[1],"patch":{"status":"Resolved"}})",
                                R"({"kind":"update","ids":[1],"patch":{}})",
                                R"({"kind":"update","ids":[1],"patch":{"depth":0,"text":null}})",
                                R"({"kind":"update","ids":[42],"patch":{"text":"x"}})",
                                R"({"kind":"setScale","pages":[0],"scale":null,"rescale":true})"}) {
    const ordered_json reply = doc.ok(same);
    EXPECT_EQ(testing::text(reply["changed"]), "[]") << same;
    // The two steps are the add and the first status change.
    EXPECT_EQ(reply["meta"]["history"].size(), 2u) << same;
  }
}

TEST(MarkupCmd, UndoAndRedoPutBackTheSameMarkup) {
  TestDoc doc;
  const ordered_json added = doc.add(rect_draft);
  const ordered_json undone = doc.ok(R"({"kind":"undo"})");
  // Undoing an add reports the id under removed. Redoing it reports the whole markup under
  // changed.
  EXPECT_EQ(testing::text(undone["removed"]), "[1]");
  EXPECT_EQ(undone["meta"]["redoLabel"], "Add Rectangle");
  EXPECT_EQ(undone["meta"]["dirty"], false);
  const ordered_json redone = doc.ok(R"({"kind":"redo"})");
  // The full text matches, including id, name and both times, so redo puts the stored markup back
  // and doesn't create a new one.
  EXPECT_EQ(testing::text(redone["changed"][0]), testing::text(added));
  // Nothing left to redo: the unchanged state, not an error.
  const ordered_json nothing = doc.ok(R"({"kind":"redo"})");
  EXPECT_EQ(testing::text(nothing["changed"]), "[]");
  EXPECT_EQ(nothing["meta"]["undoLabel"], "Add Rectangle");
}

TEST(HistoryTravel, TakesAtMost120StepsAndPadsWithUnchangedStates) {
  TestDoc doc;
  EXPECT_EQ(testing::text(doc.travel(0)), "[]");

  doc.add(rect_draft);
  doc.add(length_draft);
  // Three steps back are asked for, but only two exist. The third reply repeats the state with
  // nothing changed, so the list is as long as the request.
  const ordered_json back = doc.travel(-3);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(testing::text(back[0]["removed"]), "[2]");
  EXPECT_EQ(testing::text(back[1]["removed"]), "[1]");
  EXPECT_EQ(testing::text(back[2]["changed"]), "[]");
  EXPECT_EQ(testing::text(back[2]["removed"]), "[]");
  // The rectangle was added first and undone last, so it is the next redo and stands at the front.
  EXPECT_EQ(testing::text(back[2]["meta"]["future"]), R"(["Add Rectangle","Add Length"])");

  // More than 120 steps are needed here, so that some remain after the longest travel and canUndo
  // stays true below.
  for (int i = 0; i < 128; ++i) doc.add(rect_draft);
  const ordered_json far = doc.travel(-500);
  EXPECT_EQ(far.size(), 120u);
  EXPECT_EQ(far.back()["meta"]["canUndo"], true);
  EXPECT_EQ(doc.travel(500).size(), 120u);
}

TEST(DocMeta, KeepsTheLast60LabelsAndTheNextRedoFirst) {
  TestDoc doc;
  doc.add(length_draft);
  // The length and 60 rectangles make 61 steps, one more than the list shows.
  for (int i = 0; i < 60; ++i) doc.add(rect_draft);
  ordered_json meta = doc.state()["meta"];
  ASSERT_EQ(meta["history"].size(), 60u);
  EXPECT_EQ(meta["history"][0], "Add Rectangle");  // step 1 fell off
  EXPECT_EQ(meta["undoLabel"], "Add Rectangle");

  // Undoes all 61 steps. The length was undone last, so it is the next redo and opens the list,
  // and the rectangle furthest from being redone is the one left out.
  doc.travel(-61);
  meta = doc.state()["meta"];
  EXPECT_EQ(testing::text(meta["history"]), "[]");
  ASSERT_EQ(meta["future"].size(), 60u);
  EXPECT_EQ(meta["future"][0], "Add Length");
  EXPECT_EQ(meta["redoLabel"], "Add Length");
}

// A fresh document counts as saved at its starting position, so undoing back to that point makes
// it clean again.
TEST(DocMeta, DirtyFollowsTheSavedPosition) {
  TestDoc doc;
  const auto dirty = [&] { return doc.state()["meta"]["dirty"].get<bool>(); };
  EXPECT_FALSE(dirty());
  doc.add(rect_draft);
  EXPECT_TRUE(dirty());
  doc.travel(-1);
  EXPECT_FALSE(dirty());
  // Unsaved page content makes the document dirty even while the markup history stands at its
  // saved position.
  doc.session().content_dirty = true;
  EXPECT_TRUE(dirty());
  doc.session().content_dirty = false;

  // Saved after one step; undo past it and branch: never reachable again.
  doc.travel(1);
  doc.session().store.saved = doc.session().store.cursor;
  EXPECT_FALSE(dirty());
  doc.travel(-1);
  // This add drops the redo branch that the saved position lay on. The position must be forgotten,
  // or a later cursor could match it while the markups differ from those saved.
  doc.add(length_draft);
  EXPECT_FALSE(doc.session().store.saved.has_value());
  doc.travel(-1);
  EXPECT_TRUE(dirty());
}

// Page content steps share the undo history with markup steps, but the engine carries them out.
// The session keeps only their label and their place in the order.
TEST(MarkupCmd, PageContentStepsGoToTheEngine) {
  TestDoc doc;
  doc.add(rect_draft);
  push_content_label(doc.session(), "Rotate page");
  std::vector<Direction> asked;
  EngineHooks engine;
  // Stands in for the engine: it notes each direction asked for and answers with a page list,
  // which must appear in the reply as pages.
  engine.content_history_job = [&](std::uint32_t, Direction d) -> std::expected<ContentAnswer, std::string> {
    asked.push_back(d);
    return ContentAnswer{ordered_json::array({{{"uid", 1}}}), true};
  };
  const ordered_json undone = doc.travel(-2, engine);
  ASSERT_EQ(undone.size(), 2u);
  EXPECT_EQ(testing::text(undone[0]["pages"]), R"([{"uid":1}])");
  EXPECT_EQ(testing::text(undone[0]["changed"]), "[]");
  EXPECT_EQ(undone[0]["meta"]["redoLabel"], "Rotate page");
  // A markup step leaves pages out of its reply, so a test for the member tells the two sorts of
  // step apart.
  EXPECT_FALSE(undone[1].contains("pages"));
  EXPECT_EQ(testing::text(undone[1]["removed"]), "[1]");
  // Two steps were undone but the engine was asked once, for the content step only.
  EXPECT_EQ(asked, std::vector<Direction>{Direction::backwards});

  // Without an engine the step cannot be sent; the markup store stays as it is.
  EXPECT_EQ(doc.travel(2).size(), 1u);
  // The redo of two steps stopped after the rectangle, which needs no engine, so the content step
  // is still the next redo.
  EXPECT_EQ(doc.state()["meta"]["redoLabel"], "Rotate page");
  // Here the content step comes first, so nothing succeeds before it and the call returns an
  // error. In the travel above, the same failure came second and only made the list shorter.
  EXPECT_FALSE(history_travel(doc.sessions, doc.prefs, TestDoc::id, 1));

  // A new markup step empties both redo lists.
  bool cleared = false;
  engine.clear_doc_redo_job = [&](std::uint32_t) -> std::expected<void, std::string> {
    cleared = true;
    return {};
  };
  // Markup 1 exists again after the redo above, so this delete records a step. That empties the
  // store's redo list and calls the hook, so the engine drops its own redo steps as well.
  auto cmd = deserialize_cmd(testing::parse(R"({"kind":"delete","ids":[1]})"));
  ASSERT_TRUE(markup_cmd(doc.sessions, doc.prefs, TestDoc::id, *cmd, engine));
  EXPECT_TRUE(cleared);
  EXPECT_EQ(doc.state()["meta"]["canRedo"], false);
}

}  // namespace
}  // namespace velmo::markup

namespace velmo::markup {
namespace {

using testing::TestDoc;
using testing::ordered_json;

TEST(MarkupCmd, TextsAndOddNumbersSurviveTheWriter) {
  TestDoc doc;
  // read_reply checks that the shared writer writes the reply back unchanged.
  const ordered_json note = doc.add(
      R"({"kind":"note","page":0,"geom":{"t":"point","p":[1,2]},)"
      R"("comment":"Ünïcode – \"quoted\"\n\ttab \u0001 and \\ slash","text":"°²"})");
  // The space after \x01 matters: a C++ hex escape takes in every hex digit that follows it.
  EXPECT_EQ(note["comment"], "Ünïcode – \"quoted\"\n\ttab \x01 and \\ slash");
  // Geometry past the range of doubles once drawn: non-finite numbers are null.
  const ordered_json far = doc.add(
      R"({"kind":"rect","page":0,"geom":{"t":"rect","r":[1e308,0,1e308,1]}})");
  // The left edge and the width are both 1e308. Their sum passes the largest double, about
  // 1.8e308, so the right edge is infinite, which JSON cannot hold.
  EXPECT_EQ(far["bbox"][2], nullptr);
}

// Values out of range are moved to the nearest limit instead of being refused: width to at most
// 50, opacity to at least 0.05, cloud to at least 0.25, font size to between 4 and 144. Per-unit
// values are multiplied by size, so widthU 2 with size 2 gives 4.
TEST(MarkupCmd, StylePatchesKeepTheirRanges) {
  struct Case {
    std::string_view patch, member;
    double value;
  };
  // Pages here have a display unit of 1.
  const Case cases[] = {
      {R"({"width":2,"widthU":1.5})", "width", 1.5},  // the per-unit width wins
      {R"({"widthU":100})", "width", 50},
      {R"({"widthU":2,"size":2})", "width", 4},
      {R"({"opacity":0})", "opacity", 0.05},
      {R"({"cloud":0})", "cloud", 0.25},
      {R"({"fontSize":200})", "fontSize", 144},
      {R"({"fontU":1,"size":0.1})", "fontSize", 4},  // size 0.1 counts as 0.3
      {R"({"fillOpacity":-1})", "fillOpacity", 0},
  };
  TestDoc doc;
  doc.add(R"({"kind":"rect","page":0,"geom":{"t":"rect","r":[0,0,10,10]}})");
  for (const Case& c : cases) {
    // Doubled braces are literal ones to fmt, and the single pair takes the patch. The braces
    // inside the patch need no doubling, since fmt doesn't read inserted text again.
    const ordered_json m = doc.ok(fmt::format(R"({{"kind":"update","ids":[1],"patch":{{"style":{}}}}})", c.patch))["changed"];
    // If a patch ends at the value already stored, no step is made and changed is empty. The style
    // is then read from the state.
    const ordered_json style = m.empty() ? doc.state()["markups"][0]["style"] : m[0]["style"];
    EXPECT_DOUBLE_EQ(style[std::string(c.member)].get<double>(), c.value) << c.patch;
  }
}

TEST(MarkupCmd, ColoursCarryTheirFillAndText) {
  TestDoc doc;
  doc.add(R"({"kind":"rect","page":0,"geom":{"t":"rect","r":[0,0,10,10]},"style":{"fill":[229,50,45]}})");
  doc.add(R"({"kind":"rect","page":0,"geom":{"t":"rect","r":[0,0,10,10]},"style":{"fill":[1,2,3]}})");
  // The two rectangles differ only in their fill. The same new colour recolours the first fill and
  // leaves [1,2,3] as it was.
  const ordered_json changed = doc.ok(R"({"kind":"update","ids":[1,2],"patch":{"style":{"color":[0,0,255]}}})")["changed"];
  EXPECT_EQ(testing::text(changed[0]["style"]["fill"]), "[0,0,255]");
  EXPECT_EQ(testing::text(changed[0]["style"]["textColor"]), "[0,0,255]");
  EXPECT_EQ(testing::text(changed[1]["style"]["fill"]), "[1,2,3]");
  // A fill given as any list but three channels removes it.
  for (std::string_view fill : {"[]", "[1,2]"}) {
    // The fill is set again in each round. Without this the second round would clear a fill
    // already gone, changed would be empty, and reading its first element below would be invalid.
    doc.ok(R"({"kind":"update","ids":[2],"patch":{"style":{"fill":[9,9,9]}}})");
    const ordered_json cleared = doc.ok(fmt::format(R"({{"kind":"update","ids":[2],"patch":{{"style":{{"fill":{}}}}}}})", fill));
    EXPECT_EQ(cleared["changed"][0]["style"]["fill"], nullptr) << fill;
  }

  // A highlight is yellow with the same fill, and a new colour recolours its fill.
  const ordered_json yellow = doc.add(R"({"kind":"highlight","page":0,"geom":{"t":"quads","rects":[[0,0,50,10]]}})");
  EXPECT_EQ(testing::text(yellow["style"]["fill"]), "[255,212,0]");
  EXPECT_EQ(yellow["style"]["fillOpacity"], 0.45);
  const ordered_json blue = doc.add(
      R"({"kind":"highlight","page":0,"geom":{"t":"quads","rects":[[0,0,50,10]]},"style":{"color":[0,0,255],"fill":[9,9,9]}})");
  // The draft's own fill of [9,9,9] is overruled: for a highlight the colour decides.
  EXPECT_EQ(testing::text(blue["style"]["fill"]), "[0,0,255]");
}

TEST(MarkupCmd, DisplayUnitsFollowTheSheet) {
  TestDoc doc(3);
  // 612 × 792 points: a diagonal of 1000.9.
  doc.session().store.page_boxes[1] = {0, 0, 612, 792, 0};
  const ordered_json letter = doc.add(R"({"kind":"rect","page":1,"geom":{"t":"rect","r":[0,0,1,1]}})");
  // The display unit is the diagonal of the page in points divided by 1000, here 1.0009, and the
  // default width is 0.8 units: 0.8 × 1.0009 = 0.80072.
  EXPECT_NEAR(letter["style"]["width"].get<double>(), 0.80072, 1e-5);
  EXPECT_EQ(letter["style"]["fontSize"], 7);
  // A page without a box counts as A4.
  doc.session().store.page_boxes.resize(1);
  // Page 2 can still be drawn on although the list of boxes now ends at page 0, so the number of
  // pages is not taken from page_boxes.
  const ordered_json a4 = doc.add(R"({"kind":"rect","page":2,"geom":{"t":"rect","r":[0,0,1,1]}})");
  // A4 is taken as 595 × 842 points, whose diagonal is 1031.01, giving a unit of 1.03101.
  EXPECT_NEAR(a4["style"]["width"].get<double>(), 0.8 * 1.0310135789600445, 1e-12);
}

TEST(MarkupCmd, RescalingTakesOnlyMarkupsThatUsedTheOldScale) {
  TestDoc doc;
  doc.ok(R"({"kind":"setScale","pages":[0],"scale":{"mmPerPt":1,"label":"1:1"},"rescale":false})");
  // Covers x and y from 200 to 300 with a scale of its own, so the line drawn from 250 to 260
  // below falls inside it.
  doc.session().store.viewports[0].push_back({{200, 200, 100, 100}, {5, "detail"}, "Detail A"});
  doc.add(R"({"kind":"length","page":0,"geom":{"t":"poly","pts":[[0,0],[10,0]]}})");      // sheet scale
  doc.add(R"({"kind":"length","page":0,"geom":{"t":"poly","pts":[[250,250],[260,250]]}})");  // in the viewport
  // An edit that has nothing to do with the scale must not stop markup 1 from being rescaled
  // later.
  doc.ok(R"({"kind":"update","ids":[1],"patch":{"text":"x"}})");
  doc.session().store.markups[1].scale.reset();  // its own scale gone: still inside the viewport
  doc.add(R"({"kind":"length","page":0,"geom":{"t":"poly","pts":[[0,0],[10,0]]}})");
  // Markup 3 lies on the plain sheet, but its scale of 7 is not the sheet's old scale of 1, so the
  // rescale must pass it by.
  doc.session().store.markups[2].scale = Scale{7, "own"};

  const ordered_json reply = doc.ok(
      R"({"kind":"setScale","pages":[0],"scale":{"mmPerPt":2,"label":"1:2"},"rescale":true})");
  ASSERT_EQ(reply["changed"].size(), 1u);
  EXPECT_EQ(reply["changed"][0]["id"], 1);
  // 10 points at 2 mm per point are 20 mm. Before the rescale they measured 10 mm, which the undo
  // below brings back.
  EXPECT_EQ(reply["changed"][0]["measure"]["text"], "20 mm");
  EXPECT_EQ(testing::text(reply["scales"]), R"([{"mmPerPt":2,"label":"1:2"},null,null])");
  EXPECT_EQ(reply["meta"]["undoLabel"], "Set scale");

  // The same scale again records nothing.
  EXPECT_EQ(doc.ok(R"({"kind":"setScale","pages":[0],"scale":{"mmPerPt":2,"label":"1:2"},"rescale":true})")["meta"]["history"].size(),
            reply["meta"]["history"].size());
  // Undo puts the old scale and measurement back.
  const ordered_json undone = doc.ok(R"({"kind":"undo"})");
  // One undo restores both the page scale and the measurement, so the command records them as a
  // single step.
  EXPECT_EQ(testing::text(undone["scales"]), R"([{"mmPerPt":1,"label":"1:1"},null,null])");
  EXPECT_EQ(undone["changed"][0]["measure"]["text"], "10 mm");
}

// Whether the tip moves depends on the kind, not on there being a tip. A callout goes on pointing
// at the same spot while its box and knee move by 10, and a text box takes its tip along.
TEST(MarkupCmd, MovingACalloutKeepsItsTip) {
  TestDoc doc;
  doc.add(R"({"kind":"callout","page":0,"geom":{"t":"box","r":[100,100,50,20],"tip":[10,10],"knee":[50,50]}})");
  doc.add(R"({"kind":"text","page":0,"geom":{"t":"box","r":[0,0,50,20],"tip":[10,10]}})");
  const ordered_json moved = doc.ok(R"({"kind":"move","ids":[1,2],"dx":10,"dy":0})");
  EXPECT_EQ(testing::text(moved["changed"][0]["geom"]), R"({"t":"box","r":[110,100,50,20],"tip":[10,10],"knee":[60,50]})");
  EXPECT_EQ(testing::text(moved["changed"][1]["geom"]), R"({"t":"box","r":[10,0,50,20],"tip":[20,10],"knee":null})");
}

TEST(MarkupCmd, MarkupsTheAppOnlyShowsKeepTheirDrawing) {
  TestDoc doc;
  doc.add(R"({"kind":"rect","page":0,"geom":{"t":"rect","r":[0,0,10,10]}})");
  // Set in the store directly. The commands below must then leave the drawing alone but still
  // allow a change of status and a delete.
  doc.session().store.markups[0].editable = false;
  // The last patch mixes geometry with a status. It is dropped as a whole, so the status is still
  // unset when the next check changes it.
  for (std::string_view patch : {R"({"text":"x"})", R"({"style":{"width":3}})", R"({"geom":{"t":"rect","r":[1,1,1,1]},"status":"Resolved"})"})
    EXPECT_EQ(testing::text(doc.ok(fmt::format(R"({{"kind":"update","ids":[1],"patch":{}}})", patch))["changed"]), "[]") << patch;
  EXPECT_EQ(doc.ok(R"({"kind":"update","ids":[1],"patch":{"status":"Resolved"}})")["changed"][0]["status"], "Resolved");
  // A move passes over such a markup without an error, just as it does for an unknown id.
  EXPECT_EQ(testing::text(doc.ok(R"({"kind":"move","ids":[1],"dx":1,"dy":1})")["changed"]), "[]");
  EXPECT_EQ(doc.ok(R"({"kind":"delete","ids":[1]})")["meta"]["undoLabel"], "Delete markup");
}

}  // namespace
}  // namespace velmo::markup
