#include "ostrane/doc/outline.h"

#include <qpdf/QPDF.hh>

#include "ostrane/text/reading_test_support.h"

namespace ostrane::doc {
namespace {
using namespace ostrane::testing;

// Three pages (objects 4, 6, 8) and the outline objects given, numbered from 10.
std::string with_outline(const std::vector<std::string>& outline_objects, const std::string& catalog = "/Outlines 10 0 R") {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R " + catalog + " >>",
      "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  for (int i = 0; i < 3; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(5 + 2 * i) +
                      " 0 R >>");
    objects.push_back(stream_object("", ""));
  }
  objects.push_back("null");  // 10 is the first outline object; 9 stays unused
  objects.insert(objects.end(), outline_objects.begin(), outline_objects.end());
  // pdf_from_objects numbers objects from 1 in order: drop the filler.
  objects.erase(objects.begin() + 9);
  return pdf_from_objects(objects);
}

TEST(Outline, BothReadersGiveTitlesPagesAndOpenState) {
  const auto doc = load_pdf(with_outline({
      "<< /Type /Outlines /First 11 0 R /Last 12 0 R /Count 2 >>",
      "<< /Title (Plans) /Parent 10 0 R /Next 12 0 R /Dest [6 0 R /XYZ 0 800 2] /First 13 0 R /Last 13 0 R /Count 1 >>",
      "<< /Title <FEFF00C9006C00E9> /Parent 10 0 R /Prev 11 0 R /A << /S /GoTo /D [8 0 R /Fit] >> >>",
      "<< /Title (Detail) /Parent 11 0 R /A << /S /URI /URI (https://example.com) >> >>",
  }));
  const auto nav = read_outline(test_pdfium(), doc.get());
  EXPECT_EQ(written(bookmarks_json(nav)),
            R"([{"title":"Plans","page":1,"children":[{"title":"Detail","page":null,"children":[]}]},)"
            "{\"title\":\"\u00c9l\u00e9\",\"page\":2,\"children\":[]}]");
  auto tree = load_outline_tree(test_pdfium(), doc.get(), false);
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(written(outline_items_json(*tree)),
            R"([{"id":11,"title":"Plans","page":1,"open":true,"children":[{"id":13,"title":"Detail","page":null,)"
            R"("open":false,"children":[]}]},)" "{\"id\":12,\"title\":\"\u00c9l\u00e9\",\"page\":2,\"open\":false,\"children\":[]}]");
  auto refused = load_outline_tree(test_pdfium(), doc.get(), true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "This PDF is password protected. Remove the password (Tools \u203a Protect) to change its bookmarks.");
}

TEST(Outline, LoopsAndDeepNestingAreReadWithoutACrash) {
  // 11 → 12 → 11 through Next, and 12 is its own first child.
  const auto looped = load_pdf(with_outline({
      "<< /Type /Outlines /First 11 0 R >>",
      "<< /Title (A) /Next 12 0 R /Dest [4 0 R /Fit] >>",
      "<< /Title (B) /Next 11 0 R /First 12 0 R /Dest [6 0 R /Fit] >>",
  }));
  const auto nav = read_outline(test_pdfium(), looped.get());
  ASSERT_EQ(nav.size(), 2u);
  EXPECT_TRUE(nav[1].children.empty());
  auto tree = load_outline_tree(test_pdfium(), looped.get(), false);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->size(), 2u);

  // A chain of 2000 items each the only child of the one before.
  std::vector<std::string> deep = {"<< /Type /Outlines /First 11 0 R >>"};
  for (int i = 0; i < 2000; ++i)
    deep.push_back("<< /Title (L" + std::to_string(i) + ") " + (i + 1 < 2000 ? "/First " + std::to_string(12 + i) + " 0 R " : "") +
                   "/Count 1 >>");
  const auto nested = load_pdf(with_outline(deep));
  int depth = 0;
  for (const BookmarkNode* node = &read_outline(test_pdfium(), nested.get()).front();; node = &node->children.front()) {
    ++depth;
    if (node->children.empty()) break;
  }
  EXPECT_EQ(depth, kMaxBookmarkDepth + 1);
  EXPECT_TRUE(load_outline_tree(test_pdfium(), nested.get(), false));
}

TEST(Outline, AnUnchangedTreeKeepsItsDestinationsAndAMovedItemGetsANewOne) {
  const auto doc = load_pdf(with_outline({
      "<< /Type /Outlines /First 11 0 R /Last 12 0 R /Count 2 >>",
      "<< /Title (Zoomed) /Parent 10 0 R /Next 12 0 R /Dest [6 0 R /XYZ 10 20 4] >>",
      "<< /Title (Web) /Parent 10 0 R /Prev 11 0 R /A << /S /URI /URI (https://example.com) >> >>",
  }));
  auto tree = load_outline_tree(test_pdfium(), doc.get(), false);
  ASSERT_TRUE(tree);
  auto same = outline_written(test_pdfium()), doc.get(), false, *tree);
  ASSERT_TRUE(same) << same.error();
  QPDF file;
  file.processMemoryFile("same", same->data(), same->size());
  QPDFObjectHandle first = file.getRoot().getKey("/Outlines").getKey("/First");
  EXPECT_EQ(first.getKey("/Dest").unparse().substr(first.getKey("/Dest").unparse().find("/XYZ")), "/XYZ 10 20 4 ]");
  EXPECT_EQ(first.getKey("/Next").getKey("/A").getKey("/URI").getStringValue(), "https://example.com");

  std::vector<OutlineItem> moved = *tree;
  moved[0].page = 2;
  moved.push_back({std::nullopt, "Added", std::nullopt, false, {}});
  auto rewritten = outline_written(test_pdfium()), doc.get(), false, moved);
  ASSERT_TRUE(rewritten);
  const auto reloaded = load_pdf(*rewritten);
  const auto nav = read_outline(test_pdfium(), reloaded.get());
  ASSERT_EQ(nav.size(), 3u);
  EXPECT_EQ(nav[0].page, 2u);
  EXPECT_EQ(nav[2].title, "Added");
  EXPECT_EQ(nav[2].page, std::nullopt);
  QPDF moved_file;
  moved_file.processMemoryFile("moved", rewritten->data(), rewritten->size());
  const std::string dest = moved_file.getRoot().getKey("/Outlines").getKey("/First").getKey("/Dest").unparse();
  EXPECT_NE(dest.find("/XYZ null null null"), std::string::npos) << dest;
}

TEST(Outline, ClosedItemsCountTheirVisibleDescendantsNegatively) {
  const auto doc = load_pdf(with_outline({}, ""));
  // A closed item with two children, one of them open with three of its own.
  const std::vector<OutlineItem> items = {
      {std::nullopt, "Closed", 0, false,
       {{std::nullopt, "Open", 1, true, {{std::nullopt, "a", 2, false, {}}, {std::nullopt, "b", 2, false, {}},
                                          {std::nullopt, "c", 2, false, {}}}},
        {std::nullopt, "Leaf", 1, false, {}}}},
  };
  auto written = outline_written(test_pdfium()), doc.get(), false, items);
  ASSERT_TRUE(written) << written.error();
  QPDF file;
  file.processMemoryFile("counted", written->data(), written->size());
  QPDFObjectHandle closed = file.getRoot().getKey("/Outlines").getKey("/First");
  EXPECT_EQ(closed.getKey("/Count").getIntValue(), -5);
  EXPECT_EQ(closed.getKey("/First").getKey("/Count").getIntValue(), 3);
  EXPECT_EQ(file.getRoot().getKey("/Outlines").getKey("/Count").getIntValue(), 1);

  const auto reloaded = load_pdf(*written);
  auto emptied = outline_written(test_pdfium()), reloaded.get(), false, {});
  ASSERT_TRUE(emptied);
  QPDF none;
  none.processMemoryFile("none", emptied->data(), emptied->size());
  EXPECT_FALSE(none.getRoot().hasKey("/Outlines"));
  EXPECT_FALSE(outline_written(test_pdfium()), reloaded.get(), true, items));
}

}  // namespace
}  // namespace ostrane::doc
