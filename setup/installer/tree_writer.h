#pragma once
// Writing a checked payload's tree into a folder while its pieces are still
// being unpacked: the pieces are unpacked on the other cores, and this thread
// writes each file as soon as its bytes are there, so the disk is busy from
// the first piece on.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "setup/installer/payload.h"

namespace tallox::installer {

// Called for each file as it is written, with its open descriptor and the
// range just written, so the caller can start sending it to disk.
using FileWritten = std::function<void(int fd, const std::filesystem::path& file, std::size_t offset,
                                       std::size_t size)>;

// Writes the tree's folders, files and links into `into`, an existing empty
// folder. Paths are checked while writing: none may leave `into`.
std::expected<void, std::string> write_tree(const CheckedPayload& payload, const std::filesystem::path& into,
                                            const FileWritten& written);

// The same for a tree stream already in memory.
std::expected<void, std::string> write_tree_stream(std::string_view stream, const std::filesystem::path& into,
                                                   const FileWritten& written);

}  // namespace tallox::installer
