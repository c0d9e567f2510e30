/*
 * Runs PDFium on one detached thread, which loads the library, serves requests one after another
 * until the lanes end, and then lets go of the documents and the library, in that order. Start-up
 * waits on one promise for the outcome of loading; a second promise tells the handle's destructor
 * that the library is gone. Requests sent through the handle reach the dispatcher, which picks the
 * serving function by the request's type. The render state is shared by the handle and the engine
 * thread.
 */
#include "velmo/pdf/engine.h"

#include <pthread.h>

#include <chrono>
#include <future>
#include <thread>
#include <type_traits>

#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/page_queries.h"
#include "velmo/pdf/pdfium/pdfium_library.h"
#include "velmo/pdf/render.h"

namespace velmo::pdf {

EngineContext::EngineContext(const pdfium::Pdfium& library, std::filesystem::path undo,
                             std::shared_ptr<RenderState> state)
    : pdfium(library), undo_folder(std::move(undo)), render_state(std::move(state)) {}

// Documents go before the library they were loaded with.
EngineContext::~EngineContext() { docs.clear(); }

EngineHandle::EngineHandle(LaneSender<EngineRequest> lane0, LaneSender<EngineRequest> lane1,
                           std::shared_ptr<RenderState> render_state, std::future<void> engine_ended)
    : lane0_(std::move(lane0)), lane1_(std::move(lane1)), render_state_(std::move(render_state)),
      engine_ended_(std::move(engine_ended)) {}

// Long enough for a save under way to finish, short enough that quitting
// never hangs.
constexpr auto kEngineEndPatience = std::chrono::seconds(20);

EngineHandle::~EngineHandle() {
  // Both senders must go before the wait: the engine thread leaves its loop only when the lanes
  // end, so waiting first would use up the whole patience.
  lane0_.reset();
  lane1_.reset();
  // A handle made without a future holds an invalid one, on which waiting is undefined. When the
  // time runs out, destruction simply goes on.
  if (engine_ended_.valid()) engine_ended_.wait_for(kEngineEndPatience);
}

bool EngineHandle::send(EngineRequest request, int lane) {
  // The lane's send returns a value when it fails, hence the negation. A lane number other than 1
  // means lane 0.
  return !(lane == 1 ? lane1_ : lane0_)->send(std::move(request)).has_value();
}

namespace {

using StartReport = std::promise<std::expected<void, std::string>>;

// PDFium may be bound by one engine per process: documents of two engines
// would share the library's global state without sharing its thread.
std::atomic<bool>& engine_bound() {
  static std::atomic<bool> bound{false};
  return bound;
}

void serve(EngineContext& engine, LaneReceiver<EngineRequest>& lanes) {
  while (auto request = lanes.next()) dispatch_engine_request(engine, std::move(*request));
}

void run_engine_thread(StartReport report, LaneReceiver<EngineRequest> lanes, EngineConfig config,
                       std::shared_ptr<RenderState> render_state, std::promise<void> ended) {
  pthread_setname_np(pthread_self(), "pdfium");
  std::string library_path = (config.pdfium_folder / pdfium::kPdfiumLibraryName).string();
  auto failed = [&](const std::string& why) {
    report.set_value(std::unexpected("PDFium not found at " + library_path + ": " + why));
  };
  // The exchange tests and sets in one step, so of two engines starting at once only one goes on.
  // The loser leaves the flag alone, as it belongs to the winner. After a successful load the flag
  // stays set even when the engine ends, so this process cannot start a second one.
  if (engine_bound().exchange(true)) {
    failed("PDFium is already bound in this process");
    return;
  }
  auto library = pdfium::Pdfium::load(config.pdfium_folder);
  if (!library) {
    // Cleared before the failure is reported, because the report wakes the caller, who may try
    // another folder at once.
    engine_bound() = false;
    failed(library.error());
    return;
  }
  // Wakes start_engine before the context exists; requests queued from then on wait in the lanes
  // until serving begins.
  report.set_value({});
  {
    EngineContext engine(*library, std::move(config.undo_folder), std::move(render_state));
    engine.compare = std::move(config.compare);
    serve(engine, lanes);
  }  // every open document goes before the library
  // Storing an error destroys the library object here and not at the end of the function, so it is
  // gone before the promise below releases the waiting destructor.
  library = std::unexpected(std::string());
  ended.set_value();
}

}  // namespace

std::expected<std::shared_ptr<EngineHandle>, std::string> start_engine(EngineConfig config) {
  auto lanes = make_lanes<EngineRequest>();
  auto render_state = std::make_shared<RenderState>();
  StartReport report;
  // Both futures are taken before their promises move into the thread.
  auto started = report.get_future();
  std::promise<void> ended;
  auto engine_ended = ended.get_future();
  // The thread is detached because joining has no time limit; the handle waits on the future
  // instead, and can give up.
  std::thread(run_engine_thread, std::move(report), std::move(lanes.receiver), std::move(config), render_state,
              std::move(ended))
      .detach();
  // Blocks until the thread has loaded PDFium or failed to.
  auto outcome = started.get();
  if (!outcome) return std::unexpected(outcome.error());
  return std::make_shared<EngineHandle>(std::move(lanes.lane0), std::move(lanes.lane1), std::move(render_state),
                                        std::move(engine_ended));
}

EngineResult<OpenAnswer> engine_open(EngineHandle& engine, const std::string& path,
                                     const std::optional<std::string>& password) {
  return engine.call<OpenAnswer>(
      [&](ReplySender<OpenAnswer> reply) { return EngineRequest(request::Open{path, password, std::move(reply)}); });
}

EngineResult<RevisionChanges> engine_request(EngineHandle& engine, DocId doc,
                                             std::vector<std::vector<std::uint32_t>> lists) {
  return engine.call<RevisionChanges>([&](ReplySender<RevisionChanges> reply) {
    return EngineRequest(request::MarkupsLoaded{doc, std::move(lists), std::move(reply)});
  });
}

void close_doc(EngineHandle& engine, DocId doc) {
  (void)engine.send(request::Close{doc});
  // Runs at once, while the Close may still be waiting in its lane.
  engine.render_state().forget(doc);
}

namespace {

void serve_with_doc(EngineContext& engine, request::WithDoc& r) {
  auto found = find_engine_doc(engine, r.doc);
  // The job is run with the error too, since it holds the reply its caller is waiting for.
  if (!found) return r.job(std::unexpected(found.error()));
  r.job(*found);
}

void serve_with_two_docs(EngineContext& engine, request::WithTwoDocs& r) {
  auto first = find_engine_doc(engine, r.first);
  auto second = find_engine_doc(engine, r.second);
  // One missing document is enough to refuse; the job gets a single error that does not say which
  // one it was.
  if (!first || !second) return r.job(std::unexpected(std::string(kDocumentClosed)));
  r.job(std::pair{*first, *second});
}

}  // namespace

void dispatch_engine_request(EngineContext& engine, EngineRequest request) {
  std::visit(
      [&](auto& r) {
        using R = std::decay_t<decltype(r)>;
        // The branches are chosen at compile time and there is no final else: a type added to the
        // request variant without a branch here still compiles, but its requests are dropped
        // unserved.
        if constexpr (std::is_same_v<R, request::Open>) serve_open(engine, r);
        else if constexpr (std::is_same_v<R, request::Close>) serve_close(engine, r.doc);
        else if constexpr (std::is_same_v<R, request::Render>) serve_render(engine, r);
        else if constexpr (std::is_same_v<R, request::PageVectors>) serve_page_vectors(engine, r);
        else if constexpr (std::is_same_v<R, request::PageWords>) serve_page_words(engine, r);
        else if constexpr (std::is_same_v<R, request::Outline>) serve_outline(engine, r);
        else if constexpr (std::is_same_v<R, request::MarkupsLoaded>) serve_markups_loaded(engine, r);
        else if constexpr (std::is_same_v<R, request::Overlay>) serve_overlay(engine, r);
        else if constexpr (std::is_same_v<R, request::VectorDiff>) serve_vector_diff(engine, r);
        else if constexpr (std::is_same_v<R, request::WithDoc>) serve_with_doc(engine, r);
        else if constexpr (std::is_same_v<R, request::WithTwoDocs>) serve_with_two_docs(engine, r);
        else if constexpr (std::is_same_v<R, request::WithEngine>) r.job(engine.pdfium);
      },
      request);
}

}  // namespace velmo::pdf
