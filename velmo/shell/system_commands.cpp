#include "velmo/shell/system_commands.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <expected>
#include <nlohmann/json.hpp>

namespace velmo::shell {
namespace {

using nlohmann::json;

// How a value that has the wrong type is named in an argument error.
std::string unexpected_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", value.dump());
    case json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    case json::value_t::string: return fmt::format("string {}", value.dump());
    case json::value_t::array: return "sequence";
    default: return "map";
  }
}

std::string wrong_type(std::string_view command, std::string_view key, const json& value, std::string_view expected) {
  return fmt::format("invalid args `{}` for command `{}`: invalid type: {}, expected {}", key, command,
                     unexpected_value(value), expected);
}

std::expected<json, std::string> parse_args(std::string_view command, std::string_view args_json) {
  json args = json::parse(args_json, nullptr, false);
  if (args.is_discarded() || !args.is_object())
    return std::unexpected(fmt::format("invalid args for command `{}`: expected a JSON object", command));
  return args;
}

std::expected<std::string, std::string> text_arg(std::string_view command, const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end()) return std::unexpected(fmt::format("command {} missing required key {}", command, key));
  if (!it->is_string()) return std::unexpected(wrong_type(command, key, *it, "a string"));
  return it->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> optional_text_arg(std::string_view command, const json& args,
                                                                         const char* key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return std::unexpected(wrong_type(command, key, *it, "a string"));
  return std::optional<std::string>(it->get<std::string>());
}

void append_line(const std::string& path, const std::string& line) {
  if (std::FILE* file = std::fopen(path.c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
  }
}

}  // namespace

std::string build_info_json(std::string_view version) {
  nlohmann::ordered_json info;
  info["flavour"] = "direct";
  info["version"] = version;
  info["updates"] = true;
  return info.dump();
}

std::string perf_line(std::string_view label, double elapsed_ms, const std::optional<std::string>& detail) {
  return fmt::format("{}\t{:.1f}\t{}\n", label, elapsed_ms, detail.value_or(""));
}

platform::Reply build_info_command(CommandEnv& env, std::string_view) {
  return platform::Reply::json(build_info_json(env.version));
}

platform::Reply perf_report_command(CommandEnv& env, std::string_view args_json) {
  constexpr std::string_view kName = "perf_report";
  auto args = parse_args(kName, args_json);
  if (!args) return platform::Reply::error(args.error());
  auto label = text_arg(kName, *args, "label");
  if (!label) return platform::Reply::error(label.error());
  auto detail = optional_text_arg(kName, *args, "detail");
  if (!detail) return platform::Reply::error(detail.error());

  double elapsed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - env.started).count();
  if (auto log = env.env("VELMO_PERF_LOG")) {
    // The log is a measurement aid: a path that cannot be written only loses the line.
    append_line(*log, perf_line(*label, elapsed_ms, *detail));
    if (env.env("VELMO_PERF_EXIT") == "1" && env.shell) env.shell->exit(0);
  }
  return platform::Reply::json(json(elapsed_ms).dump());
}

}  // namespace velmo::shell
