// The markup commands' speed. Through the test host, as the page sends them
// (one HTTP POST per command): adding one markup, changing one, adding 5,000
// in one command, the markups state of a drawing holding 5,000 markups, and
// moving all 5,000 at once.
// In process, without HTTP: the same commands on a session of its own, which
// shows what the transport adds. Targets: one add or update under 5 ms, the
// state of 5,000 markups under 100 ms.
//
// Starts <build>/velmo-test as a test host (update checks off in a private
// settings folder) and opens a drawing written by <build>/make_fixture. The
// host figures are wall-clock times of the whole round trip; their CPU column
// is this client's share only.
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/markup/commands.h"
#include "velmo/base/json/parse.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

constexpr int kManyMarkups = 5000;

// ---- Drafts of a busy review on an A1 sheet --------------------------------

json poly(std::initializer_list<std::pair<double, double>> pts) {
  json out = json::array();
  for (auto [x, y] : pts) out.push_back({x, y});
  return {{"t", "poly"}, {"pts", out}};
}

// The i-th markup: measurements, clouds, boxes, arrows, notes and callouts in
// the proportions of a marked-up floor plan, spread over the sheet.
json draft(int i) {
  const double x = 80 + (i * 37) % 2150, y = 80 + (i * 53) % 1450;
  json geom;
  std::string kind;
  switch (i % 10) {
    case 0: case 1: kind = "length"; geom = poly({{x, y}, {x + 140, y + 35}}); break;
    case 2: kind = "area"; geom = poly({{x, y}, {x + 90, y}, {x + 90, y + 60}, {x, y + 60}}); break;
    case 3: kind = "cloud"; geom = poly({{x, y}, {x + 120, y}, {x + 120, y + 70}, {x, y + 70}}); break;
    case 4: kind = "rect"; geom = {{"t", "rect"}, {"r", {x, y, 100, 50}}}; break;
    case 5: kind = "arrow"; geom = poly({{x, y}, {x + 80, y + 40}}); break;
    case 6: kind = "text"; geom = {{"t", "box"}, {"r", {x, y, 120, 30}}, {"tip", nullptr}, {"knee", nullptr}}; break;
    case 7:
      kind = "callout";
      geom = {{"t", "box"}, {"r", {x, y, 110, 30}}, {"tip", {x - 40, y + 60}}, {"knee", nullptr}};
      break;
    case 8: kind = "note"; geom = {{"t", "point"}, {"p", {x, y}}}; break;
    default: kind = "count"; geom = poly({{x, y}, {x + 20, y + 10}, {x + 40, y}}); break;
  }
  json d = {{"kind", kind}, {"page", 0}, {"geom", geom}};
  if (kind == "text" || kind == "callout") d["text"] = "Check this opening against the door schedule";
  if (kind == "note") d["comment"] = "Fire rating missing";
  return d;
}

json add_cmd(int first, int count) {
  json drafts = json::array();
  for (int i = first; i < first + count; ++i) drafts.push_back(draft(i));
  return {{"kind", "add"}, {"drafts", drafts}};
}

json update_cmd(std::uint32_t id, long round) {
  return {{"kind", "update"}, {"ids", {id}}, {"patch", {{"comment", "Checked, round " + std::to_string(round)}}}};
}

// 1:100 on the sheet: one point of paper is 35.28 mm of building.
const json kSheetScale = {{"kind", "setScale"}, {"pages", {0}},
                          {"scale", {{"mmPerPt", 25.4 / 72 * 100}, {"label", "1:100"}}}, {"rescale", false}};

// ---- The test host ---------------------------------------------------------

fs::path build_dir() {
  if (const char* dir = std::getenv("VELMO_BUILD_DIR")) return dir;
  return BENCH_BUILD_DIR;
}

void run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
    throw std::runtime_error("could not start " + argv[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
}

// One libcurl connection to the host, kept alive across requests as the page's is.
class Client {
 public:
  explicit Client(std::string base) : base_(std::move(base)), curl_(curl_easy_init()) {
    // No "Expect: 100-continue" round trip before large bodies.
    headers_ = curl_slist_append(headers_, "Content-Type: application/json");
    headers_ = curl_slist_append(headers_, "Expect:");
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Client::append);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply_);
  }
  ~Client() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(curl_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The reply's JSON text; an error answer or a failed request throws its text.
  const std::string& call(const std::string& cmd, const std::string& body) {
    const std::string url = base_ + "/ipc/" + cmd;
    reply_.clear();
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    if (CURLcode code = curl_easy_perform(curl_); code != CURLE_OK)
      throw std::runtime_error(cmd + ": " + curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) throw std::runtime_error(cmd + ": " + reply_);
    return reply_;
  }
  json call_json(const std::string& cmd, const json& args) { return json::parse(call(cmd, args.dump())); }

 private:
  static size_t append(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  }
  std::string base_;
  CURL* curl_;
  curl_slist* headers_ = nullptr;
  std::string reply_;
};

class Host {
 public:
  Host() {
    std::string pattern = (fs::temp_directory_path() / "velmo-markup-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    dir_ = pattern;
    fs::create_directories(dir_ / "config" / "com.quennid.velmo.test");
    std::ofstream(dir_ / "config" / "com.quennid.velmo.test" / "settings.json") << R"({"checkUpdates": false})";
    drawing_ = dir_ / "drawing.pdf";
    run_program({(build_dir() / "make_fixture").string(), "drawing", drawing_.string()});
    start();
    client_ = std::make_unique<Client>(base_);
  }
  ~Host() {
    client_.reset();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Client& client() { return *client_; }

  // Opens the drawing and waits until its markups are read.
  std::uint32_t open_ready() {
    auto id = client().call_json("open_pdf", {{"path", drawing_.string()}})["id"].get<std::uint32_t>();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client().call_json("markups_state", {{"doc", id}})["meta"]["load"]["state"] != "ready") {
      if (std::chrono::steady_clock::now() > until) throw std::runtime_error("markups never became ready");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return id;
  }
  json markup_cmd(std::uint32_t doc, const json& cmd) {
    return client().call_json("markup_cmd", {{"doc", doc}, {"cmd", cmd}});
  }

 private:
  void start() {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    std::vector<std::string> env{"VELMO_TEST_HOST=127.0.0.1:0", "XDG_CONFIG_HOME=" + (dir_ / "config").string()};
    for (char** e = environ; *e; ++e) {
      std::string_view entry(*e);
      if (!entry.starts_with("VELMO_TEST_HOST=") && !entry.starts_with("XDG_CONFIG_HOME=")) env.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = (build_dir() / "velmo-test").string();
    char* argv[] = {program.data(), nullptr};
    int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    out_ = pipe_fds[0];
    if (failed != 0) throw std::runtime_error("could not start " + program);
    base_ = first_line();
  }

  // The host prints its base address as its first line.
  std::string first_line() {
    std::string text;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find('\n') == std::string::npos) {
      pollfd ready{out_, POLLIN, 0};
      if (std::chrono::steady_clock::now() > until || poll(&ready, 1, 200) < 0)
        throw std::runtime_error("velmo-test printed no address");
      if (!(ready.revents & (POLLIN | POLLHUP))) continue;
      char buffer[256];
      ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) throw std::runtime_error("velmo-test ended before printing its address");
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text.substr(0, text.find('\n'));
  }

  fs::path dir_, drawing_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string base_;
  std::unique_ptr<Client> client_;
};

// One host for the whole run, ended when the process ends.
Host& host() {
  static Host instance;
  return instance;
}

// A drawing holding the 5,000 markups, made once.
std::uint32_t busy_doc() {
  static std::uint32_t doc = [] {
    std::uint32_t id = host().open_ready();
    host().markup_cmd(id, kSheetScale);
    host().markup_cmd(id, add_cmd(0, kManyMarkups));
    return id;
  }();
  return doc;
}

template <typename Body>
void guarded(benchmark::State& state, Body body) {
  try {
    body();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void HostAddOne(benchmark::State& state) {
  guarded(state, [&] {
    std::uint32_t doc = host().open_ready();
    host().markup_cmd(doc, kSheetScale);
    int i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
      state.PauseTiming();
      const std::string body = json{{"doc", doc}, {"cmd", add_cmd(i++ * 10, 1)}}.dump();
      state.ResumeTiming();
      bytes = host().client().call("markup_cmd", body).size();
    }
    state.counters["reply_bytes"] = static_cast<double>(bytes);
    host().client().call_json("close_pdf", {{"doc", doc}});
  });
}
BENCHMARK(HostAddOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void HostUpdateOne(benchmark::State& state) {
  guarded(state, [&] {
    std::uint32_t doc = host().open_ready();
    host().markup_cmd(doc, kSheetScale);
    auto id = host().markup_cmd(doc, add_cmd(0, 1))["created"][0].get<std::uint32_t>();
    long round = 0;
    for (auto _ : state) {
      state.PauseTiming();
      const std::string body = json{{"doc", doc}, {"cmd", update_cmd(id, round++)}}.dump();
      state.ResumeTiming();
      benchmark::DoNotOptimize(host().client().call("markup_cmd", body).size());
    }
    host().client().call_json("close_pdf", {{"doc", doc}});
  });
}
BENCHMARK(HostUpdateOne)->Unit(benchmark::kMillisecond)->UseRealTime();

// One command holding 5,000 drafts, on a fresh drawing each time.
void HostAddMany(benchmark::State& state) {
  guarded(state, [&] {
    const std::string drafts = add_cmd(0, kManyMarkups).dump();
    for (auto _ : state) {
      state.PauseTiming();
      std::uint32_t doc = host().open_ready();
      const std::string body = R"({"doc":)" + std::to_string(doc) + R"(,"cmd":)" + drafts + "}";
      state.ResumeTiming();
      benchmark::DoNotOptimize(host().client().call("markup_cmd", body).size());
      state.PauseTiming();
      host().client().call_json("close_pdf", {{"doc", doc}});
      state.ResumeTiming();
    }
  });
}
BENCHMARK(HostAddMany)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void HostStateMany(benchmark::State& state) {
  guarded(state, [&] {
    const std::string body = json{{"doc", busy_doc()}}.dump();
    std::size_t bytes = 0;
    for (auto _ : state) bytes = host().client().call("markups_state", body).size();
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
  });
}
BENCHMARK(HostStateMany)->Unit(benchmark::kMillisecond)->UseRealTime();

// Select all and drag, as the page sends it: one move of all 5,000 markups,
// its reply (every moved markup with its shape) carried back whole.
void HostMoveMany(benchmark::State& state) {
  guarded(state, [&] {
    json ids = json::array();
    for (int i = 1; i <= kManyMarkups; i++) ids.push_back(i);
    const std::string body =
        json{{"doc", busy_doc()}, {"cmd", {{"kind", "move"}, {"ids", ids}, {"dx", 1}, {"dy", 0}}}}.dump();
    std::size_t bytes = 0;
    for (auto _ : state) bytes = host().client().call("markup_cmd", body).size();
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
  });
}
BENCHMARK(HostMoveMany)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- In process: the command functions on a session of their own -----------

struct LocalDoc {
  static constexpr std::uint32_t id = 1;
  velmo::markup::SessionMap sessions;
  velmo::markup::CommandPrefs prefs{"Bench", {}};

  LocalDoc() {
    auto session = velmo::markup::new_doc_session("bench.pdf", std::nullopt, 1);
    session.store.page_boxes.assign(1, velmo::markup::PageBox{0, 0, 2384, 1684, 0});
    session.store.load.kind = velmo::markup::LoadState::Kind::ready;
    sessions.docs.emplace(id, std::move(session));
    run(kSheetScale.dump());
  }
  std::string run(const std::string& cmd_text) {
    auto value = velmo::json::parse_strict(cmd_text);
    if (!value) throw std::runtime_error(value.error());
    auto cmd = velmo::markup::deserialize_cmd(*value);
    if (!cmd) throw std::runtime_error(cmd.error());
    auto reply = velmo::markup::markup_cmd(sessions, prefs, id, *cmd);
    if (!reply) throw std::runtime_error(reply.error());
    return std::move(*reply);
  }
};

void LocalAddOne(benchmark::State& state) {
  guarded(state, [&] {
    LocalDoc doc;
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(doc.run(add_cmd(i++ * 10, 1).dump()).size());
  });
}
BENCHMARK(LocalAddOne)->Unit(benchmark::kMicrosecond);

void LocalUpdateOne(benchmark::State& state) {
  guarded(state, [&] {
    LocalDoc doc;
    doc.run(add_cmd(0, 1).dump());
    long round = 0;
    for (auto _ : state) benchmark::DoNotOptimize(doc.run(update_cmd(1, round++).dump()).size());
  });
}
BENCHMARK(LocalUpdateOne)->Unit(benchmark::kMicrosecond);

void LocalStateMany(benchmark::State& state) {
  guarded(state, [&] {
    LocalDoc doc;
    doc.run(add_cmd(0, kManyMarkups).dump());
    for (auto _ : state) {
      auto reply = velmo::markup::markups_state(doc.sessions, doc.prefs.units, LocalDoc::id);
      if (!reply) throw std::runtime_error(reply.error());
      benchmark::DoNotOptimize(reply->size());
    }
  });
}
BENCHMARK(LocalStateMany)->Unit(benchmark::kMillisecond);

// Select all and drag: one move command over every markup of the sheet. The
// argument is the most threads the per-markup work may use (0: one per core).
void LocalMoveMany(benchmark::State& state) {
  guarded(state, [&] {
    LocalDoc doc;
    doc.sessions.docs.at(LocalDoc::id).work_threads = static_cast<std::size_t>(state.range(0));
    doc.run(add_cmd(0, kManyMarkups).dump());
    json ids = json::array();
    for (int i = 1; i <= kManyMarkups; i++) ids.push_back(i);
    const std::string move = json{{"kind", "move"}, {"ids", ids}, {"dx", 1}, {"dy", 0}}.dump();
    for (auto _ : state) benchmark::DoNotOptimize(doc.run(move).size());
  });
}
// CPU time is that of every thread of the process, so that threads show what they cost.
BENCHMARK(LocalMoveMany)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// Taking the move back and doing it again: the history puts 5,000 stored
// versions in place, and the reply is written each time.
void LocalUndoRedoMoveMany(benchmark::State& state) {
  guarded(state, [&] {
    LocalDoc doc;
    doc.run(add_cmd(0, kManyMarkups).dump());
    json ids = json::array();
    for (int i = 1; i <= kManyMarkups; i++) ids.push_back(i);
    doc.run(json{{"kind", "move"}, {"ids", ids}, {"dx", 1}, {"dy", 0}}.dump());
    const std::string undo = R"({"kind":"undo"})", redo = R"({"kind":"redo"})";
    bool undone = false;
    for (auto _ : state) {
      benchmark::DoNotOptimize(doc.run(undone ? redo : undo).size());
      undone = !undone;
    }
  });
}
BENCHMARK(LocalUndoRedoMoveMany)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // No curl_global_cleanup: the host's connection is closed after main returns.
  return 0;
}
