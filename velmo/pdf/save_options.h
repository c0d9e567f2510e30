// The protection and compression a save applies, and the settings one save
// gathers from the engine's view of the document.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "velmo/base/json/read.h"

namespace velmo::pdf {

struct Security {
  std::string userPassword;   // may be empty: no open password
  std::string ownerPassword;  // may be empty: the user password serves
  bool allowPrint = true;
  bool allowCopy = true;
  bool allowEdit = true;
  bool allowComments = true;
  bool allowForms = true;
};

// The pending protection change, applied by the next full save.
struct SecurityPlan {
  enum class Kind { keep, remove, set };
  Kind kind = Kind::keep;
  Security value;  // `set` only
};

struct Optimize {
  bool linearize = false;
};

struct SaveOptions {
  std::optional<std::filesystem::path> qpdf_path;  // none: the install has no qpdf
  std::optional<std::string> password;             // the document's open password
  SecurityPlan security;
  bool prune = false;  // page content was rewritten in place: drop unreferenced resources
  std::optional<Optimize> optimize;
};

// The open password the document has after a save in which qpdf ran.
std::optional<std::string> password_after_save(const SaveOptions& options);

// Tagged by `kind` ("keep", "remove", "set" with `value`).
std::expected<SecurityPlan, std::string> read_json(json::Tag<SecurityPlan>, const json::JsonValue& value);
std::expected<Security, std::string> read_json(json::Tag<Security>, const json::JsonValue& value);
std::expected<Optimize, std::string> read_json(json::Tag<Optimize>, const json::JsonValue& value);

}  // namespace velmo::pdf
