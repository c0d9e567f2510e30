/*
 * Takes marked pieces out of page content by editing the operators themselves, guided by a list
 * that says for each page object PDFium found whether it is kept, removed or shown again in part.
 * The streams are parsed and replayed to find which operator made which object; the two lists are
 * matched by position alone, so count and kinds must agree. The changes are then spliced into the
 * stream bytes and the covering boxes drawn last. Whatever cannot be matched throws, and that page
 * gets its old contents back and is reported to the caller. The edited pages share one write and
 * one reload.
 */
#include "velmo/doc/redact/content_edit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "velmo/doc/object_document.h"
#include "velmo/doc/redact/content_ops.h"
#include "velmo/doc/reload.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/pdfium/pdfium_api.h"

namespace velmo::doc::redact {

namespace {

// The stream does not read the way PDFium read it.
struct Unproven : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// (x, y, 1) · m: the row-vector form the content operators use.
struct Affine {
  // The six numbers of a PDF matrix, identity by default: x becomes a·x + c·y + e, and y becomes
  // b·x + d·y + f.
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// `m` first, then `n`.
Affine then(const Affine& m, const Affine& n) {
  // The order matters: scaling by 2 and then moving by 10 takes x = 1 to 12, while moving first
  // and scaling afterwards gives 22.
  return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c,
          m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

// Old libqpdf reads through non-const handles only.
QPDFObjectHandle arg(const ContentOp& op, std::size_t i) { return op.operands[i]; }

// Throws instead of taking a default, since a made-up zero would silently put the text that stays
// in the wrong place.
double number(QPDFObjectHandle h) {
  if (!h.isNumber()) throw Unproven("an operand is not a number");
  return h.getNumericValue();
}

Affine matrix_of(const std::vector<QPDFObjectHandle>& operands) {
  if (operands.size() != 6) throw Unproven("a matrix without six numbers");
  std::vector<QPDFObjectHandle> copy = operands;
  return {number(copy[0]), number(copy[1]), number(copy[2]), number(copy[3]), number(copy[4]), number(copy[5])};
}

// What q saves and Q brings back. The text matrix is not part of it and lives in the reader
// itself.
struct GraphicsState {
  Affine ctm;
  double font_size = 0;
  double h_scale = 1;
  QPDFObjectHandle font = QPDFObjectHandle::newNull();
  // A pattern is the fill or stroke colour: a piece painted with it names
  // the pattern in the colour operators, which stay when the piece goes.
  bool pattern_fill = false, pattern_stroke = false;
};

// Where an operator stands: its stream and its place there.
struct OpPlace {
  std::size_t stream = 0, op = 0;
};

// An operator that made a page object.
struct Made {
  // The position of an entry in the reader's list is also the index of its fate in the edit's
  // objects, so an entry too many or too few would shift every later fate.
  int type = 0;
  OpPlace place;
  OpPlace first;        // where a path's construction or an inline picture begins
  bool clips = false;   // a path that also sets the clip
  double ux = 0, uy = 0;  // a text unit of the TJ adjustment on the page, per 1000
  int code_bytes = 1;
  std::optional<std::size_t> next_text;  // the text shown where this one's advance ends
  bool patterned = false;  // painted with a pattern colour
};

// Text can be cut between glyphs just where the code length is fixed: one byte for simple fonts,
// two for the Identity encodings. Other CMaps may mix lengths, so such a font makes the page
// unproven.
int code_bytes_of(QPDFObjectHandle font) {
  if (!font.isDictionary()) throw Unproven("text without a font");
  QPDFObjectHandle subtype = font.getKey("/Subtype");
  if (!subtype.isName() || subtype.getName() != "/Type0") return 1;
  QPDFObjectHandle encoding = font.getKey("/Encoding");
  if (encoding.isName() && (encoding.getName() == "/Identity-H" || encoding.getName() == "/Identity-V")) return 2;
  throw Unproven("a font whose codes are read through a CMap");
}

// The strings an operator shows, in order, with the numbers between them.
std::vector<QPDFObjectHandle> shown_items(const ContentOp& op) {
  if (op.operands.empty()) throw Unproven("a text operator without operands");
  // Taking the last operand serves the double quote too, whose two spacing values stand before its
  // string.
  QPDFObjectHandle last = arg(op, op.operands.size() - 1);
  if (op.name == "TJ") {
    if (!last.isArray()) throw Unproven("TJ without an array");
    return last.getArrayAsVector();
  }
  if (!last.isString()) throw Unproven("text that is not a string");
  return {last};
}

// Numbers in a TJ array count for nothing, so an array without string bytes gives 0 and is not
// listed as an object.
std::size_t shown_bytes(const ContentOp& op) {
  std::size_t n = 0;
  for (QPDFObjectHandle item : shown_items(op))
    if (item.isString()) n += item.getStringValue().size();
  return n;
}

bool is_path_paint(const std::string& op) {
  return op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" || op == "b" ||
         op == "b*";
}

// The colour operators that set a colour without a pattern.
bool is_plain_colour(const std::string& op) {
  return op == "sc" || op == "SC" || op == "rg" || op == "RG" || op == "g" || op == "G" || op == "k" || op == "K";
}

bool is_path_build(const std::string& op) {
  return op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "h" || op == "re";
}

// Reads the streams as PDFium does, listing the operators that make objects.
class MadeReader {
 public:
  // The streams are held by reference and must outlive the reader.
  MadeReader(const std::vector<ContentOps>& streams, QPDFObjectHandle resources)
      : streams_(streams), resources_(std::move(resources)) {}

  // Graphics and text state run on from one stream to the next, since a page's content array reads
  // as a single stream: a q in the first may be closed by a Q in the second. The list is moved
  // out, so a reader serves for one call.
  std::vector<Made> read() {
    for (std::size_t s = 0; s < streams_.size(); ++s)
      for (std::size_t i = 0; i < streams_[s].ops.size(); ++i) step({s, i}, streams_[s].ops[i]);
    return std::move(made_);
  }

 private:
  void step(OpPlace at, const ContentOp& op) {
    const std::string& name = op.name;
    if (name == "q") {
      stack_.push_back(gs_);
    } else if (name == "Q") {
      // A Q with nothing saved is passed over and leaves the state as it is.
      if (!stack_.empty()) gs_ = stack_.back(), stack_.pop_back();
    } else if (name == "cm") {
      // The new matrix applies before the one already in force, as the cm operator demands.
      gs_.ctm = then(matrix_of(op.operands), gs_.ctm);
    } else if (name == "BT") {
      tm_ = {};
      last_text_.reset();
    } else if (name == "ET" || name == "Td" || name == "TD" || name == "T*") {
      // These set a new position, so the text before no longer decides where the next one starts.
      // The matrix is left alone because `show` uses just its a and b, which a move does not
      // change.
      last_text_.reset();
    } else if (name == "Tm") {
      tm_ = matrix_of(op.operands);
      last_text_.reset();
    } else if (name == "Tf") {
      if (op.operands.size() != 2 || !arg(op, 0).isName()) throw Unproven("Tf without a font and a size");
      QPDFObjectHandle fonts = resources_.isDictionary() ? resources_.getKey("/Font") : QPDFObjectHandle::newNull();
      // An unknown font name gives null here and makes the page unproven later, when text is shown
      // with it.
      gs_.font = fonts.isDictionary() ? fonts.getKey(arg(op, 0).getName()) : QPDFObjectHandle::newNull();
      gs_.font_size = number(arg(op, 1));
    } else if (name == "scn" || name == "SCN" || is_plain_colour(name)) {
      QPDFObjectHandle last = op.operands.empty() ? QPDFObjectHandle::newNull() : op.operands.back();
      // A pattern colour ends in a name, any other in numbers. Lower-case operators set the fill
      // and upper-case ones the stroke, and the flag belongs to the side that was set.
      const bool pattern = (name == "scn" || name == "SCN") && last.isName();
      (name == "scn" || name == "sc" || name == "rg" || name == "g" || name == "k" ? gs_.pattern_fill
                                                                                   : gs_.pattern_stroke) = pattern;
    } else if (name == "Tz") {
      if (op.operands.size() != 1) throw Unproven("Tz without a number");
      gs_.h_scale = number(arg(op, 0)) / 100;
    } else if (is_text_show(name)) {
      show(at, op);
    } else if (is_path_build(name)) {
      // Just the first construction operator is kept: however many subpaths follow, they form one
      // object, and removing it must start there.
      if (!path_first_) path_first_ = at;
    } else if (name == "W" || name == "W*") {
      clips_ = true;
    } else if (is_path_paint(name) || name == "n") {
      // `n` ends a path without painting it, so it makes no object, but like the painting
      // operators it clears the pending outline and clip.
      if (path_first_ && name != "n") {
        made_.push_back({FPDF_PAGEOBJ_PATH, at, *path_first_, clips_});
        made_.back().patterned = gs_.pattern_fill || gs_.pattern_stroke;
      }
      path_first_.reset();
      clips_ = false;
    } else if (name == "BI") {
      inline_first_ = at;
    } else if (name == "EI") {
      if (!inline_first_) throw Unproven("EI without BI");
      made_.push_back({FPDF_PAGEOBJ_IMAGE, at, *inline_first_});
    } else if (name == "sh") {
      made_.push_back({FPDF_PAGEOBJ_SHADING, at, at});
    } else if (name == "Do") {
      drawn(at, op);
    }
  }

  void show(OpPlace at, const ContentOp& op) {
    // A quote moves to the next line first: what came before no longer moves it.
    if (op.name != "Tj" && op.name != "TJ") last_text_.reset();
    // Empty text makes no object, and it leaves the chain of advances untouched.
    if (shown_bytes(op) == 0) return;
    Made m{FPDF_PAGEOBJ_TEXT, at, at};
    m.patterned = gs_.pattern_fill || gs_.pattern_stroke;
    m.code_bytes = code_bytes_of(gs_.font);
    const Affine text = then(tm_, gs_.ctm);
    // TJ numbers are thousandths of the font size. At 24 pt with normal scaling and identity
    // matrices, one unit is 0.024 points on the page.
    const double unit = gs_.font_size * gs_.h_scale / 1000;
    m.ux = text.a * unit;
    m.uy = text.b * unit;
    // The size of the list is the index this text is about to get, so the text before now points
    // to the one that starts at its end.
    if (last_text_) made_[*last_text_].next_text = made_.size();
    last_text_ = made_.size();
    made_.push_back(m);
  }

  // A form counts as one object whatever it draws inside. A name that leads to no stream, or to
  // another subtype, makes no object.
  void drawn(OpPlace at, const ContentOp& op) {
    if (op.operands.size() != 1 || !arg(op, 0).isName()) throw Unproven("Do without a name");
    QPDFObjectHandle xobjects = resources_.isDictionary() ? resources_.getKey("/XObject") : QPDFObjectHandle::newNull();
    QPDFObjectHandle object = xobjects.isDictionary() ? xobjects.getKey(arg(op, 0).getName()) : xobjects;
    if (!object.isStream()) return;
    QPDFObjectHandle subtype = object.getDict().getKey("/Subtype");
    if (!subtype.isName()) return;
    if (subtype.getName() == "/Image") made_.push_back({FPDF_PAGEOBJ_IMAGE, at, at});
    if (subtype.getName() == "/Form") made_.push_back({FPDF_PAGEOBJ_FORM, at, at});
  }

  const std::vector<ContentOps>& streams_;
  QPDFObjectHandle resources_;
  std::vector<Made> made_;
  std::vector<GraphicsState> stack_;
  GraphicsState gs_;
  Affine tm_;
  std::optional<std::size_t> last_text_;
  std::optional<OpPlace> path_first_;
  bool clips_ = false;
  std::optional<OpPlace> inline_first_;
};

// Three decimals without trailing zeros: 0.5 gives "0.5" and 12 gives "12". Tiny values become "0"
// first, which also avoids "-0".
std::string pdf_number(double value) {
  if (std::fabs(value) < 0.0005) return "0";
  std::string text = fmt::format("{:.3f}", value);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// Hex needs no escapes for parentheses, backslashes or bytes that are not text: "AB" gives <4142>.
std::string hex_string(const std::string& bytes) {
  std::string out = "<";
  for (unsigned char c : bytes) out += fmt::format("{:02X}", c);
  return out + ">";
}

// The TJ adjustment that moves by the page distance (dx, dy).
std::string adjustment(const Made& m, double dx, double dy) {
  // The distance is projected on the direction of the text and divided by the length of a unit.
  // The sign turns because positive TJ numbers move back: leaving out a Helvetica C at 24 pt is
  // 17.328 points, and at 0.024 a unit that gives -722.
  const double length = m.ux * m.ux + m.uy * m.uy;
  if (!(length > 1e-12)) throw Unproven("text shown at no size");
  return pdf_number(-(dx * m.ux + dy * m.uy) / length);
}

// The operator shown again without its marked glyphs; `all` takes every glyph.
std::string text_again(const ContentOp& op, const Made& m, const ObjectFate& fate, const ObjectFate* next, bool all) {
  // For (ABC DEF) with C marked, A and B collect in `run`, C flushes them and opens a gap, and the
  // space closes it with the measured distance. The result is [<4142> -722 <20444546> ] TJ. Glyphs
  // are counted across all strings of the operator, so they must match PDFium's list one for one.
  const std::vector<GlyphMark>& glyphs = fate.glyphs;
  std::string items, run;
  std::size_t glyph = 0;
  std::optional<std::size_t> gap;  // the first marked glyph of the gap being skipped
  auto flush = [&] {
    if (!run.empty()) items += hex_string(run) + " ";
    run.clear();
  };
  auto glyph_at = [&](std::size_t i) -> const GlyphMark& {
    if (i >= glyphs.size()) throw Unproven("the text has other glyphs than PDFium read");
    return glyphs[i];
  };
  for (QPDFObjectHandle item : shown_items(op)) {
    if (item.isNumber()) {
      // Kerning inside a gap is dropped, because the distance between the glyph positions already
      // includes it; keeping it would move the text twice.
      if (!gap) flush(), items += item.unparse() + " ";
      continue;
    }
    if (!item.isString()) throw Unproven("a TJ item that is neither string nor number");
    const std::string bytes = item.getStringValue();
    if (bytes.size() % m.code_bytes != 0) throw Unproven("a string cut inside a code");
    for (std::size_t at = 0; at < bytes.size(); at += m.code_bytes, ++glyph) {
      // When the whole text goes, the glyph list is not consulted, so a removed object may come
      // without one.
      const bool marked = all || glyph_at(glyph).marked;
      if (marked) {
        if (!gap) flush(), gap = glyph;
        continue;
      }
      if (gap) {
        const GlyphMark& from = glyph_at(*gap);
        const GlyphMark& to = glyph_at(glyph);
        items += adjustment(m, to.x - from.x, to.y - from.y) + " ";
        gap.reset();
      }
      run += bytes.substr(at, m.code_bytes);
    }
  }
  // Fewer glyphs in the strings than PDFium read means the marks may sit on the wrong letters.
  if (!all && glyph != glyphs.size()) throw Unproven("the text has other glyphs than PDFium read");
  flush();
  // A gap at the end matters just when another text follows without a new position. Its first
  // glyph then gives the place to reach; without such a text the gap is left out.
  if (gap && next) {
    // The next text starts where this one's advance ended.
    if (next->glyphs.empty() || (all && glyphs.empty())) throw Unproven("no place to keep the advance");
    const GlyphMark& from = glyphs[*gap];
    items += adjustment(m, next->glyphs.front().x - from.x, next->glyphs.front().y - from.y) + " ";
  }
  std::string out = " ";
  // The quote operators are spelled out as the steps they stand for, so the move to the next line
  // happens even when no glyph is left.
  if (op.name == "'") out += "T* ";
  if (op.name == "\"") {
    if (op.operands.size() != 3) throw Unproven("\" without three operands");
    // Word and character spacing stay in force for later text, so both are set again even if this
    // text is gone.
    out += arg(op, 0).unparse() + " Tw " + arg(op, 1).unparse() + " Tc T* ";
  }
  if (!items.empty()) out += "[" + items + "] TJ ";
  return out;
}

struct Replacement {
  // A byte range of the stream, `end` not included.
  std::size_t start = 0, end = 0;
  std::string text;
};

// The offsets refer to the data before any change, so all changes of a stream go in one pass from
// front to back; applied one at a time, the first would shift the rest.
std::string replaced(const std::string& data, std::vector<Replacement> list) {
  std::sort(list.begin(), list.end(), [](const Replacement& a, const Replacement& b) { return a.start < b.start; });
  std::string out;
  std::size_t at = 0;
  for (const Replacement& r : list) {
    if (r.start < at) throw Unproven("overlapping changes");
    out.append(data, at, r.start - at);
    out += r.text;
    at = r.end;
  }
  out.append(data, at, std::string::npos);
  return out;
}

std::string covers_text(const PageContentEdit& edit) {
  // The first Q closes the q that `edit_page` puts before the page's streams, so the boxes are not
  // drawn under a matrix or clip the page left behind. The line break keeps it apart from the last
  // token before it.
  std::string out = "\nQ\nq ";
  out += fmt::format("{} {} {} rg\n", pdf_number(edit.colour.r / 255.0), pdf_number(edit.colour.g / 255.0),
                     pdf_number(edit.colour.b / 255.0));
  for (const MarkBox& box : edit.covers)
    out += fmt::format("{} {} {} {} re f\n", pdf_number(box.x0), pdf_number(box.y0), pdf_number(box.x1 - box.x0),
                       pdf_number(box.y1 - box.y0));
  return out + "Q\n";
}

// A page without contents gives an empty list, which is valid and still gets its covers.
std::vector<QPDFObjectHandle> content_streams(QPDFObjectHandle page) {
  QPDFObjectHandle contents = page.getKey("/Contents");
  std::vector<QPDFObjectHandle> out;
  if (contents.isStream()) out.push_back(contents);
  else if (contents.isArray())
    for (QPDFObjectHandle item : contents.getArrayAsVector()) {
      if (!item.isStream()) throw Unproven("a content entry that is not a stream");
      out.push_back(item);
    }
  else if (!contents.isNull())
    throw Unproven("contents that are not streams");
  return out;
}

// The new contents are built completely before the page is touched, and the last step puts them in
// place.
void edit_page(QPDF& qpdf, QPDFObjectHandle page, const PageContentEdit& edit) {
  const std::vector<QPDFObjectHandle> streams = content_streams(page);
  std::vector<ContentOps> ops;
  std::vector<std::string> data;
  for (QPDFObjectHandle stream : streams) {
    // `data` and `ops` run parallel to the streams, and the offsets of the operators are used on
    // the data of the same index.
    data.push_back(stream_text(stream));
    ops.push_back(read_content_ops(stream));
    // Operands left over mean that their operator stands in the next stream, and a change confined
    // to one stream could part them.
    if (ops.back().operands_left) throw Unproven("a stream ends inside an operator");
  }
  const std::vector<Made> made = MadeReader(ops, inherited_resources(page)).read();
  if (made.size() != edit.objects.size()) throw Unproven("another count of objects");
  for (std::size_t i = 0; i < made.size(); ++i)
    if (made[i].type != edit.objects[i].type) throw Unproven("another kind of object");

  std::vector<std::vector<Replacement>> changes(streams.size());
  for (std::size_t i = 0; i < made.size(); ++i) {
    const ObjectFate& fate = edit.objects[i];
    const Made& m = made[i];
    const ContentOp& op = ops[m.place.stream].ops[m.place.op];
    if (fate.kind == ObjectFate::Kind::kept) continue;
    // Its pattern would stay named, and so kept in the file, with whatever its cell draws.
    if (m.patterned) throw Unproven("a piece painted with a pattern");
    if (m.type == FPDF_PAGEOBJ_TEXT) {
      // The index of the next text in the reader's list also finds its fate, which holds the glyph
      // positions.
      const ObjectFate* next = m.next_text ? &edit.objects[*m.next_text] : nullptr;
      changes[m.place.stream].push_back(
          {op.start, op.end, text_again(op, m, fate, next, fate.kind == ObjectFate::Kind::removed)});
      continue;
    }
    if (fate.kind != ObjectFate::Kind::removed) throw Unproven("only text is set again");
    // A replacement covers a range within one stream, so an outline begun in an earlier one cannot
    // be taken out whole.
    if (m.first.stream != m.place.stream) throw Unproven("an object drawn across streams");
    // Removal starts at the first construction operator or at BI, so the outline or the inline
    // picture data goes along with the painting.
    const std::size_t start = ops[m.first.stream].ops[m.first.op].start;
    // A path that also clips keeps its outline for what follows, unpainted.
    if (m.type == FPDF_PAGEOBJ_PATH && m.clips) changes[m.place.stream].push_back({op.start, op.end, " n "});
    else changes[m.place.stream].push_back({start, op.end, " "});
  }

  // Changed streams become new objects instead of being overwritten, so the old ones stay intact
  // for restoring the page and for any other page that uses them.
  QPDFObjectHandle contents = QPDFObjectHandle::newArray();
  contents.appendItem(QPDFObjectHandle::newStream(&qpdf, "q\n"));
  for (std::size_t s = 0; s < streams.size(); ++s) {
    if (changes[s].empty()) contents.appendItem(streams[s]);
    else contents.appendItem(QPDFObjectHandle::newStream(&qpdf, replaced(data[s], changes[s])));
  }
  contents.appendItem(QPDFObjectHandle::newStream(&qpdf, covers_text(edit)));
  page.replaceKey("/Contents", contents);
}

}  // namespace

std::expected<std::vector<std::size_t>, std::string> write_content_edits(pdf::DocumentRecord& doc,
                                                                         const std::vector<PageContentEdit>& edits) {
  // Holds the indices of the pages left as they were, which the caller must redact another way. An
  // error is returned just when the document as a whole cannot be opened, written or reloaded.
  std::vector<std::size_t> unproven;
  if (edits.empty()) return unproven;
  auto document = open_object_document(doc);
  if (!document) return std::unexpected(document.error());
  QPDF& qpdf = *document->qpdf;
  std::vector<QPDFObjectHandle> pages = qpdf.getAllPages();
  bool changed = false;
  for (const PageContentEdit& edit : edits) {
    if (edit.page >= pages.size()) {
      unproven.push_back(edit.page);
      continue;
    }
    // The page's streams as they were, for a page that turns out unproven
    // half-way.
    QPDFObjectHandle before = pages[edit.page].getKey("/Contents");
    // Every standard exception counts as unproven, not just the local type, so an error from qpdf
    // on one damaged page does not stop the others.
    try {
      edit_page(qpdf, pages[edit.page], edit);
      changed = true;
    } catch (const std::exception&) {
      pages[edit.page].replaceKey("/Contents", before);
      unproven.push_back(edit.page);
    }
  }
  // With no page edited, writing and reloading the document would gain nothing.
  if (!changed) return unproven;
  auto written = write_object_document(*document);
  if (!written) return std::unexpected(written.error());
  if (auto reloaded = reload_document_bytes(doc, std::move(*written)); !reloaded)
    return std::unexpected(reloaded.error());
  return unproven;
}

}  // namespace velmo::doc::redact
