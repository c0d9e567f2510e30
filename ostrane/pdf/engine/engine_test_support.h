// Test support for the editor's engine: PDF files written from object texts,
// an engine served on the test's own thread (no request ever races another)
// and the real engine thread for the tests of its lanes.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ostrane/pdf/engine.h"
#include "ostrane/pdf/engine/engine_state.h"
#include "velmo/pdf/command_output.h"
#include "velmo/pdf/pdf_from_objects.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace ostrane::pdf::testing {

namespace fs = std::filesystem;
using velmo::pdf::testing::pdf_from_objects;
using velmo::pdf::testing::stream_object;

inline fs::path test_dir() {
  static const fs::path dir = [] {
    fs::path d = fs::path(TEST_BUILD_DIR) / "ostrane-engine-test" / std::to_string(::getpid());
    fs::remove_all(d);
    fs::create_directories(d / "files");
    return d;
  }();
  return dir;
}

inline fs::path files_dir() { return test_dir() / "files"; }
inline fs::path versions_dir() { return test_dir() / "versions"; }
inline fs::path pdfium_folder() { return fs::path(TEST_BUILD_DIR) / "pdfium"; }
inline std::optional<fs::path> qpdf_program() { return fs::path("/usr/bin/qpdf"); }

// One page: its own entries (boxes, /Rotate, /Annots …) and its content.
struct PageSpec {
  std::string content = "0 0 1 rg 72 72 200 100 re f";
  std::string extra = "/MediaBox [0 0 612 792]";
};

inline std::string pdf_with_pages(const std::vector<PageSpec>& pages, std::vector<std::string> more_objects = {}) {
  std::vector<std::string> objects(3);
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::size_t page_no = 4 + 2 * i;
    kids += fmt::format("{} 0 R ", page_no);
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R {} /Resources << /Font << /F1 3 0 R >> >> "
                                  "/Contents {} 0 R >>",
                                  pages[i].extra, page_no + 1));
    objects.push_back(stream_object("", pages[i].content));
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size());
  objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  for (auto& o : more_objects) objects.push_back(std::move(o));
  return pdf_from_objects(objects);
}

inline std::string pages_pdf(std::size_t count) { return pdf_with_pages(std::vector<PageSpec>(count)); }

inline fs::path write_file(const std::string& name, const std::string& bytes) {
  fs::path path = files_dir() / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// PDFium for the test's own thread, bound once per process.
inline const velmo::pdfium::Pdfium& test_pdfium() {
  static auto* pdf = [] {
    auto loaded = velmo::pdfium::Pdfium::load(pdfium_folder());
    if (!loaded) throw std::runtime_error(loaded.error());
    return new velmo::pdfium::Pdfium(std::move(*loaded));
  }();
  return *pdf;
}

// A reply slot whose answer is looked at without waiting, and kept once taken.
template <class T>
struct Answer {
  velmo::pdf::ReplyReceiver<T> slot;
  std::optional<EngineResult<T>> got;

  bool ready() {
    if (!got) got = slot.wait_until(std::chrono::steady_clock::now());
    return got.has_value();
  }
  const EngineResult<T>& wait(std::chrono::seconds most = std::chrono::seconds(120)) {
    if (!got) got = slot.wait_until(std::chrono::steady_clock::now() + most);
    if (!got) throw std::runtime_error("no answer");
    return *got;
  }
};

template <class T>
std::pair<Reply<T>, Answer<T>> answer_slot() {
  auto [sender, receiver] = velmo::pdf::make_reply_slot<T>();
  return {std::move(sender), Answer<T>{std::move(receiver), std::nullopt}};
}

// An engine whose requests the test serves itself, one at a time.
struct LocalEngine {
  explicit LocalEngine(std::optional<fs::path> qpdf = qpdf_program())
      : engine(test_pdfium(), versions_dir(), std::move(qpdf), std::make_shared<WantedPages>()) {}

  // Serves a request built around a fresh reply slot, every later turn of it
  // included, and gives its answer.
  template <class T, class Build>
  EngineResult<T> call(Build&& build) {
    auto [sender, receiver] = velmo::pdf::make_reply_slot<T>();
    handle_request(engine, EngineRequest(build(std::move(sender))));
    while (serve_next_turn()) {
    }
    return receiver.wait();
  }

  // Serves one waiting turn of a request served in turns; false when none waits.
  bool serve_next_turn() {
    if (engine.next_turns.empty()) return false;
    EngineRequest turn = std::move(engine.next_turns.front());
    engine.next_turns.erase(engine.next_turns.begin());
    handle_request(engine, std::move(turn));
    return true;
  }

  EngineResult<DocState> open(const fs::path& path, std::optional<std::string> password = std::nullopt) {
    return call<DocState>([&](Reply<DocState> r) { return request::Open{path, password, std::move(r)}; });
  }
  DocState open_ok(const fs::path& path, std::optional<std::string> password = std::nullopt) {
    auto opened = open(path, std::move(password));
    EXPECT_TRUE(opened) << path << ": " << (opened ? "" : opened.error());
    return opened ? *opened : DocState{};
  }
  EngineResult<DocState> state(DocId doc) {
    return call<DocState>([&](Reply<DocState> r) { return request::State{doc, std::move(r)}; });
  }
  EngineResult<Bytes> render(DocId doc, PageUid uid, std::uint32_t width, bool thumb = false,
                             Instant instant = std::chrono::steady_clock::now()) {
    return call<Bytes>([&](Reply<Bytes> r) { return request::Render{doc, uid, width, thumb, instant, std::move(r)}; });
  }
  EngineResult<Bytes> render_part(DocId doc, PageUid uid, std::uint32_t width, PixelRect rect) {
    return call<Bytes>([&](Reply<Bytes> r) {
      return request::Render{doc, uid, width, false, std::chrono::steady_clock::now(), std::move(r), rect};
    });
  }
  EngineResult<DocState> save(DocId doc, std::optional<fs::path> dest = std::nullopt, bool copy = false,
                              bool lock = true) {
    return call<DocState>([&](Reply<DocState> r) { return request::Save{doc, dest, copy, lock, std::move(r)}; });
  }
  void close(DocId doc) { handle_request(engine, request::Close{doc}); }
  DocSession& session(DocId doc) { return **find_doc(engine, doc); }

  Engine engine;
};

// One request served on the test's thread, without serving the turns that
// wait in the engine.
template <class T, class Build>
Answer<T> serve_alone(LocalEngine& e, Build&& build) {
  auto [sender, answer] = answer_slot<T>();
  handle_request(e.engine, EngineRequest(build(std::move(sender))));
  return std::move(answer);
}

// A shell command's exit status and standard output.
using velmo::pdf::testing::run_output;
inline std::pair<int, std::string> run_command(const std::string& command) { return run_output(command); }

inline std::uint32_t u32_at(const Bytes& bytes, std::size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

}  // namespace ostrane::pdf::testing
