// What a save answers: the written file, the document's state after it, and
// the redaction report of a redacted document with the check of its file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/markup/doc_meta.h"

namespace velmo::pdf {

// The examination of the file a redacted document was saved to.
struct FileCheck {
  std::string path;
  std::uint64_t traces = 0;
  std::uint64_t regions = 0;
  std::uint64_t strings = 0;
  std::uint64_t objects = 0;
  std::optional<std::string> error;  // why the examination stopped early
};

struct RedactionReport {
  std::uint64_t marks = 0;
  std::uint64_t pages = 0;
  std::uint64_t traces = 0;
  std::vector<std::uint32_t> bluntPages;
  std::vector<std::uint32_t> rasterPages;
  bool cleaned = false;
  std::vector<std::string> notes;
  std::string original;
  std::optional<FileCheck> file;  // null when the latest full save did not check its file
};

struct SaveResult {
  std::string path;
  std::string name;
  bool written = true;
  markup::DocMeta meta;
  std::uint64_t versionsHoldRemoved = 0;
  std::optional<RedactionReport> redaction;  // left out of the JSON when none
};

nlohmann::ordered_json file_check_json(const FileCheck& check);
nlohmann::ordered_json redaction_report_json(const RedactionReport& report);
nlohmann::ordered_json save_result_json(const SaveResult& result);

}  // namespace velmo::pdf
