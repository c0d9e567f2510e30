// Whole-document copies the history goes back to. Small copies stay in
// memory; large ones are written to the undo folder, so that a long history of
// a large drawing does not hold several copies of it in memory.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace velmo::pdf {

inline constexpr std::uint64_t kSnapshotMemoryLimit = 67'108'864;

class SnapshotList {
 public:
  struct InMemory {
    std::string bytes;
  };
  struct Spilled {
    std::filesystem::path file;
  };
  struct Released {};
  using Slot = std::variant<InMemory, Spilled, Released>;

  SnapshotList(std::filesystem::path undo_folder, std::uint64_t memory_limit = kSnapshotMemoryLimit);
  SnapshotList(SnapshotList&&) = default;
  SnapshotList& operator=(SnapshotList&& other) noexcept;
  ~SnapshotList();

  // Keeps a copy and gives its index, or "could not keep an undo copy: …"
  // when it had to go to disk and could not (nothing is added then).
  std::expected<std::size_t, std::string> keep(std::string bytes);

  // The copy's bytes: "snapshot missing" for an index never given out or a
  // released slot, "the undo copy is gone: …" when its file cannot be read.
  std::expected<std::string, std::string> bytes(std::size_t index) const;

  // Releases every slot not in `referenced`; a spilled file is deleted
  // (a failure to delete is ignored). Indices are never reused.
  void release_unreferenced(const std::set<std::size_t>& referenced);

  std::size_t size() const { return slots_.size(); }
  const Slot& slot(std::size_t index) const { return slots_.at(index); }
  const std::filesystem::path& undo_folder() const { return undo_folder_; }

 private:
  std::expected<std::filesystem::path, std::string> spill(const std::string& bytes) const;
  void delete_spilled_files();

  std::filesystem::path undo_folder_;
  std::uint64_t memory_limit_;
  std::vector<Slot> slots_;
};

}  // namespace velmo::pdf
