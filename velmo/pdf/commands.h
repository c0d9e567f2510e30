// The document engine's commands, as the dispatcher calls them: arguments as
// plain C++ values (already read from the invocation), results as JSON values
// or raw bytes, failures as the one error text of the command. Each call runs
// on the calling task's thread and waits there for the engine's reply.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/pdf/engine.h"
#include "velmo/pdf/picture_codec.h"
#include "velmo/pdf/picture_scale.h"

namespace velmo::pdf {

using CommandResult = std::expected<nlohmann::ordered_json, std::string>;
using BytesResult = std::expected<Bytes, std::string>;

// The document that start-up began to open from the command line, taken by
// the first open_pdf of exactly that path without a password.
class PreOpenSlot {
 public:
  using Task = std::shared_future<EngineResult<OpenAnswer>>;

  void fill(std::string path, Task task);
  // Takes the task when the slot holds exactly `path` and no password is given.
  std::optional<Task> take_if(const std::string& path, bool has_password);

 private:
  std::mutex mutex_;
  std::optional<std::pair<std::string, Task>> entry_;
};

// What open_pdf tells the document sessions, after the engine has opened the
// document and before it answers: the session is created and inserted, and
// the markup-load thread started when `load_markups` holds.
struct OpenedSession {
  std::int32_t id = 0;
  std::string path;
  std::optional<std::string> password;
  std::vector<std::uint32_t> page_uids;
  std::optional<std::string> guard;
  bool load_markups = true;
};

struct DocsContext {
  EngineHandle& engine;
  PreOpenSlot& pre_open;
  std::function<void(const OpenedSession&)> on_opened;  // may be empty
  std::function<void(DocId)> on_closed;                 // removes the session; may be empty
};

// open_pdf {path, password, markups}: the OpenedDoc record
// {id, path, name, pages, openMs, encrypted, guard}.
CommandResult open_pdf(DocsContext& context, const std::string& path, const std::optional<std::string>& password,
                       std::optional<bool> markups);

// close_pdf {doc}: always null.
nlohmann::ordered_json close_pdf(DocsContext& context, DocId doc);

// The last path component as text; "" when the path ends in "/" or "..".
std::string opened_doc_name(std::string_view path);

// render {doc, page, region, kind}: RenderedImage bytes.
BytesResult render(EngineHandle& engine, DocId doc, std::uint64_t page, const Region& region, RenderKind kind);

// Loads a page into its document's kept page ahead of the first picture: a
// drawing named at start is parsed while the window is still coming up.
EngineResult<bool> keep_page_loaded(EngineHandle& engine, DocId doc, std::uint64_t page);

// set_wanted {doc, thumb, pages}: always null.
nlohmann::ordered_json set_wanted(EngineHandle& engine, DocId doc, bool thumb, const std::vector<std::uint64_t>& pages);

// page_vectors {doc, page}: segments x1, y1, x2, y2 as little-endian f32.
BytesResult page_vectors(EngineHandle& engine, DocId doc, std::uint64_t page);

// page_words {doc, page}: word boxes x, y, w, h as little-endian f32.
BytesResult page_words(EngineHandle& engine, DocId doc, std::uint64_t page);

// outline {doc}: [{title, page, depth}], page null when the bookmark leads nowhere.
CommandResult outline(EngineHandle& engine, DocId doc);

// page_picture {doc, page, scale, clip, overlays, format}: a JPEG file when
// format is exactly "jpg", else a PNG file.
BytesResult page_picture(EngineHandle& engine, DocId doc, std::uint64_t page, double scale,
                         const std::optional<ClipRect>& clip, const std::vector<Overlay>& overlays,
                         const std::string& format);

// How export_page_picture writes its file; the shell's write_file_atomic and
// unique_path_for.
struct FileWriter {
  std::function<std::expected<void, std::string>(const std::filesystem::path&, std::string_view)> write_atomic;
  std::function<std::filesystem::path(const std::filesystem::path&)> unique_path;
};

// export_page_picture {doc, page, scale, overlays, format, dest}: the path written.
CommandResult export_page_picture(EngineHandle& engine, const FileWriter& files, DocId doc, std::uint64_t page,
                                  double scale, const std::vector<Overlay>& overlays, const std::string& format,
                                  const std::string& dest);

// Little-endian f32 bytes of a float list.
Bytes floats_to_le_bytes(const std::vector<float>& values);

}  // namespace velmo::pdf
