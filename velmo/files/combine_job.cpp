/*
 * Joins PDFs and pictures, in the order given, into one new PDF and returns its bytes. Each input
 * is appended to the same output document, and a shared list gains one label entry for every page
 * added, so entry i belongs to output page i. The pages are saved first, and the labels are then
 * written into the saved bytes. The first input that fails ends the job with its error, and no
 * partial result is returned.
 */
#include "velmo/files/combine_job.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include <fmt/format.h>

#include "velmo/doc/picture_decode.h"
#include "velmo/files/page_label_file.h"
#include "velmo/files/picture_page.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/picture_object.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::files {
namespace {

using Labels = std::vector<std::optional<std::string>>;

// Looks at the last four characters only, in either letter case: "scan.PDF" passes, while
// "scan.pdf " with a trailing space does not and is treated as a picture.
bool is_pdf_path(std::string_view path) {
  if (path.size() < 4) return false;
  std::string tail(path.substr(path.size() - 4));
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".pdf";
}

std::expected<void, std::string> append_pdf(const pdfium::Pdfium& pdf, FPDF_DOCUMENT out, const CombineInput& input,
                                            Labels& labels) {
  auto source = pdfium::load_document(pdf, input.bytes);
  if (!source) {
    // PDFium's password error is the one whose text names a password.
    if (source.error().text.find("Password") != std::string::npos)
      return std::unexpected(fmt::format("{} is password protected, so it can't be combined.", input.path));
    return std::unexpected(fmt::format("{} isn't a readable PDF.", input.path));
  }
  const int count = pdf->FPDF_GetPageCount(source->get());
  // A source without pages adds nothing and is no error; combine_job checks the total at the end.
  if (count <= 0) return {};
  // Page 0 answers for the whole source: without a label there, all its pages get empty entries.
  const bool labelled = pdf::page_label(pdf, source->get(), 0).has_value();
  for (int i = 0; i < count; ++i)
    labels.push_back(labelled ? pdf::page_label(pdf, source->get(), i) : std::nullopt);
  std::vector<int> indices(static_cast<std::size_t>(count));
  std::iota(indices.begin(), indices.end(), 0);
  // The count before the import is the insertion index that puts the pages at the end. With 3
  // pages in the output and 2 in the source, indices are 0 and 1, and the pages land at 3 and 4.
  const int at = pdf->FPDF_GetPageCount(out);
  if (!pdf->FPDF_ImportPagesByIndex(out, source->get(), indices.data(), static_cast<unsigned long>(count), at))
    return std::unexpected(pdfium::last_error_text(pdf));
  return {};
}

std::expected<void, std::string> append_picture(const pdfium::Pdfium& pdf, FPDF_DOCUMENT out,
                                                const CombineInput& input, Labels& labels) {
  auto picture = doc::decode_picture_bytes(input.bytes);
  if (!picture) return std::unexpected(fmt::format("could not read {}: {}", input.path, picture.error()));
  const PageSize size = picture_page_size(picture->width, picture->height);
  auto page = pdfium::adopt<pdfium::Page>(pdf, pdf->FPDFPage_New(out, pdf->FPDF_GetPageCount(out), size.width, size.height));
  if (!page) return std::unexpected(pdfium::last_error_text(pdf));
  auto placed = pdf::place_rgba_image(pdf, out, page.get(), {picture->rgba, picture->width, picture->height}, size.width,
                                       size.height);
  if (!placed) return std::unexpected(placed.error());
  // PDFium keeps added page objects out of the page's content stream until this call, so without
  // it the picture would be missing from the saved file.
  if (!pdf->FPDFPage_GenerateContent(page.get())) return std::unexpected(pdfium::last_error_text(pdf));
  // A picture has no label of its own, but the empty entry keeps later labels in step with their
  // pages.
  labels.push_back(std::nullopt);
  return {};
}

}  // namespace

std::expected<std::string, std::string> combine_job(const pdfium::Pdfium& pdf, const std::vector<CombineInput>& inputs) {
  auto combined = pdfium::create_document(pdf);
  if (!combined) return std::unexpected(combined.error().text);
  Labels labels;
  for (const CombineInput& input : inputs) {
    auto added = is_pdf_path(input.path) ? append_pdf(pdf, combined->get(), input, labels)
                                         : append_picture(pdf, combined->get(), input, labels);
    if (!added) return std::unexpected(added.error());
  }
  // True for an empty input list and for inputs that are all PDFs without pages.
  if (pdf->FPDF_GetPageCount(combined->get()) == 0) return std::unexpected(std::string(kCombinedNothing));
  auto saved = pdfium::save_document(pdf, combined->get());
  if (!saved) return saved;
  // With no label at all, the saved bytes are returned as they are. A single label is enough to
  // send the whole list on, empty entries included.
  if (std::none_of(labels.begin(), labels.end(), [](const auto& label) { return label.has_value(); })) return saved;
  return with_page_labels(*saved, labels);
}

}  // namespace velmo::files
