// Test support for saving: a private folder per test, small real PDF files,
// and a stand-in qpdf that records what it was handed.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velmo/pdf/engine_test_support.h"

namespace velmo::pdf::testing {

// A fresh, empty folder for one test.
inline fs::path fresh_dir(const std::string& name) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path dir = fs::path(TEST_BUILD_DIR) / "save-test" / std::to_string(::getpid()) /
                 (std::string(info->test_suite_name()) + "." + info->name() + "." + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

inline std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// One A4 page with a line of text.
inline std::string small_pdf(const std::string& words = "Site plan") {
  return pdf_with_pages({PageSpec{fmt::format("BT /F1 24 Tf 72 700 Td ({}) Tj ET", words),
                                  "/MediaBox [0 0 595 842]"}});
}

// A stand-in for qpdf: writes its command line and standard input to
// `<dir>/qpdf.argv` and `<dir>/qpdf.stdin` (appending, one run after the
// other), copies its second-last argument to its last as real qpdf would,
// prints `stderr_text` on standard error and ends with `exit_code`.
inline fs::path stand_in_qpdf(const fs::path& dir, int exit_code = 0, const std::string& stderr_text = "") {
  const fs::path script = dir / "qpdf";
  spit(dir / "stderr.txt", stderr_text);
  spit(script, fmt::format(R"(#!/bin/sh
printf '%s\n' "$@" >> '{0}/qpdf.argv'
input=$(cat)
printf '%s\n' "$input" >> '{0}/qpdf.stdin'
printf '%s\n' '---' >> '{0}/qpdf.stdin'
in=$(printf '%s\n' "$input" | tail -n 2 | head -n 1)
out=$(printf '%s\n' "$input" | tail -n 1)
[ {1} -eq 0 ] || [ {1} -eq 3 ] && cp "$in" "$out"
cat '{0}/stderr.txt' >&2
exit {1}
)",
                           dir.string(), exit_code));
  ::chmod(script.c_str(), 0755);
  return script;
}

// The runs the stand-in recorded, each a list of the lines it read.
inline std::vector<std::vector<std::string>> recorded_runs(const fs::path& dir) {
  std::vector<std::vector<std::string>> runs(1);
  std::istringstream in(slurp(dir / "qpdf.stdin"));
  for (std::string line; std::getline(in, line);) {
    if (line == "---") runs.emplace_back();
    else runs.back().push_back(line);
  }
  runs.pop_back();
  return runs;
}

inline int run_command(const std::string& command) { return std::system(command.c_str()); }

}  // namespace velmo::pdf::testing
