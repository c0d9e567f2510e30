#include "velmo/pdf/render.h"

#include <cmath>
#include <memory>
#include <utility>

#include "velmo/pdf/commands.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/image_buffer.h"
#include "velmo/pdf/page_to_draw.h"

namespace velmo::pdf {
namespace {

std::uint32_t clamp_side(std::uint32_t side, std::uint32_t max_side) { return side == 0 ? 1 : std::min(side, max_side); }

// round(v) half away from zero, saturated into i32 (NaN gives 0).
int round_to_i32(double value) {
  if (std::isnan(value)) return 0;
  double r = std::round(value);
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(r);
}

// White (unless the bitmap is white already), then the page and its form
// fields, into a bitmap of width x height.
enum class Paper { to_fill, white };

void draw_region(const pdfium::Pdfium& pdf, FPDF_BITMAP bitmap, FPDF_PAGE page, const Region& region,
                 std::uint32_t width, std::uint32_t height, FPDF_FORMHANDLE form, int flags, Paper paper) {
  if (paper == Paper::to_fill)
    pdf->FPDFBitmap_FillRect(bitmap, 0, 0, static_cast<int>(width), static_cast<int>(height), 0xFFFFFFFF);
  const FS_MATRIX matrix{region.scale, 0, 0, region.scale, -static_cast<float>(region.x),
                         -static_cast<float>(region.y)};
  const FS_RECTF clip{0, 0, static_cast<float>(width), static_cast<float>(height)};
  pdf->FPDF_RenderPageBitmapWithMatrix(bitmap, page, &matrix, &clip, flags);
  if (form) {
    int size_x = round_to_i32(double{pdf->FPDF_GetPageWidthF(page)} * region.scale);
    int size_y = round_to_i32(double{pdf->FPDF_GetPageHeightF(page)} * region.scale);
    pdf->FPDF_FFLDraw(form, bitmap, page, -region.x, -region.y, size_x, size_y, 0, flags & ~FPDF_ANNOT);
  }
}

}  // namespace

std::expected<BgrxRender, std::string> render_page_bgrx(const pdfium::Pdfium& pdf, FPDF_PAGE page, const Region& region,
                                                        std::uint32_t max_side, FPDF_FORMHANDLE form) {
  const std::uint32_t width = clamp_side(region.w, max_side);
  const std::uint32_t height = clamp_side(region.h, max_side);
  auto bitmap = pdfium::create_bitmap(pdf, static_cast<int>(width), static_cast<int>(height), FPDFBitmap_BGRx);
  if (!bitmap) return std::unexpected(std::string("not enough memory to render"));
  draw_region(pdf, bitmap->get(), page, region, width, height, form, FPDF_ANNOT, Paper::to_fill);
  auto* buffer = static_cast<const std::uint8_t*>(pdf->FPDFBitmap_GetBuffer(bitmap->get()));
  if (!buffer) return std::unexpected(std::string("render failed"));
  const auto stride = static_cast<std::size_t>(pdf->FPDFBitmap_GetStride(bitmap->get()));
  return BgrxRender{std::move(*bitmap), buffer, stride, width, height};
}

std::expected<Bytes, std::string> render_page_rgba(const pdfium::Pdfium& pdf, FPDF_PAGE page, const Region& region,
                                                   std::uint32_t max_side, FPDF_FORMHANDLE form) {
  const std::uint32_t width = clamp_side(region.w, max_side);
  const std::uint32_t height = clamp_side(region.h, max_side);
  // PDFium draws straight into the reply after its header, in R, G, B order,
  // so the picture exists once and no pass over it swaps channels. The
  // bitmap is the opaque kind render_page_bgrx uses, so the pixels are the
  // same as its (a bitmap with alpha composites some blends and form text
  // differently); the fourth bytes keep the white fill's 255. The buffer is
  // made white, its one pass before the drawing.
  Bytes image = make_filled_image_buffer(width, height, 0xFF);
  auto bitmap = pdfium::bitmap_over(pdf, static_cast<int>(width), static_cast<int>(height), FPDFBitmap_BGRx,
                                    image.data() + kImageHeaderSize);
  if (!bitmap) return std::unexpected(std::string("not enough memory to render"));
  draw_region(pdf, bitmap.get(), page, region, width, height, form, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER,
              Paper::white);
  return image;
}

std::expected<Bytes, std::string> render_page_rgba(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, int index,
                                                   FPDF_PAGE page, const Region& region, std::uint32_t max_side,
                                                   FPDF_FORMHANDLE form) {
  auto drawn = page_to_draw(pdf, document, index, page);
  if (!drawn) return std::unexpected(drawn.error());
  return render_page_rgba(pdf, drawn->get(), region, max_side, drawn->is_copy() ? nullptr : form);
}

std::expected<Bytes, std::string> render_region(const pdfium::Pdfium& pdf, EngineDoc& doc, std::uint64_t page,
                                                const Region& region, RenderKind kind) {
  if (page >= doc.pages.size()) return std::unexpected(std::string(kPageNotFound));
  // Thumbnails of other pages would push the viewer's page out of the cache,
  // so they load their page for the one picture.
  std::optional<pdfium::Page> own;
  FPDF_PAGE loaded = nullptr;
  if (kind == RenderKind::Thumb) {
    auto opened = pdfium::load_page(pdf, doc.handle(), static_cast<int>(page));
    if (!opened) return std::unexpected(opened.error());
    own.emplace(std::move(*opened));
    loaded = own->get();
  } else {
    auto kept = doc.rendered_page.get(pdf, doc.handle(), page, doc.pages[page]);
    if (!kept) return std::unexpected(kept.error());
    loaded = *kept;
  }
  if (auto prepared = prepare_page(pdf, doc, page, loaded); !prepared) return std::unexpected(prepared.error());
  return render_page_rgba(pdf, loaded, region, kViewerMaxSide, doc.form_handle());
}

namespace {

// Thumbnails go on lane 1, so the viewer's renders and every other request
// overtake any number of them.
int render_lane(RenderKind kind) { return kind == RenderKind::Thumb ? 1 : 0; }

request::RenderAsk render_ask(EngineHandle& engine, DocId doc, std::uint64_t page, const Region& region, RenderKind kind) {
  const Instant issued = std::chrono::steady_clock::now();
  const std::uint64_t sequence = engine.next_render_sequence();
  if (kind == RenderKind::Detail) engine.render_state().note_detail(doc, sequence);
  return {doc, page, region, kind, sequence, issued};
}

// On the engine thread: the skip rule, then the render.
BytesResult answer_render(const RenderState& state, EngineResult<EngineDoc*> doc, const request::RenderAsk& ask) {
  if (state.superseded(ask.doc, ask.page, ask.kind, ask.sequence, ask.issued))
    return std::unexpected(std::string("skipped"));
  if (!doc) return std::unexpected(doc.error());
  return render_region((*doc)->pdf, **doc, ask.page, ask.region, ask.kind);
}

// Gives a render's result exactly once; a job the engine let go unrun
// answers "engine dropped the request".
class RenderAnswer {
 public:
  explicit RenderAnswer(std::move_only_function<void(BytesResult)> answer) : answer_(std::move(answer)) {}
  RenderAnswer(const RenderAnswer&) = delete;
  RenderAnswer& operator=(const RenderAnswer&) = delete;
  ~RenderAnswer() { give(std::unexpected(std::string(kEngineDroppedRequest))); }

  void give(BytesResult result) {
    if (auto answer = std::exchange(answer_, nullptr)) answer(std::move(result));
  }

 private:
  std::move_only_function<void(BytesResult)> answer_;
};

}  // namespace

void serve_render(EngineContext& engine, request::Render& r) {
  send_reply(r.reply, answer_render(*engine.render_state, find_engine_doc(engine, r.ask.doc), r.ask));
}

BytesResult render(EngineHandle& engine, DocId doc, std::uint64_t page, const Region& region, RenderKind kind) {
  return engine.call<Bytes>(
      [&](ReplySender<Bytes> reply) {
        return EngineRequest(request::Render{render_ask(engine, doc, page, region, kind), std::move(reply)});
      },
      render_lane(kind));
}

// A job on the document rather than a Render request, so that the answer can
// be given from the engine thread without a slot that someone waits on; it
// travels on the same lane and follows the same skip rule.
void render_then(EngineHandle& engine, DocId doc, std::uint64_t page, const Region& region, RenderKind kind,
                 std::move_only_function<void(BytesResult)> answer) {
  const request::RenderAsk ask = render_ask(engine, doc, page, region, kind);
  auto once = std::make_shared<RenderAnswer>(std::move(answer));
  const RenderState* state = &engine.render_state();
  request::WithDoc job{doc, [ask, state, once](EngineResult<EngineDoc*> found) {
                         once->give(answer_render(*state, found, ask));
                       }};
  if (!engine.send(std::move(job), render_lane(kind))) once->give(std::unexpected(std::string(kEngineStopped)));
}

EngineResult<bool> keep_page_loaded(EngineHandle& engine, DocId doc, std::uint64_t page) {
  return engine.with_doc<bool>(doc, [page](EngineDoc& d) -> EngineResult<bool> {
    if (page >= d.pages.size()) return std::unexpected(std::string(kPageNotFound));
    auto kept = d.rendered_page.get(d.pdf, d.handle(), page, d.pages[page]);
    if (!kept) return std::unexpected(kept.error());
    return true;
  });
}

nlohmann::ordered_json set_wanted(EngineHandle& engine, DocId doc, bool thumb, const std::vector<std::uint64_t>& pages) {
  engine.render_state().set_wanted(doc, thumb, pages);
  return nullptr;
}

}  // namespace velmo::pdf
