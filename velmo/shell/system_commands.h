// The small synchronous system commands of the app.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velmo/shell/dispatcher.h"

namespace velmo::shell {

// {"flavour":"direct","version":<version>,"updates":true}, in that order.
std::string build_info_json(std::string_view version);

// One line of the performance log: label, tab, milliseconds with one decimal,
// tab, detail (nothing for null), line feed.
std::string perf_line(std::string_view label, double elapsed_ms, const std::optional<std::string>& detail);

// build_info: no arguments.
platform::Reply build_info_command(CommandEnv& env, std::string_view args_json);

// perf_report {label, detail}: the milliseconds since the process start; with
// VELMO_PERF_LOG set, appends a line there, and with VELMO_PERF_EXIT "1" too,
// ends the app with exit code 0.
platform::Reply perf_report_command(CommandEnv& env, std::string_view args_json);

}  // namespace velmo::shell
