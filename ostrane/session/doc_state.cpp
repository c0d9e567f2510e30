/*
 * Copies what the front end needs out of a session and turns that copy into JSON.
 * `build_doc_state` reads the session and the tops of its undo and redo stacks; `doc_state_value`
 * then works from the copy alone, so it needs neither the session nor PDFium documents. Passwords
 * are reduced to two flags on the way, and absent optional values become null, so their keys are
 * still present.
 */
#include "ostrane/session/doc_session.h"

#include <cmath>

#include "velmo/base/json/write.h"
#include "velmo/pdf/json_float.h"
#include "velmo/text/utf8.h"

namespace ostrane::pdf {
namespace {

using Json = nlohmann::ordered_json;

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

// The kind, whether each password is set and the permissions; the passwords
// themselves stay on the engine thread.
Json security_json(const DocState& state) {
  const SecurityPlan& plan = state.security;
  Json out = Json::object();
  switch (plan.kind) {
    case SecurityPlan::Kind::keep: out["kind"] = "keep"; break;
    case SecurityPlan::Kind::remove: out["kind"] = "remove"; break;
    // Only this kind carries a `value`; for the other two the object holds `kind` alone.
    case SecurityPlan::Kind::set: {
      out["kind"] = "set";
      Json value = Json::object();
      value["userPasswordSet"] = state.user_password_set;
      value["ownerPasswordSet"] = state.owner_password_set;
      value["allowPrint"] = plan.value.allowPrint;
      value["allowCopy"] = plan.value.allowCopy;
      value["allowEdit"] = plan.value.allowEdit;
      value["allowComments"] = plan.value.allowComments;
      value["allowForms"] = plan.value.allowForms;
      out["value"] = std::move(value);
      break;
    }
  }
  return out;
}

// JSON has no way to write infinity or NaN, so these become null.
Json number_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(); }

}  // namespace

std::string path_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  std::string out;
  out.reserve(bytes.size());
  // The loop has no step of its own: decoding moves `pos` past what it read, also where it yields
  // a replacement.
  for (std::size_t pos = 0; pos < bytes.size();)
    velmo::text::append_utf8(out, velmo::text::next_code_point_or_replacement(bytes, pos));
  return out;
}

DocState build_doc_state(const DocSession& session) {
  DocState state;
  state.id = session.id;
  state.path = path_text(session.path);
  state.name = path_text(session.path.filename());
  state.pages = session.pages;
  const DocHistory& history = session.history;
  // An untitled document counts as unsaved even when its history has no changes.
  state.dirty = session.untitled || history.dirty();
  state.canUndo = !history.undo.empty();
  state.canRedo = !history.redo.empty();
  // The flag also guards `back()`, which may not be called on an empty stack.
  if (state.canUndo) state.undoLabel = history.undo.back().label;
  if (state.canRedo) state.redoLabel = history.redo.back().label;
  state.openMs = session.open_ms;
  state.untitled = session.untitled;
  state.encrypted = session.encrypted;
  state.security.kind = session.save.security.kind;
  state.security.value = session.save.security.value;
  // The flags are taken from the session, whose passwords stay in place for the next save.
  state.user_password_set = !session.save.security.value.userPassword.empty();
  state.owner_password_set = !session.save.security.value.ownerPassword.empty();
  // Copying `value` above brought the passwords along, so they are emptied in the copy before it
  // leaves this function.
  state.security.value.userPassword.clear();
  state.security.value.ownerPassword.clear();
  state.optimize = session.save.optimize;
  state.redacted = session.redacted;
  state.redaction = session.save.redaction;
  for (const DocHistoryEntry& entry : history.undo) state.steps.push_back(entry.label);
  // The next step to redo is at the back of the stack, so it is walked in reverse: a stack of C, B
  // gives the list B, C, nearest step first. The undo stack above is listed from its front, oldest
  // step first.
  for (auto it = history.redo.rbegin(); it != history.redo.rend(); ++it) state.future.push_back(it->label);
  return state;
}

Json doc_state_value(const DocState& state) {
  Json pages = Json::array();
  for (const PageInfo& page : state.pages) {
    Json entry = Json::object();
    entry["uid"] = page.uid;
    entry["rev"] = page.rev;
    entry["w"] = velmo::pdf::json_float(page.w);
    entry["h"] = velmo::pdf::json_float(page.h);
    pages.push_back(std::move(entry));
  }
  Json out = Json::object();
  out["id"] = state.id;
  out["path"] = state.path;
  out["name"] = state.name;
  out["pages"] = std::move(pages);
  out["dirty"] = state.dirty;
  out["canUndo"] = state.canUndo;
  out["canRedo"] = state.canRedo;
  out["undoLabel"] = optional_text(state.undoLabel);
  out["redoLabel"] = optional_text(state.redoLabel);
  out["openMs"] = number_or_null(state.openMs);
  out["untitled"] = state.untitled;
  out["encrypted"] = state.encrypted;
  out["security"] = security_json(state);
  out["optimize"] = state.optimize ? Json{{"linearize", state.optimize->linearize}} : Json();
  out["redacted"] = state.redacted;
  out["redaction"] = state.redaction ? velmo::pdf::redaction_report_json(*state.redaction) : Json();
  out["steps"] = state.steps;
  out["future"] = state.future;
  return out;
}

std::string doc_state_json(const DocState& state) { return velmo::json::write_json(doc_state_value(state)); }

}  // namespace ostrane::pdf
