/*
 * Runs document operations through apply_doc_op on generated PDFs and checks the inverse or error
 * they answer, the page entries kept in memory and, where it matters, a saved copy of the file.
 * Entries and file are checked apart because the page code changes them in separate steps, so one
 * could be right while the other is wrong. A test typically gathers its results inside an on_doc
 * callback and asserts on them afterwards; an error returned from the callback fails the first
 * ASSERT. Uids count from 1 in file order when a document is opened, while indexes into d.pages
 * start at 0.
 */
#include "velmo/doc/pages.h"

#include <algorithm>
#include <numeric>

#include "velmo/doc/doc_test_support.h"
#include "velmo/doc/graveyard.h"
#include "velmo/doc/later_ops.h"

namespace velmo::doc {
namespace {
using namespace testing;

// What has to be the same again once an operation is undone, both in the entries and in the saved
// file. Revisions are left out on purpose: turning a page back or restoring it gives it a newer
// one, so no undo would ever compare equal.
struct PageState {
  std::vector<std::uint32_t> uids;
  std::vector<std::array<float, 2>> sizes;
  std::vector<std::optional<std::string>> labels;
  std::vector<SavedPage> saved;
  friend bool operator==(const PageState&, const PageState&) = default;
};

PageState state_of(EngineDoc& d, const std::string& name) {
  PageState s;
  for (const auto& page : d.pages) {
    s.uids.push_back(page.uid);
    s.sizes.push_back({page.w, page.h});
    s.labels.push_back(page.label);
  }
  s.saved = saved_pages(d, name);
  return s;
}

// Text for failure messages. The saved list may be shorter than the entries when pages were lost,
// so a row without a saved page stops after its label instead of reading past the end.
std::string describe(const PageState& s) {
  std::string out;
  for (std::size_t i = 0; i < s.uids.size(); ++i) {
    out += fmt::format("[uid {} {}x{} {} ", s.uids[i], s.sizes[i][0], s.sizes[i][1], s.labels[i].value_or("-"));
    if (i < s.saved.size())
      out += fmt::format("rot {} crop {} {} {} {}] ", s.saved[i].rotation, s.saved[i].crop[0], s.saved[i].crop[1],
                         s.saved[i].crop[2], s.saved[i].crop[3]);
  }
  return out;
}

DocOp batch(std::vector<DocOp> ops) { return DocOp{op::Batch{std::move(ops)}}; }

struct InverseCase {
  const char* name;
  DocOp op;
};

// Applies an operation, then the inverse it answered, and compares the state before, between and
// after. The list is built with awkward input, such as uids out of order and turns beyond a full
// circle, since the inverse has to cope with those too.
TEST(PageOps, EachOperationAndItsInverseGiveBackTheSamePagesBoxesTurnsAndLabels) {
  std::vector<InverseCase> cases;
  cases.push_back({"rotate back", DocOp{op::Rotate{{2, 3}, -1}}});
  // Five quarter turns come to one. Page 1 goes from 0 to 5 & 3 = 1 and page 4 from 3 to 8 & 3 =
  // 0; the inverse of -5 takes them back to 0 and to 3.
  cases.push_back({"rotate five", DocOp{op::Rotate{{1, 4}, 5}}});
  // The pages now stand at indexes 3, 0, 2, 1 in the new order. The longest rising run found is 0,
  // 1, so pages 1 and 2 stay and only 4 and 3 are moved.
  cases.push_back({"reorder", DocOp{op::Reorder{{4, 1, 3, 2}}}});
  cases.push_back({"remove", DocOp{op::RemovePages{{3, 1}}}});
  cases.push_back({"crop", DocOp{op::Crop{{1, 3}, {Box{10, 20, 400, 600}, Box{300, 400, 2000, 1500}}}}});
  // Setting no label is a change like any other: page 3 loses its "A-1", and the inverse has to
  // carry that text to put it back.
  cases.push_back({"labels", DocOp{op::SetLabels{{{1, "cover"}, {3, std::nullopt}}}}});
  {
    // The members depend on each other, so the inverse must run them backwards. Page 4 has to be
    // back before the order is undone: a reorder naming four pages is refused while the document
    // holds three.
    std::vector<DocOp> members;
    members.push_back(DocOp{op::Rotate{{3}, 1}});
    members.push_back(DocOp{op::Reorder{{2, 3, 4, 1}}});
    members.push_back(DocOp{op::RemovePages{{4}}});
    cases.push_back({"batch", batch(std::move(members))});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh document for each case, so that what one leaves behind, such as graveyard copies or
    // raised revisions, cannot affect the next.
    DocId doc = open_bytes(std::string("inverse-") + c.name + ".pdf", mixed_sheets_pdf());
    struct Outcome {
      PageState before, changed, after;
      std::string error;
    };
    auto outcome = on_doc<Outcome>(doc, [&](EngineDoc& d) -> EngineResult<Outcome> {
      Outcome o;
      o.before = state_of(d, "before.pdf");
      auto inverse = apply_doc_op(d, c.op);
      if (!inverse) return std::unexpected(inverse.error());
      o.changed = state_of(d, "changed.pdf");
      auto again = apply_doc_op(d, *inverse);
      if (!again) return std::unexpected(again.error());
      o.after = state_of(d, "after.pdf");
      return o;
    });
    ASSERT_TRUE(outcome) << outcome.error();
    // Without this an operation that did nothing would pass, as its inverse would have nothing to
    // undo either.
    EXPECT_NE(outcome->changed, outcome->before) << describe(outcome->changed);
    EXPECT_EQ(outcome->after, outcome->before) << describe(outcome->after) << "\nwanted " << describe(outcome->before);
    // Guards the comparison above: two saves that both yielded no pages would compare equal.
    EXPECT_EQ(outcome->before.saved.size(), 4u);
    close_doc(engine(), doc);
  }
}

// Rotation is kept as a number of quarter turns from 0 to 3, and the new value is the low two bits
// of the sum. A negative turn therefore wraps as well: page 1 goes from 0 by -1 to 3, which is
// saved as 270.
TEST(PageOps, TurnsWrapAroundAndEveryTurnedPageGetsANewRevision) {
  DocId doc = open_bytes("turns.pdf", mixed_sheets_pdf());
  struct Outcome {
    std::vector<SavedPage> saved;
    std::vector<std::uint32_t> revs_before, revs_after;
    std::array<float, 2> a1_size{};
    int inverse_turns = 0;
  };
  auto outcome = on_doc<Outcome>(doc, [](EngineDoc& d) -> EngineResult<Outcome> {
    Outcome o;
    for (auto& p : d.pages) o.revs_before.push_back(p.rev);
    // Page 1 at 0 turned back once; page 2 (A1 at 90) five times; page 4 not at all.
    if (auto r = apply_doc_op(d, DocOp{op::Rotate{{1}, -1}}); !r) return std::unexpected(r.error());
    // Page 2 stands at one quarter turn: 1 + 5 = 6, and 6 & 3 = 2, so it ends at 180.
    auto inverse = apply_doc_op(d, DocOp{op::Rotate{{2}, 5}});
    if (!inverse) return std::unexpected(inverse.error());
    // The inverse is the asked number negated, not the reduced one: -5 rather than -1. Both lead
    // back to the same rotation.
    o.inverse_turns = std::get<op::Rotate>(inverse->kind).quarter_turns;
    if (auto r = apply_doc_op(d, DocOp{op::Rotate{{4}, 0}}); !r) return std::unexpected(r.error());
    for (auto& p : d.pages) o.revs_after.push_back(p.rev);
    o.a1_size = {d.pages[1].w, d.pages[1].h};
    o.saved = saved_pages(d, "turned.pdf");
    return o;
  });
  ASSERT_TRUE(outcome) << outcome.error();
  // An ASSERT, because the lines below index four saved pages.
  ASSERT_EQ(outcome->saved.size(), 4u);
  EXPECT_EQ(outcome->saved[0].rotation, 270);
  EXPECT_EQ(outcome->saved[1].rotation, 180);
  EXPECT_EQ(outcome->saved[2].rotation, 180);
  EXPECT_EQ(outcome->saved[3].rotation, 270);
  EXPECT_EQ(outcome->inverse_turns, -5);
  // At 180 the A1 sheet shows landscape again.
  EXPECT_EQ(outcome->a1_size, (std::array<float, 2>{2384, 1684}));
  EXPECT_GT(outcome->revs_after[0], outcome->revs_before[0]);
  EXPECT_GT(outcome->revs_after[1], outcome->revs_before[1]);
  // Page 3 was named in no operation. Its revision must stay, as a refresh reaches only the pages
  // whose uids it is given.
  EXPECT_EQ(outcome->revs_after[2], outcome->revs_before[2]);
  EXPECT_GT(outcome->revs_after[3], outcome->revs_before[3]);  // a turn of 0 still counts as a change
}

// The whole order is checked before the first page moves, so a refused reorder needs no undoing.
TEST(PageOps, AnOrderThatMissesOrRepeatsAPageMovesNothing) {
  DocId doc = open_bytes("bad-order.pdf", mixed_sheets_pdf());
  auto outcome = on_doc<std::vector<std::string>>(doc, [](EngineDoc& d) -> EngineResult<std::vector<std::string>> {
    std::vector<std::string> errors;
    // The first list has four entries but only three different uids; the second is too short and
    // the third too long. All three fail on counts alone, before a uid is looked up.
    for (auto order : std::vector<std::vector<std::uint32_t>>{{1, 2, 2, 4}, {1, 2, 3}, {1, 2, 3, 4, 4}}) {
      auto r = apply_doc_op(d, DocOp{op::Reorder{order}});
      errors.push_back(r ? "applied" : r.error());
    }
    // Four different uids for four pages pass the count check, so the unknown 9 is only found when
    // its place is looked up, hence the other message.
    auto unknown = apply_doc_op(d, DocOp{op::Reorder{{1, 2, 3, 9}}});
    errors.push_back(unknown ? "applied" : unknown.error());
    // The uids are added after the messages, so that one comparison also shows the order is still
    // 1 to 4.
    for (auto& p : d.pages) errors.push_back(std::to_string(p.uid));
    return errors;
  });
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, (std::vector<std::string>{kReorderEveryPage, kReorderEveryPage, kReorderEveryPage,
                                                 "page not found", "1", "2", "3", "4"}));
}

// The count of pages to move decides how they are moved, and the orders below cover both a single
// call for the whole list and moves one by one. The document is too small for rewriting the page
// tree to pay: even the full reversal is put at 45,000 steps of 80 ns, or 3.6 ms, against at least
// 10.5 ms for rewriting 300 pages.
TEST(PageOps, ReorderingPutsThePagesOfTheFileInTheAskedOrder) {
  // 300 pages told apart by width: uid u is 100 + u points wide.
  std::vector<PageSpec> pages;
  // A saved file holds no uids, so the width has to tell which page is which: 101 points is page
  // 1, 400 is page 300.
  for (int uid = 1; uid <= 300; ++uid) pages.push_back({"0 g 10 10 20 20 re f", fmt::format("/MediaBox [0 0 {} 500]", 100 + uid)});
  const std::string bytes = pdf_with_pages(pages);
  std::vector<std::uint32_t> identity(300);
  std::iota(identity.begin(), identity.end(), 1u);
  std::vector<std::vector<std::uint32_t>> orders;
  // A falling list has a longest rising run of one, so 299 pages are to move. That is above
  // kFewMoves (256), and the whole order goes to PDFium in one call.
  orders.push_back({identity.rbegin(), identity.rend()});  // every page moves
  {
    auto block = identity;  // ten pages dragged to the end
    // The other 290 pages form the run that stays; only pages 1 to 10 move. Page 1 goes to the
    // index of page 300 itself, 299, not one past it, because taking it out from in front shifts
    // the rest down by one.
    std::rotate(block.begin(), block.begin() + 10, block.end());
    orders.push_back(block);
  }
  {
    auto pairs = identity;  // neighbours swapped among the first 40
    // Twenty swaps, i running from 0 to 38. One page of a pair stays and the other moves, which
    // tests many short moves whose indexes depend on the ones made before.
    for (std::size_t i = 0; i + 1 < 40; i += 2) std::swap(pairs[i], pairs[i + 1]);
    orders.push_back(pairs);
  }
  {
    auto mixed = identity;  // C A D B on the first four, then the rest as it was
    // Pages 1 and 2 stay. Page 3 moves from index 2 to 0, giving 3 1 2 4, then page 4 from index 3
    // to 2, just after page 1, giving 3 1 4 2. The temporary vector lives until the copy is done.
    std::copy_n(std::vector<std::uint32_t>{3, 1, 4, 2}.begin(), 4, mixed.begin());
    orders.push_back(mixed);
  }
  for (std::size_t k = 0; k < orders.size(); ++k) {
    SCOPED_TRACE(k);
    DocId doc = open_bytes(fmt::format("reorder-{}.pdf", k), bytes);
    struct Outcome {
      std::vector<std::uint32_t> uids;
      std::vector<double> widths;
      std::vector<std::uint32_t> back;
    };
    auto outcome = on_doc<Outcome>(doc, [&](EngineDoc& d) -> EngineResult<Outcome> {
      Outcome o;
      auto inverse = apply_doc_op(d, DocOp{op::Reorder{orders[k]}});
      if (!inverse) return std::unexpected(inverse.error());
      for (auto& p : d.pages) o.uids.push_back(p.uid);
      // The right edge of the media box in the saved file, which is the page's width as the boxes
      // start at 0. It shows that PDFium's pages moved along with the entries.
      for (const auto& page : saved_pages(d, "reordered.pdf")) o.widths.push_back(page.media[2]);
      if (auto r = apply_doc_op(d, *inverse); !r) return std::unexpected(r.error());
      for (const auto& page : saved_pages(d, "reordered-back.pdf")) o.back.push_back(static_cast<std::uint32_t>(page.media[2] - 100));
      return o;
    });
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->uids, orders[k]);
    std::vector<double> wanted;
    for (std::uint32_t uid : orders[k]) wanted.push_back(100.0 + uid);
    EXPECT_EQ(outcome->widths, wanted);
    EXPECT_EQ(outcome->back, identity);
    close_doc(engine(), doc);
  }
}

// Removing copies pages to the end of the graveyard, and restoring copies them back without taking
// them out of it. A page removed twice therefore has two copies there, and the index by uid must
// lead to the later one.
TEST(PageOps, RemovedPagesComeBackWhereTheyWereFromTheNewestGraveyardCopy) {
  std::vector<PageSpec> ten;
  for (int i = 0; i < 10; ++i) ten.push_back({fmt::format("0 g {} 10 20 20 re f", 10 + 30 * i), "/MediaBox [0 0 595 842]"});
  DocId doc = open_bytes("ten.pdf", pdf_with_pages(ten));
  struct Outcome {
    std::vector<op::PagePlace> restore;
    std::vector<std::uint32_t> after_remove, after_restore, appended;
    int graveyard_pages = 0;
    int copy_of_6 = -1;
  };
  auto outcome = on_doc<Outcome>(doc, [](EngineDoc& d) -> EngineResult<Outcome> {
    Outcome o;
    // Named out of order on purpose. The places are sorted by position, so the graveyard gets page
    // 3 at 0, page 6 at 1 and page 10 at 2.
    auto inverse = apply_doc_op(d, DocOp{op::RemovePages{{6, 3, 10}}});
    if (!inverse) return std::unexpected(inverse.error());
    o.restore = std::get<op::RestorePages>(inverse->kind).items;
    for (auto& p : d.pages) o.after_remove.push_back(p.uid);
    // Restoring goes from the lowest position up. The recorded positions are those from before the
    // removal, so 5 is right for page 6 only once page 3 is back at 2.
    if (auto r = apply_doc_op(d, *inverse); !r) return std::unexpected(r.error());
    for (auto& p : d.pages) o.after_restore.push_back(p.uid);
    // Out and in once more: the second removal adds a second copy of page 6.
    if (auto r = apply_doc_op(d, DocOp{op::RemovePages{{6}}}); !r) return std::unexpected(r.error());
    // The three copies from the first removal are still there, at 0 to 2, so the new copy lands at
    // 3.
    o.copy_of_6 = d.graveyard_index.at(6);
    // Position 99 is beyond the nine pages left and is cut down to 9, which puts page 6 at the
    // end.
    if (auto r = apply_doc_op(d, DocOp{op::RestorePages{{{6, 99}}}}); !r) return std::unexpected(r.error());
    for (auto& p : d.pages) o.appended.push_back(p.uid);
    o.graveyard_pages = d.pdf->FPDF_GetPageCount(d.graveyard->get());
    return o;
  });
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->restore, (std::vector<op::PagePlace>{{3, 2}, {6, 5}, {10, 9}}));
  EXPECT_EQ(outcome->after_remove, (std::vector<std::uint32_t>{1, 2, 4, 5, 7, 8, 9}));
  EXPECT_EQ(outcome->after_restore, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(outcome->copy_of_6, 3);
  EXPECT_EQ(outcome->appended, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 7, 8, 9, 10, 6}));
  EXPECT_EQ(outcome->graveyard_pages, 4);
}

// The label lives in the page entry, which removal erases, so it is stashed by uid and taken from
// there on restore. The revision is counted up instead of brought back, so that the restored page
// does not pass for the one seen before.
TEST(PageOps, RestoredPagesKeepTheirLabelAndTakeAFreshRevision) {
  DocId doc = open_bytes("labels-back.pdf", mixed_sheets_pdf());
  struct Outcome {
    std::vector<std::optional<std::string>> labels;
    std::uint32_t rev_before = 0, rev_after = 0;
  };
  auto outcome = on_doc<Outcome>(doc, [](EngineDoc& d) -> EngineResult<Outcome> {
    Outcome o;
    // Index 2 is page 3 both here and after the restore, so the two revisions belong to the same
    // page.
    o.rev_before = d.pages[2].rev;
    auto inverse = apply_doc_op(d, DocOp{op::RemovePages{{3, 2}}});
    if (!inverse) return std::unexpected(inverse.error());
    if (auto r = apply_doc_op(d, *inverse); !r) return std::unexpected(r.error());
    for (auto& p : d.pages) o.labels.push_back(p.label);
    o.rev_after = d.pages[2].rev;
    return o;
  });
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->labels, (std::vector<std::optional<std::string>>{"i", "ii", "A-1", "A-2"}));
  EXPECT_GT(outcome->rev_after, outcome->rev_before);
}

// Three uids but two boxes: only the first two pairs are used and page 2 keeps its box. The
// inverse repeats all three uids with two boxes, so undoing it pairs them the same way.
TEST(PageOps, CropUsesOnlyPairedBoxesAndAnswersThePreviousOnes) {
  DocId doc = open_bytes("crop-pairs.pdf", mixed_sheets_pdf());
  auto outcome = on_doc<op::Crop>(doc, [](EngineDoc& d) -> EngineResult<op::Crop> {
    auto inverse = apply_doc_op(d, DocOp{op::Crop{{3, 1, 2}, {Box{200, 300, 1000, 1000}, Box{0, 0, 300, 300}}}});
    if (!inverse) return std::unexpected(inverse.error());
    return std::get<op::Crop>(inverse->kind);
  });
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->uids, (std::vector<std::uint32_t>{3, 1, 2}));
  // In the order the uids were given, not page order: page 3's earlier box first, then page 1's.
  EXPECT_EQ(outcome->boxes, (std::vector<Box>{Box{150, 250, 2600, 1900}, Box{0, 0, 595, 842}}));
}

// A batch answers its members' inverses last first. When a member fails, the ones already applied
// must not remain in the document.
TEST(PageOps, BatchesUndoInReverseAndStopAtTheFirstFailure) {
  DocId doc = open_bytes("batches.pdf", mixed_sheets_pdf());
  struct Outcome {
    std::size_t inverse_members = 0;
    bool first_is_label_inverse = false;
    bool empty_is_empty = false;
    std::string failure;
    std::optional<std::string> label_before_failure, label_after_failure;
    std::vector<std::uint32_t> order_after_failure;
  };
  auto outcome = on_doc<Outcome>(doc, [](EngineDoc& d) -> EngineResult<Outcome> {
    Outcome o;
    std::vector<DocOp> three;
    three.push_back(DocOp{op::Rotate{{1}, 1}});
    three.push_back(DocOp{op::Reorder{{2, 1, 3, 4}}});
    three.push_back(DocOp{op::SetLabels{{{4, "last"}}}});
    auto inverse = apply_doc_op(d, batch(std::move(three)));
    if (!inverse) return std::unexpected(inverse.error());
    const auto& members = std::get<op::Batch>(inverse->kind).ops;
    o.inverse_members = members.size();
    // The labels were set last, so their inverse has to come first.
    o.first_is_label_inverse = std::holds_alternative<op::SetLabels>(members.front().kind);
    auto empty = apply_doc_op(d, pdf::no_op());
    o.empty_is_empty = empty && std::get<op::Batch>(empty->kind).ops.empty();
    // The batch above left the order at 2, 1, 3, 4, so index 1 is page 1, the page the failing
    // batch labels.
    o.label_before_failure = d.pages[1].label;
    std::vector<DocOp> failing;
    failing.push_back(DocOp{op::SetLabels{{{1, "kept"}}}});
    // No page has uid 77. This member sits between one that works and one that would restore the
    // order 1 to 4, so both sides of the failure can be seen afterwards.
    failing.push_back(DocOp{op::Rotate{{77}, 1}});
    failing.push_back(DocOp{op::Reorder{{1, 2, 3, 4}}});
    auto failed = apply_doc_op(d, batch(std::move(failing)));
    o.failure = failed ? "applied" : failed.error();
    o.label_after_failure = d.pages[1].label;
    for (auto& p : d.pages) o.order_after_failure.push_back(p.uid);
    return o;
  });
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->inverse_members, 3u);
  EXPECT_TRUE(outcome->first_is_label_inverse);
  EXPECT_TRUE(outcome->empty_is_empty);
  EXPECT_EQ(outcome->failure, "page not found");
  // The member before the failure is taken back with the batch.
  EXPECT_NE(outcome->label_after_failure, "kept");
  EXPECT_EQ(outcome->label_after_failure, outcome->label_before_failure);
  // Still the order of the first batch, so the reorder after the failed member has left no trace.
  EXPECT_EQ(outcome->order_after_failure, (std::vector<std::uint32_t>{2, 1, 3, 4}));
}

TEST(PageOps, UnknownUidsAreRefusedByEveryOperationThatLooksPagesUp) {
  DocId doc = open_bytes("unknown.pdf", mixed_sheets_pdf());
  auto outcome = on_doc<std::vector<std::string>>(doc, [](EngineDoc& d) -> EngineResult<std::vector<std::string>> {
    std::vector<DocOp> ops;
    ops.push_back(DocOp{op::Rotate{{42}, 1}});
    // Page 1 exists and comes first, yet must not go: all uids are looked up before anything is
    // copied or deleted. The page count of 4 at the end confirms it.
    ops.push_back(DocOp{op::RemovePages{{1, 42}}});
    ops.push_back(DocOp{op::Crop{{42}, {Box{0, 0, 10, 10}}}});
    ops.push_back(DocOp{op::SetLabels{{{42, "x"}}}});
    // Restoring looks in the graveyard rather than among the pages, so an unknown uid gives a
    // different message here.
    ops.push_back(DocOp{op::RestorePages{{{42, 0}}}});
    std::vector<std::string> errors;
    for (const auto& o : ops) {
      auto r = apply_doc_op(d, o);
      errors.push_back(r ? "applied" : r.error());
    }
    errors.push_back(std::to_string(d.pages.size()));
    return errors;
  });
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, (std::vector<std::string>{"page not found", "page not found", "page not found", "page not found",
                                                 kNotInGraveyard, "4"}));
}

// These operations change only values held in d.save, and the inverse carries the value that was
// there before.
TEST(PageOps, SecurityAndCompressionSwapTheValuesKeptForTheNextSave) {
  DocId doc = open_bytes("save-values.pdf", mixed_sheets_pdf());
  struct Outcome {
    pdf::SecurityPlan::Kind kept_before{}, pending{}, undone{};
    std::string password;
    // compress_undone starts as true, so the final check passes only if the callback has really
    // stored false.
    bool compress_set = false, compress_undone = true, linearize = false;
  };
  auto outcome = on_doc<Outcome>(doc, [](EngineDoc& d) -> EngineResult<Outcome> {
    Outcome o;
    pdf::SecurityPlan plan{pdf::SecurityPlan::Kind::set, pdf::Security{"open", "owner"}};
    auto inverse = apply_doc_op(d, DocOp{op::SetSecurity{plan}});
    if (!inverse) return std::unexpected(inverse.error());
    o.kept_before = std::get<op::SetSecurity>(inverse->kind).plan.kind;
    o.pending = d.save.security.kind;
    o.password = d.save.security.value.userPassword;
    if (auto r = apply_doc_op(d, *inverse); !r) return std::unexpected(r.error());
    o.undone = d.save.security.kind;
    auto compress = apply_doc_op(d, DocOp{op::SetCompress{pdf::Optimize{true}}});
    if (!compress) return std::unexpected(compress.error());
    // Compression is an optional: holding a value means it is asked for, and undoing it must leave
    // the optional empty, not holding default settings.
    o.compress_set = d.save.optimize.has_value();
    o.linearize = d.save.optimize && d.save.optimize->linearize;
    if (auto r = apply_doc_op(d, *compress); !r) return std::unexpected(r.error());
    o.compress_undone = d.save.optimize.has_value();
    return o;
  });
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->kept_before, pdf::SecurityPlan::Kind::keep);
  EXPECT_EQ(outcome->pending, pdf::SecurityPlan::Kind::set);
  EXPECT_EQ(outcome->password, "open");
  EXPECT_EQ(outcome->undone, pdf::SecurityPlan::Kind::keep);
  EXPECT_TRUE(outcome->compress_set);
  EXPECT_TRUE(outcome->linearize);
  EXPECT_FALSE(outcome->compress_undone);
}

// Both are undone through a snapshot, so their inverse is the empty batch.
// Shrinking a drawing without pictures touches no page; flattening gives
// every page a new revision.
TEST(PageOps, PictureShrinkingAndFlatteningAnswerAnEmptyInverse) {
  DocId doc = open_bytes("later.pdf", mixed_sheets_pdf());
  // The checks stand inside the callback here, as EXPECT and not ASSERT, because a failing ASSERT
  // returns without a value and so only compiles in a function returning void.
  auto outcome = on_doc<bool>(doc, [](EngineDoc& d) -> EngineResult<bool> {
    auto revisions = [&] {
      std::vector<std::uint32_t> out;
      for (const pdf::PageEntry& page : d.pages) out.push_back(page.rev);
      return out;
    };
    const auto before = revisions();
    auto shrunk = apply_doc_op(d, DocOp{op::ShrinkImages{150, 80}});
    EXPECT_TRUE(shrunk) << (shrunk ? "" : shrunk.error());
    // A failed EXPECT does not stop the callback, so the result is tested again before it is read.
    if (shrunk) EXPECT_TRUE(std::get<op::Batch>(shrunk->kind).ops.empty());
    EXPECT_EQ(revisions(), before);
    auto flat = apply_doc_op(d, DocOp{op::Flatten{}});
    EXPECT_TRUE(flat) << (flat ? "" : flat.error());
    if (flat) EXPECT_TRUE(std::get<op::Batch>(flat->kind).ops.empty());
    const auto after = revisions();
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_GT(after[i], before[i]) << "page " << i;
    return true;
  });
  ASSERT_TRUE(outcome) << outcome.error();
}

}  // namespace
}  // namespace velmo::doc
