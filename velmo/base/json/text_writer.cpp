/*
 * Appends JSON text to `out_` piece by piece and places the commas itself. `empty_` holds one flag
 * per open bracket, and `after_key_` marks that a key awaits its value; `before_value` consults
 * both and must run before anything but a closing bracket is added. Each `close` needs an earlier
 * `open`.
 */
#include "velmo/base/json/text_writer.h"

#include <charconv>
#include <iterator>

#include "velmo/base/json/number_format.h"

namespace velmo::json {

void JsonTextWriter::open(char bracket) {
  before_value();
  out_ += bracket;
  empty_.push_back(true);
}

void JsonTextWriter::close(char bracket) {
  out_ += bracket;
  empty_.pop_back();
}

void JsonTextWriter::before_value() {
  // The key already dealt with the comma, so its value adds none: in `{"a":1,"b":2}` the only
  // comma comes from `key("b")`.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) out_ += ',';
  empty_.back() = false;
}

void JsonTextWriter::key(std::string_view name) {
  before_value();
  append_json_string(out_, name);
  out_ += ':';
  after_key_ = true;
}

void JsonTextWriter::text(std::string_view value) {
  before_value();
  append_json_string(out_, value);
}

void JsonTextWriter::number(std::uint64_t value) {
  before_value();
  // The largest 64-bit value has 20 digits, so the buffer suffices and `to_chars` cannot run out
  // of room.
  char digits[24];
  const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
  out_.append(digits, written.ptr);
}

void JsonTextWriter::real(float value) {
  before_value();
  // A tree's bare whole real has no negative zero.
  out_ += value == 0 ? std::string("0") : format_float(value);
}

}  // namespace velmo::json
