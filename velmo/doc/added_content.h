// Objects added to pages without PDFium writing the pages' content anew,
// which would drop what it cannot write back (inline images, shadings
// painted with sh, Type 3 text, …). PDFium draws the new objects on scratch
// pages of the same document; the written document then has their content
// put around each page's own (put_around), and the scratch pages gone.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::doc {

// The scratch pages of one page: objects put on `under` are drawn below the
// page's own content, objects put on `over` above it, each in the order put.
struct PageLayers {
  FPDF_PAGE under = nullptr;
  FPDF_PAGE over = nullptr;
};

using DrawLayers = std::function<std::expected<void, std::string>(const PageLayers&)>;

class AddedContent {
 public:
  AddedContent(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document);
  // The scratch pages still in the document go with it.
  ~AddedContent();
  AddedContent(const AddedContent&) = delete;
  AddedContent& operator=(const AddedContent&) = delete;

  // `draw` puts the objects for the page at `index` on its two scratch pages.
  std::expected<void, std::string> draw(int index, const DrawLayers& draw);
  // Objects made for the page at `index`, drawn over its content in order.
  std::expected<void, std::string> put_over(int index, std::vector<pdfium::PageObject> objects);

  // The whole document written with the drawn objects around each page's
  // content. The scratch pages leave the PDFium document in any case, which
  // is then as before and no longer drawn on. The caller loads the bytes in
  // its place.
  std::expected<std::string, std::string> write(const std::optional<std::string>& password);

 private:
  struct Drawn {
    int page = 0, under = 0, over = 0;
  };
  void remove_scratch_pages();

  const pdfium::Pdfium& pdf_;
  FPDF_DOCUMENT document_;  // null once written
  int pages_ = 0;  // the document's own pages; scratch pages follow them
  std::vector<Drawn> drawn_;
};

}  // namespace velmo::doc
