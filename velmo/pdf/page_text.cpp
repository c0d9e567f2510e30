#include "velmo/pdf/page_text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

#include "velmo/pdf/child_process_work.h"
#include "velmo/pdf/hyphen_join.h"
#include "velmo/pdf/page_walkers.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/pdf/utf16.h"
#include "velmo/text/utf8.h"
#include "velmo/text/word_chars.h"

namespace velmo::pdf {
namespace {

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

bool has_unpaired_surrogate(std::u16string_view units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (is_high_surrogate(units[i]) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) ++i;
    else if (is_high_surrogate(units[i]) || is_low_surrogate(units[i])) return true;
  }
  return false;
}

std::string crlf_to_lf(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// Hit texts stand on one line: CR LF, CR and LF each become one space.
std::string line_breaks_as_spaces(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
  }
  return out;
}

std::expected<pdfium::Page, std::string> load_page_at(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                   std::uint64_t page) {
  // An index past int's range is past every page count.
  if (page > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
    return std::unexpected(std::string("PageIndexOutOfBounds"));
  return pdfium::load_page(pdf, document, static_cast<int>(page));
}

// The UTF-16 text PDFium finds inside a page-space box (left, bottom, right, top).
std::u16string bounded_text(const pdfium::Pdfium& pdf, FPDF_TEXTPAGE text, double left, double bottom, double right,
                            double top) {
  const int length = pdf->FPDFText_GetBoundedText(text, left, top, right, bottom, nullptr, 0);
  if (length <= 0) return {};
  std::u16string units(static_cast<std::size_t>(length) + 1, u'\0');
  const int written = pdf->FPDFText_GetBoundedText(text, left, top, right, bottom,
                                                   reinterpret_cast<unsigned short*>(units.data()), length + 1);
  units.resize(static_cast<std::size_t>(std::clamp(written, 0, length + 1)));
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  return units;
}

std::optional<std::uint32_t> dest_page(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_DEST dest) {
  if (!dest) return std::nullopt;
  // A destination may give its page as a number, which PDFium hands back
  // unchecked: one past the last page leads nowhere.
  const int index = pdf->FPDFDest_GetDestPageIndex(document, dest);
  if (index < 0 || index >= pdf->FPDF_GetPageCount(document)) return std::nullopt;
  return static_cast<std::uint32_t>(index);
}

// A web action's address: one NUL-terminated UTF-8 string, trimmed; nothing
// when it is empty or not such a string.
std::optional<std::string> uri_of(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_ACTION action) {
  const unsigned long size = pdf->FPDFAction_GetURIPath(document, action, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::string bytes(size, '\0');
  if (pdf->FPDFAction_GetURIPath(document, action, bytes.data(), size) != size) return std::nullopt;
  if (bytes.find('\0') != size - 1) return std::nullopt;
  bytes.pop_back();
  if (!velmo::text::is_valid_utf8(bytes)) return std::nullopt;
  std::string trimmed(velmo::text::trim_unicode_white_space(bytes));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// Where a link leads: a page of this document or a web address.
std::optional<PageLink> link_target(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_LINK link) {
  PageLink out;
  FPDF_ACTION action = pdf->FPDFLink_GetAction(link);
  if (FPDF_DEST dest = pdf->FPDFLink_GetDest(document, link)) {
    // PDFium hands out the destination of an action that goes to another
    // file, or to an embedded one, as the link's own: its page number is a
    // page of that file, not of this document.
    if (action && pdf->FPDFAction_GetType(action) != PDFACTION_GOTO && pdf->FPDFAction_GetDest(document, action) == dest)
      return std::nullopt;
    out.page = dest_page(pdf, document, dest);
    if (!out.page) return std::nullopt;
    return out;
  }
  if (!action) return std::nullopt;
  switch (pdf->FPDFAction_GetType(action)) {
    case PDFACTION_GOTO: out.page = dest_page(pdf, document, pdf->FPDFAction_GetDest(document, action)); break;
    case PDFACTION_URI: out.uri = uri_of(pdf, document, action); break;
    default: return std::nullopt;
  }
  if (!out.page && !out.uri) return std::nullopt;
  return out;
}

// The hits a page may add after `taken` hits: up to the cap, and once the cap
// is reached only its first.
std::size_t room_for_page(std::size_t taken) { return taken >= kMaxSearchHits ? 1 : kMaxSearchHits - taken; }

SearchHit hit_at(const pdfium::Pdfium& pdf, FPDF_TEXTPAGE text, const PageGeometry& geometry, std::uint32_t index,
                 int start, int count) {
  SearchHit hit;
  hit.page = index;
  const int pieces = pdf->FPDFText_CountRects(text, start, count);
  for (int i = 0; i < pieces; ++i) {
    double left = 0, top = 0, right = 0, bottom = 0;
    if (pdf->FPDFText_GetRect(text, i, &left, &top, &right, &bottom))
      hit.rects.push_back(to_view_rect(geometry, left, bottom, right, top));
  }
  const int before_start = std::max(0, start - kHitContextChars);
  hit.before = line_breaks_as_spaces(pdfium::text_page_range(pdf, text, before_start, start - before_start));
  hit.text = line_breaks_as_spaces(pdfium::text_page_range(pdf, text, start, count));
  hit.after = line_breaks_as_spaces(pdfium::text_page_range(pdf, text, start + count, kHitContextChars));
  return hit;
}

// Collects at most `room` hits of one loaded page: PDFium's, then the words
// it cannot find because a hyphen breaks them at a line end.
void search_page(const pdfium::Pdfium& pdf, FPDF_PAGE page, std::uint32_t index, const pdfium::WideString& query,
                 std::string_view utf8, unsigned long flags, std::size_t room, std::vector<SearchHit>& hits) {
  auto text = pdfium::load_text_page(pdf, page);
  if (!text) return;
  const PageGeometry geometry = page_geometry(pdf, page);
  FPDF_SCHHANDLE raw = pdf->FPDFText_FindStart(text->get(), query.get(), flags, 0);
  if (!raw) return;
  pdfium::Search search = pdfium::adopt<pdfium::Search>(pdf, raw);
  while (room > 0 && pdf->FPDFText_FindNext(search.get())) {
    const int start = pdf->FPDFText_GetSchResultIndex(search.get());
    const int count = pdf->FPDFText_GetSchCount(search.get());
    if (start < 0 || count <= 0) continue;
    hits.push_back(hit_at(pdf, text->get(), geometry, index, start, count));
    --room;
  }
  for (const auto& [first, last] : hyphen_broken_matches(pdf, text->get(), utf8, (flags & FPDF_MATCHCASE) != 0,
                                                         (flags & FPDF_MATCHWHOLEWORD) != 0)) {
    if (room == 0) break;
    hits.push_back(hit_at(pdf, text->get(), geometry, index, first, last - first + 1));
    --room;
  }
}

// The hits of pages [first, end), as many as the cap lets them add when
// nothing came before them.
std::expected<std::vector<SearchHit>, std::string> search_pages(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                                const pdfium::WideString& query, std::string_view utf8,
                                                                unsigned long flags, std::uint32_t first, std::uint32_t end) {
  std::vector<SearchHit> hits;
  for (std::uint32_t index = first; index < end; ++index) {
    auto page = load_page_at(pdf, document, index);
    if (!page) return std::unexpected(page.error());
    search_page(pdf, page->get(), index, query, utf8, flags, room_for_page(hits.size()), hits);
  }
  return hits;
}

// Adds the hits of a later run of pages, each page as far as the cap lets it.
void add_run_hits(std::vector<SearchHit>& hits, std::vector<SearchHit> later) {
  for (std::size_t at = 0; at < later.size();) {
    std::size_t page_end = at;
    while (page_end < later.size() && later[page_end].page == later[at].page) ++page_end;
    const std::size_t take = std::min(page_end - at, room_for_page(hits.size()));
    for (std::size_t i = at; i < at + take; ++i) hits.push_back(std::move(later[i]));
    at = page_end;
  }
}

// A child's hits, or its error, as the bytes it sends back.
void put_u32(std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
void put_text(std::string& out, const std::string& text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

std::string hits_as_bytes(const std::expected<std::vector<SearchHit>, std::string>& hits) {
  std::string out;
  if (!hits) {
    out += '\1';
    out += hits.error();
    return out;
  }
  out += '\0';
  put_u32(out, static_cast<std::uint32_t>(hits->size()));
  for (const SearchHit& hit : *hits) {
    put_u32(out, hit.page);
    put_u32(out, static_cast<std::uint32_t>(hit.rects.size()));
    for (const auto& rect : hit.rects) out.append(reinterpret_cast<const char*>(rect.data()), sizeof rect);
    put_text(out, hit.before);
    put_text(out, hit.text);
    put_text(out, hit.after);
  }
  return out;
}

class BytesReader {
 public:
  explicit BytesReader(std::string_view bytes) : rest_(bytes) {}
  bool take(void* to, std::size_t size) {
    if (rest_.size() < size) return false;
    std::memcpy(to, rest_.data(), size);
    rest_.remove_prefix(size);
    return true;
  }
  bool take_u32(std::uint32_t& v) { return take(&v, sizeof v); }
  bool take_text(std::string& text) {
    std::uint32_t size = 0;
    if (!take_u32(size) || rest_.size() < size) return false;
    text.assign(rest_.substr(0, size));
    rest_.remove_prefix(size);
    return true;
  }
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// None when the bytes are not a whole answer.
std::optional<std::expected<std::vector<SearchHit>, std::string>> hits_from_bytes(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  if (bytes[0] == '\1') return std::unexpected(std::string(bytes.substr(1)));
  BytesReader in(bytes.substr(1));
  std::uint32_t count = 0;
  if (!in.take_u32(count) || count > in.rest().size()) return std::nullopt;
  std::vector<SearchHit> hits(count);
  for (SearchHit& hit : hits) {
    std::uint32_t rects = 0;
    if (!in.take_u32(hit.page) || !in.take_u32(rects) || rects > in.rest().size()) return std::nullopt;
    hit.rects.resize(rects);
    for (auto& rect : hit.rects)
      if (!in.take(rect.data(), sizeof rect)) return std::nullopt;
    if (!in.take_text(hit.before) || !in.take_text(hit.text) || !in.take_text(hit.after)) return std::nullopt;
  }
  return hits;
}

// Pages a process searches at least: a child for fewer costs more than it saves.
constexpr std::uint32_t kMinSearchPartPages = 4;
constexpr std::size_t kMostSearchProcesses = 4;

std::size_t search_part_count(std::uint32_t pages, std::size_t most_processes) {
  const std::size_t most =
      most_processes != 0 ? most_processes
                          : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostSearchProcesses);
  return std::clamp<std::size_t>(pages / kMinSearchPartPages, 1, most);
}

}  // namespace

std::expected<std::string, std::string> page_plain_text(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                        std::uint64_t page) {
  auto loaded = load_page_at(pdf, document, page);
  if (!loaded) return std::unexpected(loaded.error());
  auto text = pdfium::load_text_page(pdf, loaded->get());
  if (!text) return std::unexpected(text.error());
  // The page's own visible box, which need not start at 0, 0: reading from
  // the origin over the page's width and height would miss text on a page
  // whose crop or media box lies elsewhere.
  const PageGeometry box = page_geometry(pdf, loaded->get());
  const std::u16string units = bounded_text(pdf, text->get(), box.x0, box.y0, box.x1, box.y1);
  if (has_unpaired_surrogate(units)) return std::string();
  return crlf_to_lf(pdfium::utf16_to_utf8(units));
}

std::expected<std::string, std::string> text_in_view_rect(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                          std::uint64_t page, const std::array<float, 4>& rect) {
  auto loaded = load_page_at(pdf, document, page);
  if (!loaded) return std::unexpected(loaded.error());
  const PageGeometry geometry = page_geometry(pdf, loaded->get());
  const ViewPoint a = from_view(geometry, rect[0], rect[1]);
  const ViewPoint b = from_view(geometry, double{rect[0]} + rect[2], double{rect[1]} + rect[3]);
  auto text = pdfium::load_text_page(pdf, loaded->get());
  if (!text) return std::string();
  const std::u16string units =
      bounded_text(pdf, text->get(), std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
  const std::string read = crlf_to_lf(pdfium::utf16_to_utf8(units));
  return std::string(velmo::text::trim_unicode_white_space(read));
}

std::expected<std::vector<PageLink>, std::string> page_link_list(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                                 std::uint64_t page) {
  auto loaded = load_page_at(pdf, document, page);
  if (!loaded) return std::unexpected(loaded.error());
  const PageGeometry geometry = page_geometry(pdf, loaded->get());
  std::vector<PageLink> links;
  int position = 0;
  FPDF_LINK link = nullptr;
  while (links.size() < kMaxPageLinks && pdf->FPDFLink_Enumerate(loaded->get(), &position, &link)) {
    FS_RECTF r{};
    if (!link || !pdf->FPDFLink_GetAnnotRect(link, &r)) continue;
    auto target = link_target(pdf, document, link);
    if (!target) continue;
    target->rect = to_view_rect(geometry, r.left, r.bottom, r.right, r.top);
    links.push_back(std::move(*target));
  }
  return links;
}

std::expected<std::uint64_t, std::string> document_word_count(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document) {
  std::uint64_t words = 0;
  const int pages = std::max(0, pdf->FPDF_GetPageCount(document));
  for (int i = 0; i < pages; ++i) {
    auto text = page_plain_text(pdf, document, static_cast<std::uint64_t>(i));
    if (!text) return std::unexpected(text.error());
    words += velmo::text::count_words(*text);
  }
  return words;
}

std::expected<std::string, std::string> document_text_export(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document) {
  std::string out;
  const int pages = std::max(0, pdf->FPDF_GetPageCount(document));
  for (int i = 0; i < pages; ++i) {
    auto text = page_plain_text(pdf, document, static_cast<std::uint64_t>(i));
    if (!text) return std::unexpected(text.error());
    if (i > 0) out += '\f';
    out += *text;
    out += '\n';
  }
  return out;
}

namespace {

// Where a run's first parts are searched: children that start a part and
// later hand back its hits as bytes.
class PartSearchers {
 public:
  virtual ~PartSearchers() = default;
  virtual void start(std::size_t part, std::uint32_t first, std::uint32_t end) = 0;
  // None when no child answered the part.
  virtual std::optional<std::string> take(std::size_t part) = 0;
};

struct RunQuery {
  const pdfium::Pdfium& pdf;
  FPDF_DOCUMENT document;
  pdfium::WideString wide;
  std::string text;
  unsigned long flags;
};

// A child forked for each part, ending with its answer.
class ForkedParts : public PartSearchers {
 public:
  explicit ForkedParts(const RunQuery& q) : q_(q) {}
  void start(std::size_t, std::uint32_t first, std::uint32_t end) override {
    children_.push_back(run_in_child_process(
        [&, first, end] { return hits_as_bytes(search_pages(q_.pdf, q_.document, q_.wide, q_.text, q_.flags, first, end)); }));
  }
  std::optional<std::string> take(std::size_t part) override {
    return children_[part] ? children_[part]->take() : std::nullopt;
  }

 private:
  const RunQuery& q_;
  std::vector<std::optional<ChildOutput>> children_;
};

// A request to a kept child: the pages, the flags and the query's UTF-8.
std::string search_request(std::uint32_t first, std::uint32_t end, unsigned long flags, const std::string& text) {
  std::string out;
  put_u32(out, first);
  put_u32(out, end);
  put_u32(out, static_cast<std::uint32_t>(flags));
  put_text(out, text);
  return out;
}

std::string serve_search_request(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, std::string_view request) {
  BytesReader in(request);
  std::uint32_t first = 0, end = 0, flags = 0;
  std::string text;
  if (!in.take_u32(first) || !in.take_u32(end) || !in.take_u32(flags) || !in.take_text(text))
    throw std::runtime_error("unreadable search request");
  return hits_as_bytes(search_pages(pdf, document, pdfium::WideString(text), text, flags, first, end));
}

// Kept children, one per part, each started once for the document as it is.
class KeptParts : public PartSearchers {
 public:
  KeptParts(const RunQuery& q, SearchWorkers& workers) : q_(q), workers_(workers) {}
  void start(std::size_t part, std::uint32_t first, std::uint32_t end) override {
    auto& children = workers_.children;
    while (children.size() <= part) {
      auto child = ChildWorker::start([&pdf = q_.pdf, document = q_.document](std::string_view request) {
        return serve_search_request(pdf, document, request);
      });
      if (!child) break;
      children.push_back(std::move(*child));
    }
    started_.push_back(part < children.size() && children[part].send(search_request(first, end, q_.flags, q_.text)));
  }
  std::optional<std::string> take(std::size_t part) override {
    if (!started_[part]) return std::nullopt;
    return workers_.children[part].answer();
  }

 private:
  const RunQuery& q_;
  SearchWorkers& workers_;
  std::vector<bool> started_;
};

SearchRun empty_run(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, const SearchQuery& query) {
  SearchRun run;
  run.total = static_cast<std::uint32_t>(std::max(0, pdf->FPDF_GetPageCount(document)));
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{query.from} + query.count,
                                                    std::numeric_limits<std::uint32_t>::max());
  run.next = static_cast<std::uint32_t>(std::min<std::uint64_t>(run.total, end));
  return run;
}

RunQuery run_query(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, const SearchQuery& query) {
  const unsigned long flags = (query.match_case ? FPDF_MATCHCASE : 0) | (query.whole_word ? FPDF_MATCHWHOLEWORD : 0);
  return RunQuery{pdf, document, pdfium::WideString(query.query), query.query, flags};
}

// Children search the first parts while this thread searches the last; a
// part whose child could not answer is searched here afterwards.
std::expected<SearchRun, std::string> search_run(const RunQuery& q, SearchRun run, std::uint32_t from,
                                                 std::size_t parts, PartSearchers& children) {
  const std::uint32_t pages = run.next - from;
  const auto bound = [&](std::size_t part) { return static_cast<std::uint32_t>(from + std::uint64_t{pages} * part / parts); };
  for (std::size_t part = 0; part + 1 < parts; ++part) children.start(part, bound(part), bound(part + 1));
  auto last = search_pages(q.pdf, q.document, q.wide, q.text, q.flags, bound(parts - 1), run.next);
  for (std::size_t part = 0; part + 1 < parts; ++part) {
    std::optional<std::expected<std::vector<SearchHit>, std::string>> answer;
    if (auto bytes = children.take(part)) answer = hits_from_bytes(*bytes);
    if (!answer) answer = search_pages(q.pdf, q.document, q.wide, q.text, q.flags, bound(part), bound(part + 1));
    if (!*answer) return std::unexpected(answer->error());
    add_run_hits(run.hits, std::move(**answer));
  }
  if (!last) return std::unexpected(last.error());
  add_run_hits(run.hits, std::move(*last));
  return run;
}

}  // namespace

std::expected<SearchRun, std::string> match_page_text(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                      const SearchQuery& query, std::size_t most_processes) {
  SearchRun run = empty_run(pdf, document, query);
  if (query.query.empty() || query.from >= run.next) return run;
  const RunQuery q = run_query(pdf, document, query);
  const std::size_t parts = search_part_count(run.next - query.from, most_processes);
  ForkedParts children(q);
  return search_run(q, std::move(run), query.from, parts, children);
}

std::expected<SearchRun, std::string> match_page_text(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                      const SearchQuery& query, std::optional<SearchWorkers>& workers,
                                                      std::uint64_t jobs) {
  SearchRun run = empty_run(pdf, document, query);
  if (query.query.empty() || query.from >= run.next) return run;
  // Children of an earlier state of the document would find its old text.
  if (workers && workers->jobs + 1 != jobs) workers.reset();
  if (!workers) workers.emplace();
  workers->jobs = jobs;
  const RunQuery q = run_query(pdf, document, query);
  KeptParts children(q, *workers);
  const std::size_t parts = search_part_count(run.next - query.from, 0);
  auto found = search_run(q, std::move(run), query.from, parts, children);
  // A child that failed is gone; the next run starts a fresh one in its place.
  std::erase_if(workers->children, [](const ChildWorker& c) { return !c.alive(); });
  // After the last page the copies are let go rather than left to wait.
  if (!found || found->next >= found->total) workers.reset();
  return found;
}

}  // namespace velmo::pdf
