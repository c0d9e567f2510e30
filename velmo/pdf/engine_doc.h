// One open document on the engine thread: the loaded PDFium document and the
// app's bookkeeping about it, above all the page list with its uids and
// revisions.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "velmo/pdf/doc_history.h"
#include "velmo/pdf/document_record.h"
#include "velmo/pdf/engine.h"
#include "velmo/pdf/page_cache.h"
#include "velmo/pdf/page_entry.h"
#include "velmo/pdf/page_text.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/doc_save_state.h"
#include "velmo/pdf/snapshots.h"
#include "velmo/pdf/stamp_tables.h"

namespace velmo::pdf {

inline constexpr const char* kDocumentClosed = "document is closed";
inline constexpr const char* kPageNotFound = "page not found";
inline constexpr const char* kNoPages = "This PDF has no pages.";
inline constexpr const char* kSignedGuard =
    "This PDF is signed. Page changes would break the signature, so Velmo saves them to a new file (Save as).";
inline constexpr const char* kSecurityGuard =
    "This PDF's security settings don't allow changing its pages, so Velmo saves page changes to a new file (Save "
    "as).";

// A text edit in progress: it holds its page open, the snapshot taken by its
// first update (none until the page was first changed) and what later updates
// need to lay the paragraph out again. The handles belong to the page and the
// document: none of them is closed here.
struct TextEditState {
  pdfium::Page page;
  std::optional<std::size_t> start_snapshot;
  std::vector<FPDF_PAGEOBJECT> objects;  // the text objects showing the block now
  std::string font_name;                 // as PDFium reports it, subset tag included
  std::string start_text;
  std::string current_text;
  std::optional<std::string> substitute;  // display name once a substitute font is in use
  std::array<float, 6> view_matrix{1, 0, 0, 1, 0, 0};
  FPDF_FONT font = nullptr;
  // What an embedded font showed on the page when the edit began; none for a
  // font that is not embedded, or once a substitute is in use.
  std::optional<std::set<char32_t>> known_chars;
  std::array<float, 6> block_matrix{1, 0, 0, 1, 0, 0};
  float start = 0;
  float first_baseline = 0;
  std::array<unsigned, 4> fill{0, 0, 0, 255};
  std::uint32_t uid = 0;
  float font_size = 0;
  float along_scale = 1;
  float width = 0;
  float spacing = 0;
  float word_gap = 0;  // the pen's move per space where the font writes no space of its own; else 0
  bool touched = false;
  std::uint8_t align = 0;
  std::uint8_t dir = 0;
};

// The record kept about one page's annotations: whether the page was
// prepared, its app-markup annotations as the markup load reported them, and
// annotation index -> its flags before we hid it.
struct PageAnnotState {
  bool prepared = false;
  std::vector<std::uint32_t> markups;
  std::map<std::uint32_t, int> hidden;
};

// The drawing app's record of a document: the shared record and what only
// this app keeps beside it.
struct EngineDoc : DocumentRecord {
  // Declared first so that its page closes before the document and the form.
  PageCache rendered_page;

  bool has_page_labels = false;
  std::vector<bool> prepared;
  // The app's own markup annotations per page index, once the markup load has
  // reported them.
  std::optional<std::vector<std::vector<std::uint32_t>>> markup_lists;
  // Page index -> (annotation index -> its flags before we hid it).
  std::map<std::uint32_t, std::map<std::uint32_t, int>> hidden_annots;
  bool markups_detached = false;

  // Pages taken out of the document and pages waiting to come in: a hidden
  // second document, made on first use, only ever appended to and never
  // saved; uid -> index of the uid's latest copy in it, and uid -> the label
  // the page had when it went there.
  std::optional<pdfium::Document> graveyard;
  std::unordered_map<std::uint32_t, int> graveyard_index;
  std::unordered_map<std::uint32_t, std::optional<std::string>> label_stash;
  // uid -> the annotation record of a page taken out, for when it comes back.
  std::unordered_map<std::uint32_t, PageAnnotState> annot_stash;

  // Jobs that found this document, each counted as it starts: searching
  // children made for one job serve the next only if nothing came between.
  std::uint64_t jobs = 0;
  std::optional<SearchWorkers> search_workers;

  DocHistory history;
  std::optional<TextEditState> text_edit;
  StampTables stamps;

  EngineDoc(const pdfium::Pdfium& library, pdfium::Document doc, std::filesystem::path undo_folder)
      : DocumentRecord(library, std::move(doc), SnapshotList(std::move(undo_folder)), "Velmo") {}
  void release_open_pages() override {
    text_edit.reset();
    rendered_page.clear();
  }
};

// Builds the record of a freshly loaded document: sizes, uids 1..n, labels.
std::unique_ptr<EngineDoc> load_engine_doc(const pdfium::Pdfium& pdf, std::filesystem::path path,
                                           pdfium::Document document, std::optional<std::string> password,
                                           std::filesystem::path undo_folder);

std::expected<EngineDoc*, std::string> find_engine_doc(EngineContext& engine, DocId doc);

// (width, height) in points of a page of an open document.
std::expected<std::pair<float, float>, std::string> find_engine_page(EngineContext& engine, DocId doc,
                                                                     std::uint64_t page);

// Hides the page's markup annotations the first time the page is needed;
// `loaded` is that page, loaded by the caller.
std::expected<void, std::string> prepare_page(const pdfium::Pdfium& pdf, EngineDoc& doc, std::uint64_t page,
                                              FPDF_PAGE loaded);

// Brings the hidden annotations of page `index` (loaded as `page`) in line
// with the markup lists; true when anything on the page changed.
bool sync_hidden_annots(const pdfium::Pdfium& pdf, EngineDoc& doc, std::uint32_t index, FPDF_PAGE page);

std::optional<std::string> page_label(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, int page);

// Page size as displayed; US Letter when PDFium cannot tell.
std::pair<float, float> page_size_or_letter(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, int page);

void serve_open(EngineContext& engine, request::Open& open);
void serve_close(EngineContext& engine, DocId doc);
void serve_markups_loaded(EngineContext& engine, request::MarkupsLoaded& loaded);

}  // namespace velmo::pdf
