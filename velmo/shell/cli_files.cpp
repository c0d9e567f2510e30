/*
 * Turns command lines into verbs and PDF paths, and routes those of a later launch to the page.
 * Without a verb the paths travel inside the event itself; with one they wait in the mutex-guarded
 * queue, and the event only signals that there is something to take. Relative paths are resolved
 * against the launching process's folder, since this process may run in another. Ordering files
 * for comparison works separately, on write times and canonical paths.
 */
#include "velmo/shell/cli_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <system_error>

#include <platform/shell.h>

#include "velmo/base/json/write.h"

namespace velmo::shell {
namespace fs = std::filesystem;

namespace {

// No character lower-cases to an ASCII letter or dot except those letters'
// capitals, so an ASCII-insensitive test is the full lower-case test.
bool ends_with_pdf(std::string_view text) {
  if (text.size() < 4) return false;
  std::string_view tail = text.substr(text.size() - 4);
  // Setting bit 0x20 folds case: 'P' (0x50) becomes 'p' (0x70), and no other byte but 'p' itself
  // gives that value.
  return tail[0] == '.' && (tail[1] | 0x20) == 'p' && (tail[2] | 0x20) == 'd' && (tail[3] | 0x20) == 'f';
}

fs::path looked_up_from(const std::string& argument, const fs::path& cwd) {
  fs::path path(argument);
  if (cwd.empty() || path.is_absolute()) return path;
  return cwd / path;
}

bool is_existing_file(const fs::path& path) {
  std::error_code error;
  // With the error_code overload a missing or unreachable path gives false instead of throwing.
  return fs::is_regular_file(path, error);  // follows links
}

bool names_pdf_file(const std::string& argument, const fs::path& cwd) {
  return !argument.starts_with("--") && ends_with_pdf(argument) && is_existing_file(looked_up_from(argument, cwd));
}

// Last-write time since 1970, nothing when it cannot be read or lies before.
struct WriteTime {
  std::int64_t seconds = 0;
  long nanoseconds = 0;
  // Compares members in declaration order, so seconds decide before nanoseconds.
  auto operator<=>(const WriteTime&) const = default;
};

std::optional<WriteTime> write_time(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || info.st_mtim.tv_sec < 0) return std::nullopt;
  return WriteTime{info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

std::string canonical_text(const std::string& path) {
  std::error_code error;
  // The weak form also accepts paths whose last parts do not exist, so missing files still get a
  // comparable key.
  fs::path canonical = fs::weakly_canonical(fs::path(path), error);
  return error ? path : canonical.string();
}

}  // namespace

std::optional<std::string> verb_of(std::string_view argument) {
  for (std::string_view verb : {"combine", "compress", "compare"})
    if (argument.size() == verb.size() + 2 && argument.starts_with("--") && argument.substr(2) == verb)
      return std::string(verb);
  return std::nullopt;
}

std::optional<std::string> first_verb(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i)
    if (auto verb = verb_of(args[i])) return verb;
  return std::nullopt;
}

std::vector<std::string> pdf_paths_from_args(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < args.size(); ++i)
    if (names_pdf_file(args[i], cwd)) paths.push_back(args[i]);
  return paths;
}

std::vector<std::string> handed_over_paths(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> paths;
  for (const std::string& path : pdf_paths_from_args(args, cwd)) paths.push_back(looked_up_from(path, cwd).string());
  return paths;
}

void CliQueue::push(CliJob job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
}

std::vector<CliJob> CliQueue::take() {
  // Swapping the list out under the lock puts a job pushed meanwhile in either this batch or the
  // next, never both.
  std::lock_guard lock(mutex_);
  return std::exchange(jobs_, {});
}

nlohmann::ordered_json cli_jobs_json(const std::vector<CliJob>& jobs) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const CliJob& job : jobs) out.push_back({job.verb, job.paths});
  return out;
}

void on_second_instance(platform::Shell& shell, CliQueue& queue, const std::vector<std::string>& args,
                        const std::string& cwd) {
  std::optional<std::string> verb = first_verb(args);
  std::vector<std::string> paths = handed_over_paths(args, cwd);
  shell.present_main_window();
  if (!verb) {
    if (!paths.empty()) shell.emit("open-files", json::write_json(nlohmann::ordered_json(paths)));
    return;
  }
  // Queued before the event goes out, so a page that reacts at once finds the job.
  queue.push(CliJob{std::move(*verb), std::move(paths)});
  shell.emit("cli-files", "null");
}

std::vector<std::string> compare_order(const std::vector<std::string>& paths) {
  struct Entry {
    std::optional<WriteTime> time;
    std::string key;  // the canonical path: which file it is
    // Points into the caller's list, which outlives the entries.
    const std::string* text;
  };
  std::vector<Entry> entries;
  entries.reserve(paths.size());
  for (const std::string& path : paths) entries.push_back({write_time(path), canonical_text(path), &path});
  // Spellings of one file share time and key, so stability keeps them in the given order: for
  // old.pdf, ./old.pdf and a link to it, old.pdf stays first and is the one kept below.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.time != b.time) return a.time < b.time;  // no time sorts first
    return a.key < b.key;
  });
  std::vector<std::string> ordered;
  // Views into the entries' keys, so the entries must not change from here on.
  std::set<std::string_view> taken;
  for (const Entry& entry : entries)
    if (taken.insert(entry.key).second) ordered.push_back(*entry.text);
  return ordered;
}

}  // namespace velmo::shell
