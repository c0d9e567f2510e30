#include "setup/installer/tree_writer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "setup/installer/fs_util.h"
#include "setup/installer/tree_records.h"

namespace tallox::installer {
namespace fs = std::filesystem;

namespace {

// Bytes written per call: small enough that the disk gets the first of a
// big file while the rest is still being unpacked.
constexpr std::size_t kWriteBytes = 1 << 20;

// Memory for the whole tree stream, in large pages where the system has
// them: a few faults instead of one per 4 KiB page.
class StreamMemory {
 public:
  explicit StreamMemory(std::size_t size) : size_(std::max<std::size_t>(size, 1)) {
    void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    (void)::madvise(p, size_, MADV_HUGEPAGE);
    data_ = static_cast<char*>(p);
  }
  StreamMemory(const StreamMemory&) = delete;
  StreamMemory& operator=(const StreamMemory&) = delete;
  ~StreamMemory() {
    if (data_) ::munmap(data_, size_);
  }
  char* data() const { return data_; }

 private:
  std::size_t size_;
  char* data_ = nullptr;
};

// The tree stream as its pieces are unpacked by helper threads; the writer
// waits for the bytes it needs next.
class UnpackingStream {
 public:
  explicit UnpackingStream(const CheckedPayload& payload)
      : payload_(payload), tree_(payload.tree_size), done_(payload.pieces.size(), false) {
    if (!tree_.data()) failed_ = true;
  }

  // A helper's loop: unpacks the next piece until none is left or the writer
  // has given up.
  void unpack_pieces() {
    std::unique_ptr<ZSTD_DCtx, std::size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    for (std::size_t i = next_++; i < payload_.pieces.size() && !stopped_; i = next_++) {
      const PayloadPiece& piece = payload_.pieces[i];
      bool ok = false;
      if (context && tree_.data()) {
        const std::size_t n = ZSTD_decompressDCtx(context.get(), tree_.data() + piece.offset, piece.size,
                                                  piece.compressed.data(), piece.compressed.size());
        ok = !ZSTD_isError(n) && n == piece.size;
      }
      {
        std::lock_guard lock(mutex_);
        if (ok) done_[i] = true;
        else failed_ = true;
      }
      changed_.notify_all();
    }
  }

  void stop() { stopped_ = true; }

  // Waits until the stream's first `end` bytes are there; false when a piece
  // could not be unpacked.
  bool wait_for(std::size_t end) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      while (first_missing_ < done_.size() && done_[first_missing_]) ++first_missing_;
      return failed_ || ready() >= end;
    });
    return ready() >= end;
  }

  std::string_view bytes() const { return {tree_.data(), tree_.data() ? payload_.tree_size : 0}; }

 private:
  std::size_t ready() const {
    if (first_missing_ == done_.size()) return payload_.tree_size;
    return payload_.pieces[first_missing_].offset;
  }

  const CheckedPayload& payload_;
  StreamMemory tree_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> done_;
  std::size_t first_missing_ = 0;
  bool failed_ = false;
};

// Where the writer reads: the bytes, and a wait for the next of them.
struct Source {
  std::string_view bytes;
  std::function<bool(std::size_t end)> wait_for;
};

struct Record {
  std::uint8_t kind;
  std::uint32_t mode;
  std::string path;
  std::size_t data_offset;  // file contents or link target, in the stream
  std::size_t data_size;
};

// A path from the stream is used only when it stays inside the target:
// relative, no empty, "." or ".." parts.
bool is_safe_relative(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return path.find('\0') == std::string_view::npos;
}


// Reads the stream's records in order, every length checked against what is
// there; a file's contents are read by the file writer as they come.
class RecordReader {
 public:
  explicit RecordReader(const Source& source) : source_(source) {}

  std::expected<Record, std::string> next() {
    Record record{};
    if (!number(1, record.kind)) return cut_short();
    if (static_cast<RecordKind>(record.kind) == RecordKind::End) return record;
    std::uint32_t path_size = 0;
    std::string_view path;
    if (!number(4, record.mode) || !number(4, path_size) || !take(path_size, path) ||
        !number(8, record.data_size) || record.data_size > source_.bytes.size() - pos_)
      return cut_short();
    record.path = std::string(path);
    record.data_offset = pos_;
    pos_ += record.data_size;
    return record;
  }

 private:
  std::unexpected<std::string> cut_short() const {
    return std::unexpected(std::string("the install tree ends too early or is damaged"));
  }

  bool take(std::uint64_t n, std::string_view& part) {
    if (n > source_.bytes.size() - pos_ || !source_.wait_for(pos_ + n)) return false;
    part = source_.bytes.substr(pos_, n);
    pos_ += n;
    return true;
  }

  template <typename T>
  bool number(int bytes, T& out) {
    std::string_view part;
    if (!take(bytes, part)) return false;
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(part[i]);
    out = static_cast<T>(v);
    return true;
  }

  const Source& source_;
  std::size_t pos_ = 0;
};

std::expected<void, std::string> write_file(const Source& source, const Record& record, const fs::path& target,
                                            const FileWritten& written) {
  const mode_t mode = record.mode & 07777;
  UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
  if (!fd) return std::unexpected(path_error(target, errno));
  for (std::size_t done = 0; done < record.data_size;) {
    const std::size_t n = std::min(kWriteBytes, record.data_size - done);
    if (!source.wait_for(record.data_offset + done + n))
      return std::unexpected(std::string("the install tree is damaged"));
    if (auto ok = write_all(fd.get(), source.bytes.data() + record.data_offset + done, n); !ok)
      return std::unexpected(path_error(target, ok.error()));
    written(fd.get(), target, done, n);
    done += n;
  }
  if (::fchmod(fd.get(), mode) != 0) return std::unexpected(path_error(target, errno));
  if (record.data_size == 0) written(fd.get(), target, 0, 0);
  return {};
}

std::expected<void, std::string> write_entry(const Source& source, const Record& record, const fs::path& into,
                                             const FileWritten& written) {
  if (!is_safe_relative(record.path))
    return std::unexpected("the install tree names a path outside its folder: " + record.path);
  const fs::path target = into / record.path;
  switch (static_cast<RecordKind>(record.kind)) {
    case RecordKind::Folder:
      if (::mkdir(target.c_str(), (record.mode & 07777) | 0700) != 0) return std::unexpected(path_error(target, errno));
      return {};
    case RecordKind::File:
      return write_file(source, record, target, written);
    case RecordKind::Link: {
      if (!source.wait_for(record.data_offset + record.data_size))
        return std::unexpected(std::string("the install tree is damaged"));
      const std::string link(source.bytes.substr(record.data_offset, record.data_size));
      if (!is_safe_relative(link)) return std::unexpected("the install tree links outside its folder: " + record.path);
      if (::symlink(link.c_str(), target.c_str()) != 0) return std::unexpected(path_error(target, errno));
      return {};
    }
    default:
      return std::unexpected(std::string("the install tree is damaged"));
  }
}

std::expected<void, std::string> write_records(const Source& source, const fs::path& into,
                                               const FileWritten& written) {
  RecordReader reader(source);
  while (true) {
    auto record = reader.next();
    if (!record) return std::unexpected(record.error());
    if (static_cast<RecordKind>(record->kind) == RecordKind::End) return {};
    if (auto ok = write_entry(source, *record, into, written); !ok) return ok;
  }
}

}  // namespace

std::expected<void, std::string> write_tree(const CheckedPayload& payload, const fs::path& into,
                                            const FileWritten& written) {
  UnpackingStream stream(payload);
  const Source source{stream.bytes(), [&stream](std::size_t end) { return stream.wait_for(end); }};
  // This thread writes; the other cores unpack (one helper even on one core),
  // no more helpers than there are pieces.
  const std::size_t cores = std::max(2u, std::thread::hardware_concurrency());
  const std::size_t helpers = std::min(cores - 1, payload.pieces.size());
  std::vector<std::jthread> unpacking;
  for (std::size_t i = 0; i < helpers; ++i) unpacking.emplace_back([&stream] { stream.unpack_pieces(); });
  auto result = write_records(source, into, written);
  stream.stop();
  return result;
}

std::expected<void, std::string> write_tree_stream(std::string_view stream, const fs::path& into,
                                                   const FileWritten& written) {
  return write_records(Source{stream, [](std::size_t) { return true; }}, into, written);
}

}  // namespace tallox::installer
