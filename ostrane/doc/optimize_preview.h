// Making a document smaller: measuring what optimising would give, without
// touching the document, and shrinking its pictures in place.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrane/doc/file_as_opened.h"
#include "ostrane/session/doc_session.h"
#include "velmo/edit_records/marks_records.h"

namespace ostrane::doc {

using SizePair = std::pair<std::uint64_t, std::uint64_t>;

// A preview that read the document's own file and found it replaced or
// rewritten by the time qpdf was done with it.
inline constexpr std::string_view kFileChangedMeanwhile =
    "the file changed on disk while it was measured; try again";

// A folder that is removed, with everything in it, when its owner goes.
class RemovedFolder {
 public:
  explicit RemovedFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}
  RemovedFolder(RemovedFolder&& other) noexcept : folder_(std::exchange(other.folder_, {})) {}
  RemovedFolder& operator=(RemovedFolder&&) = delete;
  ~RemovedFolder() { remove(); }
  void remove();  // now rather than later; a failure is ignored

 private:
  std::filesystem::path folder_;  // empty once removed or moved from
};

using SizeCount = std::expected<std::uint64_t, std::string>;

// A preview whose PDFium half is done: the qpdf input lies written in the
// work folder, or is the document's own file (`read_in_place`). What is left
// needs no PDFium, so it may run on any thread while the engine goes on. The
// work folder goes with it, whatever happened.
struct PendingPreview {
  RemovedFolder work_dir;
  std::filesystem::path qpdf;
  std::vector<std::string> qpdf_args;
  std::filesystem::path output;
  std::uint64_t now = 0;
  std::optional<FileAsOpened> read_in_place;
  // With `read_in_place` the size now is counted by PDFium while qpdf runs;
  // the engine thread that counts it fills this in (count_size_now).
  std::optional<std::future<SizeCount>> now_counted;

  // Runs qpdf and gives [now, smaller]; the work folder is gone when it
  // returns.
  std::expected<SizePair, std::string> measure();
};

// The engine-thread half of the preview of [size of the document saved now,
// size after shrinking its pictures (when `shrink` is given) and qpdf's
// optimisation]: makes `work_dir` and writes qpdf's input there. A document
// still as it was read from its file, without shrinking, is that file: qpdf
// reads it where it lies and "now" is its size. On failure
// the folder is already removed; the document, its history and its file stay
// as they are in every case. When qpdf reads the file in place, `now` is left
// to count_size_now, to be run once qpdf is under way.
std::expected<PendingPreview, std::string> start_preview(const pdf::DocSession& session, bool linearize,
                                                         const std::optional<velmo::edit::Shrink>& shrink,
                                                         const std::optional<std::filesystem::path>& qpdf,
                                                         const std::filesystem::path& work_dir);

// What the document would take saved now, counted without writing it.
SizeCount count_size_now(const pdf::DocSession& session);

// Re-encodes the pictures above `dpi`; the number changed. With any change
// every page gets a new revision and the next save drops what the old
// pictures left.
std::expected<unsigned, std::string> shrink_doc_images(pdf::DocSession& session, float dpi, std::uint8_t quality);

}  // namespace ostrane::doc
