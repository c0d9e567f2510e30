// The engine thread "pdfium": it binds PDFium, owns every open document's
// PDFium state and serves requests one at a time, so no PDFium call is ever
// made from another thread. Commands reach it through `EngineHandle`.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "velmo/pdf/engine_lanes.h"
#include "velmo/pdf/engine_request.h"
#include "velmo/pdf/page_walkers.h"
#include "velmo/pdf/render_state.h"

namespace velmo::pdf {


// The comparison algorithms the comparison requests run; supplied by the
// comparison code when it is linked in. Without them those requests answer
// that comparison is not available.
// One finished render as PDFium left it: rows of B, G, R, unused, `stride`
// bytes apart. Borrowed; the engine keeps the bitmap.
struct BgrxPixels {
  const std::uint8_t* data = nullptr;
  std::size_t stride = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
using SideRender = std::function<std::expected<BgrxPixels, std::string>()>;

struct CompareFunctions {
  // RGBA pixels of page A and page B (same size) -> RGBA comparison picture.
  std::function<Bytes(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t w, std::uint32_t h)> overlay_diff;
  // Items of page A, items of page B (already scaled to A's width), tolerance.
  std::function<CompareChangesResult(const std::vector<VectorItem>& a, const std::vector<VectorItem>& b, float tolerance)>
      vector_diff;
  // The overlay taken straight from PDFium's bitmaps. It calls `render_a`, then
  // `render_b`, on the calling (engine) thread and may work on A's pixels on
  // other threads while B is drawn; the pixels stay valid until it returns.
  // Used instead of overlay_diff when given.
  std::function<std::expected<Bytes, std::string>(const SideRender& render_a, const SideRender& render_b)>
      overlay_of_renders;
};

// State that lives on the engine thread and is touched by no other thread.
struct EngineContext {
  const pdfium::Pdfium& pdfium;
  std::filesystem::path undo_folder;
  std::map<std::int32_t, std::unique_ptr<EngineDoc>> docs;
  std::shared_ptr<RenderState> render_state;
  std::int32_t next_id = 1;
  CompareFunctions compare;

  EngineContext(const pdfium::Pdfium& library, std::filesystem::path undo, std::shared_ptr<RenderState> state);
  ~EngineContext();
};

struct EngineConfig {
  std::filesystem::path pdfium_folder;  // its libpdfium.so is tried first, then the bare name
  std::filesystem::path undo_folder;
  CompareFunctions compare;
};

// The command side's way to the engine; shared by every command.
class EngineHandle {
 public:
  // `engine_ended` is ready once the engine thread has let PDFium go.
  EngineHandle(LaneSender<EngineRequest> lane0, LaneSender<EngineRequest> lane1,
               std::shared_ptr<RenderState> render_state, std::future<void> engine_ended = {});
  EngineHandle(const EngineHandle&) = delete;
  EngineHandle& operator=(const EngineHandle&) = delete;
  // Closes the lanes and waits a while for the engine thread to end, so that
  // the library is not unloaded while the process runs its exit handlers.
  ~EngineHandle();

  // Queues a request without waiting. False when the engine thread has ended.
  bool send(EngineRequest request, int lane = 0);

  // The request call pattern: a fresh reply slot, the request built around
  // its sending half, then a wait for the answer.
  template <class T, class Build>
  EngineResult<T> call(Build&& build, int lane = 0) {
    auto [sender, receiver] = make_reply_slot<T>();
    if (!send(build(std::move(sender)), lane)) return std::unexpected(std::string(kEngineStopped));
    return receiver.wait();
  }

  // Runs `job` on the engine thread with the document (or "document is
  // closed") and waits for the value it sends back.
  template <class T, class Job>
  EngineResult<T> with_doc(DocId doc, Job&& job) {
    return call<T>([&](ReplySender<T> reply) {
      return EngineRequest(request::WithDoc{
          doc, [job = std::forward<Job>(job), reply = std::move(reply)](EngineResult<EngineDoc*> found) mutable {
            if (!found) {
              send_reply(reply, std::unexpected(found.error()));
              return;
            }
            send_reply(reply, job(**found));
          }});
    });
  }

  RenderState& render_state() { return *render_state_; }
  std::uint64_t next_render_sequence() { return render_sequence_.fetch_add(1); }

 private:
  std::optional<LaneSender<EngineRequest>> lane0_;
  std::optional<LaneSender<EngineRequest>> lane1_;
  std::shared_ptr<RenderState> render_state_;
  std::atomic<std::uint64_t> render_sequence_{1};
  std::future<void> engine_ended_;
};

// Starts the "pdfium" thread and waits for its start-up report: the handle,
// or "PDFium not found at <path>: <reason>".
std::expected<std::shared_ptr<EngineHandle>, std::string> start_engine(EngineConfig config);

// Sends Open and waits: the opened document or the engine's error text.
EngineResult<OpenAnswer> engine_open(EngineHandle& engine, const std::string& path,
                                     const std::optional<std::string>& password);

// Sends MarkupsLoaded (the app's own annotation indexes, per page) and waits.
EngineResult<RevisionChanges> engine_request(EngineHandle& engine, DocId doc,
                                             std::vector<std::vector<std::uint32_t>> lists);

// Sends Close without waiting and forgets the document's render bookkeeping.
void close_doc(EngineHandle& engine, DocId doc);

// Serves one request to completion, its reply included.
void dispatch_engine_request(EngineContext& engine, EngineRequest request);

}  // namespace velmo::pdf
