// Running qpdf over a save's temporary file: removing or setting protection,
// compressing, and dropping unreferenced resources. qpdf gets its arguments
// on standard input (its "@-" form), so no password ever shows in a process
// list.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/pdf/save_options.h"

namespace velmo::pdf {

inline constexpr std::string_view kQpdfMissing = "qpdf is missing from this install";

// The file a qpdf run writes: the temporary file's path with its extension
// ("velmo-tmp") replaced by "velmo-step".
std::filesystem::path step_path_for(const std::filesystem::path& temp);

// The argument lists, in qpdf's order. `password` none or empty: no
// "--password=" argument.
std::vector<std::string> remove_protection_args(const std::optional<std::string>& password, const std::string& in,
                                                const std::string& out);
std::vector<std::string> set_protection_args(const std::optional<std::string>& password, const Security& security,
                                             const std::string& in, const std::string& out);
std::vector<std::string> compress_args(const std::optional<std::string>& password, bool linearize,
                                       const std::string& in, const std::string& out);
std::vector<std::string> clean_up_args(const std::optional<std::string>& password, const std::string& in,
                                       const std::string& out);

// The owner password a set-protection run writes: the owner password, or the
// user password when that is empty.
const std::string& owner_argument(const Security& security);

// The first three lines of `text` (line feeds split it, a carriage return
// before one is dropped) joined by single spaces; invalid UTF-8 replaced.
std::string first_three_lines(std::string_view text);

// Runs `program` with `args` handed over on standard input, one per line,
// after the single command-line argument "@-"; both output pipes are drained
// while it runs. Exit code 0 or 3 (finished with warnings) is success; any
// other gives the first three lines of its standard error. An argument with a
// line break cannot be handed over and is refused before anything starts.
std::expected<void, std::string> run_hidden(const std::filesystem::path& program,
                                            const std::vector<std::string>& args);

// The clean-up run from `in` to `out`.
std::expected<void, std::string> run_qpdf(const std::filesystem::path& program, const std::filesystem::path& in,
                                          const std::filesystem::path& out,
                                          const std::optional<std::string>& password);

// Every run the plan, the compression choice and `prune` ask for, over the
// temporary file, each result moved over it in turn. Nothing to do: nothing
// runs, even without qpdf.
std::expected<void, std::string> run_qpdf_steps(const std::optional<std::filesystem::path>& program,
                                                const std::filesystem::path& temp, const SecurityPlan& plan,
                                                const std::optional<Optimize>& optimize, bool prune,
                                                const std::optional<std::string>& password);
// The same with the step file named by the caller. With `source` the first
// run reads that file instead, and the temporary file need not be there
// before it (the first run's result becomes it).
std::expected<void, std::string> run_qpdf_steps(const std::optional<std::filesystem::path>& program,
                                                const std::filesystem::path& temp, const std::filesystem::path& step,
                                                const SecurityPlan& plan, const std::optional<Optimize>& optimize,
                                                bool prune, const std::optional<std::string>& password,
                                                const std::optional<std::filesystem::path>& source = std::nullopt);

}  // namespace velmo::pdf
