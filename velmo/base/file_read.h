// Reading whole files on the engine thread, with the system's error texts.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "velmo/base/file_identity.h"

#include "velmo/base/system_error.h"

namespace velmo::pdf {

using files::system_error_text;

// "812 bytes", "3.4 MiB", "8.0 GiB": a file size as the user is told it.
std::string size_text(std::uint64_t bytes);

// Reads a whole regular file. Error: the system's text, or a short text saying
// why the file is refused ("that is a named pipe, not a regular file", "that
// file is too large to open (8.0 GiB)"). Anything else a path can name (a
// named pipe, a device, a socket) is refused before it is opened, since
// reading one can wait for ever or never end; a file too large for the memory
// left is refused with its size. At most the size the file had when opened is
// read, so a file that grows meanwhile cannot keep the reader going.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

// The same, with the identity the file had while it was read: none when it
// changed meanwhile, so that the bytes are known to be that file's.
struct FileBytes {
  std::string bytes;
  std::optional<files::FileIdentity> identity;
};
std::expected<FileBytes, std::string> read_whole_file_and_identity(const std::filesystem::path& path);

}  // namespace velmo::pdf
