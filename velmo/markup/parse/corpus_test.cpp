// Every real PDF of the shared corpus reads with its annotations and no
// error the reader does not name.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "velmo/markup/parse/file_structure.h"
#include "velmo/markup/parse/parse_markups.h"

namespace velmo::markup {
namespace {

namespace fs = std::filesystem;

fs::path corpus_dir() { return fs::path(TEST_SOURCE_DIR) / ".." / "shared" / "corpus"; }

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The page count poppler's pdfinfo reports, as an independent reader.
std::optional<std::size_t> poppler_pages(const fs::path& path) {
  // The quotes keep blanks in the path from splitting the argument. The test passes the numbered
  // copies, so a corpus file's own name never reaches the shell.
  const std::string command = "pdfinfo '" + path.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  char line[512];
  std::optional<std::size_t> pages;
  // The number follows the six characters of "Pages:", and stoul skips the blanks before it, so
  // "Pages:   12" gives 12. Without such a line, as when pdfinfo is not installed, the result
  // stays none.
  while (std::fgets(line, sizeof line, pipe))
    if (std::string_view(line).starts_with("Pages:")) pages = std::stoul(line + 6);
  pclose(pipe);
  return pages;
}

// Copies each corpus PDF into a fresh temporary directory as 0.pdf, 1.pdf and so on, and removes
// the directory at the end. files[i] and names[i] describe the same document, so both vectors must
// grow together.
struct CopiedCorpus {
  fs::path dir;
  std::vector<fs::path> files;
  CopiedCorpus() {
    // mkdtemp overwrites the six X's in place, so the pattern needs a writable buffer.
    std::string pattern = (fs::temp_directory_path() / "velmo-corpus-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    // Iterating a missing directory would throw; leaving files empty lets the test skip.
    if (!fs::exists(corpus_dir())) return;
    int n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus_dir())) {
      if (entry.path().extension() != ".pdf") continue;
      const fs::path copy = dir / (std::to_string(n++) + ".pdf");
      fs::copy_file(entry.path(), copy);
      files.push_back(copy);
      names.push_back(entry.path().filename().string());
    }
  }
  ~CopiedCorpus() { fs::remove_all(dir); }
  std::vector<std::string> names;
};

TEST(MarkupCorpus, EveryFileReads) {
  CopiedCorpus corpus;
  if (corpus.files.empty()) GTEST_SKIP() << "no corpus at " << corpus_dir();
  for (std::size_t i = 0; i < corpus.files.size(); ++i) {
    const std::string& name = corpus.names[i];
    const auto bytes = read_bytes(corpus.files[i]);
    const auto pages = poppler_pages(corpus.files[i]);
    ASSERT_TRUE(pages) << name;
    auto parsed = parse_markups(bytes, std::nullopt, *pages);
    ASSERT_TRUE(parsed) << name << ": " << parsed.error();
    const FileStructure& s = *parsed->structure;
    EXPECT_EQ(parsed->frames.size(), *pages) << name;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(text.substr(s.headerOffset, 5), "%PDF-") << name;
    if (s.xrefOffset != 0) {
      // xrefOffset counts from the header: with the header at 10, an offset of 500 puts the
      // section at 510.
      const std::string_view section = text.substr(s.headerOffset + s.xrefOffset);
      // A cross-reference stream starts with an object number, not with the keyword.
      EXPECT_TRUE(section.starts_with("xref") || s.xrefStream) << name;
      // The message is evaluated only on failure, so the reason is read only when a block exists.
      EXPECT_FALSE(parsed->writeBlock) << name << ": " << parsed->writeBlock->reason;
    } else {
      // A rebuilt cross-reference table must block writing; the assertion also guards the
      // dereference that follows.
      ASSERT_TRUE(parsed->writeBlock) << name;
      EXPECT_TRUE(parsed->writeBlock->reason.starts_with("This PDF's structure is damaged")) << name;
    }
    if (name == "PDF 2.0 with offset start.pdf") EXPECT_GT(s.headerOffset, 0u);
    if (name == "PDF 2.0 UTF-8 string and annotation.pdf") {
      ASSERT_EQ(parsed->markups.size(), 1u);
      const Markup& m = parsed->markups[0];
      EXPECT_EQ(m.kind, MarkupKind::highlight);
      // Contents is UTF-8 with a byte-order mark: Thai text.
      EXPECT_TRUE(m.comment.starts_with("\xE0\xB9\x84")) << m.comment;
      const Rect r = std::get<GeomQuads>(m.geom).rects.at(0);
      const PageFrame& f = parsed->frames[0];
      EXPECT_DOUBLE_EQ(r.x, 100 - f.x0);
      EXPECT_DOUBLE_EQ(r.w, 300);
      EXPECT_DOUBLE_EQ(r.h, 36);
      EXPECT_EQ(parsed->hidden[0], (std::vector<std::uint64_t>{0}));
    }
  }
}

}  // namespace
}  // namespace velmo::markup
