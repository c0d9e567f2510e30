// A compact JSON text writer for the markup replies, which can hold thousands
// of markups: appending text directly is several times faster than building
// a tree first. Numbers and strings come out as the shared JSON writer writes
// them (shortest reals, whole ones bare, non-finite as null).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::markup {

// The writer writes through a cursor into room it keeps at the end of the
// text, so that each piece costs a few stores instead of a call into the
// string; the text holds exactly what was written whenever a whole top-level
// value is done, and when the writer ends.
class JsonOut {
 public:
  explicit JsonOut(std::string& out);
  ~JsonOut() { settle(); }
  JsonOut(const JsonOut&) = delete;
  JsonOut& operator=(const JsonOut&) = delete;

  JsonOut& begin_object() { return open('{'); }
  JsonOut& end_object() { return close('}'); }
  JsonOut& begin_array() { return open('['); }
  JsonOut& end_array() { return close(']'); }
  // The member name of the next value inside an object.
  JsonOut& key(std::string_view name);

  JsonOut& value(double v);
  // A 32-bit float in the shortest text that reads back as the same float.
  JsonOut& value_f32(float v);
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
    put(1, '"');
    settle();
    write(out_);
    resume();
    put(0, '"');
    return done();
  }
  // A value already written as JSON text.
  JsonOut& raw(std::string_view json);
  // Room for `n` more characters at once, for text of a size known ahead.
  void reserve(std::size_t n) {
    if (static_cast<std::size_t>(end_ - at_) < n) grow(n);
  }

 private:
  // Room for `n` more characters and the separator before a value; the
  // cursor where they go.
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - at_) < n + 1) grow(n + 1);
    separate();
    return at_;
  }
  void grow(std::size_t n);
  void separate() {
    if (after_key_) {
      after_key_ = false;
    } else if (!first_.empty()) {
      if (!first_.back()) *at_++ = ',';
      first_.back() = 0;
    }
  }
  // One character; `separated` 1 when it begins a value.
  void put(int separated, char c) {
    if (separated) {
      room(1);
    } else if (end_ == at_) {
      grow(1);
    }
    *at_++ = c;
  }
  JsonOut& open(char bracket) {
    put(1, bracket);
    first_.push_back(1);
    return *this;
  }
  JsonOut& close(char bracket) {
    put(0, bracket);
    first_.pop_back();
    return done();
  }
  // After a value: a whole top-level one leaves the text exact.
  JsonOut& done() {
    if (first_.empty()) settle();
    return *this;
  }
  // The text ends where the cursor is.
  void settle();
  // The cursor at the text's end again, after the text was changed directly.
  void resume();

  std::string& out_;
  char* at_ = nullptr;   // where the next character goes
  char* end_ = nullptr;  // end of the room
  std::vector<std::uint8_t> first_;  // per open container: 1 until a member is written
  bool after_key_ = false;
};

}  // namespace velmo::markup
