/*
 * Stores byte copies in numbered slots: a copy within the memory limit stays in its slot, a larger
 * one goes to a file in the undo folder. `keep` makes that choice and `bytes` reads either kind
 * back by index. Releasing a slot marks it in place, so the other indexes stay valid. The list
 * owns its spilled files and unlinks them on release, on destruction and before it takes over
 * another list.
 */
#include "velmo/pdf/snapshots.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <fmt/format.h>

#include "velmo/base/file_read.h"

namespace velmo::pdf {
namespace fs = std::filesystem;

SnapshotList::SnapshotList(fs::path undo_folder, std::uint64_t memory_limit)
    : undo_folder_(std::move(undo_folder)), memory_limit_(memory_limit) {}

SnapshotList::~SnapshotList() { delete_spilled_files(); }

SnapshotList& SnapshotList::operator=(SnapshotList&& other) noexcept {
  // On self-assignment the next step would delete the very files the list still needs.
  if (this != &other) {
    delete_spilled_files();
    undo_folder_ = std::move(other.undo_folder_);
    memory_limit_ = other.memory_limit_;
    slots_ = std::move(other.slots_);
    // The files now belong to this list; a slot left in `other` would let its destructor unlink
    // them.
    other.slots_.clear();
  }
  return *this;
}

std::expected<std::size_t, std::string> SnapshotList::keep(std::string bytes) {
  if (bytes.size() <= memory_limit_) {
    slots_.emplace_back(InMemory{std::move(bytes)});
    return slots_.size() - 1;
  }
  auto file = spill(bytes);
  if (!file) return std::unexpected(file.error());
  slots_.emplace_back(Spilled{std::move(*file)});
  return slots_.size() - 1;
}

std::expected<fs::path, std::string> SnapshotList::spill(const std::string& bytes) const {
  auto failed = [](int error) { return std::unexpected("could not keep an undo copy: " + system_error_text(error)); };
  std::error_code ec;
  fs::create_directories(undo_folder_, ec);
  if (ec) return failed(ec.value());
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
  // The slot count is the index this copy will get, so two spills of one list in the same
  // nanosecond still differ. O_EXCL below makes an existing name an error instead of overwriting
  // it.
  fs::path file = undo_folder_ / fmt::format("velmo-undo-{}-{}-{}.pdf", ::getpid(), nanos, slots_.size());
  // Private to the user: the copy holds the whole document.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return failed(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than asked, so the loop goes on from `done`; an interrupted
    // call is repeated.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Taken before close and unlink, which may change errno.
      int error = errno;
      ::close(fd);
      ::unlink(file.c_str());
      return failed(error);
    }
    done += static_cast<std::size_t>(n);
  }
  // Close can report a write error that came late, so the copy counts as kept after it succeeds
  // and not before.
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(file.c_str());
    return failed(error);
  }
  return file;
}

std::expected<std::string, std::string> SnapshotList::bytes(std::size_t index) const {
  // The range test comes first because the second test indexes the vector.
  if (index >= slots_.size() || std::holds_alternative<Released>(slots_[index]))
    return std::unexpected(std::string("snapshot missing"));
  if (auto* memory = std::get_if<InMemory>(&slots_[index])) return memory->bytes;
  auto read = read_whole_file(std::get<Spilled>(slots_[index]).file);
  if (!read) return std::unexpected("the undo copy is gone: " + read.error());
  return read;
}

void SnapshotList::release_unreferenced(const std::set<std::size_t>& referenced) {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (referenced.contains(i) || std::holds_alternative<Released>(slots_[i])) continue;
    if (auto* spilled = std::get_if<Spilled>(&slots_[i])) ::unlink(spilled->file.c_str());
    slots_[i] = Released{};
  }
}

void SnapshotList::delete_spilled_files() {
  for (auto& slot : slots_)
    if (auto* spilled = std::get_if<Spilled>(&slot)) ::unlink(spilled->file.c_str());
  slots_.clear();
}

}  // namespace velmo::pdf
