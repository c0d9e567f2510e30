// One open document of the editor, as the engine thread holds it: its PDFium
// documents, its page list with stable uids, its history and what edits and
// saving keep about it. Only the engine thread touches a session; the command
// side sees its `DocState`, a copy made by `build_doc_state`.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrane/session/doc_op.h"
#include "ostrane/session/wanted_pages.h"
#include "velmo/base/file_identity.h"
#include "velmo/pdf/doc_history.h"
#include "velmo/pdf/doc_save_state.h"
#include "velmo/pdf/document_record.h"
#include "velmo/pdf/page_text.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/save_options.h"
#include "velmo/pdf/save_result.h"
#include "velmo/pdf/snapshots.h"

namespace ostrane::pdf {

inline constexpr const char* kDocumentClosed = "document is closed";
inline constexpr const char* kPageNotFound = "page not found";

// One page of the page list: its uid (kept through moves, rotations and
// undone deletions), its displayed size in points and its revision (renewed
// whenever its look changes). The editor gives its pages no labels.
using PageInfo = velmo::pdf::PageEntry;

// The protection the next save applies, and the optimise-on-save choice:
// the same records as the drawing app's.
using velmo::pdf::Optimize;
using velmo::pdf::Security;
using velmo::pdf::SecurityPlan;
// The report of the last redaction, and what it leaves for the check of the
// next saved file.
using RedactionState = velmo::pdf::RedactionReport;
using RedactionCheck = velmo::pdf::RedactionCheck;

using DocHistoryEntry = velmo::pdf::BasicDocHistoryEntry<DocOp>;
using DocHistory = velmo::pdf::BasicDocHistory<DocOp>;

// The in-place text edit open on a document (at most one). Its handles belong
// to the page it holds, which belongs to the document.
struct TextEditSession {
  enum class State { begun, snapshot_taken };
  State state = State::begun;
  std::size_t snapshot = 0;  // snapshot_taken: the snapshot taken before the first update
  PageUid uid = 0;
  velmo::pdfium::Page page;
  std::vector<FPDF_PAGEOBJECT> original_objects;  // the block's text objects when the edit began
  std::vector<FPDF_PAGEOBJECT> placed_objects;    // what the edit has in the page now
  std::vector<std::size_t> original_slots;       // the page-object index of each original object
  std::string original_text;
  std::string current_text;
  bool applied = false;  // an update changed the page

  // The block as it was found, for laying new text into it.
  std::array<float, 6> view{1, 0, 0, 1, 0, 0};    // page to view: ax, ay, bx, by, ox, oy
  std::array<float, 6> matrix{1, 0, 0, 1, 0, 0};  // a, b, c, d, e, f of the block's first run
  std::string font_name;                          // the PDF base font name, subset tag kept
  FPDF_FONT font = nullptr;                       // of new lines: the block's own, or the substitute
  std::optional<std::set<char32_t>> known_codes;  // what an embedded font is known to draw
  std::optional<std::string> substitute;          // the installed family used instead
  float word_gap = 0;  // the pen's move per space where the font writes no space of its own; else 0
  std::array<unsigned, 4> fill{0, 0, 0, 255};
  float font_size = 0;
  float left = 0;
  float first_baseline = 0;
  float room = 0;
  float spacing = 0;
  float scan_right = -3.4028235e38f;
  std::size_t line_count = 0;
  bool scanned = false;  // text laid over a scan keeps to its lines
  std::uint8_t align = 0;  // 0 left, 1 centred, 2 right
};

// What the edit, annotation and text operations keep per document.
struct DocLookups {
  // Page uid -> index of its page in the page graveyard.
  std::unordered_map<PageUid, int> graveyard_index;
  // `NM`s of annotations deleted (hidden) but kept for undo; no saved file has them.
  std::set<std::string> deleted_annots;
  // `NM` -> base64 PNG of each picture annotation placed since opening.
  std::map<std::string, std::string> placed_pictures;
  // The same for the placed signatures and initials, which saving reads.
  std::map<std::string, std::string> signature_pictures;
};

// The shared record holds the document, its form, fonts and whole-document
// copies (in memory only: undo of file-rewriting steps restores them), the
// page list, how it was opened and what the next save applies, with the
// redaction report and the check its file gets.
struct DocSession : velmo::pdf::DocumentRecord {
  DocSession(const velmo::pdfium::Pdfium& library, velmo::pdfium::Document main, velmo::pdfium::Document pages_out)
      : DocumentRecord(library, std::move(main),
                       velmo::pdf::SnapshotList(std::filesystem::path(), std::numeric_limits<std::uint64_t>::max()),
                       "Ostrane"),
        graveyard(std::move(pages_out)) {}

  // Pages taken out of the document and pages waiting to enter it.
  velmo::pdfium::Document graveyard;
  DocLookups lookups;
  std::optional<TextEditSession> text_edit;

  DocHistory history;
  double open_ms = 0;
  DocId id = 0;
  bool untitled = false;
  bool redacted = false;
  bool lock = true;  // the latest save's lock-signatures choice

  // Requests that found this session, each counted as it starts (`find_doc`):
  // the find bar's searching children hold the document as it was when they
  // were forked, so they serve the next run only if nothing came between.
  std::uint64_t jobs = 0;
  // Requests that may have changed the document (edits, saves, text edits),
  // each counted as it starts: a word count served in turns starts over when
  // this moved between two of its turns.
  std::uint64_t changes = 0;
  // Of those, the ones whose kind leaves the document's content as it was:
  // saves, and edits that only choose what the next save applies (its
  // protection, its optimise choice).
  std::uint64_t changes_leaving_content = 0;
  // The file the document was read from, as it was then; none when the
  // document did not come whole from a file (new, combined, repaired) or the
  // file changed while it was read.
  std::optional<velmo::files::FileIdentity> opened_file;
  std::optional<velmo::pdf::SearchWorkers> search_workers;
};

// A document's state as the front end receives it; a copy, stale with the
// next change. Passwords never cross over: the security plan carries only
// its kind and permissions.
struct DocState {
  DocId id = 0;
  std::string path;
  std::string name;
  std::vector<PageInfo> pages;
  bool dirty = false;
  bool canUndo = false;
  bool canRedo = false;
  std::optional<std::string> undoLabel;
  std::optional<std::string> redoLabel;
  double openMs = 0;
  bool untitled = false;
  bool encrypted = false;
  SecurityPlan security;  // without its passwords: only whether each is set
  bool user_password_set = false;
  bool owner_password_set = false;
  std::optional<Optimize> optimize;
  bool redacted = false;
  std::optional<RedactionState> redaction;
  std::vector<std::string> steps;
  std::vector<std::string> future;
};

DocState build_doc_state(const DocSession& session);
nlohmann::ordered_json doc_state_value(const DocState& state);
// The compact JSON text every command that answers a document state returns.
std::string doc_state_json(const DocState& state);

// The path as text, invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace ostrane::pdf
