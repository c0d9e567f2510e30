// Redaction written into a page's own content streams. PDFium makes one page
// object per text-showing operator, painted path, `Do`, inline picture and
// `sh`, in content order; each object redaction took out or set again is
// matched to its operator and only those operators are rewritten, so every
// other byte of the streams stays as it was, with what PDFium could not
// write back (inline pictures, shadings, Type 3 text, marked content, word
// spaces). A text-showing operator keeps its unmarked glyphs and moves over
// the marked ones by the distance PDFium measured, so the rest of the line
// stays where it was. The boxes are drawn in a stream of their own after the
// page's, whose state a `q`/`Q` pair keeps from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "velmo/doc/redact/mark_box.h"
#include "velmo/doc/redact/picture_redact.h"

namespace velmo::pdf {
struct DocumentRecord;
}

namespace velmo::doc::redact {

// A character of a text object: its origin on the page and whether it goes.
struct GlyphMark {
  double x = 0, y = 0;
  bool marked = false;
};

struct ObjectFate {
  enum class Kind : std::uint8_t { kept, removed, retext };
  int type = 0;  // PDFium's page object type
  Kind kind = Kind::kept;
  std::vector<GlyphMark> glyphs;  // a text object's characters, in order
};

// One page's top-level objects as PDFium read them before anything changed,
// in page order, with what became of each.
struct PageContentEdit {
  std::size_t page = 0;
  std::vector<ObjectFate> objects;
  MarkBoxes covers;
  BoxColour colour;
};

// Writes the edits into their pages' streams and reloads the document. The
// pages whose streams do not read the way PDFium read them are left as they
// were and answered, by index.
std::expected<std::vector<std::size_t>, std::string> write_content_edits(pdf::DocumentRecord& doc,
                                                                         const std::vector<PageContentEdit>& edits);

}  // namespace velmo::doc::redact
