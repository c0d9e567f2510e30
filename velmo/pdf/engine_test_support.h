// Test support for the engine: one engine per test process (PDFium binds
// once per process), and PDF files written from object texts so that every
// test states exactly what its file holds.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velmo/compare/compare_commands.h"
#include "velmo/pdf/commands.h"
#include "velmo/pdf/engine.h"
#include "velmo/pdf/pdf_from_objects.h"

namespace velmo::pdf::testing {

namespace fs = std::filesystem;

inline fs::path test_dir() {
  static const fs::path dir = [] {
    // One folder per process: CTest runs the tests in parallel processes.
    fs::path d = fs::path(TEST_BUILD_DIR) / "engine-test" / std::to_string(::getpid()) / "files";
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

inline fs::path undo_dir() {
  return fs::path(TEST_BUILD_DIR) / "engine-test" / std::to_string(::getpid()) / "undo";
}

// Kept until the process ends: letting the handle go at exit would have the
// engine thread tear PDFium down while the process is already exiting.
inline EngineHandle& engine() {
  static EngineHandle* handle = [] {
    auto started = start_engine({fs::path(TEST_BUILD_DIR) / "pdfium", undo_dir(), velmo::compare::compare_functions()});
    if (!started) throw std::runtime_error(started.error());
    return new std::shared_ptr<EngineHandle>(*started);
  }()->get();
  return *handle;
}

// One page per content stream; page extras go into each page dictionary
// (a /Rotate, a /MediaBox, /Annots …), tree extras into the page tree's root,
// from where pages inherit them. Helvetica is /F1.
struct PageSpec {
  std::string content;
  std::string extra = "/MediaBox [0 0 612 792]";
  std::string resources = "/Font << /F1 3 0 R >>";
};

inline std::string pdf_with_pages(const std::vector<PageSpec>& pages, const std::string& catalog_extra = "",
                                  std::vector<std::string> more_objects = {}, const std::string& tree_extra = "") {
  // 1 catalog, 2 pages, 3 font, then page and content pairs, then the extras.
  std::vector<std::string> objects(3);
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    std::size_t page_no = 4 + 2 * i;
    kids += fmt::format("{} 0 R ", page_no);
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R {} /Resources << {} >> /Contents {} 0 R >>",
                                  pages[i].extra, pages[i].resources, page_no + 1));
    objects.push_back(stream_object("", pages[i].content));
  }
  objects[0] = fmt::format("<< /Type /Catalog /Pages 2 0 R {} >>", catalog_extra);
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} {} >>", kids, pages.size(), tree_extra);
  objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  for (auto& o : more_objects) objects.push_back(std::move(o));
  return pdf_from_objects(objects);
}

// The first object number that pdf_with_pages gives to `more_objects`.
inline std::size_t first_extra_object(std::size_t page_count) { return 4 + 2 * page_count; }

inline fs::path write_file(const std::string& name, const std::string& bytes) {
  fs::path path = test_dir() / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

inline std::int32_t open_ok(const fs::path& path, const std::optional<std::string>& password = std::nullopt) {
  auto opened = engine_open(engine(), path.string(), password);
  EXPECT_TRUE(opened) << path << ": " << (opened ? "" : opened.error());
  return opened ? opened->id : 0;
}

inline std::vector<float> floats_of(const Bytes& bytes) {
  std::vector<float> out(bytes.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

}  // namespace velmo::pdf::testing
