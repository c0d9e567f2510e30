// Markups and tools for the export tests: markups made field by field, a
// session holding them, and the command-line tools that read the files back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "velmo/markup/export_markups.h"
#include "velmo/base/file_io.h"

namespace velmo::markup::testing {

namespace fs = std::filesystem;

inline Markup plain_markup(std::uint32_t id, MarkupKind kind = MarkupKind::rect, std::uint64_t page = 0) {
  Markup m;
  m.id = id;
  m.no = id;
  m.kind = kind;
  m.page = page;
  m.geom = GeomRect{Rect{10, 10, 50, 30}};
  m.subject = std::string(kind_subject_name(kind));
  m.status = "Open";
  m.author = "Ann";
  m.modified = "2026-03-05T14:22:10+01:00";
  return m;
}

// A straight length of `points` page points on a sheet at 10 mm per point.
inline Markup length_markup(std::uint32_t id, double points, std::string subject = "Length Measurement") {
  Markup m = plain_markup(id, MarkupKind::length);
  m.geom = GeomPoly{{Point{0, 0}, Point{points, 0}}};
  m.scale = Scale{10, "1:10"};
  m.subject = std::move(subject);
  return m;
}

// Document 1 of `map`, holding these markups.
inline void open_with(SessionMap& map, std::initializer_list<Markup> markups,
                      std::string path = "/drawings/A-101 Floor plan.pdf") {
  DocSession s = new_doc_session(std::move(path), std::nullopt, 8);
  for (const Markup& m : markups) s.store.put(m);
  map.docs.emplace(1, std::move(s));
}

inline ExportFiles real_files() {
  return ExportFiles{
      [](const fs::path& target, std::string_view bytes) { return shell::replace_file(target, bytes); },
      [](const fs::path& target, const shell::FileFill& fill) { return shell::replace_file_from(target, fill); }};
}

inline fs::path export_dir() {
  static const fs::path dir = [] {
    fs::path d = fs::path(TEST_BUILD_DIR) / "export-test" / std::to_string(::getpid());
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Standard output of a tool run with these arguments (each quoted for the shell).
inline std::string run_tool(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& arg : argv) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += quoted + "' ";
  }
  command += "2>/dev/null";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
  }
  return out;
}

}  // namespace velmo::markup::testing
