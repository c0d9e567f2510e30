#include "velmo/markup/load_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "velmo/markup/fingerprint.h"
#include "velmo/markup/parse/parse_markups.h"
#include "velmo/base/file_read.h"

namespace velmo::markup {

namespace {

struct ReadFile {
  MarkupFileContents contents;
  Fingerprint fingerprint;
  std::optional<std::vector<std::uint8_t>> spare_copy;
};

// Returns at once when nothing is at the path.
void wait_at_test_hold(const std::string& hold) {
  int fd = ::open(hold.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    break;
  }
  ::close(fd);
}

// The bytes read are kept as the session's spare copy (up to its limit): a
// save into another file then still has the file as it was opened after it
// changed or went away on disk.
std::expected<ReadFile, std::string> read_file(const LoadJob& job) {
  if (job.test_hold) wait_at_test_hold(*job.test_hold);
  auto text = pdf::read_whole_file(job.path);
  if (!text) return std::unexpected(std::move(text.error()));
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text->data()),
                                            text->size());
  auto contents = job.read_markups(bytes, job.password, job.page_count);
  if (!contents) return std::unexpected(std::move(contents.error()));
  ReadFile read{std::move(*contents), fingerprint_of(bytes), std::nullopt};
  if (bytes.size() <= max_kept_file_bytes) read.spare_copy.emplace(bytes.begin(), bytes.end());
  return read;
}

}  // namespace

std::expected<MarkupFileContents, std::string> read_no_markups(std::span<const std::uint8_t>,
                                                               const std::optional<std::string>&,
                                                               std::size_t page_count) {
  MarkupFileContents contents;
  contents.own_annots.resize(page_count);
  contents.scales.resize(page_count);
  contents.viewports.resize(page_count);
  return contents;
}

std::expected<MarkupFileContents, std::string> read_file_markups(
    std::span<const std::uint8_t> bytes, const std::optional<std::string>& password,
    std::size_t page_count) {
  auto parsed = parse_markups(bytes, password, page_count);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  MarkupFileContents contents;
  contents.markups = std::move(parsed->markups);
  for (const auto& page : parsed->hidden)
    contents.own_annots.emplace_back(page.begin(), page.end());
  contents.scales = std::move(parsed->scales);
  contents.viewports = std::move(parsed->viewports);
  contents.boxes = std::move(parsed->frames);
  contents.structure = std::move(parsed->structure);
  contents.write_block = std::move(parsed->writeBlock);
  return contents;
}

void fill_store(DocSession& session, MarkupFileContents contents, Fingerprint fingerprint,
                std::optional<std::vector<std::uint8_t>> spare_copy) {
  MarkupStore& store = session.store;
  const std::size_t pages = store.page_count;
  std::ranges::stable_sort(contents.markups, {}, &Markup::id);
  std::uint32_t top_id = 0, top_no = 0;
  for (const Markup& m : contents.markups) {
    top_id = std::max(top_id, m.id);
    top_no = std::max(top_no, m.no);
  }
  store.next_id = top_id + 1;
  store.next_no = top_no + 1;
  session.stored_markups.clear();
  for (const Markup& m : contents.markups) session.stored_markups.emplace(m.id, m);
  store.markups = std::move(contents.markups);
  // One entry per page, whatever the file held.
  contents.scales.resize(pages);
  contents.viewports.resize(pages);
  store.sheet_scales = contents.scales;
  session.file_sheet_scales = std::move(contents.scales);
  store.viewports = std::move(contents.viewports);
  if (!contents.boxes.empty()) store.page_boxes = std::move(contents.boxes);
  session.structure = std::move(contents.structure);
  session.write_block = std::move(contents.write_block);
  session.fingerprint = fingerprint;
  session.spare_copy = std::move(spare_copy);
  store.load = {LoadState::Kind::ready, {}};
}

nlohmann::ordered_json markups_ready_json(std::uint32_t doc, const RevisionChanges& changed) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["doc"] = doc;
  out["changed"] = nlohmann::ordered_json::array();
  for (const auto& [page, rev] : changed) out["changed"].push_back({page, rev});
  return out;
}

void load_markups_job(LoadJob job) {
  auto read = read_file(job);
  // A file that could not be read hides none of its annotations: the pages
  // keep showing the PDF's own appearances.
  std::vector<std::vector<std::uint32_t>> lists =
      read ? read->contents.own_annots : std::vector<std::vector<std::uint32_t>>(job.page_count);
  RevisionChanges changed;
  if (job.markups_loaded) {
    // Without the engine's answer no page needs drawing again; the store is still filled.
    if (auto answer = job.markups_loaded(job.doc, std::move(lists))) changed = std::move(*answer);
  }
  {
    std::lock_guard guard(job.sessions->lock);
    DocSession* session = find_session(*job.sessions, job.doc);
    if (!session) return;  // closed while loading: nothing to store, nobody to tell
    if (read)
      fill_store(*session, std::move(read->contents), read->fingerprint, std::move(read->spare_copy));
    else
      session->store.load = {LoadState::Kind::failed, std::move(read.error())};
  }
  if (job.emit_ready) job.emit_ready(markups_ready_json(job.doc, changed));
}

}  // namespace velmo::markup
