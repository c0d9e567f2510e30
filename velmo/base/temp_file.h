// The files a save writes beside its target, and the one rename that puts
// the new file in place: after it the target is wholly the new file, before
// it wholly the old one, whenever the process or the machine stops.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::files {

using ByteParts = std::vector<std::span<const std::uint8_t>>;

// The target with its extension replaced by "pdf.<app>-tmp" ("Site.PDF" and
// "Site" both give "Site.pdf.velmo-tmp"), in the target's own folder.
std::filesystem::path temp_path_for(const std::filesystem::path& target, std::string_view app_word = "velmo");

// The first `size` bytes of an open file, copied by the kernel where it can,
// so a large drawing is not read into memory to be written again.
struct FilePrefix {
  int fd = -1;
  std::uint64_t size = 0;
};

// Writes the prefix (when given) and then the parts in order into a new
// private file (mode 0600), flushed to the disk. A leftover of that name from
// a save that died is removed first and never read. On failure the file is
// removed again and the error is the system's text.
std::expected<void, std::string> write_temp_file(const std::filesystem::path& path, const ByteParts& parts,
                                                 std::optional<FilePrefix> prefix = std::nullopt);

// The permission bits a new document gets: 0666 less the process's umask.
unsigned new_document_mode();

// Gives the finished temporary file the permission bits the target should
// have (an existing target's own; a new file's the usual ones), flushes it to
// the disk, renames it over the target and flushes the folder. Error: the
// system's text.
std::expected<void, std::string> replace_with_temp(const std::filesystem::path& temp,
                                                   const std::filesystem::path& target);

}  // namespace velmo::files
