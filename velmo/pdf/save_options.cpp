/*
 * Reads the protection and optimize settings from JSON and works out which password opens the
 * document after a save. The readers nest: a SecurityPlan of kind "set" reads its Security through
 * the overload above it.
 */
#include "velmo/pdf/save_options.h"

#include <array>
#include <string_view>

#include "velmo/base/json/object_reader.h"
#include "velmo/base/json/tagged.h"

namespace velmo::pdf {

std::optional<std::string> password_after_save(const SaveOptions& options) {
  switch (options.security.kind) {
    case SecurityPlan::Kind::keep: return options.password;
    case SecurityPlan::Kind::remove: return std::nullopt;
    case SecurityPlan::Kind::set:
      // An empty user password means the file opens without one, so the session must hold none
      // rather than an empty text.
      if (options.security.value.userPassword.empty()) return std::nullopt;
      return options.security.value.userPassword;
  }
  return options.password;
}

std::expected<Security, std::string> read_json(json::Tag<Security>, const json::JsonValue& value) {
  json::ObjectReader r(value, "struct Security");
  Security s;
  s.userPassword = r.required<std::string>("userPassword");
  s.ownerPassword = r.required<std::string>("ownerPassword");
  s.allowPrint = r.required<bool>("allowPrint");
  s.allowCopy = r.required<bool>("allowCopy");
  s.allowEdit = r.required<bool>("allowEdit");
  s.allowComments = r.required<bool>("allowComments");
  s.allowForms = r.required<bool>("allowForms");
  return r.finish(std::move(s));
}

std::expected<SecurityPlan, std::string> read_json(json::Tag<SecurityPlan>, const json::JsonValue& value) {
  static constexpr std::array<std::string_view, 3> kKinds = {"keep", "remove", "set"};
  auto kind = json::read_tag(value, "kind", kKinds, "internally tagged enum SecurityPlan");
  if (!kind) return std::unexpected(std::move(kind.error()));
  SecurityPlan plan;
  // The tag's index becomes the enum value, so kKinds must keep the order of SecurityPlan::Kind:
  // "set" is index 2 and Kind::set is 2.
  plan.kind = static_cast<SecurityPlan::Kind>(*kind);
  // "keep" and "remove" carry no value, so `value` is required for "set" alone.
  if (plan.kind != SecurityPlan::Kind::set) return plan;
  json::ObjectReader r(value, "internally tagged enum SecurityPlan");
  plan.value = r.required<Security>("value");
  return r.finish(std::move(plan));
}

std::expected<Optimize, std::string> read_json(json::Tag<Optimize>, const json::JsonValue& value) {
  json::ObjectReader r(value, "struct Optimize");
  Optimize o{r.required<bool>("linearize")};
  return r.finish(o);
}

}  // namespace velmo::pdf
