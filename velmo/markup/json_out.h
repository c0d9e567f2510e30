// A compact JSON text writer for the markup replies, which can hold thousands
// of markups: appending text directly is several times faster than building
// a tree first. Numbers and strings come out as the shared JSON writer writes
// them (shortest reals, whole ones bare, non-finite as null).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::markup {

class JsonOut {
 public:
  explicit JsonOut(std::string& out) : out_(out) {}

  JsonOut& begin_object();
  JsonOut& end_object();
  JsonOut& begin_array();
  JsonOut& end_array();
  // The member name of the next value inside an object.
  JsonOut& key(std::string_view name);

  JsonOut& value(double v);
  JsonOut& value(std::uint64_t v);
  JsonOut& value(std::uint32_t v) { return value(static_cast<std::uint64_t>(v)); }
  JsonOut& value(std::uint8_t v) { return value(static_cast<std::uint64_t>(v)); }
  JsonOut& value(bool v);
  JsonOut& value(std::string_view text);
  JsonOut& value(const char* text) { return value(std::string_view(text)); }
  JsonOut& null();
  // A string whose characters `write` appends to the text itself; they must
  // need no escapes (digits, letters, spaces). Spares building the string first.
  template <typename Write>
  JsonOut& plain_string(Write write) {
    separate();
    out_ += '"';
    write(out_);
    out_ += '"';
    return *this;
  }
  // A value already written as JSON text.
  JsonOut& raw(std::string_view json);

 private:
  void separate();

  std::string& out_;
  std::vector<std::uint8_t> first_;  // per open container: 1 until a member is written
  bool after_key_ = false;
};

}  // namespace velmo::markup
