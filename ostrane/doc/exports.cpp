/*
 * Copies chosen pages into a new PDF, renders pages into picture files, saves placed pictures and
 * finds blank pages. The PDF export looks up its uids first, edits a copy, writes that to a
 * temporary file and renames it over the target. The picture export renders on the calling thread,
 * claims a file name for each page and hands pixels and file to `PictureWriters`, whose tasks
 * encode and write. Errors of queued pictures surface in `add` or `finish`, so `finish` has to run
 * before success is reported.
 */
#include "ostrane/doc/exports.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <deque>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "ostrane/doc/save.h"
#include "ostrane/doc/signature_lock.h"
#include "ostrane/session/page_helpers.h"
#include "velmo/base/file_io.h"
#include "velmo/base/system_error.h"
#include "velmo/base/temp_file.h"
#include "velmo/doc/metadata_filter_repair.h"
#include "velmo/doc/sheets.h"
#include "velmo/files/save_pictures_job.h"
#include "velmo/pdf/page_copy.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/picture_codec.h"
#include "velmo/pdf/render.h"

namespace ostrane::doc {
namespace fs = std::filesystem;
namespace pdfium = velmo::pdfium;
using Written = std::expected<void, std::string>;

namespace {

std::string os_error(int error) { return velmo::files::system_error_text(error); }

std::expected<void, std::string> make_folder(const fs::path& dir) {
  std::error_code error;
  // The returned bool is false for a folder that already exists, so the error code alone decides.
  fs::create_directories(dir, error);
  if (error) return std::unexpected(os_error(error.value()));
  return {};
}

// A file opened for writing, removed again unless it was written whole.
class ClaimedFile {
 public:
  ClaimedFile(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  // The source gives up its descriptor. Otherwise its destructor would close and delete the file
  // that the new owner is still to write.
  ClaimedFile(ClaimedFile&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}
  ClaimedFile(const ClaimedFile&) = delete;
  ~ClaimedFile() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(path_.c_str());
  }

  // May be called once, as it gives up the descriptor on success. After a failed write the
  // descriptor is kept, and the destructor removes the partial file.
  Written write_all(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // A write that returns 0 sets no errno, so EIO stands in; going on would loop forever.
      if (n <= 0) return std::unexpected(os_error(n < 0 ? errno : EIO));
      done += static_cast<std::size_t>(n);
    }
    // Closing can report a write error that came late, so its result counts. `fd_` is cleared
    // first to keep the destructor from closing it again, and errno is saved before `unlink` can
    // overwrite it.
    if (::close(std::exchange(fd_, -1)) != 0) {
      const int error = errno;
      ::unlink(path_.c_str());
      return std::unexpected(os_error(error));
    }
    return {};
  }

 private:
  fs::path path_;
  int fd_ = -1;
};

// Takes the first free name of `path`, "… (2)", "… (3)" … by creating the
// file, so a picture still being encoded keeps its name from the next one.
std::expected<ClaimedFile, std::string> claim_free_path(const fs::path& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path free = velmo::shell::unique_path_for(path);
    // Another program may take the name between the lookup and this call. O_EXCL then fails with
    // EEXIST instead of opening that file, and the loop asks for the next name. Other errors would
    // not go away with a new name, so they end the search.
    const int fd = ::open(free.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) return ClaimedFile(free, fd);
    if (errno != EEXIST) return std::unexpected(os_error(errno));
  }
  return std::unexpected(os_error(EEXIST));
}

// Encodes and writes the pictures on other cores while the engine renders the
// next pages; holds back when too many pixels wait.
class PictureWriters {
 public:
  // `hardware_concurrency` may answer 0 when the number is unknown; pictures are then written one
  // at a time.
  PictureWriters() : most_(std::max(1u, std::thread::hardware_concurrency())) {}
  // Reached with pictures still queued when an export returns early. They are finished, so their
  // files stay, but their errors are dropped.
  ~PictureWriters() { (void)finish(); }

  Written add(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, std::string format,
              ClaimedFile file) {
    const std::size_t size = rgba.size();
    // An empty queue takes a picture of any size, so one above the limit cannot block forever. At
    // 2550 × 3300 pixels a picture holds 33,660,000 bytes: fifteen fit into 512 MiB and the
    // sixteenth waits for the oldest. If that one failed, the new picture is not queued and its
    // claimed file is removed on return.
    while (!pending_.empty() && (pending_.size() >= most_ || held_ + size > kMostBytesWaiting)) {
      if (auto done = wait_oldest(); !done) return done;
    }
    held_ += size;
    // The async policy makes the task start at once; the default one may put it off until `get`,
    // and encoding would no longer overlap rendering.
    pending_.push_back({size, std::async(std::launch::async, [rgba = std::move(rgba), width, height,
                                                            format = std::move(format),
                                                            file = std::move(file)]() mutable -> Written {
                          ClaimedFile target = std::move(file);  // gone, and removed unless written, on return
                          auto encoded = velmo::pdf::encode_picture(rgba, width, height, format, velmo::pdf::PngPixels::rgba);
                          if (!encoded) return std::unexpected(encoded.error());
                          return target.write_all(*encoded);
                        })});
    return {};
  }

  // Waits for every picture; the first failure among them.
  Written finish() {
    // Goes on after a failure so that no task is left running, and keeps the error of the picture
    // queued earliest.
    Written first{};
    while (!pending_.empty()) {
      auto done = wait_oldest();
      if (!done && first) first = done;
    }
    return first;
  }

 private:
  static constexpr std::size_t kMostBytesWaiting = std::size_t{512} << 20;

  struct Pending {
    std::size_t bytes;
    std::future<Written> result;
  };

  // Needs a non-empty queue. A later picture that is done already still counts towards `held_`
  // until its turn comes.
  Written wait_oldest() {
    Pending oldest = std::move(pending_.front());
    pending_.pop_front();
    held_ -= oldest.bytes;
    return oldest.result.get();
  }

  unsigned most_;
  std::size_t held_ = 0;
  std::deque<Pending> pending_;
};

}  // namespace

std::expected<void, std::string> export_pages_pdf(const pdf::DocSession& session, const std::vector<pdf::PageUid>& uids,
                                                  const fs::path& dest) {
  const pdfium::Pdfium& pdf = session.pdf;
  std::vector<int> indices;
  // All uids are resolved before anything is written, so an unknown one leaves `dest` untouched.
  for (pdf::PageUid uid : uids) {
    auto position = page_position(session, uid);
    if (!position) return std::unexpected(position.error());
    indices.push_back(static_cast<int>(*position));
  }
  auto out = velmo::pdf::copy_pages_to_new(pdf, session.handle(), indices);
  if (!out) return std::unexpected(out.error());
  // Works on the copy, so the session keeps these annotations for undo.
  drop_deleted_annots(pdf, out->get(), session.lookups.deleted_annots);
  if (signatures_to_lock(session, session.lock)) {
    if (auto locked = lock_signatures_in(session, *out, std::nullopt); !locked) return std::unexpected(locked.error());
  }
  const fs::path temp = save_temp_path(dest);
  if (auto wrote = write_document(pdf, out->get(), temp, Flush::by_caller); !wrote) return wrote;
  // Pages bring their own XMP packets along, which PDFium writes without their filter.
  if (auto repaired = velmo::doc::repair_metadata_filters(temp, std::nullopt); !repaired) {
    ::unlink(temp.c_str());
    return std::unexpected(repaired.error());
  }
  // With the permission bits of every other save.
  if (auto replaced = velmo::files::replace_with_temp(temp, dest); !replaced) {
    ::unlink(temp.c_str());
    return std::unexpected(replaced.error());
  }
  return {};
}

std::uint32_t picture_width(float points, float dpi) {
  const double pixels = std::round(double{points} / 72.0 * double{dpi});
  // Written as a negation so that NaN, which fails every comparison, also gives the narrowest
  // width. Both bounds are checked before the cast, since converting a double beyond the range of
  // uint32 is undefined.
  if (!(pixels >= kNarrowestPicture)) return kNarrowestPicture;
  return pixels > kWidestPicture ? kWidestPicture : static_cast<std::uint32_t>(pixels);
}

// The match is exact, so "JPG" gives "png". For "jpg" and "tif" the view points into the caller's
// text.
std::string_view picture_extension(std::string_view format) {
  if (format == "jpg" || format == "tif") return format;
  return "png";
}

std::string page_picture_name(std::string_view stem, std::size_t number, std::size_t page_count,
                              std::string_view extension) {
  // 120 pages give three digits and 9 pages still two, so names sort in page order.
  const std::size_t digits = std::max<std::size_t>(2, fmt::formatted_size("{}", page_count));
  return fmt::format("{} p{:0{}}.{}", stem, number, digits, extension);
}

std::expected<std::uint64_t, std::string> export_page_images(const pdf::DocSession& session,
                                                             const std::vector<pdf::PageUid>& uids,
                                                             const fs::path& dir, std::string_view format,
                                                             float dpi) {
  if (auto made = make_folder(dir); !made) return std::unexpected(made.error());
  std::string stem = pdf::path_text(session.path.stem());
  // A session without a file name has an empty stem, which would leave names starting with a
  // space.
  if (session.path.filename().empty()) stem = "page";
  const std::string extension(picture_extension(format));
  PictureWriters writers;
  for (pdf::PageUid uid : uids) {
    auto page = load_page_by_uid(session, uid);
    if (!page) return std::unexpected(page.error());
    const pdf::PageInfo& info = session.pages[page->position];
    const std::uint32_t width = picture_width(info.w, dpi);
    // Taken from the clamped width rather than from `dpi`, so the height keeps the page's
    // proportions when the width was held to a bound.
    const float scale = static_cast<float>(width) / info.w;
    const auto height = static_cast<std::uint32_t>(std::max(1.0, std::round(double{info.h} * scale)));
    auto image = velmo::pdf::render_page_rgba(session.pdf, session.handle(), static_cast<int>(page->position),
                                              page->get(), velmo::pdf::Region{scale, 0, 0, width, height},
                                              std::max(velmo::pdf::kPictureMaxSide, height), session.form_handle());
    if (!image) return std::unexpected(image.error());
    // The renderer puts a header before the pixels, while the encoder expects bare RGBA.
    image->erase(image->begin(), image->begin() + velmo::pdf::kImageHeaderSize);
    // Claimed after rendering, so a page that fails to render leaves no file, and claimed here
    // rather than in the task, so numbered names follow the order of `uids`.
    auto file = claim_free_path(dir / page_picture_name(stem, page->position + 1, session.pages.size(), extension));
    if (!file) return std::unexpected(file.error());
    if (auto queued = writers.add(std::move(*image), width, height, extension,
                                  std::move(*file));
        !queued)
      return std::unexpected(queued.error());
  }
  if (auto finished = writers.finish(); !finished) return std::unexpected(finished.error());
  return uids.size();
}

std::expected<std::uint64_t, std::string> extract_doc_pictures(const pdf::DocSession& session, const fs::path& dir) {
  return velmo::files::save_pictures_job(session.pdf, session.handle(), dir);
}

std::expected<std::vector<pdf::PageUid>, std::string> find_blank_pages(const pdf::DocSession& session) {
  std::vector<pdf::PageUid> blank;
  for (std::size_t i = 0; i < session.pages.size(); ++i) {
    auto page = pdfium::load_page(session.pdf, session.handle(), static_cast<int>(i));
    if (!page) return std::unexpected(page.error());
    auto verdict = velmo::doc::page_is_blank(session.pdf, session.handle(), static_cast<int>(i), page->get(),
                                               session.form_handle());
    // Two questions in turn: whether the check itself failed, which ends the search without a
    // partial list, and then whether the page is blank.
    if (!verdict) return std::unexpected(verdict.error());
    if (*verdict) blank.push_back(session.pages[i].uid);
  }
  return blank;
}

}  // namespace ostrane::doc
