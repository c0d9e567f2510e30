/*
 * Turns the JSON of a picture reduction into a Shrink, stopping at the first thing wrong with it.
 */
#include "ostrane/pdf/engine/requests.h"

#include "velmo/base/json/messages.h"
#include "velmo/base/json/read.h"

namespace ostrane::pdf {

namespace json = velmo::json;

// {dpi, quality}, read in ascending order of the member names.
std::expected<Shrink, std::string> read_json(json::Tag<Shrink>, const json::JsonValue& value) {
  if (!value.as_object()) return std::unexpected(json::invalid_type(value, "struct Shrink"));
  const json::JsonValue* dpi = value.find("dpi");
  // Each failure returns at once, so the reading order decides which error is reported: an empty
  // object names "dpi", and "quality" is looked at only once dpi has been read. Other members are
  // ignored.
  if (!dpi) return std::unexpected(json::missing_field("dpi"));
  auto dpi_value = json::read_as<float>(*dpi);
  if (!dpi_value) return std::unexpected(dpi_value.error());
  const json::JsonValue* quality = value.find("quality");
  if (!quality) return std::unexpected(json::missing_field("quality"));
  auto quality_value = json::read_as<std::uint8_t>(*quality);
  if (!quality_value) return std::unexpected(quality_value.error());
  return Shrink{*dpi_value, *quality_value};
}

}  // namespace ostrane::pdf
