#include "velmo/markup/parse/parse_markups.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <qpdf/QPDFExc.hh>

#include "velmo/markup/parse/annot_reading.h"
#include "velmo/markup/parse/file_structure.h"
#include "velmo/markup/parse/file_tail.h"
#include "velmo/markup/parse/object_readers.h"
#include "velmo/markup/parse/scanned_object.h"
#include "velmo/markup/parse/structure_facts.h"

namespace velmo::markup {

namespace {

constexpr std::string_view app_scale_name = "Velmo sheet scale";
constexpr int max_inherit_depth = 32;

const WriteBlock encrypted_block{
    "This PDF is encrypted in a way Velmo can't write to yet.",
    "This PDF is encrypted in a way Velmo can't write to yet, so markups can't be saved into it "
    "or into a copy of it. Export the markups list to keep a record of them."};
const WriteBlock permission_block{
    "This PDF's security settings don't allow markups to be added or changed.",
    "This PDF's security settings don't allow markups to be added or changed, so Velmo won't "
    "write them into a copy either. Export the markups list to keep a record of them."};
const WriteBlock damaged_block{
    "This PDF's structure is damaged, so Velmo won't write markups into it. Repair it (Repair this "
    "PDF into a new copy, in the command palette) and mark up the repaired copy.",
    "This PDF's structure is damaged, so Velmo can't write markups into it or into a copy of it. "
    "Export the markups list to keep a record of them, or repair it (Repair this PDF into a new "
    "copy, in the command palette): Velmo saves a mended copy next to it and opens it."};

ObjectId object_id(QPDFObjGen og) {
  return {static_cast<std::uint32_t>(og.getObj()), static_cast<std::uint16_t>(og.getGen())};
}

ObjectId object_id(QPDFObjectHandle h) { return object_id(h.getObjGen()); }

std::uint64_t id_key(ObjectId id) { return (std::uint64_t{id.num} << 16) | id.gen; }

// A number converted to an integer, saturating; NaN gives 0.
std::int64_t saturated_integer(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// The entry of the page or, when absent, of the nearest page-tree ancestor.
QPDFObjectHandle inherited(QPDFObjectHandle page, const std::string& key) {
  QPDFObjectHandle node = page;
  for (int depth = 0; depth < max_inherit_depth; ++depth) {
    if (node.hasKey(key)) return node.getKey(key);
    auto parent = dict_entry_dict(node, "Parent");
    if (!parent) break;
    node = *parent;
  }
  return QPDFObjectHandle::newNull();
}

bool all_finite(const std::array<double, 4>& r) {
  return std::ranges::all_of(r, [](double v) { return std::isfinite(v); });
}

std::array<double, 4> normalized(const std::array<double, 4>& r) {
  return {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

PageFrame page_frame(QPDFObjectHandle page) {
  std::array<double, 4> box{0, 0, 612, 792};
  // A box beyond any real size counts as unreadable, like a missing one.
  if (auto media = read_rect4(inherited(page, "/MediaBox")); media && all_finite(*media)) {
    const auto m = normalized(*media);
    if (m[2] - m[0] > 0 && m[3] - m[1] > 0) box = m;
  }
  if (auto crop = read_rect4(inherited(page, "/CropBox")); crop && all_finite(*crop)) {
    const auto c = normalized(*crop);
    const std::array<double, 4> cut{std::max(c[0], box[0]), std::max(c[1], box[1]),
                                    std::min(c[2], box[2]), std::min(c[3], box[3])};
    if (cut[2] - cut[0] > 0 && cut[3] - cut[1] > 0) box = cut;
  }
  int turns = 0;
  if (auto rotate = read_number(inherited(page, "/Rotate")))
    turns = static_cast<int>((saturated_integer(*rotate) / 90) & 3);
  return {box[0], box[1], box[2], box[3], turns};
}

struct PageScales {
  std::optional<Scale> sheet;
  std::vector<Viewport> viewports;
};

PageScales read_viewports(const PageFrame& frame, const std::vector<QPDFObjectHandle>& vps) {
  PageScales out;
  const double page_area = std::max((frame.x1 - frame.x0) * (frame.y1 - frame.y0), 1.0);
  double best = 0;
  for (QPDFObjectHandle vp : vps) {
    if (!vp.isDictionary()) continue;
    const auto measure = dict_entry_dict(vp, "Measure");
    auto scale = measure ? read_measure_scale(*measure) : std::nullopt;
    const auto bbox = read_annot_numbers(vp, "BBox");
    if (!scale || !bbox || bbox->size() != 4) continue;
    const Rect r = pdf_rect_to_view(frame, {(*bbox)[0], (*bbox)[1], (*bbox)[2], (*bbox)[3]});
    const std::string name = read_annot_name(vp, "Name").value_or("");
    const bool own = name == app_scale_name;
    const double weight = own ? 2 : r.w * r.h / page_area;
    if ((weight > 0.6 || own) && (!out.sheet || weight > best)) {
      out.sheet = *scale;
      best = weight;
    }
    if (!own) out.viewports.push_back(Viewport{r, std::move(*scale), name});
  }
  return out;
}

// One element of a page's Annots that is a dictionary.
struct AnnotEntry {
  std::size_t page = 0;
  std::uint64_t index = 0;  // in the page's Annots, counting elements passed over
  mutable QPDFObjectHandle handle;  // the element as libqpdf holds it, maybe not read yet
  ReadValue dict;                   // scanned from the bytes, or the handle
  std::optional<ObjectId> object;
};

// Reads an entry through `read`; when its scanned dictionary would need a
// reference followed, libqpdf reads the entry instead. `read` must have no
// effect beyond its answer, since it may run twice.
template <class Read>
auto read_entry(const AnnotEntry& e, Read read) {
  try {
    return read(e.dict);
  } catch (const NeedsLibqpdf&) {
    return read(ReadValue(e.handle));
  }
}

using XRefTable = std::map<QPDFObjGen, QPDFXRefEntry>;

// Where the app's own annotation objects are read from the bytes: only in a
// file read as it stands (no decryption) and at offsets of its table.
struct OwnAnnotScan {
  std::string_view bytes;
  std::uint64_t headerOffset = 0;
  const XRefTable* xref = nullptr;  // none: every annotation is read by libqpdf
};

// The private dictionary marks the app's own markups. Replies are scanned
// too: libqpdf would parse the markup a reply answers to see that its IRT is
// not null, while a scanned reply finds its scanned markup.
constexpr std::string_view private_key = "/Velmo";
constexpr std::string_view reply_key = "/IRT";
// How far an annotation object is looked through for those keys.
constexpr std::size_t own_annot_window = 1 << 16;

bool has_key(const ScannedObjects& objects, std::uint32_t dict, std::string_view key, ScannedNode::Kind kind) {
  const auto value = objects.find(dict, key.substr(1));
  return value && objects.node(*value).kind == kind;
}

// The app's own markup or a reply, scanned from the file's bytes; none for an
// annotation of another program or one outside the scanned syntax.
std::optional<ReadValue> scan_own_annotation(const OwnAnnotScan& scan, ScannedObjects& scanned, ObjectId id) {
  if (!scan.xref) return std::nullopt;
  const auto entry = scan.xref->find(QPDFObjGen(static_cast<int>(id.num), id.gen));
  if (entry == scan.xref->end() || entry->second.getType() != 1 || entry->second.getOffset() < 0) return std::nullopt;
  const std::uint64_t at = scan.headerOffset + static_cast<std::uint64_t>(entry->second.getOffset());
  if (at >= scan.bytes.size()) return std::nullopt;
  const std::string_view window = scan.bytes.substr(at, own_annot_window);
  const std::size_t end = window.find("endobj");
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view object = window.substr(0, end);
  if (object.find(private_key) == std::string_view::npos && object.find(reply_key) == std::string_view::npos)
    return std::nullopt;
  const auto dict = scanned.scan(scan.bytes, at, id);
  if (!dict || !(has_key(scanned, *dict, private_key, ScannedNode::Kind::dictionary) ||
                 has_key(scanned, *dict, reply_key, ScannedNode::Kind::reference)))
    return std::nullopt;
  return ReadValue(scanned, *dict);
}

struct ReadPage {
  PageRec rec;
  PageFrame frame;
  PageScales scales;
  std::unordered_map<std::uint64_t, std::uint64_t> index_of;  // reference → Annots index
};

ReadPage read_page(QPDFObjectHandle page, const OwnAnnotScan& scan, ScannedObjects& scanned,
                   std::vector<AnnotEntry>& entries, std::size_t page_index) {
  ReadPage out;
  out.rec.page = page.shallowCopy();
  out.rec.object = object_id(page);
  out.frame = page_frame(page);
  QPDFObjectHandle annots = page.getKey("/Annots");
  if (annots.isIndirect()) {
    out.rec.annotsIndirect = true;
    out.rec.annotsObject = object_id(annots);
  }
  if (annots.isArray()) {
    out.rec.annots = annots.getArrayAsVector();
    for (std::uint64_t i = 0; i < out.rec.annots.size(); ++i) {
      QPDFObjectHandle item = out.rec.annots[i];
      const std::optional<ObjectId> id = item.isIndirect() ? std::optional(object_id(item)) : std::nullopt;
      std::optional<ReadValue> own = id ? scan_own_annotation(scan, scanned, *id) : std::nullopt;
      // Asking libqpdf whether the element is a dictionary parses it.
      if (!own && !item.isDictionary()) continue;
      if (id) out.index_of.try_emplace(id_key(*id), i);
      entries.push_back({page_index, i, item, own ? std::move(*own) : ReadValue(item), id});
    }
  }
  QPDFObjectHandle vp = resolve_object(page.getKey("/VP"));
  if (vp.isArray())
    for (QPDFObjectHandle item : vp.aitems()) out.rec.viewports.push_back(resolve_object(item));
  out.scales = read_viewports(out.frame, out.rec.viewports);
  return out;
}

// Offsets taken from a table libqpdf has since rebuilt may name other bytes
// than libqpdf reads: every scanned entry is read by libqpdf instead.
void read_all_through_libqpdf(std::vector<AnnotEntry>& entries) {
  std::erase_if(entries, [](AnnotEntry& e) {
    if (!e.dict.isScanned()) return false;
    e.dict = ReadValue(e.handle);
    return !e.handle.isDictionary();
  });
}

std::optional<std::string> resolved_name(ReadValue dict, const char* key) {
  ReadValue v = resolve_object(dict.getKey(key));
  if (!v.isName()) return std::nullopt;
  return v.getName().substr(1);
}

bool is_reply(ReadValue dict) {
  return dict.hasKey("/IRT") && resolved_name(dict, "/Subtype") == "Text";
}

// Pictures, text stamps and redaction marks of the page tools.
bool is_page_tool_mark(ReadValue dict) {
  ReadValue spec = resolve_object(dict.getKey("/ZkSpec"));
  if (!spec.isString()) spec = resolve_object(dict.getKey("/OstraneSpec"));
  if (!spec.isString()) return false;
  const std::string text = spec.getStringValue();
  return text.starts_with(R"({"kind":"image")") || text.starts_with(R"({"kind":"text")") ||
         text.starts_with(R"({"kind":"redact")");
}

bool is_hidden_by_flags(ReadValue dict) {
  const auto f = read_number(dict.getKey("/F"));
  return f && (saturated_integer(*f) & 0x22) != 0;
}

bool is_ignored_subtype(std::string_view s) {
  static constexpr std::string_view ignored[] = {
      "3D",     "Link",   "Sound",   "Popup",   "Movie",     "Screen",
      "Redact", "Widget", "TrapNet", "RichMedia", "Watermark", "PrinterMark"};
  return std::ranges::find(ignored, s) != std::end(ignored);
}

bool is_known_subtype(std::string_view s) {
  static constexpr std::string_view known[] = {
      "Ink",      "Text",      "Line",      "Circle",    "Square",   "Polygon",
      "FreeText", "PolyLine",  "Highlight", "StrikeOut", "Underline"};
  return std::ranges::find(known, s) != std::end(known);
}

Markup read_other(ReadValue dict, const std::string& subtype, const PageFrame& frame) {
  Rect r;
  if (auto rect = read_annot_numbers(dict, "Rect"); rect && rect->size() == 4)
    r = pdf_rect_to_view(frame, {(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]});
  Markup m = read_annot_texts(dict, MarkupKind::other, GeomRect{r}, read_border(dict));
  if (!read_annot_name(dict, "Subj")) m.subject = subtype;
  m.subtype = subtype;
  m.editable = false;
  return m;
}

// A markup as its annotation's entries give it, with its popup's reference.
struct ReadMarkup {
  Markup markup;
  std::optional<ObjectId> popup;
};

std::optional<ReadMarkup> read_markup(ReadValue dict, const ReadPage& page) {
  if (is_reply(dict) || is_page_tool_mark(dict) || is_hidden_by_flags(dict)) return std::nullopt;
  ReadValue subtype_value = dict.getKey("/Subtype");
  if (subtype_value.isIndirect() || !subtype_value.isName()) return std::nullopt;
  const std::string subtype = subtype_value.getName().substr(1);
  if (is_ignored_subtype(subtype)) return std::nullopt;
  std::optional<Markup> markup;
  if (is_known_subtype(subtype)) {
    markup = read_annot_style(dict, subtype, AnnotPage{page.frame, page.scales.sheet, page.scales.viewports});
    if (!markup) return std::nullopt;
  } else {
    markup = read_other(dict, subtype, page.frame);
  }
  ReadMarkup out{std::move(*markup), std::nullopt};
  ReadValue popup = dict.getKey("/Popup");
  if (popup.isIndirect()) out.popup = object_id(popup.getObjGen());
  return out;
}

struct KeptState {
  std::string date;
  std::string state;
  std::optional<ObjectId> object;
};

std::string status_of_state(const std::string& state) {
  if (state.empty() || state == "None") return "Open";
  if (state == "Accepted" || state == "Completed") return "Resolved";
  return state;
}

// A reply as its entries say: the markup it answers, its date and texts.
struct ReplyEntry {
  std::optional<ObjectId> parent;  // none when IRT is not a reference
  std::string date;
  std::optional<std::string> model, nm, author, contents, state;
};

// The entries of a reply (see is_reply) after its IRT.
ReplyEntry read_reply(ReadValue dict) {
  ReplyEntry out;
  ReadValue irt = dict.getKey("/IRT");
  if (!irt.isIndirect()) return out;
  out.parent = object_id(irt.getObjGen());
  auto date_text = read_annot_name(dict, "M");
  if (!date_text) date_text = read_annot_name(dict, "CreationDate");
  out.date = date_text ? parse_pdf_date(*date_text) : "";
  out.model = read_annot_name(dict, "StateModel");
  if (!out.model) {
    out.nm = read_annot_name(dict, "NM");
    out.author = read_annot_name(dict, "T");
    out.contents = read_annot_name(dict, "Contents");
  } else if (*out.model == "Review") {
    out.state = read_annot_name(dict, "State");
  }
  return out;
}

// Whether the markup's private dictionary holds its status.
bool has_private_status(ReadValue dict) {
  auto velmo = dict_entry_dict(dict, "Velmo");
  return velmo && velmo->hasKey("/Status");
}

// `entry_of` gives each markup's entry.
void read_replies(const std::vector<AnnotEntry>& entries, const std::vector<std::size_t>& entry_of,
                  const std::unordered_map<std::uint64_t, std::size_t>& markup_of,
                  std::vector<Markup>& markups, std::vector<std::vector<std::uint64_t>>& hidden) {
  std::unordered_map<std::size_t, KeptState> kept;
  for (const AnnotEntry& e : entries) {
    try {
      if (!read_entry(e, is_reply)) continue;
      hidden[e.page].push_back(e.index);
      const std::optional<ReplyEntry> reply = read_entry(e, read_reply);
      if (!reply->parent) continue;
      const auto parent_at = markup_of.find(id_key(*reply->parent));
      if (parent_at == markup_of.end()) continue;
      Markup& parent = markups[parent_at->second];
      const std::string& date = reply->date;
      if (!reply->model) {
        if (!e.object) continue;
        parent.replies.push_back({reply->nm.value_or(""), reply->author.value_or(""), date,
                                  reply->contents.value_or(""), e.object});
      } else if (*reply->model != "Review") {
        if (e.object) parent.origin->otherObjects.push_back(*e.object);
      } else {
        KeptState state{date, reply->state.value_or(""), e.object};
        auto [at, first] = kept.try_emplace(parent_at->second, state);
        if (first) {
          parent.origin->stateObject = e.object;
        } else if (date < at->second.date) {
          if (e.object) parent.origin->otherObjects.push_back(*e.object);
        } else {
          if (at->second.object) parent.origin->otherObjects.push_back(*at->second.object);
          at->second = state;
          parent.origin->stateObject = e.object;
        }
      }
    } catch (const std::exception&) {
      // An unreadable reply is passed over like any other unreadable entry.
    }
  }
  for (Markup& m : markups)
    std::ranges::stable_sort(m.replies, {}, &Reply::date);
  for (const auto& [at, state] : kept) {
    if (read_entry(entries[entry_of[at]], has_private_status)) continue;
    markups[at].status = status_of_state(state.state);
  }
}

// Stored numbers stay; unnumbered markups and repeats follow the highest.
void number_markups(std::vector<Markup>& markups) {
  std::uint32_t top = 0;
  for (const Markup& m : markups) top = std::max(top, m.no);
  std::uint32_t next = top + 1;
  std::unordered_set<std::uint32_t> used;
  for (Markup& m : markups) {
    if (m.no == 0 || used.contains(m.no)) m.no = next++;
    used.insert(m.no);
  }
}

bool was_rebuilt(QPDF& qpdf) {
  bool rebuilt = false;
  for (const QPDFExc& w : qpdf.getWarnings())
    if (std::string_view(w.what()).find("reconstruct") != std::string_view::npos) rebuilt = true;
  return rebuilt;
}

}  // namespace

std::optional<FileEncryption> decryption_used(QPDF& qpdf, QPDFObjectHandle trailer) {
  int R = 0, P = 0, V = 0;
  QPDF::encryption_method_e streams = QPDF::e_none, strings = QPDF::e_none, files = QPDF::e_none;
  if (!qpdf.isEncrypted(R, P, V, streams, strings, files)) return std::nullopt;
  if (streams == QPDF::e_unknown || strings == QPDF::e_unknown) return std::nullopt;
  const auto is_aes = [](QPDF::encryption_method_e m) { return m == QPDF::e_aes || m == QPDF::e_aesv3; };
  // Before version 4 libqpdf names no method: everything is RC4 then.
  const auto clear = [V](QPDF::encryption_method_e m) { return V >= 4 && m == QPDF::e_none; };
  return FileEncryption{resolve_object(trailer.getKey("/Encrypt")), V, R, P,
                        qpdf.getEncryptionKey(), is_aes(strings), is_aes(streams),
                        clear(strings), clear(streams)};
}

// The cross-reference information names every object of the file, and the
// trailer's Size is one above the highest number in use (a Size past libqpdf's
// own limit is not believed, so new numbers never run out). libqpdf's object
// count would load every object first, appearance streams and pictures too.

std::uint32_t highest_object(const XRefTable& xref, QPDFObjectHandle trailer) {
  std::uint32_t top = 0;
  for (const auto& [og, entry] : xref)
    top = std::max(top, static_cast<std::uint32_t>(std::max(og.getObj(), 0)));
  constexpr double most = std::numeric_limits<int>::max();
  if (auto size = read_number(trailer.getKey("/Size")); size && *size >= 1 && *size <= most)
    top = std::max(top, static_cast<std::uint32_t>(*size) - 1);
  return top;
}

namespace {

// libqpdf gives each later listing of a page object in the tree a copy of
// its own (an object the file does not have); those pages are marked, their
// Annots become their own, and the nodes listing them are kept for the writer.
void mark_page_copies(const XRefTable& xref, QPDFObjectHandle root, FileStructure& structure) {
  std::unordered_set<std::uint64_t> copies;
  for (PageRec& page : structure.pages) {
    if (xref.contains(QPDFObjGen(static_cast<int>(page.object.num), page.object.gen))) continue;
    page.notInFile = true;
    page.annotsIndirect = false;
    copies.insert(id_key(page.object));
    structure.maxObject = std::max(structure.maxObject, page.object.num);
  }
  if (copies.empty()) return;
  auto top = dict_entry_dict(root, "Pages");
  if (!top) return;
  std::vector<QPDFObjectHandle> todo{*top};
  std::unordered_set<std::uint64_t> seen;
  while (!todo.empty()) {
    QPDFObjectHandle node = todo.back();
    todo.pop_back();
    if (!node.isIndirect() || !seen.insert(id_key(object_id(node))).second) continue;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) continue;
    bool lists_copy = false;
    for (QPDFObjectHandle kid : kids.aitems()) {
      if (!kid.isIndirect()) continue;
      if (copies.contains(id_key(object_id(kid)))) lists_copy = true;
      else if (kid.isDictionary() && kid.hasKey("/Kids")) todo.push_back(kid);
    }
    if (lists_copy)
      structure.copyListings.push_back(kids.isIndirect() ? ListingNode{object_id(kids), kids}
                                                         : ListingNode{object_id(node), node});
  }
}

// How the file was loaded.
struct Loading {
  std::uint64_t headerOffset = 0;
  std::optional<std::size_t> expectedPages;
  std::shared_ptr<const std::vector<std::uint8_t>> fileBytes;  // the file as given
  bool encryptionIgnored = false;  // read without its security handler
};

std::expected<ParsedMarkups, std::string> read_document(std::shared_ptr<LoadedPdf> file,
                                                        const Loading& loading) {
  const std::uint64_t header_offset = loading.headerOffset;
  const std::optional<std::size_t> expected_pages = loading.expectedPages;
  QPDF& qpdf = file->qpdf;
  QPDFObjectHandle trailer = qpdf.getTrailer();
  auto structure = std::make_shared<FileStructure>();
  structure->file = file;
  structure->headerOffset = header_offset;
  structure->encryption = decryption_used(qpdf, trailer);

  if (!trailer.hasKey("/Root")) return std::unexpected("the PDF has no catalog");
  const std::vector<QPDFObjectHandle> pages = qpdf.getAllPages();
  if (expected_pages && *expected_pages != pages.size())
    return std::unexpected("page tree mismatch (" + std::to_string(pages.size()) + " vs " +
                           std::to_string(*expected_pages) + ")");

  ParsedMarkups out;
  const std::size_t count = pages.size();
  out.hidden.resize(count);
  // libqpdf hands out a copy of its table. A warning means it may have
  // rebuilt the table meanwhile, and then it is taken again.
  XRefTable xref = qpdf.getXRefTable();
  const std::size_t warnings = qpdf.numWarnings();
  const bool scan_own = !qpdf.isEncrypted() && !loading.encryptionIgnored;
  const OwnAnnotScan scan{std::string_view(reinterpret_cast<const char*>(file->bytes->data()), file->bytes->size()),
                          header_offset, scan_own ? &xref : nullptr};
  ScannedObjects scanned;
  std::vector<AnnotEntry> entries;
  std::vector<ReadPage> read_pages;
  read_pages.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    QPDFObjectHandle page = pages[i];
    if (!page.isDictionary()) {
      const ObjectId id = object_id(page);
      return std::unexpected("page (" + std::to_string(id.num) + ", " + std::to_string(id.gen) +
                             "): not a dictionary");
    }
    read_pages.push_back(read_page(page, scan, scanned, entries, i));
  }
  if (qpdf.numWarnings() != warnings && !scanned.empty()) read_all_through_libqpdf(entries);

  std::unordered_map<std::uint64_t, std::size_t> markup_of;  // annotation → position in markups
  std::vector<std::size_t> entry_of;                          // position in markups → entry
  for (std::size_t at = 0; at < entries.size(); ++at) {
    const AnnotEntry& e = entries[at];
    try {
      const ReadPage& page = read_pages[e.page];
      auto read = read_entry(e, [&](ReadValue dict) { return read_markup(dict, page); });
      if (!read) continue;
      Markup& m = read->markup;
      m.id = static_cast<std::uint32_t>(out.markups.size() + 1);
      m.page = e.page;
      AnnotOrigin origin;
      // The file's own dictionary, not a copy: libqpdf copies nested
      // dictionaries too, which doubled the cost of reading the app's own
      // markups. Nothing changes the loaded objects; one scanned from the
      // bytes is parsed by libqpdf only if a save needs it.
      origin.dictionary = std::make_shared<const AnnotDictionary>(file, e.handle);
      origin.annotObject = e.object;
      origin.popupObject = read->popup;
      m.origin = std::move(origin);
      if (m.kind != MarkupKind::other) {
        out.hidden[e.page].push_back(e.index);
        if (m.origin->popupObject)
          if (auto found = page.index_of.find(id_key(*m.origin->popupObject)); found != page.index_of.end())
            out.hidden[e.page].push_back(found->second);
      }
      if (e.object) markup_of.try_emplace(id_key(*e.object), out.markups.size());
      out.markups.push_back(std::move(m));
      entry_of.push_back(at);
    } catch (const std::exception&) {
      // An annotation that cannot be read is left out; the document still reads.
    }
  }
  read_replies(entries, entry_of, markup_of, out.markups, out.hidden);
  number_markups(out.markups);
  for (auto& list : out.hidden) {
    std::ranges::sort(list);
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }

  for (ReadPage& page : read_pages) {
    out.frames.push_back(page.frame);
    out.scales.push_back(std::move(page.scales.sheet));
    out.viewports.push_back(std::move(page.scales.viewports));
    structure->pages.push_back(std::move(page.rec));
  }
  QPDFObjectHandle root = trailer.getKey("/Root");
  structure->root = root;
  if (trailer.hasKey("/Info")) structure->info = trailer.getKey("/Info");
  if (trailer.hasKey("/ID")) structure->id = trailer.getKey("/ID");
  if (root.isIndirect() && root.isDictionary())
    structure->catalog = std::make_pair(object_id(root), root.shallowCopy());
  if (qpdf.numWarnings() != warnings) xref = qpdf.getXRefTable();
  structure->maxObject = highest_object(xref, trailer);
  mark_page_copies(xref, root, *structure);
  const auto last = find_last_xref(*file->bytes, header_offset);
  const bool rebuilt = was_rebuilt(qpdf) || !last;
  structure->xrefOffset = rebuilt ? 0 : last->offset;
  structure->xrefStream = last ? last->stream : resolved_name(trailer, "/Type") == "XRef";

  if (loading.encryptionIgnored || (trailer.hasKey("/Encrypt") && !structure->encryption))
    out.writeBlock = encrypted_block;
  else if (structure->encryption && (structure->encryption->P & 0x20) == 0)
    out.writeBlock = permission_block;
  else if (structure->xrefOffset == 0)
    out.writeBlock = damaged_block;
  if (loading.fileBytes->size() <= max_kept_file_bytes) out.fileBytes = loading.fileBytes;
  out.structure = std::move(structure);
  return out;
}

bool is_regular_char(std::uint8_t c) {
  constexpr std::string_view not_regular = " \t\r\n\f\0()<>[]{}/%";
  return not_regular.find(static_cast<char>(c)) == std::string_view::npos;
}

// The bytes with every Encrypt key renamed (same length, so no offset moves).
std::vector<std::uint8_t> without_encrypt_key(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> out = bytes;
  constexpr std::string_view key = "/Encrypt", other = "/NoCrypt";
  const std::string_view text(reinterpret_cast<const char*>(out.data()), out.size());
  for (auto at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    const std::size_t end = at + key.size();
    if (end < out.size() && is_regular_char(out[end])) continue;  // EncryptMetadata and the like
    std::copy(other.begin(), other.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return out;
}

// libqpdf refuses a security handler it cannot decrypt; a wrong password is
// an error of its own.
bool is_unsupported_encryption(std::string_view error) {
  return error.find("encryption") != std::string_view::npos &&
         error.find("invalid password") == std::string_view::npos;
}

std::expected<ParsedMarkups, std::string> load_and_read(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes, const char* password, const Loading& loading) {
  auto file = std::make_shared<LoadedPdf>();
  file->bytes = std::move(bytes);
  file->qpdf.setSuppressWarnings(true);
  file->qpdf.processMemoryFile("drawing", reinterpret_cast<const char*>(file->bytes->data()),
                               file->bytes->size(), password);
  return read_document(file, loading);
}

}  // namespace

std::expected<ParsedMarkups, std::string> parse_markups(
    std::span<const std::uint8_t> bytes, const std::optional<std::string>& password,
    std::optional<std::size_t> expected_pages) {
  const auto header = bytes.size() < 5 ? std::nullopt : find_pdf_header(bytes);
  if (!header) return std::unexpected("not a PDF");
  Loading loading{*header, expected_pages,
                  std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end())};
  std::string error;
  try {
    return load_and_read(loading.fileBytes, password ? password->c_str() : nullptr, loading);
  } catch (const std::exception& e) {
    error = e.what();
  }
  // A file whose security handler cannot be decrypted still shows its
  // markups: read as it stands, with its texts as stored, and never written.
  if (is_unsupported_encryption(error)) {
    try {
      loading.encryptionIgnored = true;
      auto plain = std::make_shared<const std::vector<std::uint8_t>>(without_encrypt_key(*loading.fileBytes));
      return load_and_read(std::move(plain), nullptr, loading);
    } catch (const std::exception&) {
      // The first error says more.
    }
  }
  return std::unexpected("could not read the PDF structure: " + error);
}

}  // namespace velmo::markup
