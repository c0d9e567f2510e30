#pragma once
// PDF files and jobs named on the command line: the process's own, and those
// that later launches hand over to the running instance.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {
class Shell;
}

namespace velmo::shell {

// "combine", "compress" or "compare" for the arguments "--combine",
// "--compress" and "--compare" (whole argument, exact); nothing otherwise.
std::optional<std::string> verb_of(std::string_view argument);

// The verb of the first argument after the program path that is a verb.
std::optional<std::string> first_verb(const std::vector<std::string>& args);

// The arguments after the program path that name PDF files: not starting with
// "--", ending in ".pdf" in any letter case, and naming an existing regular
// file. Relative paths are looked up from `cwd` (empty: this process's
// working folder). Kept as written.
std::vector<std::string> pdf_paths_from_args(const std::vector<std::string>& args,
                                             const std::filesystem::path& cwd = {});

// The paths of a later launch as this process can use them: a relative path
// joined to that launch's working folder.
std::vector<std::string> handed_over_paths(const std::vector<std::string>& args, const std::string& cwd);

// A job from a later launch, waiting for the page.
struct CliJob {
  std::string verb;
  std::vector<std::string> paths;
};

// The jobs of later launches in arrival order, until the page takes them.
class CliQueue {
 public:
  void push(CliJob job);
  std::vector<CliJob> take();

 private:
  std::mutex mutex_;
  std::vector<CliJob> jobs_;
};

// Reply of `take_cli_files`: [[verb, [paths...]], ...].
nlohmann::ordered_json cli_jobs_json(const std::vector<CliJob>& jobs);

// A later launch handed over its arguments (program path first) and working
// folder: the window comes to the front; without a verb its PDF files are
// sent as "open-files" (nothing when there are none); with one the job is
// queued, also with no files, and "cli-files" tells the page.
void on_second_instance(platform::Shell& shell, CliQueue& queue, const std::vector<std::string>& args,
                        const std::string& cwd);

// The paths oldest first by last-write time, paths whose time cannot be read
// first; ties by canonical path. Of paths naming the same file (same
// canonical path) only the first given is kept. Texts are kept as given.
std::vector<std::string> compare_order(const std::vector<std::string>& paths);

}  // namespace velmo::shell
