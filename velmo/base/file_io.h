#pragma once
// Whole-file writes that never leave a half-written target, and the small path
// questions the commands ask of the file system.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::shell {

// Suffix appended to the whole target path to name its temporary sibling.
inline constexpr std::string_view kAtomicTempSuffix = ".velmo-tmp";

// Writes `bytes` so that `target` is either its old self or wholly the new
// content: creates missing parent folders, writes a sibling temporary file
// (target + ".velmo-tmp"), flushes it to disk, renames it over the target and
// flushes the folder. On failure the temporary file is deleted and the error is
// the system's text for the failed step.
// A target that is a symbolic link stays one: the file it leads to is
// replaced, from a temporary beside that file.
//
// A new target is readable by its owner alone, or with `like_documents` gets
// the mode a saved document gets; an existing target keeps its permission bits.
enum class NewFileMode { owner_only, like_documents };
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::string_view bytes,
                                                   NewFileMode mode = NewFileMode::owner_only);

// The same with the temporary file's preferred name given by the caller (a file
// in the target's folder).
//
// The temporary is created exclusively (O_EXCL, mode 0600), so two writers never
// share one: when the preferred name is taken — by a concurrent writer, or left
// behind by a process that died mid-write — a random suffix is added to it
// (e.g. "x.pdf.velmo-tmp.3fa9c2d1"). A stale file under the preferred name is
// left alone: it cannot be told apart from another writer's live temporary.
//
// A new target gets mode 0600; an existing target keeps its permission bits.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::string_view bytes,
                                                   const std::filesystem::path& temp_path);

// Like write_file_atomic, except that the target's folder must already exist
// (a missing one is the system's error): for files written where the user chose.
std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::string_view bytes);

// Writes the content of a file at the path it is given: a fresh, empty
// temporary sibling of the target, which it may reopen by name.
using FileFill = std::function<std::expected<void, std::string>(const std::filesystem::path& temp)>;

// replace_file for content that a library writes to a path of its own.
std::expected<void, std::string> replace_file_from(const std::filesystem::path& target, const FileFill& fill);

// The path itself when nothing exists there, else the first free numbered
// sibling "name (2).ext", "name (3).ext", … up to 9999; the path unchanged when
// all of those exist too.
std::filesystem::path unique_path_for(const std::filesystem::path& path);

// What counts as there for paths_exist: the drawing app asks for files only,
// the editor for anything it can read the metadata of.
enum class Existing { files, files_and_folders };

// For each path: true when it names an existing regular file (links
// followed), or with `files_and_folders` anything there, a folder too;
// missing paths and errors give false.
std::vector<bool> paths_exist(const std::vector<std::string>& paths, Existing counted = Existing::files);

// The whole content of a file, or the errno value of the failed open or read.
std::expected<std::string, int> read_whole_file(const std::filesystem::path& path);

// The system's text for an errno value.
std::string errno_text(int error);

}  // namespace velmo::shell
