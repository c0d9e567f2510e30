/*
 * Runs PDFium on one thread of its own and gives the rest of the program a handle to it.
 * start_engine passes a heap-allocated start record to engine_thread, blocks until the thread
 * reports whether the library loaded, and only then builds the EngineHandle. Requests go through
 * the handle's lanes to the serving loop and answers come back through reply slots. Dropping the
 * handle closes the lanes, which ends the loop, the engine and the library in that order.
 */
#include "ostrane/pdf/engine.h"

#include <pthread.h>

#include <chrono>
#include <cstring>
#include <future>

#include "ostrane/pdf/engine/engine_state.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace ostrane::pdf {
namespace fs = std::filesystem;

// How long a handle that goes waits for the engine to end: long enough for a
// save under way to finish, short enough that quitting never hangs.
constexpr auto kEngineEndPatience = std::chrono::seconds(20);

EngineHandle::EngineHandle(velmo::pdf::LaneSender<EngineRequest> lane0, velmo::pdf::LaneSender<EngineRequest> lane1,
                           std::shared_ptr<WantedPages> wanted, std::future<void> engine_ended)
    : lane0_(std::move(lane0)), lane1_(std::move(lane1)), wanted_(std::move(wanted)),
      engine_ended_(std::move(engine_ended)) {}

EngineHandle::~EngineHandle() {
  // Closing both lanes has to come before the wait: the serving loop ends only once they are
  // closed and drained.
  lane0_.reset();
  lane1_.reset();
  // A handle built with the default argument holds an empty future, and waiting on one is
  // undefined.
  if (engine_ended_.valid()) engine_ended_.wait_for(kEngineEndPatience);
}

bool EngineHandle::send(EngineRequest request) {
  auto& lane = lane_of(request) == 1 ? lane1_ : lane0_;
  return !lane->send(std::move(request)).has_value();
}

std::string pdfium_not_found(const fs::path& library_file, std::string_view why) {
  return "PDFium not found at " + library_file.string() + ": " + std::string(why);
}

namespace {

constexpr std::size_t kEngineStackBytes = 2 * 1024 * 1024;

using StartReport = std::promise<std::expected<void, std::string>>;

struct ThreadStart {
  StartReport report;
  velmo::pdf::LaneReceiver<EngineRequest> lanes;
  EngineConfig config;
  std::shared_ptr<WantedPages> wanted;
  std::promise<void> ended;  // kept once PDFium is let go
};

void* engine_thread(void* arg) {
  // The thread owns the record from here, so the early return below frees it too.
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  const fs::path library_file = start->config.pdfium_folder / velmo::pdfium::kPdfiumLibraryName;
  auto library = velmo::pdfium::Pdfium::load(start->config.pdfium_folder);
  if (!library) {
    start->report.set_value(std::unexpected(pdfium_not_found(library_file, library.error())));
    return nullptr;
  }
  // Reported before the engine is built: requests sent from now on queue in the lanes until the
  // loop takes them.
  start->report.set_value({});
  {
    // The engine keeps a reference to the library, so this scope must close before the library is
    // let go.
    Engine engine(*library, std::move(start->config.versions_folder), std::move(start->config.qpdf),
                  std::move(start->wanted));
    while (serve_next_request(engine, start->lanes)) {
    }
  }  // every open document goes before the library
  // Overwriting the loaded value with an error destroys it here, on this thread and before `ended`
  // is kept.
  library = std::unexpected(std::string());
  start->ended.set_value();
  return nullptr;
}

}  // namespace

std::expected<std::shared_ptr<EngineHandle>, std::string> start_engine(EngineConfig config) {
  auto lanes = velmo::pdf::make_lanes<EngineRequest>();
  auto wanted = std::make_shared<WantedPages>();
  auto* start = new ThreadStart{StartReport{}, std::move(lanes.receiver), std::move(config), wanted, {}};
  // Both futures are taken before the thread exists, since it may free the record at any moment
  // afterwards.
  auto started = start->report.get_future();
  auto ended = start->ended.get_future();

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kEngineStackBytes);
  pthread_t thread;
  int error = pthread_create(&thread, &attr, engine_thread, start);
  pthread_attr_destroy(&attr);
  if (error) {
    // No thread took the record over, so it is still ours to free.
    delete start;
    return std::unexpected(std::string(std::strerror(error)));
  }
  pthread_setname_np(thread, "pdfium");
  pthread_detach(thread);

  std::expected<void, std::string> outcome;
  try {
    // Throws when the thread destroys its promise without having reported.
    outcome = started.get();
  } catch (const std::future_error&) {
    return std::unexpected(std::string("receiving on a closed channel"));
  }
  if (!outcome) return std::unexpected(outcome.error());
  return std::make_shared<EngineHandle>(std::move(lanes.lane0), std::move(lanes.lane1), std::move(wanted),
                                        std::move(ended));
}

EngineResult<DocState> engine_open(EngineHandle& engine, const fs::path& path,
                                   const std::optional<std::string>& password) {
  return engine.call<DocState>([&](Reply<DocState> reply) {
    return EngineRequest(request::Open{path, password, std::move(reply)});
  });
}

std::optional<velmo::pdf::ReplyReceiver<DocState>> send_preopen(EngineHandle& engine, const fs::path& path) {
  auto [sender, receiver] = velmo::pdf::make_reply_slot<DocState>();
  if (!engine.send(request::Open{path, std::nullopt, std::move(sender)})) return std::nullopt;
  // A structured binding is not moved implicitly on return, hence the explicit move.
  return std::move(receiver);
}

EngineResult<DocState> engine_save(EngineHandle& engine, DocId doc, const std::optional<fs::path>& dest, bool copy,
                                   bool lock) {
  return engine.call<DocState>([&](Reply<DocState> reply) {
    return EngineRequest(request::Save{doc, dest, copy, lock, std::move(reply)});
  });
}

void close_doc(EngineHandle& engine, DocId doc) {
  (void)engine.send(request::Close{doc});
  engine.wanted().forget(doc);
}

}  // namespace ostrane::pdf
