// For tests of both programs' text editing: a page with one line of Arabic
// set as PDF writers set it, its joining forms drawn left to right in an
// embedded subset of Noto Sans Arabic (tests/fixtures/arabic_line_pdf.py).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "velmo/pdf/command_output.h"

namespace velmo::text_edit::testing {

// The file's bytes; `forms` are the characters to draw, left to right, as UTF-8.
inline std::string arabic_line_pdf(const std::filesystem::path& out, const std::string& forms) {
  const std::string command = "/usr/bin/python3 '" TEST_SOURCE_DIR "/tests/fixtures/arabic_line_pdf.py' '" + out.string() +
                              "' '" + forms + "'";
  if (pdf::testing::run_output(command).first != 0) return {};
  std::ifstream in(out, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// "A new book" as drawn, left to right: "new" in its joining forms, then "book".
inline constexpr const char* kBookNew = "\uFEAA\uFEF3\uFEAA\uFE9F \uFE8F\uFE8E\uFE98\uFEDB";

// The saved file's text as pdftotext reads it, after NFKC (poppler gives
// Arabic in its presentation forms) and without bidi controls, white space
// squeezed.
inline std::string read_as_letters(const std::filesystem::path& file) {
  return pdf::testing::run_output("pdftotext '" + file.string() + R"py(' - | /usr/bin/python3 -c "
import sys, unicodedata
t = unicodedata.normalize('NFKC', sys.stdin.read())
print(' '.join(''.join(c for c in t if unicodedata.category(c) != 'Cf').split()), end='')")py").second;
}

// The characters the saved file draws, left to right, as mutool reads them
// from the fonts' maps, spaces left out.
inline std::string drawn_forms(const std::filesystem::path& file) {
  return pdf::testing::run_output("mutool draw -F stext -o - '" + file.string() + R"py(' 2>/dev/null | /usr/bin/python3 -c "
import sys, re, html
chars = [html.unescape(c) for c in re.findall(r'c=\"([^\"]*)\"', sys.stdin.read())]
print(''.join(c for c in chars if not c.isspace()), end='')")py").second;
}

}  // namespace velmo::text_edit::testing
