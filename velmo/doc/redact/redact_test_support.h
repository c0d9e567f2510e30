// Test support for redaction: drawings with marks written from object
// texts, applying the marks on the real engine, saving through the real save
// command with qpdf, and reading the saved file back with PDFium, poppler
// and qpdf.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velmo/doc/redact/apply_redactions.h"
#include "velmo/markup/fingerprint.h"
#include "velmo/pdf/command_output.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/save/save_doc.h"
#include "velmo/save/save_test_support.h"

namespace velmo::doc::redact::testing {

using namespace velmo::pdf::testing;

// A Highlight carrying the app's redact spec over one box (page space).
inline std::string redact_highlight(const MarkBox& b, const std::string& label = "", const std::string& nm = "") {
  std::string spec = R"({"kind":"redact","rects":[[0,0,1,1]])";
  if (!label.empty()) spec += R"(,"label":")" + label + "\"";
  spec += "}";
  return fmt::format(
      "<< /Type /Annot /Subtype /Highlight /Rect [{0} {1} {2} {3}] /QuadPoints [{0} {3} {2} {3} {0} {1} {2} {1}] "
      "/ZkSpec ({4}) {5}>>",
      b.x0, b.y0, b.x1, b.y1, spec, nm.empty() ? "" : "/NM (" + nm + ") ");
}

inline std::string annots_entry(std::size_t first, std::size_t count) {
  std::string refs;
  for (std::size_t i = 0; i < count; ++i) refs += fmt::format("{} 0 R ", first + i);
  return "/Annots [" + refs + "]";
}

// Runs `f` with the engine's document on the engine thread.
template <class F>
void on_doc(pdf::DocId doc, F&& f) {
  auto done = engine().with_doc<bool>(doc, [&](pdf::EngineDoc& d) -> pdf::EngineResult<bool> {
    f(d);
    return true;
  });
  ASSERT_TRUE(done) << done.error();
}

inline std::expected<pdf::RedactionReport, std::string> apply_on(pdf::DocId doc, std::uint32_t colour = 0,
                                                                   std::string markups_all = "",
                                                                   std::string markups_removed = "") {
  auto texts = std::make_shared<pdf::RedactionInput>(pdf::RedactionInput{markups_all, markups_removed});
  auto result = engine().with_doc<pdf::RedactionReport>(doc, [&](pdf::EngineDoc& d) {
    return apply_redactions(d, ApplyRedactionsInput{colour, false, texts, {}});
  });
  return result;
}

// Saves the open document through the real save command, qpdf included.
class Saver {
 public:
  std::expected<pdf::SaveResult, std::string> save(pdf::DocId doc, const fs::path& source, const fs::path& dest) {
    markup::DocSession s = markup::new_doc_session(source.string(), std::nullopt, 1);
    s.store.load.kind = markup::LoadState::Kind::ready;
    const std::string bytes = slurp(source);
    s.fingerprint = markup::fingerprint_of(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    {
      std::lock_guard lock(sessions_.lock);
      sessions_.docs.insert_or_assign(doc, std::move(s));
    }
    pdf::SaveDocContext context{engine(), sessions_, write_markups_, steps_, versions_, {}, true,
                                fs::path("/usr/bin/qpdf"), true};
    return pdf::save_doc(context, doc, dest, false);
  }

 private:
  markup::SessionMap sessions_;
  pdf::MarkupWriteTask write_markups_ = [](markup::SessionMap&, std::uint32_t, const std::optional<fs::path>&, bool,
                                           markup::Units, const fs::path&) -> std::expected<pdf::SaveResult, std::string> {
    return std::unexpected(std::string("the markup-only save is not expected here"));
  };
  pdf::MarkupFileSteps steps_ = pdf::markups_not_wired();
  fs::path versions_ = test_dir() / "versions";
};

inline std::string pdftotext_of(const fs::path& file, int page = 0) {
  const std::string range = page > 0 ? fmt::format("-f {0} -l {0} ", page) : "";
  return command_output("pdftotext -layout " + range + "'" + file.string() + "' -");
}

// Every object of the file, streams uncompressed, as qpdf writes it.
inline std::string qdf_of(const fs::path& file) {
  return command_output("qpdf --qdf --object-streams=disable '" + file.string() + "' -");
}

inline std::string hex_of(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += fmt::format("{:02x}", c);
  return out;
}

inline std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The word neither literally nor as a hex string anywhere in the file.
inline void expect_nowhere(const fs::path& file, const std::string& word) {
  const std::string qdf = lower(qdf_of(file));
  ASSERT_FALSE(qdf.empty()) << "qpdf could not read " << file;
  EXPECT_EQ(qdf.find(lower(word)), std::string::npos) << word << " is still in " << file;
  EXPECT_EQ(qdf.find(hex_of(word)), std::string::npos) << word << " (hex) is still in " << file;
}

inline std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace velmo::doc::redact::testing
