// A text document for the search and reading benchmarks: A4 pages of door
// schedule text in Helvetica, made in memory.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <vector>

#include "velmo/pdf/pdf_from_objects.h"

namespace velmo::bench {

// Page `page`: sheet A-1000 + page (so "A-1150" stands on page 150 alone), then
// 50 lines of ten words; "h3" stands on 7 lines of each page. `edit` changes
// one word on every page, so two editions differ on each page.
inline std::string schedule_page(int page, bool edit) {
  std::string content = "BT /F1 9 Tf 40 760 Td 12 TL";
  content += fmt::format(" (SHEET A-{} GROUND FLOOR PLAN) Tj", 1000 + page);
  for (int line = 0; line < 50; ++line)
    content += fmt::format(" (DOOR D{:03}-{:02} {} frame, 900 x 2100, fire rating EI30, hardware set H{}) '", page,
                           line, edit && line == page % 50 ? "steel" : "timber", line % 7);
  return content + " ET";
}

inline std::string schedule_document(int pages, bool edit = false) {
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    const std::size_t page_no = 4 + 2 * i;
    kids += fmt::format("{} 0 R ", page_no);
    objects.push_back(fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents {} 0 R >>",
        page_no + 1));
    const std::string content = schedule_page(i, edit);
    objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
  }
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages);
  return velmo::pdf::testing::pdf_from_objects(objects);
}

}  // namespace velmo::bench
