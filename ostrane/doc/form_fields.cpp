/*
 * Two separate readings of a document, with their JSON forms. Listing goes through the form handle
 * and takes one page by uid; detection needs no form and walks the pages by position.
 */
#include "ostrane/doc/form_fields.h"

#include "ostrane/text/page_view.h"
#include "velmo/base/json/write.h"

namespace ostrane::doc {

std::expected<std::vector<FieldInfo>, std::string> list_page_fields(const velmo::pdfium::Pdfium& pdf,
                                                                    FPDF_DOCUMENT document, FPDF_FORMHANDLE form,
                                                                    text::PageUids pages, std::uint32_t uid) {
  // Tested before the page is looked up, so an unknown uid gives an error only when there is a
  // form.
  if (!form) return std::vector<FieldInfo>{};
  auto page = text::load_page_by_uid(pdf, document, pages, uid);
  if (!page) return std::unexpected(page.error());
  return velmo::doc::list_page_fields(pdf, form, page->page.get(), page->view);
}

std::vector<FoundField> detect_form_fields(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                           text::PageUids pages) {
  std::vector<FoundField> out;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // The position in `pages` doubles as PDFium's page index, so the uids must be in document
    // order; pages[i] then labels what is found on page i.
    auto page = velmo::pdfium::load_page(pdf, document, static_cast<int>(i));
    if (!page) continue;
    for (FoundField& found : velmo::doc::find_page_fields(pdf, page->get(), pages[i])) out.push_back(std::move(found));
  }
  return out;
}

nlohmann::ordered_json field_list_json(const std::vector<FieldInfo>& fields) {
  // Starting from an explicit array makes an empty list come out as [] instead of null.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const FieldInfo& field : fields) out.push_back(velmo::doc::field_info_json(field));
  return out;
}

nlohmann::ordered_json found_fields_json(const std::vector<FoundField>& fields) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const FoundField& field : fields) out.push_back(velmo::doc::found_field_json(field));
  return out;
}

}  // namespace ostrane::doc
