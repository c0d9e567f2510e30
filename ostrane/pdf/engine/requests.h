// The requests the engine thread serves: 37 kinds in a fixed order (a kind's
// number is its position in `EngineRequest`), each with its arguments and,
// all but Close, the one-shot slot its answer goes back through: the result
// or one error text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrane/edit/edit_model.h"
#include "ostrane/pdf/engine/render_page.h"
#include "ostrane/session/doc_session.h"
#include "ostrane/session/wanted_pages.h"
#include "velmo/base/json/read.h"
#include "velmo/doc/redact/redaction_marks.h"
#include "velmo/ocr/page_probe.h"
#include "velmo/pdf/oneshot.h"

namespace ostrane::pdf {

template <class T>
using Reply = velmo::pdf::ReplySender<T>;
using velmo::pdf::EngineResult;

using Bytes = std::vector<std::uint8_t>;
// Results that the command returns as JSON as they are, built on the engine
// thread (lists, texts, hits): the requests' own records turned into JSON.
using Json = nlohmann::ordered_json;
// The answer of a request that only succeeds or fails.
struct Done {};
// The optimise preview: the document's size now and after optimising.
struct SizePreview {
  std::uint64_t now = 0;
  std::uint64_t smaller = 0;
};
// Picture reduction for the optimise preview.
struct Shrink {
  float dpi = 0;
  std::uint8_t quality = 0;
};
std::expected<Shrink, std::string> read_json(velmo::json::Tag<Shrink>, const velmo::json::JsonValue& value);

// A text-edit update: the document's new state and the laid-out text.
struct TextEditUpdated {
  DocState state;
  Json layout;
};

// A word count is served in turns of this many pages, each at the back of
// the background lane, so a render waits for a few pages, not the document.
inline constexpr int kWordCountPagesPerTurn = 2;
// Where a word count served in turns stands: the next page to count, the
// words so far, and the document's count of changes when it began.
struct WordCountProgress {
  std::uint32_t next_page = 0;
  std::uint64_t words = 0;
  std::uint64_t changes = 0;
};

// The redaction marks are listed in turns of this many pages at the back of
// the background lane too: the page asks for them as soon as a document is
// open, and the first render must not wait for every page to be loaded.
inline constexpr int kRedactionMarksPagesPerTurn = 2;
// Where a marks listing served in turns stands: the next page to read, the
// marks found so far, and the document's count of changes when it began.
struct RedactionMarksProgress {
  std::uint32_t next_page = 0;
  std::vector<velmo::doc::redact::RedactionMark> marks;
  std::uint64_t changes = 0;
};

namespace request {

struct Open {
  std::filesystem::path path;
  std::optional<std::string> password;
  Reply<DocState> reply;
};
struct Combine {
  std::vector<std::filesystem::path> paths;
  Reply<DocState> reply;
};
struct Close {
  DocId doc = 0;
};
struct State {
  DocId doc = 0;
  Reply<DocState> reply;
};
struct Render {
  DocId doc = 0;
  PageUid uid = 0;
  std::uint32_t width = 0;
  bool thumb = false;
  Instant instant;  // when the command started: the skip rule compares it
  Reply<Bytes> reply;
  std::optional<PixelRect> rect;  // a part of the page, or the whole page
};
struct Search {
  DocId doc = 0;
  std::string query;
  std::uint32_t from = 0;
  std::uint32_t count = 0;
  Reply<std::string> reply;  // the hits' JSON text, written on the engine thread
};
struct Edit {
  DocId doc = 0;
  pdf::Edit edit;
  Reply<DocState> reply;
};
struct Save {
  DocId doc = 0;
  std::optional<std::filesystem::path> dest;
  bool copy = false;
  bool lock = true;
  Reply<DocState> reply;
};
struct ExportPages {
  DocId doc = 0;
  std::vector<PageUid> uids;
  std::filesystem::path dest;
  Reply<Done> reply;
};
struct ListAnnots {
  DocId doc = 0;
  PageUid uid = 0;
  Reply<std::string> reply;  // the list's JSON text, written on the engine thread
};
struct PageText {
  DocId doc = 0;
  PageUid uid = 0;
  Reply<Json> reply;
};
struct ListFields {
  DocId doc = 0;
  PageUid uid = 0;
  Reply<Json> reply;
};
struct OptimizePreview {
  DocId doc = 0;
  bool linearize = false;
  std::optional<Shrink> shrink;
  Reply<SizePreview> reply;
};
struct Repair {
  std::filesystem::path path;
  Reply<DocState> reply;
};
struct Outline {
  DocId doc = 0;
  Reply<Json> reply;
};
struct PageLinks {
  DocId doc = 0;
  PageUid uid = 0;
  Reply<Json> reply;
};
struct DocProperties {
  DocId doc = 0;
  Reply<Json> reply;
};
struct ExportImages {
  DocId doc = 0;
  std::vector<PageUid> uids;
  std::filesystem::path dir;
  std::string format;
  float dpi = 0;
  Reply<std::uint64_t> reply;
};
struct BlankPages {
  DocId doc = 0;
  Reply<std::vector<PageUid>> reply;
};
struct WordCount {
  DocId doc = 0;
  Reply<std::uint64_t> reply;
  std::optional<WordCountProgress> progress;  // none until its first turn
};
struct ExtractPictures {
  DocId doc = 0;
  std::filesystem::path dir;
  Reply<std::uint64_t> reply;
};
struct NUp {
  DocId doc = 0;
  std::uint8_t cols = 0;
  std::uint8_t rows = 0;
  bool booklet = false;
  Reply<DocState> reply;
};
struct ExportText {
  DocId doc = 0;
  std::filesystem::path dest;
  Reply<Done> reply;
};
struct FindText {
  DocId doc = 0;
  std::string query;
  bool matchCase = false;
  bool wholeWord = false;
  std::uint32_t from = 0;
  std::uint32_t count = 0;
  Reply<std::string> reply;  // the hits' JSON text, written on the engine thread
};
struct ListAttachments {
  DocId doc = 0;
  Reply<Json> reply;
};
// The page picture OCR reads, at 300 dpi or less so that its longer side
// stays within the engine's limit.
struct OcrImage {
  DocId doc = 0;
  PageUid uid = 0;
  std::uint32_t longest_side = 0;
  Reply<velmo::ocr::OcrPagePicture> reply;
};
struct RedactionMarks {
  DocId doc = 0;
  Reply<Json> reply;
  std::optional<RedactionMarksProgress> progress;  // none until its first turn
};
struct CompareDocs {
  DocId older = 0;
  DocId newer = 0;
  Reply<Json> reply;
};
struct OutlineTree {
  DocId doc = 0;
  Reply<Json> reply;
};
struct TextBlocks {
  DocId doc = 0;
  PageUid uid = 0;
  Reply<Json> reply;
};
struct TextEditBegin {
  DocId doc = 0;
  PageUid uid = 0;
  std::vector<std::uint32_t> objects;
  Reply<Json> reply;
};
struct TextEditUpdate {
  DocId doc = 0;
  std::string text;
  Reply<TextEditUpdated> reply;
};
struct TextEditEnd {
  DocId doc = 0;
  Reply<DocState> reply;
};
struct PageLabels {
  DocId doc = 0;
  Reply<Json> reply;
};
struct FindFields {
  DocId doc = 0;
  Reply<Json> reply;
};
struct ForgetVersions {
  std::filesystem::path path;
  Reply<std::uint64_t> reply;
};
struct SaveAttachment {
  DocId doc = 0;
  std::string name;
  std::filesystem::path dest;
  Reply<Done> reply;
};

}  // namespace request

using EngineRequest =
    std::variant<request::Open, request::Combine, request::Close, request::State, request::Render, request::Search,
                 request::Edit, request::Save, request::ExportPages, request::ListAnnots, request::PageText,
                 request::ListFields, request::OptimizePreview, request::Repair, request::Outline,
                 request::PageLinks, request::DocProperties, request::ExportImages, request::BlankPages,
                 request::WordCount, request::ExtractPictures, request::NUp, request::ExportText,
                 request::FindText, request::ListAttachments, request::OcrImage, request::RedactionMarks,
                 request::CompareDocs, request::OutlineTree, request::TextBlocks, request::TextEditBegin,
                 request::TextEditUpdate, request::TextEditEnd, request::PageLabels, request::FindFields,
                 request::ForgetVersions, request::SaveAttachment>;
static_assert(std::variant_size_v<EngineRequest> == 37);

// The lane a request travels on: 1 for thumbnails, the read-only text
// requests and the marks listing, 0 for everything else.
int lane_of(const EngineRequest& request);

// The document a request may change (edits, saves, text edits, closing), or
// none for the requests that only read or make new documents.
std::optional<DocId> document_it_may_change(const EngineRequest& request);

}  // namespace ostrane::pdf
