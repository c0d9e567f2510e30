// open_pdf and close_pdf: the two commands that bracket an open document.
#include <future>

#include "velmo/pdf/commands.h"
#include "velmo/pdf/json_float.h"

namespace velmo::pdf {

// Replaces an entry that was never taken. The lock keeps this apart from a `take_if` on another
// thread.
void PreOpenSlot::fill(std::string path, Task task) {
  std::lock_guard lock(mutex_);
  entry_.emplace(std::move(path), std::move(task));
}

// Hands the task out at most once. A request with a password or another path text is refused and
// leaves the entry for a later one.
std::optional<PreOpenSlot::Task> PreOpenSlot::take_if(const std::string& path, bool has_password) {
  std::lock_guard lock(mutex_);
  if (!entry_ || has_password || entry_->first != path) return std::nullopt;
  Task task = std::move(entry_->second);
  entry_.reset();
  return task;
}

// The text after the last slash: "/a/b/site.pdf" gives "site.pdf". A path ending in a slash or in
// ".." names no file and gives an empty name.
std::string opened_doc_name(std::string_view path) {
  if (path.empty() || path.back() == '/') return "";
  auto slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last == "..") return "";
  return std::string(last);
}

namespace {

// The pre-opened document, when start-up opened this very path; nothing when
// there is none or its task never completed (then the file is opened afresh).
std::optional<EngineResult<OpenAnswer>> take_pre_opened(DocsContext& context, const std::string& path,
                                                        const std::optional<std::string>& password) {
  auto task = context.pre_open.take_if(path, password.has_value());
  if (!task || !task->valid()) return std::nullopt;
  try {
    // Waits for the start-up open if it is still running. A promise destroyed without a value
    // surfaces here as a `future_error`.
    return task->get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

nlohmann::ordered_json opened_doc_json(const OpenAnswer& opened, const std::string& path) {
  nlohmann::ordered_json pages = nlohmann::ordered_json::array();
  for (const PageEntry& page : opened.pages) pages.push_back(page_entry_json(page));
  nlohmann::ordered_json out;
  out["id"] = opened.id;
  out["path"] = path;
  out["name"] = opened_doc_name(path);
  out["pages"] = std::move(pages);
  out["openMs"] = opened.open_ms;
  out["encrypted"] = opened.encrypted;
  out["guard"] = opened.guard ? nlohmann::ordered_json(*opened.guard) : nlohmann::ordered_json(nullptr);
  return out;
}

}  // namespace

CommandResult open_pdf(DocsContext& context, const std::string& path, const std::optional<std::string>& password,
                       std::optional<bool> markups) {
  auto opened = take_pre_opened(context, path, password);
  // A pre-open that finished with an error is still an answer: it is reported below, and the file
  // is not tried again.
  if (!opened) opened = engine_open(context.engine, path, password);
  if (!*opened) return std::unexpected(opened->error());
  const OpenAnswer& answer = **opened;
  // Runs only after a successful open, before the caller gets the record. Markups are loaded
  // unless the caller says no.
  if (context.on_opened) {
    OpenedSession session{answer.id, path, password, {}, answer.guard, markups.value_or(true)};
    for (const PageEntry& page : answer.pages) session.page_uids.push_back(page.uid);
    context.on_opened(session);
  }
  return opened_doc_json(answer, path);
}

nlohmann::ordered_json close_pdf(DocsContext& context, DocId doc) {
  close_doc(context.engine, doc);
  // Called whether or not `doc` was open, so the callback must accept ids it does not know.
  if (context.on_closed) context.on_closed(doc);
  return nullptr;
}

}  // namespace velmo::pdf
