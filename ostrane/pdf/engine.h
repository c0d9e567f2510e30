// The editor's engine thread "pdfium": it binds PDFium and, once that worked,
// serves the requests of the commands one at a time, so no PDFium call is
// ever made from another thread. Commands reach it through `EngineHandle`.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "ostrane/pdf/wanted_pages.h"
#include "velmo/pdf/engine_lanes.h"

namespace ostrane::pdf {

namespace request {
// Forget a document; an id the engine does not hold is ignored.
struct Close {
  DocId doc;
};
}  // namespace request

using EngineRequest = std::variant<request::Close>;

struct EngineConfig {
  std::filesystem::path pdfium_folder;           // its libpdfium.so is tried first, then the system's
  std::filesystem::path versions_folder;         // kept earlier versions of saved files
  std::optional<std::filesystem::path> qpdf;     // none: the qpdf-based operations refuse
};

// The command side's way to the engine: the two request lanes (lane 1 for
// thumbnail renders) and the wanted pages. Copies share the same queues.
class EngineHandle {
 public:
  EngineHandle(velmo::pdf::LaneSender<EngineRequest> requests, velmo::pdf::LaneSender<EngineRequest> thumbs,
               std::shared_ptr<WantedPages> wanted);

  // Queues without waiting; false when the engine thread has ended.
  bool send(EngineRequest request, bool thumb_lane = false);
  WantedPages& wanted() { return *wanted_; }

 private:
  velmo::pdf::LaneSender<EngineRequest> requests_;
  velmo::pdf::LaneSender<EngineRequest> thumbs_;
  std::shared_ptr<WantedPages> wanted_;
};

// The text of a PDFium that cannot be loaded.
std::string pdfium_not_found(const std::filesystem::path& library_file, std::string_view why);

// Starts the engine thread (2 MiB stack) and waits for its one start-up
// report: the handle, or "PDFium not found at <library>: <why>".
std::expected<std::shared_ptr<EngineHandle>, std::string> start_engine(EngineConfig config);

// Sends Close without waiting (a stopped engine has nothing left to close)
// and forgets the document's wanted pages.
void close_doc(EngineHandle& engine, DocId doc);

}  // namespace ostrane::pdf
