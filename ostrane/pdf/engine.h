// The editor's engine thread "pdfium": it binds PDFium and, once that worked,
// serves the requests of the commands one at a time, so no PDFium call is
// ever made from another thread. Commands reach it through `EngineHandle`:
// each request goes on its lane with a fresh reply slot, and the command
// waits for the answer ("engine stopped" when the engine has ended, "engine
// dropped the request" when it let the request go unanswered).
#pragma once

#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "ostrane/pdf/engine/requests.h"
#include "ostrane/session/wanted_pages.h"
#include "velmo/pdf/engine_lanes.h"
#include "velmo/pdf/oneshot.h"

namespace ostrane::pdf {

struct EngineConfig {
  std::filesystem::path pdfium_folder;           // its libpdfium.so is tried first, then the system's
  std::filesystem::path versions_folder;         // kept earlier versions of saved files
  std::optional<std::filesystem::path> qpdf;     // none: the qpdf-based operations refuse
};

// The command side's way to the engine: the two request lanes (lane 1 for
// thumbnails and the read-only text requests) and the wanted pages. Shared by
// every command.
class EngineHandle {
 public:
  EngineHandle(velmo::pdf::LaneSender<EngineRequest> lane0, velmo::pdf::LaneSender<EngineRequest> lane1,
               std::shared_ptr<WantedPages> wanted, std::future<void> engine_ended = {});
  EngineHandle(const EngineHandle&) = delete;
  EngineHandle& operator=(const EngineHandle&) = delete;
  // Closes the lanes and waits a while for the engine thread to serve what is
  // queued and let PDFium go: a process that exits while the thread unloads
  // the library crashes in the library's exit handlers.
  ~EngineHandle();

  // Queues on the request's own lane without waiting; false when the engine
  // thread has ended.
  bool send(EngineRequest request);
  WantedPages& wanted() { return *wanted_; }

  // The request call: a fresh reply slot, the request built around its
  // sending half, sent on its lane, then the wait for the answer.
  template <class T, class Build>
  EngineResult<T> call(Build&& build) {
    auto [sender, receiver] = velmo::pdf::make_reply_slot<T>();
    if (!send(build(std::move(sender)))) return std::unexpected(std::string(velmo::pdf::kEngineStopped));
    return receiver.wait();
  }

 private:
  std::optional<velmo::pdf::LaneSender<EngineRequest>> lane0_;
  std::optional<velmo::pdf::LaneSender<EngineRequest>> lane1_;
  std::shared_ptr<WantedPages> wanted_;
  std::future<void> engine_ended_;
};

// The text of a PDFium that cannot be loaded.
std::string pdfium_not_found(const std::filesystem::path& library_file, std::string_view why);

// Starts the engine thread (2 MiB stack) and waits for its one start-up
// report: the handle, or "PDFium not found at <library>: <why>".
std::expected<std::shared_ptr<EngineHandle>, std::string> start_engine(EngineConfig config);

// Sends Open and waits: the new document's state or the engine's error text.
EngineResult<DocState> engine_open(EngineHandle& engine, const std::filesystem::path& path,
                                   const std::optional<std::string>& password);

// Sends Open without waiting, for the start-up pre-open: the slot its answer
// comes to, or none when the engine has ended.
std::optional<velmo::pdf::ReplyReceiver<DocState>> send_preopen(EngineHandle& engine,
                                                                const std::filesystem::path& path);

// Sends Save and waits (save_doc and email_copy).
EngineResult<DocState> engine_save(EngineHandle& engine, DocId doc, const std::optional<std::filesystem::path>& dest,
                                   bool copy, bool lock);

// Sends Close without waiting (a stopped engine has nothing left to close)
// and forgets the document's wanted pages.
void close_doc(EngineHandle& engine, DocId doc);

}  // namespace ostrane::pdf
