// Test support for the reading operations: one PDFium per test process, and
// documents loaded from object texts so that each test states what its file
// holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velmo/base/json/write.h"
#include "velmo/pdf/engine_test_support.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace ostrane::testing {

using velmo::pdf::testing::PageSpec;
using velmo::pdf::testing::pdf_from_objects;
using velmo::pdf::testing::pdf_with_pages;
using velmo::pdf::testing::stream_object;

// Kept until the process ends, like the engine's own binding.
inline const velmo::pdfium::Pdfium& test_pdfium() {
  static const velmo::pdfium::Pdfium* pdf = [] {
    auto loaded = velmo::pdfium::Pdfium::load(std::filesystem::path(TEST_BUILD_DIR) / "pdfium");
    if (!loaded) throw std::runtime_error(loaded.error());
    return new velmo::pdfium::Pdfium(std::move(*loaded));
  }();
  return *pdf;
}

inline velmo::pdfium::Document load_pdf(std::string bytes) {
  auto doc = velmo::pdfium::load_document(test_pdfium(), std::move(bytes));
  if (!doc) throw std::runtime_error("test document does not load");
  return std::move(*doc);
}

// Uids 101, 102, … for n pages: never equal to an index by chance.
inline std::vector<std::uint32_t> uids_for(std::size_t pages) {
  std::vector<std::uint32_t> uids;
  for (std::size_t i = 0; i < pages; ++i) uids.push_back(static_cast<std::uint32_t>(101 + i));
  return uids;
}

// One line of Helvetica text per entry, 40 points apart from the top.
inline std::string text_lines(const std::vector<std::string>& lines, double x = 72, double y = 700, int size = 20) {
  std::string content = "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) + " Td";
  for (std::size_t i = 0; i < lines.size(); ++i) content += (i == 0 ? " (" : " 0 -40 Td (") + lines[i] + ") Tj";
  return content + " ET";
}

// A reply as the command layer writes it.
inline std::string written(const nlohmann::ordered_json& reply) { return velmo::json::write_json(reply); }

inline std::filesystem::path scratch_dir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::path(TEST_BUILD_DIR) / "ostrane-reading-test" / std::to_string(::getpid());
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

}  // namespace ostrane::testing
