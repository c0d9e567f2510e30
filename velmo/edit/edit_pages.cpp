/*
 * Carries one page edit to the engine and its result back into the session. edit_pages asks the
 * write guard, settles a text edit in progress, then visits the edit with a KindStep, whose
 * overload for the kind does the checks, gathers files or markups and sends the job that changes
 * the document. The job's EditReply becomes either a content-only history label or a remap of the
 * markups. This code takes the session lock for short reads and for that last part, and lets it go
 * before it waits for the engine. What should happen to existing markups travels in KindStep's
 * cleanup.
 */
#include "velmo/edit/edit_pages.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <set>

#include "velmo/edit_records/edit_checks.h"
#include "velmo/edit/jobs/blank_margin_jobs.h"
#include "velmo/edit/jobs/clean_jobs.h"
#include "velmo/edit/jobs/document_jobs.h"
#include "velmo/edit/jobs/field_jobs.h"
#include "velmo/edit/jobs/marks_jobs.h"
#include "velmo/edit/jobs/new_page_jobs.h"
#include "velmo/edit/jobs/page_structure_jobs.h"
#include "velmo/edit/jobs/redaction_jobs.h"
#include "velmo/edit/jobs/redaction_jobs_markups.h"
#include "velmo/edit/jobs/stamp_jobs.h"
#include "velmo/edit/write_guard.h"
#include "velmo/markup/store/remap.h"
#include "velmo/base/file_read.h"

namespace velmo::edit {
namespace {

using markup::DocSession;
using markup::MarkupChange;
using markup::MarkupCleanup;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Runs one job on a document's engine state and waits for its answer.
template <class T, class Body>
pdf::EngineResult<T> run_job(pdf::EngineHandle& engine, std::uint32_t doc, Body body) {
  // The reply sender and the body both move into the request, so the job owns what it needs. The
  // inner lambda is mutable because it sends through the slot it holds.
  return engine.call<T>([&](pdf::ReplySender<T> slot) {
    return pdf::EngineRequest(pdf::request::WithDoc{
        doc, [slot = std::move(slot), body = std::move(body)](DocLookup found) mutable {
          pdf::send_reply(slot, body(std::move(found)));
        }});
  });
}

std::expected<std::string, std::string> read_file(const std::string& path, std::string_view prefix) {
  auto bytes = pdf::read_whole_file(path);
  if (!bytes) return fail(std::string(prefix) + path + ": " + bytes.error());
  return bytes;
}

// Reads the markups out of a PDF's bytes, along with the annotations they came from, one entry per
// page. The jobs need both: a page that kept the annotation and also received the markup would
// show it twice after a save.
FileMarkups file_markups(const std::string& bytes) {
  markup::FileMarkups read = markup::markups_of_file(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), std::nullopt);
  FileMarkups out;
  out.pages = std::move(read.pages);
  for (const auto& page : read.annots_to_remove) out.annots.emplace_back(page.begin(), page.end());
  return out;
}

// Removed comments take every markup along; flattened fields take the
// markups read from other apps' annotations.
MarkupCleanup sanitize_cleanup(const Sanitize& options) {
  MarkupCleanup cleanup;
  // Comments are asked about first because removing every markup already covers those from other
  // apps; with both options set the result is RemoveAll.
  if (options.comments) cleanup.which = MarkupCleanup::RemoveAll{};
  else if (options.forms) cleanup.which = MarkupCleanup::RemoveOther{};
  else cleanup.which = MarkupCleanup::KeepAll{};
  // Independent of the choice above: a review reset can go with KeepAll.
  cleanup.resetReview = options.review;
  return cleanup;
}

// The kind's checks, what it gathers, and its job's answer.
class KindStep {
 public:
  // Keeps a reference to the context, so a step must not outlive the edit_pages call that made it.
  KindStep(const EditPagesContext& context, std::uint32_t doc) : context_(context), doc_(doc) {}

  EditResult operator()(kind::Rotate& e) {
    // The pattern of the plain kinds: values are moved out of the edit into the lambda, which owns
    // them while the engine runs it. The edit is used up afterwards.
    return send([uids = std::move(e.uids), turns = e.quarter_turns](DocLookup f) {
      return rotate_job(std::move(f), uids, turns);
    });
  }
  EditResult operator()(kind::Delete& e) {
    return send([uids = std::move(e.uids)](DocLookup f) { return delete_job(std::move(f), uids); });
  }
  EditResult operator()(kind::Reorder& e) {
    return send([order = std::move(e.order)](DocLookup f) { return reorder_job(std::move(f), order); });
  }
  EditResult operator()(kind::InsertBlank& e) {
    return send([at = e.at, size = e.size](DocLookup f) { return insert_blank_job(std::move(f), at, size); });
  }
  EditResult operator()(kind::InsertFiles& e) {
    std::vector<InsertedFile> files;
    // Every file is read before the job is sent, so one unreadable path refuses the whole edit and
    // no page of the other files goes in.
    for (const std::string& path : e.paths) {
      auto bytes = read_file(path, "could not read ");
      if (!bytes) return fail(std::move(bytes.error()));
      InsertedFile file{path, std::move(*bytes), is_pdf_path(path), {}};
      // Reads from file.bytes because bytes has been moved from by now. Pictures and other files
      // that are not PDFs keep an empty markup list.
      if (file.is_pdf) file.markups = file_markups(file.bytes);
      files.push_back(std::move(file));
    }
    return send([files = std::move(files), at = e.at](DocLookup f) {
      return insert_files_job(std::move(f), files, at);
    });
  }
  EditResult operator()(kind::InsertImageData& e) {
    // Decoded before the job is sent, so a picture that cannot be read costs no trip to the
    // engine.
    auto bytes = decode_picture_data(e.data);
    if (!bytes) return fail(std::move(bytes.error()));
    return send([picture = std::string(bytes->begin(), bytes->end()), at = e.at](DocLookup f) {
      return insert_image_job(std::move(f), picture, at);
    });
  }
  EditResult operator()(kind::Duplicate& e) {
    // The engine's pages do not carry the session's markups, so copies are taken here and sent
    // along for the new pages. The lock is released again before the job is sent.
    auto markups = copied_markups(doc_, e.uids, std::string(markup::closed_text));
    if (!markups) return fail(std::move(markups.error()));
    return send([uids = std::move(e.uids), markups = std::move(*markups)](DocLookup f) {
      return duplicate_job(std::move(f), uids, markups);
    });
  }
  EditResult operator()(kind::PastePages& e) {
    // The source must pass the same guard as the target. A source that is already closed is
    // therefore refused with the guard's text; the longer message below applies only if it closes
    // between the two lookups.
    if (auto refused = doc_session(context_.sessions, e.from)) return fail(std::move(*refused));
    auto markups = copied_markups(e.from, e.uids, "The document you copied from was closed.");
    if (!markups) return fail(std::move(markups.error()));
    // Within one document a single job can copy the pages itself. Between two documents the pages
    // are first exported by a job on the source and then handed to a job on the target.
    if (e.from == doc_)
      return send([uids = std::move(e.uids), at = e.at, markups = std::move(*markups)](DocLookup f) {
        return paste_pages_job(std::move(f), uids, at, markups);
      });
    // The uids are copied here, not moved, because the paste job below still needs them.
    auto exported = run_job<ExportedPages>(context_.engine, e.from, [uids = e.uids](DocLookup f) {
      return export_pages_for_paste_job(std::move(f), uids);
    });
    if (!exported) return fail(std::move(exported.error()));
    return send([pages = std::move(*exported), uids = std::move(e.uids), markups = std::move(*markups),
                 at = e.at](DocLookup f) { return paste_from_doc_job(std::move(f), pages, uids, markups, at); });
  }
  EditResult operator()(kind::ReplacePages& e) {
    auto bytes = read_file(e.path, "could not read ");
    if (!bytes) return fail(std::move(bytes.error()));
    // Has to come before the lambda below, whose capture moves the bytes away.
    FileMarkups markups = file_markups(*bytes);
    return send([bytes = std::move(*bytes), markups = std::move(markups), uids = std::move(e.uids)](DocLookup f) {
      return replace_pages_job(std::move(f), bytes, markups, uids);
    });
  }
  EditResult operator()(kind::Crop& e) {
    return send([uids = std::move(e.uids), margins = e.margins](DocLookup f) {
      return crop_job(std::move(f), uids, margins);
    });
  }
  EditResult operator()(kind::CropToContent& e) {
    return send([uids = std::move(e.uids), pad = e.pad](DocLookup f) {
      return crop_to_content_job(std::move(f), uids, pad);
    });
  }
  EditResult operator()(kind::SetLabels& e) {
    return send([ranges = std::move(e.ranges)](DocLookup f) { return set_labels_job(std::move(f), ranges); });
  }
  EditResult operator()(kind::SetOutline& e) {
    return send([items = std::move(e.items)](DocLookup f) { return set_outline_job(std::move(f), items); });
  }
  EditResult operator()(kind::DeleteBlank&) {
    // The page list is gathered before the job because markups live in the session, not in the
    // page content the engine looks at. Without it a page holding nothing but markups would count
    // as blank.
    return send([marked = marked_page_uids()](DocLookup f) { return delete_blank_job(std::move(f), marked); });
  }

  EditResult operator()(kind::Upright&) {
    return send([](DocLookup f) { return upright_job(std::move(f)); });
  }
  EditResult operator()(kind::SetField& e) {
    return send([item = FieldItem{e.uid, e.index, std::move(e.value)}](DocLookup f) {
      return set_field_job(std::move(f), item);
    });
  }
  EditResult operator()(kind::SetFields& e) {
    return send([items = std::move(e.items)](DocLookup f) { return set_fields_job(std::move(f), items); });
  }
  EditResult operator()(kind::AddFields& e) {
    return send([fields = std::move(e.fields)](DocLookup f) { return add_fields_job(std::move(f), fields); });
  }
  EditResult operator()(kind::AddStamp& e) {
    return send([uid = e.uid, spec = std::move(e.spec), author = context_.author](DocLookup f) {
      return add_stamp_job(std::move(f), uid, spec, author);
    });
  }
  EditResult operator()(kind::AddStamps& e) {
    return send([items = std::move(e.items), author = context_.author](DocLookup f) {
      return add_stamps_job(std::move(f), items, author);
    });
  }
  EditResult operator()(kind::MoveStamp& e) {
    return send([uid = e.uid, id = std::move(e.id), rect = e.rect](DocLookup f) {
      return move_stamp_job(std::move(f), uid, id, rect);
    });
  }
  EditResult operator()(kind::DeleteStamp& e) {
    return send([uid = e.uid, id = std::move(e.id)](DocLookup f) { return delete_stamp_job(std::move(f), uid, id); });
  }
  EditResult operator()(kind::StampOpacity& e) {
    // Refused here, before any trip to the engine, as are the other kinds with a check of their
    // own.
    if (auto checked = check_opacity(e.opacity); !checked) return fail(std::move(checked.error()));
    return send([uid = e.uid, id = std::move(e.id), opacity = e.opacity](DocLookup f) {
      return stamp_opacity_job(std::move(f), uid, id, opacity);
    });
  }
  EditResult operator()(kind::SetSecurity& e) {
    if (auto checked = check_security_plan(e.plan); !checked) return fail(std::move(checked.error()));
    return send([plan = std::move(e.plan)](DocLookup f) { return set_security_job(std::move(f), plan); });
  }
  EditResult operator()(kind::SetOptimize& e) {
    return send([optimize = e.optimize](DocLookup f) { return set_optimize_job(std::move(f), optimize); });
  }
  EditResult operator()(kind::ShrinkImages& e) {
    if (auto checked = check_dpi(e.shrink.dpi); !checked) return fail(std::move(checked.error()));
    return send([shrink = e.shrink](DocLookup f) { return shrink_images_job(std::move(f), shrink); });
  }
  // Two trips: the document's bytes, the drawing's markups written into them
  // here, then the flatten of the result. The markups are part of the pages
  // afterwards, so they all leave the list.
  EditResult operator()(kind::Flatten&) {
    auto source = run_job<FlattenSource>(context_.engine, doc_, [](DocLookup f) { return flatten_prepare_job(std::move(f)); });
    if (!source) return fail(std::move(source.error()));
    auto prepared = flatten_source_with_markups(context_.sessions, doc_, std::move(*source), context_.units);
    if (!prepared) return fail(std::move(prepared.error()));
    // Set before the flatten has succeeded, which does no harm: edit_pages returns on a failed
    // reply without reading cleanup.
    cleanup = MarkupCleanup{MarkupCleanup::RemoveAll{}, false};
    return send([prepared = std::move(*prepared)](DocLookup f) { return flatten_job(std::move(f), prepared); });
  }
  EditResult operator()(kind::AddMarks& e) {
    if (auto checked = check_marks(e.marks); !checked) return fail(std::move(checked.error()));
    return send([marks = std::move(e.marks)](DocLookup f) { return add_marks_job(std::move(f), marks); });
  }
  EditResult operator()(kind::Sanitize& e) {
    if (auto checked = check_sanitize(e.opts); !checked) return fail(std::move(checked.error()));
    cleanup = sanitize_cleanup(e.opts);
    return send([options = e.opts](DocLookup f) { return sanitize_job(std::move(f), options); });
  }
  EditResult operator()(kind::SetInfo& e) {
    return send([info = std::move(e.info)](DocLookup f) { return set_info_job(std::move(f), info); });
  }
  EditResult operator()(kind::Attach& e) {
    struct stat info {};
    // The size is taken from the file system first, so that a file over the limit is refused
    // without being read into memory. Exactly 268435456 bytes still passes, one more does not.
    if (::stat(e.path.c_str(), &info) != 0)
      return fail("Velmo could not read " + e.path + ": " + pdf::system_error_text(errno));
    if (auto checked = check_attachment_size(static_cast<std::uint64_t>(info.st_size)); !checked)
      return fail(std::move(checked.error()));
    auto bytes = read_file(e.path, "Velmo could not read ");
    if (!bytes) return fail(std::move(bytes.error()));
    auto name = attachment_file_name(e.path);
    if (!name) return fail(std::move(name.error()));
    return send([name = std::move(*name), bytes = std::move(*bytes)](DocLookup f) {
      return attach_job(std::move(f), name, bytes);
    });
  }
  EditResult operator()(kind::Detach& e) {
    return send([name = std::move(e.name)](DocLookup f) { return detach_job(std::move(f), name); });
  }
  EditResult operator()(kind::AddOcrText& e) {
    // Gives back the pages to be written, not just a yes or no, so the job must use this result;
    // the edit's own list has been moved from. The redaction items further down work the same way.
    auto pages = ocr_pages_with_words(std::move(e.pages));
    if (!pages) return fail(std::move(pages.error()));
    return send([pages = std::move(*pages)](DocLookup f) { return add_ocr_text_job(std::move(f), pages); });
  }
  EditResult operator()(kind::ScanText& e) {
    if (auto checked = check_scan_text(e.scan); !checked) return fail(std::move(checked.error()));
    return send([scan = std::move(e.scan)](DocLookup f) { return scan_text_job(std::move(f), scan); });
  }
  EditResult operator()(kind::AddRedactions& e) {
    auto items = kept_redaction_items(std::move(e.items));
    if (!items) return fail(std::move(items.error()));
    return send([items = std::move(*items)](DocLookup f) { return add_redactions_job(std::move(f), items); });
  }
  EditResult operator()(kind::FindAndRedact& e) {
    auto label = check_find_and_redact(e.find, e.label);
    if (!label) return fail(std::move(label.error()));
    return send([find = std::move(e.find), label = std::move(*label)](DocLookup f) {
      return find_and_redact_job(std::move(f), find, label);
    });
  }
  EditResult operator()(kind::Unmark& e) {
    return send([uid = e.uid, id = std::move(e.id)](DocLookup f) { return unmark_job(std::move(f), uid, id); });
  }
  EditResult operator()(kind::RemoveRedactions&) {
    return send([](DocLookup f) { return remove_redactions_job(std::move(f)); });
  }
  EditResult operator()(kind::ApplyRedactions& e) {
    // Two trips: the marks are listed first, because the markups they touch must be worked out
    // from the session before the job that applies them.
    auto marks = run_job<std::vector<doc::redact::RedactionMark>>(
        context_.engine, doc_, [](DocLookup f) { return list_marks_for_apply_job(std::move(f)); });
    if (!marks) return fail(std::move(marks.error()));
    if (marks->empty()) return fail(kNoRedactionMarks);
    std::shared_ptr<const pdf::RedactionInput> texts;
    std::vector<std::uint32_t> removed;
    {
      // The touched markups and their texts come from one look at the session, so they agree with
      // each other. The block ends before the job is sent, so the lock is not held during the
      // wait.
      std::lock_guard lock(context_.sessions.lock);
      const DocSession* session = markup::find_session(context_.sessions, doc_);
      if (!session) return fail(std::string(markup::closed_text));
      removed = markups_touching_marks(*session, marks_to_rects(*marks), context_.units);
      // Must run before removed is moved into the cleanup below. The texts are shared as const, so
      // the lambda holds a pointer and not a copy.
      texts = std::make_shared<const pdf::RedactionInput>(markup_texts(session->store.markups, removed));
    }
    cleanup = MarkupCleanup{MarkupCleanup::RemoveIds{std::move(removed)}, false};
    return send([texts = std::move(texts), color = e.color, clean = e.clean](DocLookup f) {
      return apply_redactions_job(std::move(f), texts, color, clean);
    });
  }

  std::optional<MarkupCleanup> cleanup;  // set by the kinds that remove or reset markups

 private:
  template <class Body>
  EditResult send(Body body) {
    // The last trip of each kind goes through here, always to the document being edited; trips
    // that answer something else call run_job directly.
    return run_job<EditReply>(context_.engine, doc_, std::move(body));
  }

  // Copies of what the pages carry, taken under the session map's lock.
  std::expected<MarkupsByUid, std::string> copied_markups(std::uint32_t from, const std::vector<std::uint32_t>& uids,
                                                          std::string gone) {
    std::lock_guard lock(context_.sessions.lock);
    const DocSession* session = markup::find_session(context_.sessions, from);
    if (!session) return fail(std::move(gone));
    return markup::page_markups_map(*session, uids);
  }

  // Pages carrying at least one markup: never counted as blank.
  std::set<std::uint32_t> marked_page_uids() {
    std::set<std::uint32_t> out;
    std::lock_guard lock(context_.sessions.lock);
    const DocSession* session = markup::find_session(context_.sessions, doc_);
    if (!session) return out;
    for (const markup::Markup& m : session->store.markups)
      if (m.page < session->page_uids.size()) out.insert(session->page_uids[m.page]);
    return out;
  }

  const EditPagesContext& context_;
  std::uint32_t doc_;
};

// Turns the engine's answer into the form the markup store follows. uids are in the new page
// order, so a position in that list is the page index a markup will get. Copies, reframed pages
// and cleanup are moved out of the reply, but label and pages are left intact because edit_pages
// still reads the pages afterwards.
markup::PageRemap page_remap(EditReply& reply, std::optional<MarkupCleanup> cleanup) {
  markup::PageRemap remap;
  remap.label = reply.label;
  for (const pdf::PageEntry& page : reply.pages) remap.uids.push_back(page.uid);
  // The mask keeps the rotation within 0 to 3 quarter turns: 5 becomes 1 and -1 becomes 3.
  for (const PageGeometry& g : reply.frames) remap.frames.push_back({g.x0, g.y0, g.x1, g.y1, g.rotation & 3});
  remap.copies = std::move(reply.copies);
  remap.reframed = std::move(reply.reframed);
  remap.cleanup = std::move(cleanup);
  return remap;
}

nlohmann::ordered_json pages_json(const std::vector<pdf::PageEntry>& pages) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const pdf::PageEntry& page : pages) out.push_back(pdf::page_entry_json(page));
  return out;
}

}  // namespace

std::expected<MarkupChange, std::string> edit_pages(const EditPagesContext& context, std::uint32_t doc, Edit edit) {
  // Asked before the text edit is settled, so a refused document does not gain a history step from
  // that.
  if (auto refused = doc_session(context.sessions, doc)) return fail(std::move(*refused));
  if (context.settle_text_edit) {
    auto settled = context.settle_text_edit(doc);
    // Settling records its own step, so it has to be finished before the page edit's. A closed
    // document is not reported here, because the lookup after the job refuses it anyway.
    if (!settled && settled.error() != markup::closed_text) return fail(std::move(settled.error()));
  }

  KindStep step(context, doc);
  // step is passed by reference, so the cleanup that an overload sets is still there when the
  // markups are remapped.
  EditResult reply = std::visit(step, edit);
  if (!reply) return fail(std::move(reply.error()));

  std::lock_guard lock(context.sessions.lock);
  // Looked up afresh, because the document may have been closed while the job ran and no lock was
  // held. A pointer kept from before the wait could dangle.
  DocSession* session = markup::find_session(context.sessions, doc);
  if (!session) return fail(std::string(markup::closed_text));
  session->content_dirty = reply->dirty;
  MarkupChange change;
  // Edits that leave pages and markups where they are, such as new page labels, only add a step to
  // the shared history, so that undo knows to ask the document's own history.
  if (reply->kind == kContentOnly) {
    markup::push_content_label(*session, reply->label);
    change = markup::markup_change_unchanged(*session);
  } else {
    change = markup::remap_markups(*session, page_remap(*reply, std::move(step.cleanup)), context.units);
  }
  // The page list goes out with both outcomes, since a content-only step can change it too, for
  // instance its labels.
  change.pages = pages_json(reply->pages);
  return change;
}

}  // namespace velmo::edit
