/*
 * Renders a page to RGBA pixels on the engine thread, then blends overlays on and encodes the
 * result on the caller's side. page_picture_job does the engine part and request_page_picture
 * sends it there. page_picture returns the encoded bytes, while export_page_picture writes them to
 * a file and returns the path used.
 */
#include "velmo/pdf/page_pictures.h"

#include "velmo/pdf/commands.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/render.h"

namespace velmo::pdf {

EngineResult<RgbaImage> page_picture_job(const pdfium::Pdfium& pdf, EngineDoc& doc, std::uint64_t page, double scale,
                                         const std::optional<ClipRect>& clip) {
  // This check comes first because the index is narrowed to int for PDFium and used for the
  // document's per-page records.
  if (page >= doc.pages.size()) return std::unexpected(std::string(kPageNotFound));
  auto loaded = pdfium::load_page(pdf, doc.handle(), static_cast<int>(page));
  if (!loaded) return std::unexpected(loaded.error());
  // Preparing has to come before rendering: it hides the annotations that must not be drawn into
  // the picture.
  if (auto prepared = prepare_page(pdf, doc, page, loaded->get()); !prepared) return std::unexpected(prepared.error());
  const double pw = pdf->FPDF_GetPageWidthF(loaded->get());
  const double ph = pdf->FPDF_GetPageHeightF(loaded->get());
  auto image = render_page_rgba(pdf, loaded->get(), picture_region(pw, ph, scale, clip), kPictureMaxSide,
                                doc.form_handle());
  if (!image) return std::unexpected(image.error());
  // The size is read from the header at the front of the rendered bytes, so it has to be taken
  // before the header is cut off below.
  RgbaImage out{image_width(*image), image_height(*image), {}};
  image->erase(image->begin(), image->begin() + kImageHeaderSize);
  out.pixels = std::move(*image);
  return out;
}

EngineResult<RgbaImage> request_page_picture(EngineHandle& engine, DocId doc, std::uint64_t page, double scale,
                                             const std::optional<ClipRect>& clip) {
  // The job captures copies of its arguments, the clip included, so it does not depend on the
  // caller's references.
  return engine.with_doc<RgbaImage>(
      doc, [page, scale, clip](EngineDoc& d) { return page_picture_job(d.pdf, d, page, scale, clip); });
}

}  // namespace velmo::pdf

namespace velmo::pdf {

BytesResult page_picture(EngineHandle& engine, DocId doc, std::uint64_t page, double scale,
                         const std::optional<ClipRect>& clip, const std::vector<Overlay>& overlays,
                         const std::string& format) {
  auto picture = request_page_picture(engine, doc, page, scale, clip);
  if (!picture) return std::unexpected(picture.error());
  if (auto composed = compose_overlays(picture->pixels, picture->width, picture->height, overlays); !composed)
    return std::unexpected(composed.error());
  // Formats other than "jpg" fall back to PNG here, whereas export_page_picture refuses those it
  // does not know.
  return encode_picture(picture->pixels, picture->width, picture->height, format == "jpg" ? "jpg" : "png");
}

CommandResult export_page_picture(EngineHandle& engine, const FileWriter& files, DocId doc, std::uint64_t page,
                                  double scale, const std::vector<Overlay>& overlays, const std::string& format,
                                  const std::string& dest) {
  // The format is checked before any rendering, so a wrong one is reported even when the document
  // is closed.
  if (format != "png" && format != "jpg" && format != "tif") return std::unexpected(cant_write_text(format));
  auto picture = request_page_picture(engine, doc, page, scale, std::nullopt);
  if (!picture) return std::unexpected(picture.error());
  if (auto composed = compose_overlays(picture->pixels, picture->width, picture->height, overlays); !composed)
    return std::unexpected(composed.error());
  auto encoded = encode_picture(picture->pixels, picture->width, picture->height, format);
  if (!encoded) return std::unexpected(encoded.error());
  // The path may differ from `dest` when that name is taken, so the reply carries the path really
  // written.
  std::filesystem::path target = files.unique_path(dest);
  auto written = files.write_atomic(target, {reinterpret_cast<const char*>(encoded->data()), encoded->size()});
  if (!written) return std::unexpected(written.error());
  return nlohmann::ordered_json(target.string());
}

}  // namespace velmo::pdf
