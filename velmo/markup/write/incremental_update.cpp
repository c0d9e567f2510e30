/*
 * Works out what differs between the markups in memory and those last written, and turns it into
 * the objects of one appended update. Deletions and markups come first and note their changes to a
 * page's Annots in pages_; the pages are written after them, so each affected page applies its
 * notes in one pass. Finished objects gather in context_.objects until write_update_objects turns
 * them into bytes. Alongside, out_ collects the new origins, reply objects and page records, so
 * that a later update can start from the state this one leaves.
 */
#include "velmo/markup/write/incremental_update.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "velmo/markup/markup_eq.h"
#include "velmo/markup/names.h"
#include "velmo/markup/parse/object_readers.h"
#include "velmo/markup/pdfobj/qpdf_convert.h"
#include "velmo/markup/write/annotation_format.h"
#include "velmo/markup/write/page_labels.h"
#include "velmo/markup/write/update_xref.h"

namespace velmo::markup {

namespace {

// The generation takes the low 16 bits and the number the bits above, so 12 0 gives 786432 and 12
// 1 gives 786433. Keys stay distinct as long as a generation fits in 16 bits.
std::uint64_t key_of(ObjectId id) { return (std::uint64_t{id.num} << 16) | id.gen; }

// What the write does to one page's Annots.
struct PageChanges {
  std::vector<PdfObject> added;             // new entries, in the order made
  std::set<std::uint64_t> removeObjects;    // references that leave Annots
  // A direct dictionary has no object number, so write_page finds it by comparing its whole
  // contents with the recorded entries.
  std::vector<PdfDict> removeDirect;        // direct dictionaries that leave Annots
  std::vector<std::pair<PdfDict, ObjectId>> replaceDirect;  // direct dictionary → its new object
};

// Looks through nested arrays and dictionaries. A stream counts as a reference because PDF allows
// streams only as indirect objects.
bool holds_reference(const PdfObject& v) {
  if (v.get<PdfRef>() || v.get<PdfStream>()) return true;
  if (const auto* a = v.get<PdfArray>()) return std::ranges::any_of(*a, holds_reference);
  if (const auto* d = v.get<PdfDict>())
    return std::ranges::any_of(d->entries, [](const auto& e) { return holds_reference(e.second); });
  return false;
}

// Prefers the dictionary kept in written form and converts the qpdf one only when there is none. A
// null pointer or a value that isn't a dictionary gives an empty dictionary.
PdfDict dict_of(const std::shared_ptr<const AnnotDictionary>& kept) {
  if (!kept) return {};
  if (kept->written) return *kept->written;
  PdfObject v = from_qpdf(kept->dict);
  if (auto* d = v.get<PdfDict>()) return std::move(*d);
  return {};
}

// A detached markup's old dictionary without anything that ties it to a file.
PdfDict detached_base(const PdfDict& old) {
  PdfDict out;
  for (const auto& [key, value] : old.entries) {
    // These keys go whatever their value is; the test below drops other entries that hold a
    // reference at any depth. An entry such as /Zz (kept) survives, /Zz [5 0 R] does not.
    if (key == "P" || key == "AP" || key == "AS" || key == "IRT" || key == "Popup" || key == "Parent") continue;
    if (holds_reference(value)) continue;
    out.entries.emplace_back(key, value);
  }
  return out;
}

// Decides whether an existing annotation needs a new appearance. Comment, status and replies are
// not compared, so a change to those alone rewrites the annotation without redrawing it.
bool drawing_changed(const Markup& a, const Markup& b) {
  const Style &x = a.style, &y = b.style;
  const bool style_changed =
      !(x.color == y.color && x.width == y.width && x.opacity == y.opacity && x.fill == y.fill &&
        x.fillOpacity == y.fillOpacity && x.fontSize == y.fontSize && x.textColor == y.textColor &&
        x.line == y.line && x.head == y.head && x.tail == y.tail && x.font == y.font && x.bold == y.bold &&
        x.italic == y.italic && x.align == y.align && x.cloud == y.cloud && x.rounded == y.rounded);
  return a.kind != b.kind || !geom_eq(a.geom, b.geom) || style_changed || a.text != b.text ||
         !scale_eq(a.scale, b.scale);
}

double number_or_zero(const PdfObject& v) { return pdf_number_value(v).value_or(0); }

// Top-left corner of the annotation's Rect, where its replies sit.
std::pair<double, double> reply_anchor(const PdfDict& annot) {
  const PdfObject* rect = annot.find("Rect");
  const auto* a = rect ? rect->get<PdfArray>() : nullptr;
  if (!a || a->size() != 4) return {0, 20};
  // The corners of a Rect may come in either order: [400 340 300 300] still gives (300, 340). An
  // entry that isn't a number counts as 0.
  return {std::min(number_or_zero((*a)[0]), number_or_zero((*a)[2])),
          std::max(number_or_zero((*a)[1]), number_or_zero((*a)[3]))};
}

class Writer {
 public:
  // Keeps references to the input and its structure, so both must outlive the writer and the
  // structure must not be null. The write time is taken once and shared by every state reply of
  // this update.
  explicit Writer(const UpdateInput& in) : in_(in), file_(*in.structure), context_(in.structure) {
    context_.writeTime = local_now();
    context_.noPrivate = in.noPrivate;
  }

  std::expected<std::optional<UpdateOutput>, std::string> run() {
    // An id that was written before but isn't in this set belongs to a deleted markup.
    std::set<std::uint32_t> current;
    for (const Markup& m : in_.markups) current.insert(m.id);
    if (in_.written) remove_deleted(current);
    for (const Markup& m : in_.markups)
      if (auto written = write_markup(m); !written) return std::unexpected(written.error());
    // Has to follow the markups, since it uses up the Annots changes they left in pages_.
    write_pages();
    write_labels();
    // Without objects there is no update at all, not even an empty cross-reference section.
    if (context_.objects.empty()) return std::nullopt;
    // The objects are moved out here, so nothing may be added to the update after this point.
    auto tail = write_update_objects(std::move(context_.objects), file_, in_.base);
    if (!tail) return std::unexpected(tail.error());
    out_.bytes = std::move(tail->bytes);
    out_.xrefOffset = tail->xrefOffset;
    out_.maxObject = tail->maxObject;
    return std::move(out_);
  }

 private:
  const UpdateInput& in_;
  const FileStructure& file_;
  WriterContext context_;
  UpdateOutput out_;
  std::map<std::size_t, PageChanges> pages_;

  void remove_deleted(const std::set<std::uint32_t>& current) {
    for (const auto& [id, m] : *in_.written) {
      if (current.contains(id) || !m.origin) continue;
      PageChanges& page = pages_[m.page];
      const AnnotOrigin& o = *m.origin;
      // The popup, state reply, other objects and text replies leave Annots together with their
      // annotation. Only the references go: no object is written for the removed ones.
      for (const auto& object : {o.annotObject, o.popupObject, o.stateObject})
        if (object) page.removeObjects.insert(key_of(*object));
      for (ObjectId other : o.otherObjects) page.removeObjects.insert(key_of(other));
      for (const Reply& r : m.replies)
        if (r.object) page.removeObjects.insert(key_of(*r.object));
      if (!o.annotObject) page.removeDirect.push_back(dict_of(o.dictionary));
    }
  }

  // Searches the recorded entries and those already waiting to be added, so asking twice for the
  // same object doesn't list it twice.
  bool in_annots(std::size_t page, ObjectId id) {
    const PdfObject ref = PdfRef{id};
    for (const QPDFObjectHandle& e : file_.pages[page].annots)
      if (const_cast<QPDFObjectHandle&>(e).isIndirect() && object_id_of(e) == id) return true;
    const auto& added = pages_[page].added;
    return std::ranges::find(added, ref) != added.end();
  }

  void make_sure_in_annots(std::size_t page, ObjectId id) {
    if (!in_annots(page, id)) pages_[page].added.push_back(PdfRef{id});
  }

  // Gives a new or changed markup its annotation, a state reply when the status moved, and the
  // replies not yet in the file, then records the new origin. An error here ends the whole save.
  std::expected<void, std::string> write_markup(const Markup& m) {
    const Markup* before = nullptr;
    if (in_.written) {
      if (auto at = in_.written->find(m.id); at != in_.written->end()) {
        if (markup_eq(at->second, m)) return {};
        before = &at->second;
      }
    }
    const bool other = m.kind == MarkupKind::other;
    const bool detached = m.origin && m.origin->detached;
    // A markup of kind other can only be written from the dictionary it came with. Without an
    // attached origin it is passed over, and the save goes on.
    if (other && (!m.origin || detached)) return {};
    if (m.page >= in_.frames.size() || m.page >= file_.pages.size())
      return std::unexpected("markup on a missing page");
    const std::size_t page = m.page;
    const PageFrame& frame = in_.frames[page];
    const ObjectId page_id = file_.pages[page].object;
    // From here on a detached origin counts as none: the markup gets a new annotation object, and
    // its old popup and state objects aren't carried over.
    const AnnotOrigin* origin = m.origin && !detached ? &*m.origin : nullptr;

    std::optional<PdfDict> base;
    ObjectId annot{};
    bool redraw = true;
    if (!origin) {
      if (detached) base = detached_base(dict_of(m.origin->dictionary));
      annot = context_.take_object();
      pages_[page].added.push_back(PdfRef{annot});
    } else {
      // A markup with an origin may have lost its place in Annots through an earlier update; its
      // references are then added again under the same object numbers.
      for (const Reply& r : m.replies)
        if (r.object) make_sure_in_annots(page, *r.object);
      base = dict_of(origin->dictionary);
      if (origin->annotObject) {
        annot = *origin->annotObject;
        make_sure_in_annots(page, annot);
      } else {
        annot = context_.take_object();
        // Copies the old dictionary, because base is moved into markup_annotation below while
        // write_page still needs the contents to find the entry to replace.
        pages_[page].replaceDirect.emplace_back(*base, annot);
      }
      // With no written version to compare against, the appearance is drawn again; kind other is
      // never redrawn.
      redraw = other ? false : before ? drawing_changed(*before, m) : true;
    }

    PdfDict dict = markup_annotation(context_, m, frame, page_id, std::move(base), redraw, in_.units);
    // An annotation without a subtype is dropped by every reader, this one too:
    // fail the save rather than lose the markup behind a successful one.
    if (!other && !dict.contains("Subtype"))
      return std::unexpected(fmt::format("markup {} can't be saved: a {} markup with {} geometry has no annotation form",
                                         m.no, kind_name(m.kind), geom_tag(m.geom)));
    // Read now, because dict is moved into the object list further down.
    const auto [x, y] = reply_anchor(dict);

    // The review state lives in a hidden reply; it is written when the status moved.
    const std::string previous = (!origin || !before) ? "Open" : before->status;
    // An existing state object is written again under its own number, so repeated status changes
    // don't pile up replies.
    std::optional<ObjectId> state = origin ? origin->stateObject : std::nullopt;
    if (state) make_sure_in_annots(page, *state);
    if (m.status != previous) {
      if (!state) {
        state = context_.take_object();
        pages_[page].added.push_back(PdfRef{*state});
      }
      PdfDict reply = reply_annotation(context_, annot, page_id, x, y, m.author, context_.writeTime, m.nm + "-state");
      const std::string review = review_state(m.status);
      reply.set("StateModel", pdf_text_string("Review"));
      reply.set("State", pdf_text_string(review));
      reply.set("Contents", pdf_text_string(review + " set by " + m.author));
      // 30 is the 28 of the ordinary replies below plus 2, the bit that hides an annotation.
      reply.set("F", 30);
      context_.objects.emplace_back(*state, std::move(reply));
    }

    for (std::size_t i = 0; i < m.replies.size(); ++i) {
      const Reply& r = m.replies[i];
      // Replies that already have an object are left as they are. When the markup itself gets a
      // new annotation, all its replies are written anew so that they answer that one.
      if (r.object && origin) continue;
      const ObjectId id = context_.take_object();
      PdfDict reply = reply_annotation(context_, annot, page_id, x, y, r.author, r.date, r.nm);
      reply.set("Contents", pdf_text_string(r.text));
      reply.set("F", 28);
      context_.objects.emplace_back(id, std::move(reply));
      pages_[page].added.push_back(PdfRef{id});
      out_.replyObjects[{m.id, i}] = id;
    }

    AnnotOrigin next;
    if (origin) {
      next.otherObjects = origin->otherObjects;
      next.popupObject = origin->popupObject;
    }
    // The dictionary is kept with the new origin, so the next change to this markup starts from
    // what was written here.
    next.dictionary = std::make_shared<const AnnotDictionary>(
        AnnotDictionary{file_.file, to_qpdf(dict, file_.file->qpdf), dict});
    next.annotObject = annot;
    next.stateObject = state;
    // The annotation object is written after its appearance, in number order later.
    context_.objects.emplace_back(annot, std::move(dict));
    out_.origins[m.id] = std::move(next);
    return {};
  }

  // A page past the end of a list counts as having no scale.
  bool scale_changed(std::size_t page) const {
    const auto now = page < in_.scales.size() ? in_.scales[page] : std::nullopt;
    const auto then = page < in_.fileScales.size() ? in_.fileScales[page] : std::nullopt;
    return !scale_eq(now, then);
  }

  void write_pages() {
    // Looking a page up in pages_ creates an empty entry, so entries without any change have to be
    // filtered out.
    std::set<std::size_t> todo;
    for (const auto& [page, changes] : pages_)
      if (!changes.added.empty() || !changes.removeObjects.empty() || !changes.removeDirect.empty() ||
          !changes.replaceDirect.empty())
        todo.insert(page);
    for (std::size_t p = 0; p < std::max(in_.scales.size(), in_.fileScales.size()); ++p)
      if (p < file_.pages.size() && p < in_.frames.size() && scale_changed(p)) todo.insert(p);
    // Copies are written only when some page changes anyway; a save with nothing else to do leaves
    // the shared listings alone.
    if (!todo.empty() && std::ranges::any_of(file_.pages, &PageRec::notInFile)) write_page_copies(todo);
    for (std::size_t page : todo)
      if (page < file_.pages.size()) write_page(page);
  }

  // Where the tree lists one page object more than once, a change to that
  // page (or to its Annots array) would show at every listing. The first
  // update therefore writes every copy, each with Annots of its own, and the
  // tree nodes that list them, so each listing becomes a page of its own.
  void write_page_copies(std::set<std::size_t>& todo) {
    for (std::size_t p = 0; p < file_.pages.size(); ++p)
      if (file_.pages[p].notInFile) todo.insert(p);
    for (const ListingNode& node : file_.copyListings) context_.objects.emplace_back(node.object, from_qpdf(node.value));
  }

  void write_page(std::size_t index) {
    const PageRec& rec = file_.pages[index];
    PageChanges& changes = pages_[index];
    QPDF& qpdf = file_.file->qpdf;

    // Kept beside the new list so that comparing the two shows whether Annots changed.
    std::vector<PdfObject> recorded;
    for (const QPDFObjectHandle& e : rec.annots) recorded.push_back(from_qpdf_value(e));
    std::vector<PdfObject> annots;
    for (const PdfObject& e : recorded) {
      if (const auto* r = e.get<PdfRef>(); r && changes.removeObjects.contains(key_of(r->id))) continue;
      if (const auto* d = e.get<PdfDict>()) {
        if (std::ranges::find(changes.removeDirect, *d) != changes.removeDirect.end()) continue;
        auto replaced = std::ranges::find(changes.replaceDirect, *d, &std::pair<PdfDict, ObjectId>::first);
        if (replaced != changes.replaceDirect.end()) {
          // The reference takes the dictionary's place in the array, so the order of the
          // annotations stays the same.
          annots.push_back(PdfRef{replaced->second});
          continue;
        }
      }
      annots.push_back(e);
    }
    // Moves the entries out, so a page can be written only once per update.
    for (PdfObject& e : changes.added) annots.push_back(std::move(e));

    PdfDict page = std::get<PdfDict>(from_qpdf(rec.page).value);
    bool page_dirty = false;
    PageRec next = rec;
    // A page copy that isn't in the file yet needs its Annots written even when no entry changed.
    if (annots != recorded || (rec.notInFile && !annots.empty())) {
      if (rec.annotsIndirect) {
        // An Annots array with an object of its own is rewritten alone, and the page object can
        // stay untouched.
        context_.objects.emplace_back(rec.annotsObject, PdfArray(annots));
      } else {
        page.set("Annots", PdfArray(annots));
        page_dirty = true;
      }
      next.annots.clear();
      for (const PdfObject& e : annots) next.annots.push_back(to_qpdf(e, qpdf));
    }
    if (scale_changed(index)) {
      // The current sheet scale goes first, the old viewport of that name is left out and the
      // others are kept. Clearing the scale of a page with that viewport and one more leaves just
      // the other; with none left, VP is removed.
      PdfArray vp;
      const auto& scale = in_.scales[index];
      if (scale) vp.push_back(sheet_scale_viewport(in_.frames[index], *scale, in_.units.length));
      for (const QPDFObjectHandle& e : rec.viewports) {
        QPDFObjectHandle v = e;
        if (v.isDictionary() && read_annot_name(v, "Name") == sheet_scale_viewport_name) continue;
        vp.push_back(from_qpdf(v));
      }
      next.viewports.clear();
      for (const PdfObject& e : vp) next.viewports.push_back(to_qpdf(e, qpdf));
      if (vp.empty())
        page.remove("VP");
      else
        page.set("VP", std::move(vp));
      page_dirty = true;
    }
    if (page_dirty || rec.notInFile) context_.objects.emplace_back(rec.object, page);
    // Marks the page as written, so the next update doesn't make the copies again.
    next.notInFile = false;
    next.page = to_qpdf(page, qpdf);
    out_.pages.emplace_back(index, std::move(next));
  }

  void write_labels() {
    // No list leaves the catalog alone, whereas a list in which no page has a label removes
    // PageLabels.
    if (!in_.labels || !file_.catalog) return;
    PdfDict catalog = std::get<PdfDict>(from_qpdf(file_.catalog->second).value);
    const bool any = std::ranges::any_of(*in_.labels, [](const auto& l) { return l.has_value(); });
    if (any)
      catalog.set("PageLabels", page_labels_dict(page_label_ranges(*in_.labels)));
    else
      catalog.remove("PageLabels");
    context_.objects.emplace_back(file_.catalog->first, std::move(catalog));
  }
};

}  // namespace

std::expected<std::optional<UpdateOutput>, std::string> write_incremental_update(const UpdateInput& input) {
  // Checked first because the Writer constructor dereferences the structure.
  if (!input.structure) return std::unexpected("no file structure");
  return Writer(input).run();
}

}  // namespace velmo::markup
