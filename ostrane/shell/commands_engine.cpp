// The document commands: each reads its arguments, sends its request to the
// engine thread on the request's lane, waits for the answer and turns it into
// the reply (a document state, JSON, raw bitmap bytes or null).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ostrane/pdf/engine.h"
#include "ostrane/shell/commands.h"
#include <fmt/format.h>

#include "velmo/base/json/path.h"
#include "velmo/base/json/write.h"
#include "velmo/shell/command_args.h"

namespace ostrane::shell::commands {
namespace {

namespace fs = std::filesystem;
namespace json = velmo::json;
namespace rq = pdf::request;
using pdf::DocState;
using pdf::EngineRequest;
using pdf::EngineResult;
using pdf::Reply;
using velmo::shell::Args;

// The engine pointer is dereferenced unchecked, so the app state must hold an engine before a
// document command runs.
pdf::EngineHandle& engine_of(CommandEnv& env) { return *app_of(env).engine; }

// The state has to be unwrapped here, as doc_state_json takes a state and not a result; the error
// branch must therefore come first.
platform::Reply state_reply(const EngineResult<DocState>& state) {
  if (!state) return platform::Reply::error(state.error());
  return velmo::shell::json_text_reply(pdf::doc_state_json(*state));
}

// The result type picks the overload. A pdf::Json value is still to be written out, while a
// std::string is taken as finished JSON text and passed on without quoting. A request that answers
// with plain prose must not go through the string overload.
platform::Reply value_reply(const EngineResult<pdf::Json>& value) { return velmo::shell::json_reply(value); }
platform::Reply value_reply(EngineResult<std::string> text) { return velmo::shell::json_text_reply(std::move(text)); }

// Done carries nothing for the page, so success is null and just a failure has content.
platform::Reply done_reply(const EngineResult<pdf::Done>& done) {
  if (!done) return platform::Reply::error(done.error());
  return velmo::shell::null_reply();
}

platform::Reply count_reply(const EngineResult<std::uint64_t>& count) {
  if (!count) return platform::Reply::error(count.error());
  return velmo::shell::json_reply(nlohmann::json(*count));
}

// Sends the request `build` makes around a fresh reply slot and waits.
template <class T, class Build>
EngineResult<T> ask(CommandEnv& env, Build&& build) {
  // T must be named by the caller, as it can't be deduced from the builder; it fixes the type of
  // the reply slot and so which requests fit. The builders capture the command's locals by
  // reference, which holds because the call waits here while those locals are alive. Several
  // builders also move their captured arguments into the request, so a builder can fill a request
  // just once.
  return engine_of(env).call<T>([&](Reply<T> reply) { return EngineRequest(build(std::move(reply))); });
}

// The document's state or error, for requests {doc} alone.
template <class Request, class T>
EngineResult<T> ask_doc(CommandEnv& env, pdf::DocId doc) {
  // The braces need a request whose fields are the document and then the reply, in that order; a
  // request with more fields needs its own builder through ask.
  return ask<T>(env, [&](Reply<T> reply) { return Request{doc, std::move(reply)}; });
}

// The whole body of a command whose sole argument is "doc" and whose answer is a pdf::Json. A new
// command of that shape needs one line naming its request type.
template <class Request>
platform::Reply doc_json(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  if (!in) return in.error();
  return value_reply(ask_doc<Request, pdf::Json>(env, *doc));
}

// As doc_json, for requests laid out as document, page uid, reply. T defaults to pdf::Json; a
// request that answers with ready JSON text names std::string instead, which also moves
// value_reply to its text overload.
template <class Request, class T = pdf::Json>
platform::Reply page_json(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  auto uid = in.get<std::uint32_t>("uid");
  if (!in) return in.error();
  return value_reply(ask<T>(env, [&](Reply<T> reply) { return Request{*doc, *uid, std::move(reply)}; }));
}

fs::path to_path(const json::PathText& text) { return fs::path(text.text); }

// Keeps "no path given" apart from an empty path: a missing argument stays nullopt, while an empty
// string becomes an fs::path with nothing in it.
std::optional<fs::path> to_path(const std::optional<json::PathText>& text) {
  if (!text) return std::nullopt;
  return to_path(*text);
}

// The start-up pre-open's answer when it is for exactly this path and no
// password is given; otherwise the slot is put back untouched.
std::optional<EngineResult<DocState>> take_preopen(AppState& app, const std::string& path, bool with_password) {
  // Declared outside the locked block so that the claimed pre-open outlives the lock.
  std::optional<PreOpen> taken;
  {
    std::lock_guard lock(app.preopen_lock);
    // The paths are compared as text, not as files: a pre-open of "a.pdf" doesn't answer a request
    // for "./a.pdf", which is opened through the engine as usual. Returning here leaves the slot
    // filled for a later call.
    if (!app.preopen || with_password || app.preopen->path != path) return std::nullopt;
    taken.emplace(std::move(*app.preopen));
    // Emptied under the same lock as the check, so two calls for one path can't both claim the
    // answer; the second finds no pre-open and asks the engine itself.
    app.preopen.reset();
  }
  if (!taken->reply) return EngineResult<DocState>(std::unexpected(std::string(velmo::pdf::kEngineStopped)));
  // Waits after the lock is released. Opening can take long, and holding preopen_lock meanwhile
  // would stall other calls that want to look at the slot.
  return taken->reply->wait();
}

}  // namespace

platform::Reply open_pdf(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto path = in.get<json::PathText>("path");
  auto password = in.get_optional<std::string>("password");
  if (!in) return in.error();
  // A password counts as given even when it is the empty string, since the test is has_value; such
  // a call bypasses the pre-open, which was asked for without one.
  if (auto preopened = take_preopen(app_of(env), path->text, password->has_value())) return state_reply(*preopened);
  return state_reply(pdf::engine_open(engine_of(env), to_path(*path), *password));
}

platform::Reply repair_pdf(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto path = in.get<json::PathText>("path");
  if (!in) return in.error();
  // The answer is a document state, as with open_pdf, so the page can treat both replies alike.
  return state_reply(ask<DocState>(env, [&](Reply<DocState> r) { return rq::Repair{to_path(*path), std::move(r)}; }));
}

platform::Reply doc_state(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  if (!in) return in.error();
  return state_reply(ask_doc<rq::State, DocState>(env, *doc));
}

platform::Reply render_page(CommandEnv& env, const CommandCall& call) {
  // Taken first, before the arguments are read, so it marks when the page asked and not when the
  // engine got round to it. WantedPages::render_skipped compares it with the view's record:
  // stamped at 100 ms, a render of a page missing from a record made at 110 ms is skipped, while a
  // record made at 90 ms leaves it to be drawn.
  const pdf::Instant stamp = std::chrono::steady_clock::now();
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  auto uid = in.get<std::uint32_t>("uid");
  auto width = in.get<std::uint32_t>("width");
  auto thumb = in.get<bool>("thumb");
  // A close-up asks for [x, y, w, h] of the page drawn `width` wide.
  auto rect = in.get_optional<std::vector<std::uint32_t>>("rect");
  if (!in) return in.error();
  // Must precede the indexing below, which reads four elements unchecked. A rect of three numbers
  // ends here with the error and the engine isn't asked; a missing rect passes and leaves part
  // empty.
  if (*rect && (*rect)->size() != 4) return platform::Reply::error("rect must be [x, y, width, height]");
  std::optional<pdf::PixelRect> part;
  if (const auto& r = *rect) part = pdf::PixelRect{(*r)[0], (*r)[1], (*r)[2], (*r)[3]};
  // In rq::Render the part follows the reply, unlike the other requests built here, where the
  // reply comes last. The answer is raw bitmap bytes, so it goes out through bytes_reply and not
  // as JSON.
  return velmo::shell::bytes_reply(ask<pdf::Bytes>(env, [&](Reply<pdf::Bytes> r) {
    return rq::Render{*doc, *uid, *width, *thumb, stamp, std::move(r), part};
  }));
}

platform::Reply edit_doc(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  // An edit has its own reader, pdf::read_edit, handed in here; its failures surface through the
  // same check on `in` as those of the plain arguments.
  auto edit = in.get<pdf::Edit>("edit", pdf::read_edit);
  if (!in) return in.error();
  // The edit is moved into the request, so it must not be used after this call.
  return state_reply(ask<DocState>(env, [&](Reply<DocState> r) { return rq::Edit{*doc, std::move(*edit), std::move(r)}; }));
}

platform::Reply save_doc(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  auto dest = in.get_optional<json::PathText>("dest");
  auto copy = in.get<bool>("copy");
  auto lock = in.get_optional<bool>("lock");
  if (!in) return in.error();
  // Without "dest" an empty optional goes to engine_save, not an empty path. A missing "lock"
  // counts as true, in line with email_copy, where the setting is on unless stored as false.
  return state_reply(pdf::engine_save(engine_of(env), *doc, to_path(*dest), *copy, lock->value_or(true)));
}

platform::Reply forget_versions(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto path = in.get<json::PathText>("path");
  if (!in) return in.error();
  // The reply is the number the engine gives back, not a document state, since this command names
  // a path and no open document.
  return count_reply(
      ask<std::uint64_t>(env, [&](Reply<std::uint64_t> r) { return rq::ForgetVersions{to_path(*path), std::move(r)}; }));
}

platform::Reply combine_files(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto paths = in.get<std::vector<json::PathText>>("paths");
  if (!in) return in.error();
  std::vector<fs::path> files;
  // The order of "paths" is kept and repeated entries stay, so the engine sees the list just as
  // the page sent it.
  for (const json::PathText& path : *paths) files.push_back(to_path(path));
  return state_reply(ask<DocState>(env, [&](Reply<DocState> r) { return rq::Combine{std::move(files), std::move(r)}; }));
}

platform::Reply n_up(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  auto cols = in.get<std::uint8_t>("cols");
  auto rows = in.get<std::uint8_t>("rows");
  auto booklet = in.get<bool>("booklet");
  if (!in) return in.error();
  // Cols and rows come from the page as 8-bit numbers and go on unchecked for zero; their meaning
  // is left to the engine.
  return state_reply(
      ask<DocState>(env, [&](Reply<DocState> r) { return rq::NUp{*doc, *cols, *rows, *booklet, std::move(r)}; }));
}

platform::Reply search(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  auto query = in.get<std::string>("query");
  auto from = in.get<std::uint32_t>("from");
  auto count = in.get<std::uint32_t>("count");
  if (!in) return in.error();
  // The engine answers with JSON text, so std::string as the result type sends it on as it stands,
  // without a parse and a second write.
  return value_reply(ask<std::string>(
      env, [&](Reply<std::string> r) { return rq::Search{*doc, *query, *from, *count, std::move(r)}; }));
}

platform::Reply find_text(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  auto query = in.get<std::string>("query");
  auto match_case = in.get<bool>("matchCase");
  auto whole_word = in.get<bool>("wholeWord");
  auto from = in.get<std::uint32_t>("from");
  auto count = in.get<std::uint32_t>("count");
  if (!in) return in.error();
  // The two flags sit side by side in the request and are both bool, so swapping them would still
  // compile; keep them in the order match_case, whole_word.
  return value_reply(ask<std::string>(env, [&](Reply<std::string> r) {
    return rq::FindText{*doc, *query, *match_case, *whole_word, *from, *count, std::move(r)};
  }));
}

// From here to page_labels the commands differ just in their request type. Those with a page go
// through page_json and read "doc" and then "uid"; the others go through doc_json and read "doc"
// alone.
platform::Reply page_text(CommandEnv& env, const CommandCall& call) { return page_json<rq::PageText>(env, call); }
platform::Reply page_links(CommandEnv& env, const CommandCall& call) { return page_json<rq::PageLinks>(env, call); }
platform::Reply list_annots(CommandEnv& env, const CommandCall& call) {
  // The annotations arrive as finished JSON text, hence std::string in place of the default
  // pdf::Json.
  return page_json<rq::ListAnnots, std::string>(env, call);
}
platform::Reply list_fields(CommandEnv& env, const CommandCall& call) { return page_json<rq::ListFields>(env, call); }
platform::Reply text_blocks(CommandEnv& env, const CommandCall& call) { return page_json<rq::TextBlocks>(env, call); }
platform::Reply find_fields(CommandEnv& env, const CommandCall& call) { return doc_json<rq::FindFields>(env, call); }
platform::Reply redaction_marks(CommandEnv& env, const CommandCall& call) {
  return doc_json<rq::RedactionMarks>(env, call);
}
platform::Reply doc_properties(CommandEnv& env, const CommandCall& call) {
  return doc_json<rq::DocProperties>(env, call);
}
platform::Reply list_attachments(CommandEnv& env, const CommandCall& call) {
  return doc_json<rq::ListAttachments>(env, call);
}
platform::Reply outline(CommandEnv& env, const CommandCall& call) { return doc_json<rq::Outline>(env, call); }
platform::Reply outline_tree(CommandEnv& env, const CommandCall& call) { return doc_json<rq::OutlineTree>(env, call); }
platform::Reply page_labels(CommandEnv& env, const CommandCall& call) { return doc_json<rq::PageLabels>(env, call); }

platform::Reply word_count(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  if (!in) return in.error();
  return count_reply(ask_doc<rq::WordCount, std::uint64_t>(env, *doc));
}

platform::Reply blank_pages(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  if (!in) return in.error();
  // The answer lists page uids, not positions, so it can be passed on as the "uids" of
  // export_pages. Without blank pages the reply is [].
  auto uids = ask_doc<rq::BlankPages, std::vector<pdf::PageUid>>(env, *doc);
  if (!uids) return platform::Reply::error(uids.error());
  return velmo::shell::json_reply(nlohmann::json(*uids));
}

platform::Reply compare_docs(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto older = in.get<std::uint32_t>("older");
  auto newer = in.get<std::uint32_t>("newer");
  if (!in) return in.error();
  // Both ids have the same type, so the compiler won't notice a swap; the older document goes
  // first.
  return value_reply(
      ask<pdf::Json>(env, [&](Reply<pdf::Json> r) { return rq::CompareDocs{*older, *newer, std::move(r)}; }));
}

platform::Reply optimize_preview(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  auto linearize = in.get<bool>("linearize");
  // Left out, it stays an empty optional all the way into the request, so the engine can tell "no
  // shrinking asked for" from a set of shrink values.
  auto shrink = in.get_optional<pdf::Shrink>("shrink");
  if (!in) return in.error();
  auto sizes = ask<pdf::SizePreview>(env, [&](Reply<pdf::SizePreview> r) {
    return rq::OptimizePreview{*doc, *linearize, *shrink, std::move(r)};
  });
  if (!sizes) return platform::Reply::error(sizes.error());
  // The page tells the two sizes apart by place alone: the present one first, the smaller one
  // second. Sizes of 900 and 400 give [900,400].
  return velmo::shell::json_reply(nlohmann::json::array({sizes->now, sizes->smaller}));
}

platform::Reply export_pages(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  auto uids = in.get<std::vector<std::uint32_t>>("uids");
  auto dest = in.get<json::PathText>("dest");
  if (!in) return in.error();
  // The uid list is moved into the request while the path is converted inside the builder, so
  // nothing else may read uids afterwards.
  return done_reply(ask<pdf::Done>(
      env, [&](Reply<pdf::Done> r) { return rq::ExportPages{*doc, std::move(*uids), to_path(*dest), std::move(r)}; }));
}

platform::Reply export_images(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  auto uids = in.get<std::vector<std::uint32_t>>("uids");
  auto dir = in.get<json::PathText>("dir");
  auto format = in.get<std::string>("format");
  auto dpi = in.get<float>("dpi");
  if (!in) return in.error();
  // Answers with a count where export_pages answers null. The format is passed on as text and the
  // dpi as a float, both unchecked here, so a bad value has to come back as the engine's error.
  return count_reply(ask<std::uint64_t>(env, [&](Reply<std::uint64_t> r) {
    return rq::ExportImages{*doc, std::move(*uids), to_path(*dir), *format, *dpi, std::move(r)};
  }));
}

platform::Reply export_text(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  auto dest = in.get<json::PathText>("dest");
  if (!in) return in.error();
  return done_reply(
      ask<pdf::Done>(env, [&](Reply<pdf::Done> r) { return rq::ExportText{*doc, to_path(*dest), std::move(r)}; }));
}

platform::Reply extract_pictures(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  auto dir = in.get<json::PathText>("dir");
  if (!in) return in.error();
  // A count of 0 is a success and reaches the page as the number 0, not as null or an error.
  return count_reply(ask<std::uint64_t>(
      env, [&](Reply<std::uint64_t> r) { return rq::ExtractPictures{*doc, to_path(*dir), std::move(r)}; }));
}

platform::Reply save_attachment(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  auto name = in.get<std::string>("name");
  auto dest = in.get<json::PathText>("dest");
  if (!in) return in.error();
  // The attachment is picked by name, and dest is a separate argument: the name from the document
  // takes no part in the path built here.
  return done_reply(ask<pdf::Done>(
      env, [&](Reply<pdf::Done> r) { return rq::SaveAttachment{*doc, *name, to_path(*dest), std::move(r)}; }));
}

platform::Reply text_edit_begin(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  auto uid = in.get<std::uint32_t>("uid");
  auto objects = in.get<std::vector<std::uint32_t>>("objects");
  if (!in) return in.error();
  // The edit isn't kept on this side: the later update and end calls name just the document, so
  // the engine has to hold the open edit between them.
  return value_reply(ask<pdf::Json>(
      env, [&](Reply<pdf::Json> r) { return rq::TextEditBegin{*doc, *uid, std::move(*objects), std::move(r)}; }));
}

// [DocState, layout].
platform::Reply text_edit_update(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  auto text = in.get<std::string>("text");
  if (!in) return in.error();
  auto updated = ask<pdf::TextEditUpdated>(
      env, [&](Reply<pdf::TextEditUpdated> r) { return rq::TextEditUpdate{*doc, std::move(*text), std::move(r)}; });
  if (!updated) return platform::Reply::error(updated.error());
  // The state is already JSON text and the layout still a value, so just the layout is written out
  // before both are put between brackets. Wrapping the state text in a JSON value instead would
  // send it as a quoted string. A state of {"a":1} and a layout of [] give [{"a":1},[]].
  return velmo::shell::json_text_reply(fmt::format("[{},{}]", pdf::doc_state_json(updated->state),
                                                   velmo::json::write_json(updated->layout)));
}

platform::Reply text_edit_end(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  if (!in) return in.error();
  // Takes no text: what the edit ends with is what the updates before it sent. The reply is a bare
  // state, without the layout that an update adds.
  return state_reply(ask_doc<rq::TextEditEnd, DocState>(env, *doc));
}

}  // namespace ostrane::shell::commands
