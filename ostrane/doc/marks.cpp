/*
 * Stamps marks onto pages in one pass over the document. The digit count and the watermark are
 * checked before any page is touched; then each page gets its texts, their fonts and its drawing,
 * all gathered in one AddedContent. That content is written to bytes only after the last page, and
 * the session is then reloaded from those bytes. The first error ends the run and is returned as
 * text. Standard fonts loaded on the way go into the session's font map, where later texts find
 * them again.
 */
#include "ostrane/doc/marks.h"

#include <array>
#include <optional>
#include <vector>

#include "ostrane/doc/added_text_font.h"
#include "ostrane/session/page_helpers.h"
#include "velmo/doc/marks.h"
#include "velmo/text/win_ansi.h"

namespace ostrane::doc {
namespace {

using velmo::doc::MarkLine;
using velmo::doc::MarkText;
using velmo::edit::Marks;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The standard font a watermark's font choice names; null for the choices
// that go through the general loader ("helvetica", none, anything else).
const char* standard_font_name(const MarkText& mark) {
  if (mark.line != MarkLine::watermark || !mark.font) return nullptr;
  const std::string& font = *mark.font;
  if (font == "times") return "Times-Roman";
  if (font == "times-bold") return "Times-Bold";
  if (font == "courier") return "Courier";
  if (font == "courier-bold") return "Courier-Bold";
  if (font == "helvetica-bold") return "Helvetica-Bold";
  return nullptr;
}

std::expected<FPDF_FONT, std::string> standard_font_for(DocSession& session, const MarkText& mark) {
  const char* name = standard_font_name(mark);
  // The named standard font is used only when the whole text fits WinAnsi. With one character
  // outside it, a "times" watermark goes to the general loader, which is given the text itself.
  if (!name || !velmo::text::fits_win_ansi(mark.text)) return load_text_font(session, mark.text);
  auto& fonts = session.fonts;
  if (const auto cached = fonts.find(name); cached != fonts.end()) return cached->second.get();
  FPDF_FONT font = session.pdf->FPDFText_LoadStandardFont(session.handle(), name);
  if (!font) return fail(velmo::doc::kCouldNotLoadFont);
  // The map takes ownership of the handle. Callers get a bare FPDF_FONT, valid only as long as its
  // entry stays in the map.
  fonts.insert_or_assign(name, velmo::pdfium::adopt<velmo::pdfium::Font>(session.pdf, font));
  return font;
}

class MarksRun {
 public:
  MarksRun(DocSession& session, const Marks& marks) : session_(session), marks_(marks) {}

  std::expected<void, std::string> run() {
    if (marks_.bates_digits > kMostBatesDigits) return fail(kTooManyBatesDigits);
    if (auto sized = velmo::doc::check_watermark_size(marks_); !sized) return sized;
    if (marks_.watermark && marks_.watermark->image) {
      // Measured once, ahead of the page loop, so a picture that cannot be read ends the run
      // before anything is drawn.
      auto size = velmo::doc::watermark_picture_size(*marks_.watermark->image, kBadImageData, kUnreadableImage);
      if (!size) return fail(size.error());
      picture_ = *size;
    }
    const std::vector<PageUid> uids = chosen_pages();
    const std::string file_name = session_.path.filename().string();
    velmo::doc::AddedContent added(session_.pdf, session_.handle());
    for (std::size_t i = 0; i < uids.size(); ++i) {
      // The index counts chosen pages, not document pages: with two uids chosen, the tokens see 0
      // of 2 and then 1 of 2, wherever those pages stand.
      const velmo::doc::MarkTokenContext tokens{marks_, static_cast<std::uint32_t>(i),
                                                static_cast<std::uint32_t>(uids.size()), file_name, kMostBatesDigits};
      if (auto marked = mark_page(added, uids[i], velmo::doc::page_mark_texts(marks_, tokens)); !marked)
        return marked;
    }
    auto written = added.write(session_.password);
    if (!written) return fail(written.error());
    return reload_document_bytes(session_, std::move(*written));
  }

 private:
  std::vector<PageUid> chosen_pages() const {
    // An empty list means every page in session order; a given list is used as it stands, order
    // and duplicates included.
    if (!marks_.uids.empty()) return marks_.uids;
    std::vector<PageUid> all;
    for (const pdf::PageInfo& page : session_.pages) all.push_back(page.uid);
    return all;
  }

  std::expected<void, std::string> mark_page(velmo::doc::AddedContent& added, PageUid uid,
                                            const std::vector<MarkText>& texts) {
    // fonts[k] belongs to texts[k], so both must keep the same order and length.
    std::vector<FPDF_FONT> fonts;
    for (const MarkText& mark : texts) {
      auto font = standard_font_for(session_, mark);
      if (!font) return fail(font.error());
      fonts.push_back(*font);
    }
    auto box = page_box(session_, uid);
    if (!box) return fail(box.error());
    auto page = load_page_by_uid(session_, uid);
    if (!page) return fail(page.error());
    const pdf::PageInfo& info = session_.pages[page->position];
    const velmo::pdf::PageViewTransform view = page->view;
    // The page is let go before added.draw works on the same page by its position; the view was
    // copied above because drawing still needs it.
    page->page.reset();
    return added.draw(static_cast<int>(page->position), [&](const velmo::doc::PageLayers& layers) {
      const velmo::doc::MarkPage target{session_.pdf, session_.handle(), layers, view, info.w, info.h, *box};
      return velmo::doc::draw_page_marks(target, marks_, texts, fonts, picture_);
    });
  }

  DocSession& session_;
  const Marks& marks_;
  std::optional<velmo::doc::PictureSize> picture_;
};

}  // namespace

std::expected<void, std::string> draw_marks(DocSession& session, const Marks& marks) {
  return MarksRun(session, marks).run();
}

}  // namespace ostrane::doc
