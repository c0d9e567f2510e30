#include "ostrane/shell/document_files.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <random>

#include "velmo/base/file_io.h"
#include "velmo/text/utf8.h"

namespace ostrane::shell {
namespace fs = std::filesystem;
using velmo::shell::errno_text;

namespace {

bool kept_in_file_name(char32_t c) {
  if (c == U' ' || c == U'-' || c == U'_') return true;
  if (g_unichar_isalpha(c)) return true;
  GUnicodeType type = g_unichar_type(c);
  return type == G_UNICODE_DECIMAL_NUMBER || type == G_UNICODE_LETTER_NUMBER || type == G_UNICODE_OTHER_NUMBER;
}

// Writes all of `bytes` to a file made new here (never one that is there
// already, so no other writer shares it) and flushes it; the errno of the
// first failed step, the file then removed.
int write_new_file(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int error = 0;
  for (std::size_t done = 0; done < bytes.size() && !error;) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (!error && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (error) ::unlink(path.c_str());
  return error;
}

constexpr std::string_view kTempSuffix = ".ostrane-tmp";
constexpr std::size_t kNameMax = 255;  // bytes in one file name on Linux file systems

std::string random_hex(std::size_t digits) {
  std::random_device source;
  std::string out;
  while (out.size() < digits) {
    char chunk[9];
    std::snprintf(chunk, sizeof chunk, "%08x", source());
    out += chunk;
  }
  out.resize(digits);
  return out;
}

// `name` cut to at most `limit` bytes, never inside a UTF-8 sequence.
std::string_view cut_name(std::string_view name, std::size_t limit) {
  if (name.size() <= limit) return name;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// Writes `bytes` to a fresh temporary sibling of `target`; its path, or the
// errno of the failed step with nothing left behind.
std::expected<fs::path, int> write_temporary(const fs::path& target, std::string_view bytes) {
  for (int attempt = 0;; ++attempt) {
    const fs::path temp = document_temp_path(target);
    int error = write_new_file(temp, bytes);
    if (!error) return temp;
    // A name taken by chance: draw another.
    if (error != EEXIST || attempt == 8) return std::unexpected(error);
  }
}

struct ReplaceFailure {
  bool at_rename;  // false: the temporary could not be written
  int error;
};

// Writes `bytes` through a temporary sibling renamed over `target`, so the
// target is replaced whole or not at all; no temporary stays behind.
std::expected<void, ReplaceFailure> replace_through_temporary(const fs::path& target, std::string_view bytes) {
  auto temp = write_temporary(target, bytes);
  if (!temp) return std::unexpected(ReplaceFailure{false, temp.error()});
  if (::rename(temp->c_str(), target.c_str()) != 0) {
    int error = errno;
    ::unlink(temp->c_str());
    return std::unexpected(ReplaceFailure{true, error});
  }
  return {};
}

}  // namespace

fs::path document_temp_path(const fs::path& target) {
  const std::string unique = "." + random_hex(12) + std::string(kTempSuffix);
  const std::string name = target.filename().string();
  return target.parent_path() / (std::string(cut_name(name, kNameMax - unique.size())) + unique);
}

std::string recovery_file_name(std::uint32_t id, std::string_view title) {
  std::string cleaned;
  for (std::size_t pos = 0; pos < title.size();) {
    char32_t c = velmo::text::next_code_point_or_replacement(title, pos);
    velmo::text::append_utf8(cleaned, kept_in_file_name(c) ? c : U'_');
  }
  return std::to_string(id) + "-" + std::string(velmo::text::trim_unicode_white_space(cleaned)) + ".html";
}

std::string bytes_as_json_array(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  char digits[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    auto end = std::to_chars(digits, digits + sizeof digits, static_cast<unsigned char>(bytes[i])).ptr;
    out.append(digits, end);
  }
  out += ']';
  return out;
}

std::expected<std::string, std::string> read_document_bytes(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected("could not read file: " + errno_text(errno));
  // A pipe or a device would keep the window waiting for an end that may
  // never come; a folder fails at the read, with the system's own text.
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
    return std::unexpected(std::string("could not read file: not a regular file"));
  if (static_cast<std::uint64_t>(info.st_size) > kDocumentReadLimit)
    return std::unexpected(std::string("that document is larger than 200 MB"));
  auto bytes = velmo::shell::read_whole_file(path);
  if (!bytes) return std::unexpected("could not read file: " + errno_text(bytes.error()));
  return bytes_as_json_array(*bytes);
}

std::expected<void, std::string> write_document_bytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto replaced = replace_through_temporary(path, content);
  if (replaced) return {};
  if (replaced.error().at_rename)
    return std::unexpected("could not replace " + path.string() + ": " + errno_text(replaced.error().error));
  return std::unexpected("could not write file: " + errno_text(replaced.error().error));
}

const std::string& recovery_run_name() {
  static const std::string name = [] {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string(stamp) + "-" + std::to_string(::getpid());
  }();
  return name;
}

std::expected<void, std::string> autosave_document(const fs::path& app_dir, std::string_view run, std::uint32_t id,
                                                   std::string_view title, std::string_view html) {
  const fs::path folder = app_dir / "recovery" / run;
  std::error_code made;
  fs::create_directories(folder, made);
  if (made) return std::unexpected(errno_text(made.value()));
  auto replaced = replace_through_temporary(folder / recovery_file_name(id, title), html);
  if (!replaced) return std::unexpected(errno_text(replaced.error().error));
  return {};
}

namespace {

// "<id>-<title>.html" back to the title.
std::string title_of_copy(const std::string& name) {
  std::string stem = name.substr(0, name.size() - 5);
  auto dash = stem.find('-');
  return dash == std::string::npos ? stem : stem.substr(dash + 1);
}

std::vector<RecoveredDocument> copies_in(const fs::path& folder) {
  std::vector<RecoveredDocument> copies;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(error) || !name.ends_with(".html")) continue;
    copies.push_back({entry.path(), title_of_copy(name)});
  }
  std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return copies;
}

}  // namespace

std::vector<RecoveredDocument> recovered_documents(const fs::path& app_dir, std::string_view current_run) {
  std::vector<fs::path> runs;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(app_dir / "recovery", error))
    if (entry.is_directory(error) && entry.path().filename() != current_run) runs.push_back(entry.path());
  // Run names begin with their start time, so the oldest sorts first.
  std::sort(runs.begin(), runs.end());
  std::vector<RecoveredDocument> copies;
  for (const fs::path& run : runs) std::ranges::move(copies_in(run), std::back_inserter(copies));
  return copies;
}

std::expected<void, std::string> drop_document_copy(const fs::path& app_dir, std::string_view run,
                                                       std::uint32_t id) {
  const std::string prefix = std::to_string(id) + "-";
  std::error_code error;
  for (const RecoveredDocument& copy : copies_in(app_dir / "recovery" / run)) {
    if (!copy.path.filename().string().starts_with(prefix)) continue;
    if (!fs::remove(copy.path, error) && error) return std::unexpected(errno_text(error.value()));
  }
  return {};
}

std::expected<void, std::string> drop_recovered_copy(const fs::path& app_dir, std::string_view current_run,
                                                        const fs::path& copy) {
  std::error_code error;
  const fs::path recovery = fs::weakly_canonical(app_dir / "recovery", error);
  if (error) return std::unexpected(kNotARecoveryCopy);
  // The copy itself must be a plain file, not a link to something else.
  if (!fs::is_regular_file(fs::symlink_status(copy, error)) || copy.extension() != ".html")
    return std::unexpected(kNotARecoveryCopy);
  const fs::path run = fs::weakly_canonical(copy.parent_path(), error);
  if (error || run.parent_path() != recovery || run.filename() == current_run) return std::unexpected(kNotARecoveryCopy);
  if (!fs::remove(copy, error) && error) return std::unexpected(errno_text(error.value()));
  if (fs::is_empty(run, error)) fs::remove(run, error);
  return {};
}

}  // namespace ostrane::shell
