// A parsed JSON value as the strict reader keeps it: integers apart from
// reals, object members in the order of the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmo::json {

class JsonValue;
struct Member;

using Array = std::vector<JsonValue>;
using Object = std::vector<Member>;

// An integer written without fraction or exponent that does not fit 64 bits.
// Kept as written so that messages can quote it; `approx` serves readers of
// reals.
struct BigInteger {
  std::string digits;  // with its sign, as in the text
  double approx = 0;
};

class JsonValue {
 public:
  enum class Type : std::uint8_t {
    null,
    boolean,
    unsigned_integer,  // 0 and above
    negative_integer,  // below 0, and the text "-0"
    big_integer,
    real,              // written with a fraction or an exponent
    string,
    array,
    object,
  };

  JsonValue() = default;
  // Defined below `Member`: a value made in here would need the destructor of
  // a vector of a type not yet complete, which clang refuses.
  static JsonValue boolean(bool value);
  static JsonValue unsigned_integer(std::uint64_t value);
  static JsonValue negative_integer(std::int64_t value);
  static JsonValue big_integer(BigInteger value);
  static JsonValue real(double value);
  static JsonValue string(std::string value);
  static JsonValue array();
  static JsonValue object();

  Type type() const { return static_cast<Type>(data_.index()); }
  bool is_null() const { return type() == Type::null; }
  bool is_number() const;
  bool is_integer() const;

  // Each returns null when the value is of another type.
  const bool* as_boolean() const { return std::get_if<bool>(&data_); }
  const std::uint64_t* as_unsigned() const { return std::get_if<std::uint64_t>(&data_); }
  const std::int64_t* as_negative() const { return std::get_if<std::int64_t>(&data_); }
  const BigInteger* as_big_integer() const { return std::get_if<BigInteger>(&data_); }
  const double* as_real() const { return std::get_if<double>(&data_); }
  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  const Array* as_array() const { return std::get_if<Array>(&data_); }
  const Object* as_object() const { return std::get_if<Object>(&data_); }
  Array* as_array() { return std::get_if<Array>(&data_); }
  Object* as_object() { return std::get_if<Object>(&data_); }

  // The member of that name of an object; null when absent or not an object.
  const JsonValue* find(std::string_view name) const;

 private:
  // The alternatives stand in the order of `Type`.
  using Data = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, BigInteger, double,
                            std::string, Array, Object>;
  template <typename T>
  explicit JsonValue(T value) : data_(std::in_place_type<T>, std::move(value)) {}

  Data data_;
};

struct Member {
  std::string name;
  JsonValue value;
};

inline JsonValue JsonValue::boolean(bool value) { return JsonValue(value); }
inline JsonValue JsonValue::unsigned_integer(std::uint64_t value) { return JsonValue(value); }
inline JsonValue JsonValue::negative_integer(std::int64_t value) { return JsonValue(value); }
inline JsonValue JsonValue::big_integer(BigInteger value) { return JsonValue(std::move(value)); }
inline JsonValue JsonValue::real(double value) { return JsonValue(value); }
inline JsonValue JsonValue::string(std::string value) { return JsonValue(std::move(value)); }
inline JsonValue JsonValue::array() { return JsonValue(Array{}); }
inline JsonValue JsonValue::object() { return JsonValue(Object{}); }

// The members of an object in ascending byte order of their names, for
// records that are read in that order. Empty for anything but an object.
std::vector<const Member*> members_by_name(const JsonValue& value);

}  // namespace velmo::json
