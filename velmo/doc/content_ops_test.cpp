// The stamp, field and attachment operations through apply_doc_op, each
// undone with the inverse it answered and redone with that one's inverse;
// and the read-only commands' answers as JSON.
#include "velmo/doc/annot_spec_json.h"
#include "velmo/doc/pages.h"
#include "velmo/doc/stamp_commands.h"
#include "velmo/doc/stamp_list.h"
#include "velmo/doc/stamp_test_support.h"
#include "velmo/doc/stamps.h"

namespace velmo::doc {
namespace {

using namespace velmo::doc::stamp_testing;
using pdf::testing::open_ok;
using pdf::testing::pdf_with_pages;
using pdf::testing::write_file;

// Answers the inverse of the applied operation. Feeding that back in undoes the change, and the
// answer to that call redoes it.
pdf::EngineResult<DocOp> apply(pdf::DocId doc, const DocOp& op) {
  return on_doc<DocOp>(doc, [&](pdf::EngineDoc& d) { return apply_doc_op(d, op); });
}

// A failed listing becomes 999, so the count checks fail instead of reading a missing value.
std::size_t listed(pdf::DocId doc) {
  auto list = on_doc<std::vector<StampInfo>>(doc, [](pdf::EngineDoc& d) { return list_stamps_job(d, 1); });
  return list ? list->size() : 999;
}

edit::AnnotSpec text_spec(const char* text) {
  // The spec gives no opacity, so the reader's default applies. The text is inserted without
  // escaping and must hold no quotes or backslashes.
  return *de_annot_spec(fmt::format(R"({{"kind":"text","x":40,"y":40,"text":"{}","size":12,"color":[0,0,255]}})", text));
}

// Takes one stamp through adding, undo and redo, then goes on with the same document, so the later
// counts include what the earlier steps placed.
TEST(StampOps, AddingHidesOnUndoAndRedoShowsTheSameAnnotation) {
  const auto doc = open_ok(write_file("ops-stamp.pdf", pdf_with_pages({{"", "/MediaBox [0 0 1683.78 2383.94]"}})));
  auto undo = apply(doc, DocOp{op::AddStamps{1, "zk-10-1", text_spec("APPROVED")}});
  ASSERT_TRUE(undo) << undo.error();
  // The inverse of adding is hiding, not deleting: the annotation stays in the document for the
  // redo to show again.
  const auto* hide = std::get_if<op::SetStampHidden>(&undo->kind);
  ASSERT_TRUE(hide);
  EXPECT_EQ(hide->id, "zk-10-1");
  EXPECT_TRUE(hide->hidden);
  EXPECT_EQ(listed(doc), 1u);

  // Applies the undo. Its answer is the operation that shows the stamp again, hence the name.
  auto redo = apply(doc, *undo);
  ASSERT_TRUE(redo) << redo.error();
  EXPECT_EQ(listed(doc), 0u);
  EXPECT_FALSE(std::get<op::SetStampHidden>(redo->kind).hidden);
  auto again = apply(doc, *redo);
  ASSERT_TRUE(again);
  EXPECT_EQ(listed(doc), 1u);
  // Still one annotation: redo showed it rather than making a second.
  const int count = *on_doc<int>(doc, [](pdf::EngineDoc& d) -> pdf::EngineResult<int> {
    auto page = pdfium::load_page(d.pdf, d.handle(), 0);
    return d.pdf->FPDFPage_GetAnnotCount(page->get());
  });
  EXPECT_EQ(count, 1);

  // An opacity change alone is undone without touching the rect.
  auto opacity_undo = apply(doc, DocOp{op::UpdateStamp{1, "zk-10-1", std::nullopt, 0.25f}});
  ASSERT_TRUE(opacity_undo);
  // The inverse carries just what the update changed: no rect, and the former opacity of 1.0,
  // although the stamp's spec never named one.
  const auto& back = std::get<op::UpdateStamp>(opacity_undo->kind);
  EXPECT_FALSE(back.rect);
  ASSERT_TRUE(back.opacity);
  EXPECT_FLOAT_EQ(*back.opacity, 1.0f);

  // After the document is replaced by a rewritten one (bookmarks), text
  // stamps get their font anew.
  auto outlined = apply(doc, DocOp{op::SetOutline{{edit::OutlineItem{std::nullopt, "Sheet", 0, false, {}}}}});
  ASSERT_TRUE(outlined) << outlined.error();
  ASSERT_TRUE(apply(doc, DocOp{op::AddStamps{1, "zk-10-2", text_spec("CHECKED")}}));
  // The first stamp must still be listed in the rewritten document, next to the new one.
  EXPECT_EQ(listed(doc), 2u);

  // Hiding an id that is not on the page must fail without noting it as hidden. The zero below
  // shows that, and also that the first stamp's entry did not stay behind.
  auto gone = apply(doc, DocOp{op::SetStampHidden{1, "zk-none", true}});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "That signature or stamp isn't on this page any more.");
  auto hidden_count = on_doc<std::size_t>(doc, [](pdf::EngineDoc& d) -> pdf::EngineResult<std::size_t> {
    return d.stamps.hidden.size();
  });
  EXPECT_EQ(*hidden_count, 0u);
}

TEST(StampOps, StampIdsAreTheTimeAndTheNextNumberOfThePageUidCounter) {
  const auto doc = open_ok(write_file("ops-stamp-ids.pdf", pdf_with_pages({{""}, {""}})));
  auto ids = on_doc<std::vector<std::string>>(doc, [](pdf::EngineDoc& d) -> pdf::EngineResult<std::vector<std::string>> {
    // Reads the counter before any id is made, to compare with the numbers inside the ids.
    const std::uint32_t next = d.next_page_uid;
    // A braced list is evaluated from left to right, so the last entry reads the counter after
    // both ids are made. Starting at 3, the ids end in 3 and 4 and the counter stands at 5.
    std::vector<std::string> out{new_stamp_id(d), new_stamp_id(d), std::to_string(next), std::to_string(d.next_page_uid)};
    return out;
  });
  ASSERT_TRUE(ids);
  static const std::regex form(R"(zk-(\d{13})-(\d+))");
  // The matches point into the strings held by `ids`, which must stay alive and unchanged while
  // they are read.
  std::smatch first, second;
  ASSERT_TRUE(std::regex_match((*ids)[0], first, form)) << (*ids)[0];
  ASSERT_TRUE(std::regex_match((*ids)[1], second, form)) << (*ids)[1];
  EXPECT_EQ(first[2].str(), (*ids)[2]);
  EXPECT_EQ(std::stoul(second[2].str()), std::stoul((*ids)[2]) + 1);
  EXPECT_EQ(std::stoul((*ids)[3]), std::stoul((*ids)[2]) + 2);
}

TEST(AttachOps, DetachIsUndoneWithTheSameNameAndBytes) {
  const auto doc = open_ok(write_file("ops-attach.pdf", pdf_with_pages({{""}})));
  // The zero byte in the middle would cut the data short if it were ever handled as a C string.
  const std::vector<std::uint8_t> data{'s', 'p', 'e', 'c', 0, 1, 2};
  auto undo = apply(doc, DocOp{op::Attach{"schedule.csv", data}});
  ASSERT_TRUE(undo) << undo.error();
  EXPECT_EQ(std::get<op::Detach>(undo->kind).name, "schedule.csv");
  auto reattach = apply(doc, *undo);
  ASSERT_TRUE(reattach) << reattach.error();
  // Once the file is detached the document no longer offers its bytes, so the inverse has to carry
  // them along with the name.
  const auto& attach = std::get<op::Attach>(reattach->kind);
  EXPECT_EQ(attach.name, "schedule.csv");
  EXPECT_EQ(attach.data, data);
  // Works only if the detach freed the name, since attaching a name already present is refused.
  ASSERT_TRUE(apply(doc, *reattach));
}

TEST(StampCommands, AnswerTheirRecordsInOrderAndNullForAPictureFromTheFile) {
  // A picture stamp as another session left it: its key, no picture kept.
  const std::string annot =
      R"(<< /Type /Annot /Subtype /Stamp /Rect [100 100 200 150] /NM (zk-old) /Contents (Signature) /F 4 /ZkSpec ({"kind":"image"}) >>)";
  // The annotation is the single extra object, and its number is worked out from the page count so
  // that /Annots can refer to it.
  const auto doc = open_ok(write_file(
      "commands-stamps.pdf",
      pdf_with_pages({{"", "/MediaBox [0 0 595.28 841.89] /Annots [" + std::to_string(pdf::testing::first_extra_object(1)) + " 0 R]"}},
                     "", {annot})));
  auto list = list_stamps(engine(), doc, 1);
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 1u);
  const auto& info = (*list)[0];
  std::vector<std::string> keys;
  for (const auto& [key, value] : info.items()) keys.push_back(key);
  // The JSON keeps insertion order, so this checks the order of the keys as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "kind", "label", "rect", "opacity", "author", "modified", "resizable"}));
  EXPECT_EQ(info["id"], "zk-old");
  EXPECT_EQ(info["kind"], "image");
  // The rect is answered as left, top, width and height, with the top measured down from the
  // page's upper edge. /Rect [100 100 200 150] gives left 100, width 200 - 100 = 100 and top
  // 841.89 - 150 = 691.89.
  EXPECT_NEAR(info["rect"][0].get<double>(), 100, 0.1);
  EXPECT_NEAR(info["rect"][2].get<double>(), 100, 0.1);
  EXPECT_NEAR(info["rect"][1].get<double>(), 841.89 - 150, 0.1);
  auto spec = stamp_spec(engine(), doc, 1, "zk-old");
  ASSERT_TRUE(spec) << spec.error();
  // A picture stamp whose picture was not kept answers null as a success, which sets it apart from
  // a stamp that is not found.
  EXPECT_TRUE(spec->is_null());

  // A text stamp placed now and then moved answers its new place plus one.
  ASSERT_TRUE(apply(doc, DocOp{op::AddStamps{1, "zk-11-1", text_spec("DRAFT")}}));
  // The new box is in PDF coordinates, with y counted from the bottom. Its upper edge at 320 lies
  // 521.89 below the page's top, so with the one added the answer is x 301 and y 522.89.
  ASSERT_TRUE(apply(doc, DocOp{op::UpdateStamp{1, "zk-11-1", Box{300, 300, 360, 320}, std::nullopt}}));
  auto moved = stamp_spec(engine(), doc, 1, "zk-11-1");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ((*moved)["kind"], "text");
  EXPECT_NEAR((*moved)["x"].get<double>(), 301, 0.1);
  EXPECT_NEAR((*moved)["y"].get<double>(), 841.89 - 320 + 1, 0.1);
  // The stamp exists on page 1, but the document has no page 9, so the page is what the error
  // names.
  auto unknown = stamp_spec(engine(), doc, 9, "zk-11-1");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "page not found");
  // An id that belongs to no open document gets the same answer as a closed one.
  auto closed = list_stamps(engine(), 999999, 1);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "document is closed");
}

}  // namespace
}  // namespace velmo::doc
