#include "ostrane/shell/document_files.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>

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

// Writes all of `bytes` to a new or emptied file and flushes it; the errno of
// the first failed step.
int write_whole(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int error = 0;
  for (std::size_t done = 0; done < bytes.size() && !error;) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (!error && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  return error;
}

}  // namespace

fs::path document_temp_path(const fs::path& target) {
  fs::path temp = target;
  temp.replace_extension(".ostrane-tmp");
  return temp;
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
  const fs::path temp = document_temp_path(path);
  std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (int error = write_whole(temp, content)) return std::unexpected("could not write file: " + errno_text(error));
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return std::unexpected("could not replace " + path.string() + ": " + errno_text(error));
  }
  return {};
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
  const fs::path target = folder / recovery_file_name(id, title);
  const fs::path temp = document_temp_path(target);
  if (int error = write_whole(temp, html)) return std::unexpected(errno_text(error));
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return std::unexpected(errno_text(error));
  }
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
  // Run names begin with their start time, so the latest sorts last.
  std::sort(runs.begin(), runs.end());
  for (auto run = runs.rbegin(); run != runs.rend(); ++run)
    if (auto copies = copies_in(*run); !copies.empty()) return copies;
  return {};
}

}  // namespace ostrane::shell
