// Bookmarks rewritten through libqpdf and read back from the written file by
// the app, by PDFium's reload and by mutool.
#include "velmo/doc/outline_edit.h"

#include "velmo/doc/stamp_test_support.h"

namespace velmo::doc {
namespace {

using namespace velmo::doc::stamp_testing;
using edit::OutlineItem;
using pdf::testing::open_ok;
using pdf::testing::pdf_from_objects;
using pdf::testing::write_file;

// Three A1 pages; the outline given as object texts from object 9 on.
std::string with_outline(const std::string& outlines_entry, const std::vector<std::string>& outline_objects) {
  // Objects are numbered from 1 in list order: catalog, page tree, three pages, then one content
  // stream shared by them. The two empty dictionaries fill numbers 7 and 8 so that the outline
  // objects start at 9.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R " + outlines_entry + " >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 1683.78 2383.94] >>",
      "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
      "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Rotate 90 >>",
      "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /CropBox [100 100 1500 2000] >>",
      pdf::testing::stream_object("", ""),
      "<< >>",
      "<< >>",
  };
  for (const auto& o : outline_objects) objects.push_back(o);
  return pdf_from_objects(objects);
}

// Saves the open document and parses the resulting bytes, so the tests see what reached the file
// rather than what is held in memory. A failure is recorded and gives an empty tree, which the
// size checks that follow then catch.
std::vector<OutlineItem> tree_of(pdf::DocId doc) {
  auto tree = on_doc<std::vector<OutlineItem>>(doc, [](pdf::EngineDoc& d) -> pdf::EngineResult<std::vector<OutlineItem>> {
    auto bytes = pdfium::save_document(d.pdf, d.handle());
    if (!bytes) return std::unexpected(bytes.error());
    return read_outline_tree(*bytes, d.password);
  });
  EXPECT_TRUE(tree) << (tree ? "" : tree.error());
  return tree ? *tree : std::vector<OutlineItem>{};
}

// Carries the void result through a callback that must return a value, keeping the error text.
std::expected<void, std::string> set(pdf::DocId doc, const std::vector<OutlineItem>& items) {
  auto done = on_doc<bool>(doc, [&](pdf::EngineDoc& d) -> pdf::EngineResult<bool> {
    auto set = set_outline(d, items);
    if (!set) return std::unexpected(set.error());
    return true;
  });
  if (!done) return std::unexpected(done.error());
  return {};
}

// Leaves the id empty, so the writer has no old target to look up and must build a fresh
// destination.
OutlineItem item(std::string title, std::optional<std::uint32_t> page, bool open, std::vector<OutlineItem> children = {}) {
  return OutlineItem{std::nullopt, std::move(title), page, open, std::move(children)};
}

TEST(SetOutline, ClosedCountsUtf16TitlesAndTargets) {
  const auto doc = open_ok(write_file("outline-counts.pdf", with_outline("", {})));
  // A closed over B (open, three children) and C; then D with a title outside ASCII.
  const std::vector<OutlineItem> items = {
      item("A", 0, false,
           {item("B", 1, true, {item("b1", 2, false), item("b2", std::nullopt, false), item("b3", 7, false)}),
            item("C", 2, false)}),
      item("Grundriß Ebene 2 – Ü", 1, false)};
  ASSERT_TRUE(set(doc, items));

  const auto tree = tree_of(doc);
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].title, "A");
  EXPECT_FALSE(tree[0].open);
  ASSERT_EQ(tree[0].children.size(), 2u);
  EXPECT_TRUE(tree[0].children[0].open);
  EXPECT_EQ(tree[0].children[0].children.size(), 3u);
  // The index survives the round trip: it was written as a reference to the third page object and
  // is looked up again on reading.
  EXPECT_EQ(tree[0].children[0].children[0].page, std::optional<std::uint32_t>(2));
  EXPECT_EQ(tree[0].children[0].children[1].page, std::nullopt);
  EXPECT_EQ(tree[0].children[0].children[2].page, std::nullopt) << "page 7 is not in the document";
  EXPECT_EQ(tree[1].title, "Grundriß Ebene 2 – Ü");
  EXPECT_EQ(tree[1].page, std::optional<std::uint32_t>(1));

  const auto file = save_open_doc(doc, "outline-counts-saved.pdf");
  const std::string outlines = mutool_show(file, "trailer/Root/Outlines");
  // A is closed, so only A and D are visible at the top level.
  EXPECT_NE(outlines.find("/Count 2"), std::string::npos) << outlines;
  const std::string a = mutool_show(file, "trailer/Root/Outlines/First");
  // Below A there would be five rows if it were opened: B, its three children because B is open,
  // and C. The minus sign marks A itself as closed.
  EXPECT_NE(a.find("/Count -5"), std::string::npos) << a;
  const std::string b = mutool_show(file, "trailer/Root/Outlines/First/First");
  EXPECT_NE(b.find("/Count 3"), std::string::npos) << b;
  const std::string d = mutool_show(file, "trailer/Root/Outlines/Last");
  std::string lower = d;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // FE FF is the byte order mark of a UTF-16 text string. The output was lowered first because hex
  // digits may be printed in either case.
  EXPECT_NE(lower.find("/title <feff"), std::string::npos) << d;
  EXPECT_EQ(d.find("/Type"), std::string::npos) << "items carry no Type";
}

TEST(SetOutline, KeptBookmarksKeepTheirOldDestinationsAndActions) {
  // 9: outlines, 10: a zoomed destination on page 2, 11: a web link, 12: on page 3.
  const auto doc = open_ok(write_file(
      "outline-kept.pdf",
      with_outline("/Outlines 9 0 R",
                   {"<< /Type /Outlines /First 10 0 R /Last 12 0 R /Count 3 >>",
                    "<< /Title (Zoomed) /Parent 9 0 R /Next 11 0 R /Dest [4 0 R /XYZ 100 200 4] >>",
                    "<< /Title (Web) /Parent 9 0 R /Prev 10 0 R /Next 12 0 R /A << /S /URI /URI (https://example.com/) >> >>",
                    "<< /Title (Third) /Parent 9 0 R /Prev 11 0 R /Dest [5 0 R /Fit] >>"})));
  // This tree carries object numbers as ids, and those are what let the writer find the old
  // targets again.
  auto tree = tree_of(doc);
  ASSERT_EQ(tree.size(), 3u);
  // Object 4 is the second page, so its index is 1; the web link leads to no page.
  EXPECT_EQ(tree[0].page, std::optional<std::uint32_t>(1));
  EXPECT_EQ(tree[1].page, std::nullopt);
  // Reordered and renamed; the third moved to page 1.
  std::vector<OutlineItem> edited = {tree[1], tree[0], tree[2]};
  // The title plays no part in matching, so the renamed bookmark must keep its zoomed destination.
  edited[1].title = "Zoomed, renamed";
  // The stored page was 2 and is now 0, so the old /Fit destination must give way to a new one.
  edited[2].page = 0;
  ASSERT_TRUE(set(doc, edited));

  const auto file = save_open_doc(doc, "outline-kept-saved.pdf");
  const std::string first = mutool_show(file, "trailer/Root/Outlines/First");
  // Neither the old nor the new record has a page, which counts as unchanged, so the action is
  // carried over and no /Dest is added.
  EXPECT_NE(first.find("/URI"), std::string::npos) << first;
  EXPECT_EQ(first.find("/Dest"), std::string::npos) << first;
  const std::string second = mutool_show(file, "trailer/Root/Outlines/First/Next");
  EXPECT_NE(second.find("/XYZ 100 200 4"), std::string::npos) << second;
  const std::string third = mutool_show(file, "trailer/Root/Outlines/Last");
  EXPECT_NE(third.find("/XYZ null null null"), std::string::npos) << third;
  tree = tree_of(doc);
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree[2].page, std::optional<std::uint32_t>(0));
}

TEST(SetOutline, AnEmptyListRemovesTheOutline) {
  const auto doc = open_ok(write_file(
      "outline-removed.pdf",
      with_outline("/Outlines 9 0 R", {"<< /Type /Outlines /First 10 0 R /Last 10 0 R /Count 1 >>",
                                       "<< /Title (Only) /Parent 9 0 R /Dest [3 0 R /Fit] >>"})));
  ASSERT_EQ(tree_of(doc).size(), 1u);
  ASSERT_TRUE(set(doc, std::vector<OutlineItem>{}));
  EXPECT_TRUE(tree_of(doc).empty());
  const std::string root = mutool_show(save_open_doc(doc, "outline-removed-saved.pdf"), "trailer/Root");
  // Checks the catalog itself, because an outline dictionary without items would also read back as
  // an empty tree.
  EXPECT_EQ(root.find("/Outlines"), std::string::npos) << root;
  // Shows that the catalog was really printed; with empty output the check before it would pass
  // for nothing.
  EXPECT_NE(root.find("/Pages"), std::string::npos) << root;
}

TEST(SetOutline, ALoopInTheFilesOutlineIsReadOnceAndReplaced) {
  // 10's Next leads back to 10, and 11's First to its own parent.
  const auto doc = open_ok(write_file(
      "outline-loop.pdf",
      with_outline("/Outlines 9 0 R",
                   {"<< /Type /Outlines /First 10 0 R /Last 11 0 R /Count 2 >>",
                    "<< /Title (Loop) /Parent 9 0 R /Next 11 0 R /Dest [3 0 R /Fit] >>",
                    "<< /Title (Back) /Parent 9 0 R /Next 10 0 R /First 11 0 R /Last 11 0 R /Count 1 >>"})));
  const auto tree = tree_of(doc);
  // Item 10 is read, then 11. The /First of 11 names 11 itself, which is already marked, so it has
  // no children; its /Next names 10, also marked, so the level ends with two items.
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_TRUE(tree[1].children.empty());
  // The kept item still has its id and page, so its old destination is reused, but it gets a new
  // dictionary without the /Next that led into the loop.
  ASSERT_TRUE(set(doc, {tree[0]}));
  const auto after = tree_of(doc);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].title, "Loop");
  EXPECT_EQ(after[0].page, std::optional<std::uint32_t>(0));
}

TEST(SetOutline, APasswordProtectedFileIsRefused) {
  const auto doc = open_ok(write_file("outline-locked-plain.pdf", with_outline("", {})));
  auto refused = on_doc<bool>(doc, [](pdf::EngineDoc& d) -> pdf::EngineResult<bool> {
    // The flag is set by hand on a plain file, so this covers the refusal alone and not the
    // reading of an encrypted document. It is put back before the result is looked at, so both
    // outcomes leave the document as it was.
    d.encrypted = true;
    auto set = set_outline(d, std::vector<OutlineItem>{});
    d.encrypted = false;
    if (!set) return std::unexpected(set.error());
    return true;
  });
  // Even an empty list, which would only remove the outline, is refused.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "This PDF is password protected, so Velmo can't change its bookmarks yet.");
}

}  // namespace
}  // namespace velmo::doc
