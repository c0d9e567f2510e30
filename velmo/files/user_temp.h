// The app's part of the system temporary folder: one private folder per user
// (mode 0700) under $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp. Copies handed
// to other programs go into named folders inside it, one folder per call;
// working files of a command sit in it beside them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::files {

using EnvRead = std::function<std::optional<std::string>(const char* name)>;

// The first of $XDG_RUNTIME_DIR and $TMPDIR that is an absolute path, else /tmp.
std::filesystem::path temp_base(const EnvRead& env);

// `folder`, made with mode 0700 when missing. One that is a link, not a
// folder, not the user's own or writable by others is refused, so nobody else
// can read a copy from it or plant one in it; one of the user's that others may
// only read (left by a looser umask) is closed to them first.
std::expected<std::filesystem::path, std::string> private_folder(const std::filesystem::path& folder);

// private_folder(`base`/velmo-<uid>).
std::expected<std::filesystem::path, std::string> user_temp_folder(const std::filesystem::path& base);

// The current time as nanoseconds since 1970 in lower-case hexadecimal; "0"
// before 1970.
std::string time_stamp_hex();

// `root`/`group`/"<doc>-<stamp>", made with its missing parents. Error: the
// system's text.
std::expected<std::filesystem::path, std::string> new_call_folder(const std::filesystem::path& root,
                                                                  std::string_view group, std::uint32_t doc);

}  // namespace velmo::files
