// A JSON text written straight from the records, for answers so long (every
// hit of a search) that building nlohmann's tree first would cost more than
// the search. It writes what `write_json` writes for the same tree: members
// in the order given, reals in their shortest form, strings escaped alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::json {

class JsonTextWriter {
 public:
  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  // The name of the member whose value comes next.
  void key(std::string_view name);
  void text(std::string_view value);
  void number(std::uint64_t value);
  // A 32-bit float as `json_f32` puts it into a tree: its shortest form,
  // null when it is not finite.
  void real(float value);

  std::string take() { return std::move(out_); }

 private:
  void open(char bracket);
  void close(char bracket);
  // A comma before every value but the first of its array, and none after a key.
  void before_value();

  std::string out_;
  std::vector<bool> empty_;  // per open bracket: nothing written in it yet
  bool after_key_ = false;
};

// A text as a JSON string, appended to `out` as `write_json` writes it:
// escaped as nlohmann escapes it, ill-formed UTF-8 replaced.
void append_json_string(std::string& out, std::string_view text);

}  // namespace velmo::json
