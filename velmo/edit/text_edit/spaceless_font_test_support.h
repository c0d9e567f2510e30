// For tests of both programs' text editing: a page set the way pdflatex sets
// a paragraph, in an embedded font with no space glyph, its word gaps made by
// TJ offsets or by Td moves between words (tests/fixtures/spaceless_font_pdf.py).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "velmo/pdf/command_output.h"

namespace velmo::text_edit::testing {

// The file's bytes; a line starting "td:" is set one object per word.
inline std::string spaceless_font_pdf(const std::filesystem::path& out, const std::vector<std::string>& lines) {
  std::string command = "/usr/bin/python3 '" TEST_SOURCE_DIR "/tests/fixtures/spaceless_font_pdf.py' '" +
                        out.string() + "'";
  for (const std::string& line : lines) command += " '" + line + "'";
  if (pdf::testing::run_output(command).first != 0) return {};
  std::ifstream in(out, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace velmo::text_edit::testing
