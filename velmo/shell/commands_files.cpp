// The file tools: combining files, n-up sheets and booklets, exporting pages,
// e-mailing a copy, repairing and measuring compression with qpdf, saving
// pictures, and reading bookmarks, properties, page numbering and attached
// files. None of them changes the open document: whatever they make is a new
// file, whose path they answer.
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "velmo/edit_records/marks_records.h"
#include "velmo/edit/text_edit/text_edit_commands.h"
#include "velmo/files/attachment_use.h"
#include "velmo/files/attachments.h"
#include "velmo/files/combine_job.h"
#include "velmo/files/doc_properties.h"
#include "velmo/files/doc_tools.h"
#include "velmo/base/file_paths.h"
#include "velmo/files/label_ranges.h"
#include "velmo/files/mail_handoff.h"
#include "velmo/files/n_up_job.h"
#include "velmo/files/n_up_layout.h"
#include "velmo/files/outline_tree.h"
#include "velmo/files/repair.h"
#include "velmo/files/safe_file_name.h"
#include "velmo/files/same_file_refusal.h"
#include "velmo/files/save_pictures_job.h"
#include "velmo/files/user_temp.h"
#include "velmo/files/write_check.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/page_copy.h"
#include "velmo/save/engine_save_jobs.h"
#include "velmo/save/save_pipeline.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"
#include "velmo/base/file_io.h"
#include "velmo/base/json/path.h"
#include "velmo/services/system_open.h"
#include "velmo/text/utf8.h"

namespace velmo::shell::commands {
namespace {

namespace fs = std::filesystem;
using pdf::DocId;
using pdf::EngineResult;
using Text = std::expected<std::string, std::string>;

constexpr std::string_view kSelectPagesFirst = "Select pages first.";
constexpr std::string_view kQpdfMissingForCompress =
    "qpdf is missing from this install, so Velmo can't compress files. Reinstall Velmo to put it back.";
constexpr std::string_view kCantShrinkYet =
    "Velmo can't shrink pictures yet, so it can't measure that choice. Keep the pictures as they are to measure.";

pdf::EngineHandle& engine_of(CommandEnv& env) { return *app_of(env).engine; }

// Makes text that can go into a JSON reply: a path on this platform may hold any bytes, while JSON
// text has to be UTF-8. Sequences that don't decode become the replacement character, so such a
// result is for showing and may no longer name the file.
std::string valid_text(std::string_view bytes) {
  std::string out;
  // The loop has no step of its own: decoding moves `pos` past what it has read.
  for (std::size_t pos = 0; pos < bytes.size();) text::append_utf8(out, text::next_code_point_or_replacement(bytes, pos));
  return out;
}

// Gives the tools that answer one string their common reply: the error text as an error, the
// string as a JSON string.
platform::Reply text_reply(const Text& result) {
  if (!result) return platform::Reply::error(result.error());
  return json_reply(nlohmann::ordered_json(*result));
}

// Runs `job` on the engine thread with the library alone and waits for it.
template <class T, class Job>
EngineResult<T> with_engine(pdf::EngineHandle& engine, Job&& job) {
  return engine.call<T>([&](pdf::ReplySender<T> reply) {
    // The request takes over the job and the reply sender, so this closure can be run only once.
    return pdf::EngineRequest(pdf::request::WithEngine{
        [job = std::forward<Job>(job), reply = std::move(reply)](const pdfium::Pdfium& library) mutable {
          pdf::send_reply(reply, job(library));
        }});
  });
}

// True unless the stored value is the boolean false.
bool lock_signatures(const AppState& app) {
  const SettingsMap settings = app.settings.read();
  const auto found = settings.find("lockSignatures");
  // A missing entry or one of another type counts as true. With the text "false" stored,
  // signatures are still locked; only a real boolean false turns this off.
  return !(found != settings.end() && found->second.is_boolean() && !found->second.get<bool>());
}

markup::Units units_of(const AppState& app) {
  const Prefs prefs = app.prefs.get();
  return markup::Units{prefs.length_unit, prefs.area_unit};
}

// The install's qpdf when it is still a file there.
std::optional<fs::path> qpdf_of(const AppState& app) {
  // With an error code passed in, a path that can't be examined counts as no qpdf instead of
  // throwing. The check is made at each call, so a program removed while the app runs is noticed.
  std::error_code error;
  if (app.qpdf_program && fs::is_regular_file(*app.qpdf_program, error)) return app.qpdf_program;
  return std::nullopt;
}

std::expected<fs::path, std::string> temp_root(const AppState& app) {
  return files::user_temp_folder(files::temp_base([&app](const char* name) { return app.env(name); }));
}

// Returns a copy of the path, because the lock ends with this function and a reference into the
// session would then be unprotected. A document without a session gives the closed text as its
// error.
std::expected<std::string, std::string> session_path(AppState& app, DocId doc) {
  std::lock_guard lock(app.sessions->lock);
  const markup::DocSession* session = markup::find_session(*app.sessions, doc);
  if (!session) return std::unexpected(std::string(markup::closed_text));
  return session->path;
}

// Writes the document with its markups to `dest` as a copy: no qpdf step,
// protection as it stands, the open password for the markup update.
std::expected<pdf::SaveResult, std::string> write_copy_with_markups(AppState& app, DocId doc, pdf::DocSaveData data,
                                                                   const fs::path& dest,
                                                                   const fs::path& versions_root) {
  // Held through the whole write, since `session` points into the map and closing a document
  // erases its entry under this same lock.
  std::lock_guard lock(app.sessions->lock);
  markup::DocSession* session = markup::find_session(*app.sessions, doc);
  if (!session) return std::unexpected(std::string(markup::closed_text));
  pdf::WriteRequest request;
  request.doc_bytes = std::move(data.bytes);
  request.labels = std::move(data.labels);
  request.dest = dest;
  request.copy = true;
  request.units = units_of(app);
  request.versions_root = versions_root;
  // Of the options that came with the bytes only the password is passed on; the others keep their
  // defaults, which is what leaves out the qpdf step.
  request.options.password = data.options.password;
  return pdf::write_pdf_file(*session, std::move(request), app.markup_file_steps);
}

std::expected<std::string, std::string> read_and_remove(const fs::path& file) {
  // The result, with its error code, is stored before the file is removed, so the removal can't
  // disturb the error that is reported. The file goes whether or not it could be read.
  auto bytes = read_whole_file(file);
  ::unlink(file.c_str());
  if (!bytes) return std::unexpected(errno_text(bytes.error()));
  return std::move(*bytes);
}

// Stops a tool from writing its result over the document it was made from. It fails as well when
// the document has no session, so callers need no check of their own for that.
std::expected<void, std::string> refuse_own_file(AppState& app, DocId doc, const fs::path& dest) {
  auto own = session_path(app, doc);
  if (!own) return std::unexpected(own.error());
  if (files::same_file_path(dest, *own)) return std::unexpected(std::string(files::kDestinationIsSource));
  return {};
}

// Imposes the document with its markups in three stages: a temporary copy is written with the
// markups in it, its bytes are read back, and the engine lays those out on new sheets. The detour
// through a file is needed because the markups live in the session and only the file writer puts
// them into a PDF.
Text n_up_body(AppState& app, DocId doc, std::uint32_t cols, std::uint32_t rows, bool booklet, const fs::path& dest) {
  if (!files::layout_in_range(cols, rows)) return std::unexpected(std::string(files::kLayoutOutOfRange));
  // Page edits take this lock too, so the settled text, the fetched bytes and the session's
  // markups all belong to the same state of the document.
  ChangeLock::Held held = app.change_lock.acquire();
  if (auto refused = files::refuse_write(*app.sessions, doc)) return std::unexpected(*refused);
  // Has to come before the bytes are fetched; text still being edited would otherwise be absent
  // from them.
  if (auto settled = text_edit::settle_text_edit({*app.engine, *app.sessions}, doc); !settled)
    return std::unexpected(settled.error());
  if (auto own = refuse_own_file(app, doc, dest); !own) return std::unexpected(own.error());
  auto data = pdf::fetch_doc_bytes(*app.engine, doc, true, std::nullopt);
  if (!data) return std::unexpected(data.error());
  auto root = temp_root(app);
  if (!root) return std::unexpected(root.error());
  // For process 4120 and document 3 this is velmo-nup-4120-3.pdf. The process number keeps two
  // running apps apart, and within one app the change lock keeps two runs apart.
  const fs::path temp = *root / fmt::format("velmo-nup-{}-{}.pdf", ::getpid(), doc);
  // Copies the password now, because `data` is moved away in the next step. The bytes stay empty
  // until the temporary copy has been read.
  files::NUpRequest request{{}, data->options.password, booklet, cols, rows};
  if (auto written = write_copy_with_markups(app, doc, std::move(*data), temp, *root); !written)
    return std::unexpected(written.error());
  auto bytes = read_and_remove(temp);
  if (!bytes) return std::unexpected(bytes.error());
  request.bytes = std::move(*bytes);
  auto imposed = with_engine<std::string>(*app.engine, [request = std::move(request)](const pdfium::Pdfium& library) {
    return files::n_up_job(library, request);
  });
  if (!imposed) return std::unexpected(imposed.error());
  // The finished sheets are wholly in memory by now, so a failure in an earlier stage leaves
  // whatever is at `dest` untouched.
  if (auto written = write_file_atomic(dest, *imposed, NewFileMode::like_documents); !written)
    return std::unexpected(written.error());
  return valid_text(dest.native());
}

// Works from the files on disk, not from open documents, so it needs neither the change lock nor a
// session, and unsaved changes are not part of the result.
Text combine_body(AppState& app, const std::vector<std::string>& paths, const fs::path& dest) {
  if (paths.empty()) return std::unexpected(std::string(files::kNoFilesToCombine));
  std::vector<files::CombineInput> inputs;
  for (const std::string& path : paths) {
    // Each file is read whole before the engine starts and before anything is written. One
    // unreadable file ends the job with its path in the message, and a destination that is also an
    // input has been read in full by the time it is replaced.
    auto bytes = read_whole_file(path);
    if (!bytes) return std::unexpected(fmt::format("could not read {}: {}", path, errno_text(bytes.error())));
    inputs.push_back({path, std::move(*bytes)});
  }
  auto combined = with_engine<std::string>(*app.engine, [inputs = std::move(inputs)](const pdfium::Pdfium& library) {
    return files::combine_job(library, inputs);
  });
  if (!combined) return std::unexpected(combined.error());
  if (auto written = write_file_atomic(dest, *combined, NewFileMode::like_documents); !written)
    return std::unexpected(written.error());
  return valid_text(dest.native());
}

// The copied pages as a new file's bytes. `labels` has one entry for each page in the same order,
// or is absent when none of the pages carries a label.
struct ExportedPages {
  pdf::Bytes bytes;
  std::optional<pdf::PageLabels> labels;
};

// The chosen pages, in the order asked, copied from the document's bytes
// without the app's own markups (those are written again from the copies).
EngineResult<ExportedPages> export_pages_job(pdf::EngineHandle& engine, DocId doc, pdf::Bytes source,
                                             std::vector<std::uint32_t> uids) {
  return engine.with_doc<ExportedPages>(doc, [source = std::move(source),
                                              uids = std::move(uids)](pdf::EngineDoc& d) -> EngineResult<ExportedPages> {
    const pdfium::Pdfium& library = d.pdf;
    // The bytes are loaded as a second document, apart from the open one, and need the same
    // password to open.
    auto copy = pdfium::load_document(library, std::string(source.begin(), source.end()), d.password);
    if (!copy) return std::unexpected(copy.error().text);
    pdf::PageLabels labels;
    std::vector<int> indices;
    // Follows the order asked, not the order in the document. With pages 7, 9, 12 and the request
    // 12, 7 the indices become 2, 0. A page asked for twice is listed twice, and an unknown one
    // ends the whole export.
    for (std::uint32_t uid : uids) {
      const auto found = std::find_if(d.pages.begin(), d.pages.end(), [&](const pdf::PageEntry& p) { return p.uid == uid; });
      if (found == d.pages.end()) return std::unexpected(std::string(pdf::kPageNotFound));
      // A place in the open document's list is used as a page index in the reloaded bytes. That
      // holds only if no page edit came between fetching the bytes and this job, which the
      // caller's change lock ensures.
      indices.push_back(static_cast<int>(found - d.pages.begin()));
      labels.push_back(found->label);
    }
    auto out = pdf::copy_pages_to_new(library, copy->get(), indices);
    if (!out) return std::unexpected(out.error());
    auto saved = pdfium::save_document(library, out->get());
    if (!saved) return std::unexpected(saved.error());
    ExportedPages pages{pdf::Bytes(saved->begin(), saved->end()), std::nullopt};
    // One labelled page is enough to pass the list on; the pages without a label then keep their
    // empty entry, so places still match.
    if (std::any_of(labels.begin(), labels.end(), [](const auto& l) { return l.has_value(); })) pages.labels = labels;
    return pages;
  });
}

// Collects the markups of the chosen pages from the session and the pages themselves from the
// engine, then has the file writer join the two into one new file.
Text export_pages_body(AppState& app, DocId doc, std::vector<std::uint32_t> uids, const fs::path& dest) {
  if (uids.empty()) return std::unexpected(std::string(kSelectPagesFirst));
  ChangeLock::Held held = app.change_lock.acquire();
  if (auto refused = files::refuse_write(*app.sessions, doc)) return std::unexpected(*refused);
  if (auto settled = text_edit::settle_text_edit({*app.engine, *app.sessions}, doc); !settled)
    return std::unexpected(settled.error());
  if (auto own = refuse_own_file(app, doc, dest); !own) return std::unexpected(own.error());
  std::vector<markup::PageMarkupBundle> bundles;
  {
    // Covers only the copying of the markups and ends before the engine work, so other commands
    // can use the sessions meanwhile. The change lock stays held and keeps edits out between the
    // two.
    std::lock_guard lock(app.sessions->lock);
    const markup::DocSession* session = markup::find_session(*app.sessions, doc);
    if (!session) return std::unexpected(std::string(markup::closed_text));
    // Makes one bundle for each requested page, in the same order as the pages are copied later.
    // The two lists must stay in step, or markups would land on the wrong page.
    for (std::uint32_t uid : uids) {
      auto bundle = markup::markups_for_pages(*session, uid);
      if (!bundle) return std::unexpected(std::string(pdf::kPageNotFound));
      bundles.push_back(std::move(*bundle));
    }
  }
  auto data = pdf::fetch_doc_bytes(*app.engine, doc, true, std::nullopt);
  if (!data) return std::unexpected(data.error());
  auto pages = export_pages_job(*app.engine, doc, std::move(data->bytes), std::move(uids));
  if (!pages) return std::unexpected(pages.error());

  // A session made only for this file. It never enters the app's map, so the write below needs no
  // sessions' lock.
  markup::DocSession session = markup::new_pages_session(std::move(bundles));
  pdf::WriteRequest request;
  request.doc_bytes = std::move(pages->bytes);
  request.labels = std::move(pages->labels);
  request.dest = dest;
  request.copy = true;
  request.units = units_of(app);
  request.versions_root = app.data_dir / "versions";
  auto written = pdf::write_pdf_file(session, std::move(request), app.markup_file_steps);
  if (!written) return std::unexpected(written.error());
  // Answers the path the writer reports, not the one that was asked for.
  return written->path;
}

// "<name>.pdf" made safe, the extension added unless it is there in any case.
std::string copy_name(const std::string& document_path) {
  const std::string name = files::file_name_text(document_path);
  std::string safe = name.empty() ? std::string("Drawing.pdf") : files::safe_file_name(name);
  // A name shorter than four bytes is taken whole: the subtraction would wrap around and `substr`
  // would throw. Once made safe, "Plan.PDF" has the tail ".pdf" after lowering and stays as it is,
  // while "Plan" becomes "Plan.pdf".
  std::string tail = safe.size() >= 4 ? safe.substr(safe.size() - 4) : safe;
  // Lowers ASCII letters only, whatever the locale, and only in the tail, so the name itself keeps
  // its capitals.
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (tail != ".pdf") safe += ".pdf";
  return safe;
}

// Saves a copy under the document's own name into a temporary folder and hands it to the mail
// program. The settings are read up front, before a lock is held.
Text email_copy_body(AppState& app, DocId doc) {
  const markup::Units units = units_of(app);
  const bool locks = lock_signatures(app);
  auto own = session_path(app, doc);
  if (!own) return std::unexpected(own.error());
  auto root = temp_root(app);
  if (!root) return std::unexpected(root.error());
  // The folder is made for this call, so the attachment can bear the plain document name without a
  // number added to it.
  auto folder = files::new_call_folder(*root, "Velmo email", doc);
  if (!folder) return std::unexpected(folder.error());
  const fs::path dest = *folder / copy_name(*own);
  {
    // The block ends the hold before the mail program is called, so edits don't wait for it.
    ChangeLock::Held held = app.change_lock.acquire();
    if (auto settled = text_edit::settle_text_edit({*app.engine, *app.sessions}, doc); !settled)
      return std::unexpected(settled.error());
    pdf::SaveDocContext context{*app.engine,      *app.sessions, app.write_markups, app.markup_file_steps,
                                app.data_dir / "versions", units, locks, qpdf_of(app), false, std::nullopt};
    auto saved = pdf::save_doc(context, doc, dest, true);
    if (!saved) return std::unexpected(saved.error());
  }
  const std::string subject = valid_text(dest.stem().native());
  // A handoff that fails is not an error: the copy exists, so its path is answered in place of the
  // word "sent" and the file can still be attached by hand.
  if (files::send_mail(subject, dest)) return std::string("sent");
  return valid_text(dest.native());
}

// Works on a file on disk and takes no lock. Without a destination it picks an unused path derived
// from the source, and the check against overwriting the source applies to either choice.
Text repair_body(AppState& app, const fs::path& path, const std::optional<fs::path>& dest) {
  const std::optional<fs::path> qpdf = qpdf_of(app);
  if (!qpdf) return std::unexpected(std::string(files::kQpdfMissingForRepair));
  const fs::path target = dest ? *dest : unique_path_for(files::repaired_copy_path(path));
  if (files::same_file_path(target, path)) return std::unexpected(std::string(files::kDestinationIsSource));
  return files::repair_file(*qpdf, path, target);
}

// A file that can't be examined counts as 0 bytes, so a preview can answer 0 as the size before.
std::uint64_t size_or_zero(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// Measures by doing: the document is written with its markups through qpdf to a temporary file,
// whose size is taken before it is removed. The answer is the size before and the size after.
std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> compress_preview_body(
    AppState& app, DocId doc, bool linearize, const std::optional<edit::Shrink>& shrink) {
  ChangeLock::Held held = app.change_lock.acquire();
  if (auto refused = files::refuse_write(*app.sessions, doc)) return std::unexpected(*refused);
  if (auto settled = text_edit::settle_text_edit({*app.engine, *app.sessions}, doc); !settled)
    return std::unexpected(settled.error());
  auto own = session_path(app, doc);
  if (!own) return std::unexpected(own.error());
  // The size of the file on disk as last saved; changes made since then count only in the size
  // after.
  const std::uint64_t before = size_or_zero(*own);
  if (shrink) return std::unexpected(std::string(kCantShrinkYet));
  auto data = pdf::fetch_doc_bytes(*app.engine, doc, true, qpdf_of(app));
  if (!data) return std::unexpected(data.error());
  data->options.optimize = pdf::Optimize{linearize};
  // Other copies can be written without qpdf, but here its effect is the very thing measured, so
  // its absence has to end the job.
  if (!data->options.qpdf_path) return std::unexpected(std::string(kQpdfMissingForCompress));
  auto root = temp_root(app);
  if (!root) return std::unexpected(root.error());
  const fs::path temp = *root / fmt::format("velmo-compress-{}-{}-{}.pdf", ::getpid(), doc, files::time_stamp_hex());
  // Called on the spot so that the sessions' lock ends with the write, and so that each early
  // return inside still passes through the removal of the temporary file below.
  std::expected<pdf::SaveResult, std::string> written = [&]() -> std::expected<pdf::SaveResult, std::string> {
    std::lock_guard lock(app.sessions->lock);
    markup::DocSession* session = markup::find_session(*app.sessions, doc);
    if (!session) return std::unexpected(std::string(markup::closed_text));
    pdf::WriteRequest request;
    request.doc_bytes = std::move(data->bytes);
    request.labels = std::move(data->labels);
    request.dest = temp;
    request.copy = true;
    request.units = units_of(app);
    request.versions_root = *root;
    request.options = std::move(data->options);
    return pdf::write_pdf_file(*session, std::move(request), app.markup_file_steps);
  }();
  struct stat info {};
  const bool measured = ::stat(temp.c_str(), &info) == 0;
  // Kept before the file is removed, since that call may set `errno` anew. The value means
  // something only when `measured` is false.
  const int measure_error = errno;
  ::unlink(temp.c_str());
  // The write's own error comes first: after a failed write the file may be missing too, and that
  // message would hide the cause.
  if (!written) return std::unexpected(written.error());
  if (!measured) return std::unexpected(errno_text(measure_error));
  return std::pair{before, static_cast<std::uint64_t>(info.st_size)};
}

EngineResult<std::string> request_attachment(pdf::EngineHandle& engine, DocId doc, std::string name) {
  return engine.with_doc<std::string>(doc, [name = std::move(name)](pdf::EngineDoc& d) {
    return files::read_attachment_by_name(d.pdf, d.handle(), name);
  });
}

// Has three outcomes: an error, a path when the app itself is to open the copy, and no value when
// the system's handler has been given it.
std::expected<std::optional<std::string>, std::string> open_attachment_body(AppState& app, DocId doc,
                                                                            const std::string& name) {
  const std::string safe = files::safe_file_name(name);
  const files::AttachmentUse use = files::openable_attachment(safe);
  // Decided from the name before anything is read or written, so a refused kind never reaches the
  // disk.
  if (use == files::AttachmentUse::save_only) return std::unexpected(std::string(files::kOnlySomeFilesOpen));
  // Looks the attachment up by the name as given; the one made safe may differ from the document's
  // entry and serves only for the copy.
  auto bytes = request_attachment(*app.engine, doc, name);
  if (!bytes) return std::unexpected(bytes.error());
  auto root = temp_root(app);
  if (!root) return std::unexpected(root.error());
  // Document number and time stamp form a folder for the copy, so attachments of the same name
  // from different documents don't meet and the file keeps its name.
  const fs::path copy = *root / "Velmo attachments" / fmt::format("{}-{}", doc, files::time_stamp_hex()) / safe;
  if (auto written = write_file_atomic(copy, *bytes); !written) return std::unexpected(written.error());
  if (use == files::AttachmentUse::velmo) return valid_text(copy.native());
  if (auto opened = open_with_system_handler(copy.string()); !opened) return std::unexpected(opened.error());
  return std::nullopt;
}

}  // namespace

platform::Reply combine_files(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "combine_files");
  auto paths = in.get<std::vector<json::PathText>>("paths");
  auto dest = in.get<json::PathText>("dest");
  if (!in) return in.error();
  return text_reply(combine_body(app_of(env), json::path_texts(std::move(*paths)), dest->text));
}

platform::Reply compress_preview(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "compress_preview");
  auto doc = in.get<DocId>("doc");
  auto linearize = in.get<bool>("linearize");
  auto shrink = in.get<std::optional<edit::Shrink>>("shrink");
  if (!in) return in.error();
  // `shrink` is an optional inside the reader's own result: after the check above, `*shrink` may
  // still be empty, which means the pictures stay as they are.
  auto sizes = compress_preview_body(app_of(env), *doc, *linearize, *shrink);
  if (!sizes) return platform::Reply::error(sizes.error());
  // The order is fixed: size before first, size after second, as in [5000000, 3200000].
  return json_reply(nlohmann::ordered_json::array({sizes->first, sizes->second}));
}

platform::Reply doc_properties(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "doc_properties");
  auto doc = in.get<DocId>("doc");
  if (!in) return in.error();
  return json_reply(engine_of(env).with_doc<nlohmann::ordered_json>(
      *doc, [](pdf::EngineDoc& d) -> EngineResult<nlohmann::ordered_json> { return files::doc_properties_job(d); }));
}

platform::Reply doc_tools(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "doc_tools");
  auto doc = in.get<DocId>("doc");
  if (!in) return in.error();
  return json_reply(engine_of(env).with_doc<nlohmann::ordered_json>(
      *doc, [](pdf::EngineDoc& d) -> EngineResult<nlohmann::ordered_json> { return files::doc_tools_job(d); }));
}

platform::Reply email_copy(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "email_copy");
  auto doc = in.get<DocId>("doc");
  if (!in) return in.error();
  return text_reply(email_copy_body(app_of(env), *doc));
}

platform::Reply export_pages(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "export_pages");
  auto doc = in.get<DocId>("doc");
  auto uids = in.get<std::vector<std::uint32_t>>("uids");
  auto dest = in.get<json::PathText>("dest");
  if (!in) return in.error();
  return text_reply(export_pages_body(app_of(env), *doc, std::move(*uids), dest->text));
}

platform::Reply label_ranges(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "label_ranges");
  auto doc = in.get<DocId>("doc");
  if (!in) return in.error();
  return json_reply(engine_of(env).with_doc<nlohmann::ordered_json>(
      *doc, [](pdf::EngineDoc& d) -> EngineResult<nlohmann::ordered_json> {
        // One entry for each page in document order, empty ones included, because a range is found
        // from the places in the list.
        std::vector<std::optional<std::string>> labels;
        for (const pdf::PageEntry& page : d.pages) labels.push_back(page.label);
        return files::label_ranges_json(labels);
      }));
}

platform::Reply list_attachments(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "list_attachments");
  auto doc = in.get<DocId>("doc");
  if (!in) return in.error();
  return json_reply(engine_of(env).with_doc<nlohmann::ordered_json>(
      *doc, [](pdf::EngineDoc& d) -> EngineResult<nlohmann::ordered_json> {
        return files::attachments_json(files::list_attachments_job(d.pdf, d.handle()));
      }));
}

platform::Reply n_up(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "n_up");
  auto doc = in.get<DocId>("doc");
  auto cols = in.get<std::uint8_t>("cols");
  auto rows = in.get<std::uint8_t>("rows");
  auto booklet = in.get<bool>("booklet");
  auto dest = in.get<json::PathText>("dest");
  if (!in) return in.error();
  return text_reply(n_up_body(app_of(env), *doc, *cols, *rows, *booklet, dest->text));
}

platform::Reply open_attachment(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "open_attachment");
  auto doc = in.get<DocId>("doc");
  auto name = in.get<std::string>("name");
  if (!in) return in.error();
  auto opened = open_attachment_body(app_of(env), *doc, *name);
  if (!opened) return platform::Reply::error(opened.error());
  // The outer result has passed its check; the inner value may still be empty, and then the reply
  // is null because nothing is left for the page to open.
  if (!*opened) return null_reply();
  return json_reply(nlohmann::ordered_json(**opened));
}

platform::Reply outline_tree(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "outline_tree");
  auto doc = in.get<DocId>("doc");
  if (!in) return in.error();
  return json_reply(engine_of(env).with_doc<nlohmann::ordered_json>(
      *doc, [](pdf::EngineDoc& d) -> EngineResult<nlohmann::ordered_json> {
        // The tree is read and turned into JSON within the same job, so only finished JSON leaves
        // it and nothing in the reply refers to the document.
        auto tree = files::outline_tree_job(d);
        if (!tree) return std::unexpected(tree.error());
        return files::outline_tree_json(*tree);
      }));
}

platform::Reply repair_pdf(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "repair_pdf");
  auto path = in.get<json::PathText>("path");
  auto dest = in.get<std::optional<json::PathText>>("dest");
  if (!in) return in.error();
  // Left empty when no destination was given, which makes `repair_body` choose the path.
  std::optional<fs::path> target;
  if (*dest) target = fs::path((*dest)->text);
  return text_reply(repair_body(app_of(env), path->text, target));
}

platform::Reply save_attachment(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "save_attachment");
  auto doc = in.get<DocId>("doc");
  auto name = in.get<std::string>("name");
  auto dest = in.get<json::PathText>("dest");
  if (!in) return in.error();
  // No check of the file's kind comes first, unlike in `open_attachment_body`: the file is only
  // stored at the chosen place and not opened.
  auto bytes = request_attachment(engine_of(env), *doc, *name);
  if (!bytes) return platform::Reply::error(bytes.error());
  return null_reply(write_file_atomic(dest->text, *bytes));
}

platform::Reply save_pictures(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "save_pictures");
  auto doc = in.get<DocId>("doc");
  auto dir = in.get<json::PathText>("dir");
  if (!in) return in.error();
  return json_reply(engine_of(env).with_doc<nlohmann::ordered_json>(
      *doc, [dir = fs::path(dir->text)](pdf::EngineDoc& d) -> EngineResult<nlohmann::ordered_json> {
        // The job has its own copy of the folder path, made in the capture, and passes on the
        // first error as the command's reply.
        auto saved = files::save_pictures_job(d.pdf, d.handle(), dir);
        if (!saved) return std::unexpected(saved.error());
        return nlohmann::ordered_json(*saved);
      }));
}

}  // namespace velmo::shell::commands
