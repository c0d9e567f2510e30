// Reordering a 3,000-sheet set through edit_pages, the history and the save:
// every sheet keeps its uid, size, turn, label and markups after the edit,
// after undo and after redo, and the saved file holds the sheets in the new
// order as qpdf and poppler read it. The set's page tree has nodes with
// inherited boxes and turns, which a reorder must keep on their sheets.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

#include <fmt/format.h>
#include <qpdf/QPDF.hh>

#include "velmo/doc/doc_test_support.h"
#include "velmo/doc/page_tree.h"
#include "velmo/doc/pages.h"
#include "velmo/edit/jobs/clean_test_drawing.h"

namespace velmo::edit {
namespace {

using namespace testing;
using doc::testing::pdfinfo_pages;
using doc::testing::SavedPage;

constexpr std::size_t kSheets = 3000;
constexpr std::size_t kPerNode = 100;

// What each sheet of the set is, told apart by its label and its width.
struct Sheet {
  std::string label;  // "S-1" for the first sheet
  SavedPage boxes;    // as pdfinfo reads them
};

// Sheet kinds by node: A4 portrait, A1 landscape away from the origin with a
// crop box, 36 × 24 in turned a quarter, A4 landscape turned three quarters.
// Nodes of even number give every sheet its own box, one point wider per
// sheet; nodes of odd number hand their box and turn down to their sheets.
Sheet sheet_of(std::size_t i) {
  const std::size_t node = i / kPerNode;
  const double grow = node % 2 == 0 ? static_cast<double>(i) : 0.0;
  Sheet s{fmt::format("S-{}", i + 1), {}};
  switch (node % 4) {
    case 0: s.boxes = {0, {0, 0, 595 + grow, 842}, {0, 0, 595 + grow, 842}}; break;
    case 1: s.boxes = {0, {100, 200, 2484, 1884}, {150, 250, 2434, 1834}}; break;
    case 2: s.boxes = {90, {0, 0, 2592 + grow, 1728}, {0, 0, 2592 + grow, 1728}}; break;
    default: s.boxes = {270, {0, 0, 842, 595}, {0, 0, 842, 595}}; break;
  }
  return s;
}

std::string box_text(const std::array<double, 4>& b) { return fmt::format("[{} {} {} {}]", b[0], b[1], b[2], b[3]); }

// The set as a file: root, 30 nodes of 100 sheets, one content stream, a font
// the nodes hand down, and labels S-1 to S-3000.
std::string sheet_set_pdf() {
  const std::size_t nodes = kSheets / kPerNode;
  const std::size_t first_node = 5, first_page = first_node + nodes;
  std::vector<std::string> objects;
  std::string node_refs;
  for (std::size_t n = 0; n < nodes; ++n) node_refs += fmt::format("{} 0 R ", first_node + n);
  objects.push_back("<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /D /P (S-) >>] >> >>");
  objects.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", node_refs, kSheets));
  objects.push_back(stream_object("", "BT /F1 36 Tf 100 100 Td (Sheet) Tj ET 0 g 120 260 300 200 re f"));
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::size_t n = 0; n < nodes; ++n) {
    std::string kids;
    for (std::size_t k = 0; k < kPerNode; ++k) kids += fmt::format("{} 0 R ", first_page + n * kPerNode + k);
    std::string handed_down = "/Resources << /Font << /F1 4 0 R >> >>";
    if (n % 2 == 1) {
      const SavedPage b = sheet_of(n * kPerNode).boxes;
      handed_down += fmt::format(" /MediaBox {} /CropBox {} /Rotate {}", box_text(b.media), box_text(b.crop), b.rotation);
    }
    objects.push_back(
        fmt::format("<< /Type /Pages /Parent 2 0 R /Kids [{}] /Count {} {} >>", kids, kPerNode, handed_down));
  }
  for (std::size_t i = 0; i < kSheets; ++i) {
    const std::size_t node = i / kPerNode;
    std::string own;
    if (node % 2 == 0) {
      const SavedPage b = sheet_of(i).boxes;
      own = fmt::format("/MediaBox {} /CropBox {} /Rotate {}", box_text(b.media), box_text(b.crop), b.rotation);
    }
    objects.push_back(fmt::format("<< /Type /Page /Parent {} 0 R {} /Contents 3 0 R >>", first_node + node, own));
  }
  return pdf_from_objects(objects);
}

// The sheets of the set by label, in their original order.
const std::map<std::string, std::size_t>& sheet_numbers() {
  static const std::map<std::string, std::size_t> numbers = [] {
    std::map<std::string, std::size_t> m;
    for (std::size_t i = 0; i < kSheets; ++i) m.emplace(sheet_of(i).label, i);
    return m;
  }();
  return numbers;
}

// The file holds numbers to three decimals; saving and reading back six
// times must not move them.
void expect_near(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], 1e-4) << i;
}

// The set as one drawing with a markup on every 150th sheet.
struct SheetSet : EditTestDrawing {
  // Markup name -> label of the sheet it was drawn on.
  std::map<std::string, std::string> drawn_on;

  SheetSet() : EditTestDrawing("reorder-sheet-set", sheet_set_pdf()) {
    for (std::size_t i = 0; i < kSheets; i += 150) {
      const ordered_json added = add_rect(i, 40, 60, 200, 120);
      EXPECT_FALSE(added.is_null());
      if (added.is_null()) continue;
      drawn_on.emplace(added["nm"].get<std::string>(), sheet_of(i).label);
    }
  }

  std::vector<std::uint32_t> uids() {
    std::vector<std::uint32_t> out;
    for (const auto& p : pages()) out.push_back(p.uid);
    return out;
  }

  // Sheet numbers in page order, read from the labels the engine keeps.
  std::vector<std::size_t> sheet_order() {
    std::vector<std::size_t> out;
    for (const auto& p : pages()) {
      EXPECT_TRUE(p.label) << "page " << out.size() << " lost its label";
      out.push_back(p.label ? sheet_numbers().at(*p.label) : kSheets);
    }
    return out;
  }

  // Every page entry against the sheet it shows and the uid it had; every
  // markup on the sheet it was drawn on, its frame that sheet's.
  void expect_pages(const std::vector<std::size_t>& order, const std::vector<std::uint32_t>& uids_wanted) {
    const std::vector<pdf::PageEntry> now = pages();
    ASSERT_EQ(now.size(), order.size());
    std::vector<std::uint32_t> uids_now;
    for (const auto& p : now) uids_now.push_back(p.uid);
    EXPECT_EQ(uids_now, uids_wanted);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
      const Sheet wanted = sheet_of(order[i]);
      const auto& crop = wanted.boxes.crop;
      const bool quarter = wanted.boxes.rotation % 180 == 90;
      const double w = quarter ? crop[3] - crop[1] : crop[2] - crop[0];
      const double h = quarter ? crop[2] - crop[0] : crop[3] - crop[1];
      if (now[i].label != wanted.label || std::abs(now[i].w - w) > 0.01 || std::abs(now[i].h - h) > 0.01) {
        if (++wrong <= 5)
          ADD_FAILURE() << "page " << i << ": " << now[i].label.value_or("-") << " " << now[i].w << "x" << now[i].h
                        << ", wanted " << wanted.label << " " << w << "x" << h;
      }
    }
    EXPECT_EQ(wrong, 0u);
    std::lock_guard lock(sessions.lock);
    const markup::DocSession& s = session();
    EXPECT_EQ(s.page_uids, uids_wanted);
    ASSERT_EQ(s.store.markups.size(), drawn_on.size());
    for (const markup::Markup& m : s.store.markups) {
      ASSERT_LT(m.page, now.size());
      EXPECT_EQ(now[m.page].label, drawn_on.at(m.nm)) << m.nm;
      const markup::PageBox frame = s.store.page_boxes.at(m.page);
      const auto& crop = sheet_of(order[m.page]).boxes.crop;
      expect_near({frame.x0, frame.y0, frame.x1, frame.y1}, crop);
      const markup::Rect r = std::get<markup::GeomRect>(m.geom).r;
      expect_near({r.x, r.y, r.w, r.h}, {40, 60, 200, 120});
    }
  }

  // The saved file checked by qpdf and read by pdfinfo, page by page.
  void expect_saved(const std::vector<std::size_t>& order) {
    save();
    const auto [status, check] = run_output("qpdf --check '" + path.string() + "' 2>&1");
    EXPECT_EQ(status, 0) << check;
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    const std::vector<SavedPage> read = pdfinfo_pages(path);
    ASSERT_EQ(read.size(), order.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < read.size(); ++i) {
      if (read[i] == sheet_of(order[i]).boxes) continue;
      if (++wrong <= 5)
        ADD_FAILURE() << "saved page " << i + 1 << ": rot " << read[i].rotation << " media " << box_text(read[i].media)
                      << ", wanted sheet " << order[i] + 1;
    }
    EXPECT_EQ(wrong, 0u);
  }
};

// Most kids of any node of the saved file's page tree.
std::size_t widest_page_node(const fs::path& file) {
  QPDF qpdf;
  qpdf.processFile(file.string().c_str());
  std::size_t widest = 0;
  std::vector<QPDFObjectHandle> nodes{qpdf.getRoot().getKey("/Pages")};
  while (!nodes.empty()) {
    QPDFObjectHandle node = nodes.back();
    nodes.pop_back();
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) continue;
    widest = std::max(widest, static_cast<std::size_t>(kids.getArrayNItems()));
    for (int k = 0; k < kids.getArrayNItems(); ++k)
      if (kids.getArrayItem(k).getKey("/Type").isNameAndEquals("/Pages")) nodes.push_back(kids.getArrayItem(k));
  }
  return widest;
}

struct OrderCase {
  const char* name;
  // The new order of the current positions 0 .. n-1.
  std::vector<std::size_t> (*positions)();
  // Moving most sheets writes the tree anew with small nodes; moving none
  // keeps the nodes the file had, 100 sheets each. 0: not looked at, as
  // moving a few pages leaves nodes as PDFium's moves do.
  std::size_t widest_node;
};

std::vector<std::size_t> identity_positions() {
  std::vector<std::size_t> p(kSheets);
  std::iota(p.begin(), p.end(), std::size_t{0});
  return p;
}

const OrderCase kOrders[] = {
    {"identity", identity_positions, kPerNode},
    {"reverse",
     [] {
       auto p = identity_positions();
       std::reverse(p.begin(), p.end());
       return p;
     },
     doc::kPageTreeFanOut},
    {"rotate by one",
     [] {
       auto p = identity_positions();
       std::rotate(p.begin(), p.begin() + 1, p.end());
       return p;
     },
     0},
    {"swap first and last",
     [] {
       auto p = identity_positions();
       std::swap(p.front(), p.back());
       return p;
     },
     0},
    {"random with a fixed seed",
     [] {
       auto p = identity_positions();
       std::mt19937 shuffle(20261216);
       std::shuffle(p.begin(), p.end(), shuffle);
       return p;
     },
     doc::kPageTreeFanOut},
    {"a block of 100 to the end",
     [] {
       auto p = identity_positions();
       std::rotate(p.begin() + 1000, p.begin() + 1100, p.end());
       return p;
     },
     0},
};

TEST(Reorder, EverySheetOfAThreeThousandSheetSetKeepsItsUidBoxesLabelAndMarkupsThroughEditUndoRedoAndSave) {
  SheetSet set;
  for (const OrderCase& c : kOrders) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint32_t> uids_before = set.uids();
    const std::vector<std::size_t> sheets_before = set.sheet_order();
    const std::vector<std::size_t> positions = c.positions();
    std::vector<std::uint32_t> uids_after;
    std::vector<std::size_t> sheets_after;
    for (std::size_t at : positions) {
      uids_after.push_back(uids_before[at]);
      sheets_after.push_back(sheets_before[at]);
    }
    std::string order_json;
    for (std::uint32_t uid : uids_after) order_json += (order_json.empty() ? "" : ",") + std::to_string(uid);

    EXPECT_EQ(set.ok(R"({"kind":"reorder","order":[)" + order_json + "]}"), "Move pages");
    set.expect_pages(sheets_after, uids_after);
    set.travel(-1);
    set.expect_pages(sheets_before, uids_before);
    EXPECT_EQ(set.travel(1), "Move pages");
    set.expect_pages(sheets_after, uids_after);

    set.expect_saved(sheets_after);
    if (c.widest_node) EXPECT_EQ(widest_page_node(set.path), c.widest_node);
    set.open();
    EXPECT_EQ(set.sheet_order(), sheets_after);
    set.expect_pages(sheets_after, set.uids());
  }
}

TEST(Reorder, ARefusedOrderOnTheSetChangesNothingAndTheNextReorderWorks) {
  SheetSet set;
  const std::vector<std::uint32_t> uids = set.uids();
  const std::vector<std::size_t> sheets = set.sheet_order();
  struct Bad {
    const char* name;
    std::vector<std::uint32_t> order;
    const char* why;
  };
  std::vector<std::uint32_t> twice(uids.rbegin(), uids.rend());
  twice[0] = twice[1];
  std::vector<std::uint32_t> unknown(uids.rbegin(), uids.rend());
  unknown[5] = 999999;
  std::vector<std::uint32_t> short_one(uids.rbegin(), uids.rend() - 1);
  const Bad bad[] = {{"a uid twice", twice, doc::kReorderEveryPage},
                     {"one page left out", short_one, doc::kReorderEveryPage},
                     {"a uid that is no page", unknown, "page not found"}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    std::string order_json;
    for (std::uint32_t uid : b.order) order_json += (order_json.empty() ? "" : ",") + std::to_string(uid);
    EXPECT_EQ(set.refused(R"({"kind":"reorder","order":[)" + order_json + "]}"), b.why);
    set.expect_pages(sheets, uids);
  }
  std::string reversed;
  for (auto it = uids.rbegin(); it != uids.rend(); ++it) reversed += (reversed.empty() ? "" : ",") + std::to_string(*it);
  EXPECT_EQ(set.ok(R"({"kind":"reorder","order":[)" + reversed + "]}"), "Move pages");
  set.expect_pages({sheets.rbegin(), sheets.rend()}, {uids.rbegin(), uids.rend()});
}

}  // namespace
}  // namespace velmo::edit
