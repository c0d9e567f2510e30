// What every page-edit job on the engine thread shares: applying a document
// operation and recording it in the document history (with its inverse, or
// with a whole-document snapshot), the reply a job sends back, and the undo
// and redo steps of that history.
#pragma once

#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "velmo/markup/session.h"
#include "velmo/pdf/doc_op.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/engine_request.h"
#include "velmo/pdf/oneshot.h"
#include "velmo/pdf/view_space.h"

namespace velmo::edit {

using pdf::DocOp;
using pdf::EngineDoc;
using pdf::PageGeometry;

// One page's markups as they travel to a new page.
using PageMarkups = markup::PageMarkupBundle;

enum ReplyKind : std::uint8_t {
  kContentOnly = 1,   // markups stay as they are
  kPagesChanged = 2,  // pages, frames or markups changed: the markups are remapped
};

struct EditReply {
  std::string label;
  std::vector<pdf::PageEntry> pages;  // the whole page list after the step
  // One per page: the frame read from the page when its revision is newer
  // than the job's start, else the default frame.
  std::vector<PageGeometry> frames;
  std::vector<std::pair<std::uint32_t, PageMarkups>> copies;  // new page uid -> markups to place
  std::set<std::uint32_t> reframed;  // pages whose box or turn changed
  bool dirty = false;
  std::uint8_t kind = kPagesChanged;
};

// What a job receives: the document, or "document is closed".
using DocLookup = pdf::EngineResult<EngineDoc*>;
using EditResult = pdf::EngineResult<EditReply>;
using EditReplySlot = pdf::ReplySender<EditReply>;

// Applies `op` and records it with the inverse it returned. On failure
// nothing is recorded.
std::expected<void, std::string> apply_op_with_history(EngineDoc& doc, const std::string& label, DocOp op);

// For operations that cannot carry the old state: keeps a snapshot, applies
// `op` and records a restore of that snapshot as the undo. On failure the
// snapshot is put back.
std::expected<void, std::string> apply_op_with_snapshot(EngineDoc& doc, const std::string& label, DocOp op);

EditReply edit_reply(EngineDoc& doc, std::uint32_t rev_threshold, std::string label, std::uint8_t kind,
                     std::set<std::uint32_t> reframed,
                     std::vector<std::pair<std::uint32_t, PageMarkups>> copies);

// Hands the answer to the waiting command; nobody waiting drops it (the
// change and its history entry stay).
void send_edit_reply(EditReplySlot& slot, EditResult result);

// A request's job: runs `body` on the lookup and sends what it answers.
template <class Body>
pdf::DocJob edit_job(EditReplySlot reply, Body body) {
  return [reply = std::move(reply), body = std::move(body)](DocLookup found) mutable {
    send_edit_reply(reply, body(std::move(found)));
  };
}

// The document history travelled one step, as the command side needs it.
struct TravelAnswer {
  std::vector<pdf::PageEntry> pages;
  bool dirty = false;
};

enum class TravelDirection { undo, redo };

// Undoes the newest step or redoes the next one. A step whose operation
// fails goes back where it was and the error is the answer.
pdf::EngineResult<TravelAnswer> travel_doc_history(EngineDoc& doc, TravelDirection direction);

// Drops every redo step (a new markup step made them unreachable).
void clear_doc_redo(EngineDoc& doc);

}  // namespace velmo::edit
