/*
 * Pins the results and exact messages of the typed readers by feeding them JSON text. Each table
 * row pairs a reader, mostly an instantiation of `outcome`, with an input and one expected string,
 * and `check` runs the rows. `outcome` goes through `read_text`, so parsing, the choice of reader
 * by type and the message wording are tested together. Success is printed with an `ok` prefix and
 * failure as the bare message, which lets both stand in one table.
 */
#include "velmo/base/json/read.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "velmo/base/json/parse.h"

namespace velmo::json {
namespace {

// What reading `text` as T gives: "ok <value>" or the message.
template <typename T>
std::string outcome(std::string_view text) {
  // `read_text` also returns syntax errors, so a row may expect a parser message, as the one for
  // `7 8` does.
  std::expected<T, std::string> read = read_text<T>(text);
  if (!read) return read.error();
  if constexpr (detail::is_optional<T>::value) {
    // Optionals need two looks: failure was handled above, and an empty optional here means the
    // text was null.
    return read->has_value() ? fmt::format("ok {}", **read) : "ok none";
  } else if constexpr (detail::is_pair<T>::value) {
    return fmt::format("ok {} {}", read->first, read->second);
  } else {
    return fmt::format("ok {}", *read);
  }
}

struct Case {
  // `std::function` hides the type being read, so rows for different instantiations and lambdas
  // can share a table.
  std::function<std::string(std::string_view)> read;
  const char* text;
  const char* result;
};

void check(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.result) << c.text;
}

TEST(JsonRead, UnsignedIntegersByWidth) {
  auto u32 = outcome<std::uint32_t>;
  auto u8 = outcome<std::uint8_t>;
  auto usize = outcome<std::size_t>;
  // The rows try both sides of each bound: 4294967295 is the last u32, and 4294967296 is refused,
  // not wrapped to 0. Spelling decides the kind, not the amount: `1.0` and `1e3` are whole but
  // count as reals, while `-0` has no fraction and reads as 0.
  check({
      {u32, "0", "ok 0"},
      {u32, "-0", "ok 0"},
      {u32, "4294967295", "ok 4294967295"},
      {u32, "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {u32, "-1", "invalid value: integer `-1`, expected u32"},
      {u32, "18446744073709551616", "invalid value: integer `18446744073709551616`, expected u32"},
      {u32, "2.5", "invalid type: floating point `2.5`, expected u32"},
      {u32, "1.0", "invalid type: floating point `1.0`, expected u32"},
      {u32, "1e3", "invalid type: floating point `1000.0`, expected u32"},
      {u32, "-0.0", "invalid type: floating point `-0.0`, expected u32"},
      {u32, R"("b")", R"(invalid type: string "b", expected u32)"},
      {u32, "null", "invalid type: null, expected u32"},
      {u32, "true", "invalid type: boolean `true`, expected u32"},
      {u32, "[]", "invalid type: sequence, expected u32"},
      {u32, "{}", "invalid type: map, expected u32"},
      {u8, "255", "ok 255"},
      {u8, "256", "invalid value: integer `256`, expected u8"},
      {usize, "18446744073709551615", "ok 18446744073709551615"},
      {usize, "18446744073709551616", "invalid value: integer `18446744073709551616`, expected usize"},
      {usize, "-1", "invalid value: integer `-1`, expected usize"},
      {usize, "2.0", "invalid type: floating point `2.0`, expected usize"},
      {u32, "7 8", "trailing characters at line 1 column 3"},
  });
  // `read_as` would name a 64-bit unsigned type `usize`, so `read_u64` is called directly to get
  // `u64` in the message. The dereference needs text that parses.
  auto as_u64 = [](std::string_view text) {
    auto read = read_u64(*parse_strict(text));
    return read ? fmt::format("ok {}", *read) : read.error();
  };
  check({
      {as_u64, "18446744073709551615", "ok 18446744073709551615"},
      {as_u64, "-1", "invalid value: integer `-1`, expected u64"},
  });
}

TEST(JsonRead, SignedIntegersByWidth) {
  auto i32 = outcome<std::int32_t>;
  auto i64 = outcome<std::int64_t>;
  // Both ends of i32 and i64 are tried with the neighbour just outside. 9223372036854775808 still
  // fits the unsigned form and fails against the maximum; -9223372036854775809 fits neither 64-bit
  // form and is refused as a big integer.
  check({
      {i32, "-1", "ok -1"},
      {i32, "-2147483648", "ok -2147483648"},
      {i32, "2147483647", "ok 2147483647"},
      {i32, "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {i32, "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {i32, "1.5", "invalid type: floating point `1.5`, expected i32"},
      {i64, "-9223372036854775808", "ok -9223372036854775808"},
      {i64, "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {i64, "-9223372036854775809", "invalid value: integer `-9223372036854775809`, expected i64"},
  });
}

TEST(JsonRead, RealsTakeAnyNumber) {
  auto f64 = outcome<double>;
  auto f32 = outcome<float>;
  // 18446744073709551616 is too big for a 64-bit integer, so `read_real` returns the approximation
  // stored with it, where the integer readers would refuse it.
  check({
      {f64, "5", "ok 5"},
      {f64, "-3", "ok -3"},
      {f64, "1.5", "ok 1.5"},
      {f64, "1e3", "ok 1000"},
      {f64, "18446744073709551616", "ok 1.8446744073709552e+19"},
      {f64, R"("x")", R"(invalid type: string "x", expected f64)"},
      {f64, "null", "invalid type: null, expected f64"},
      {f32, "6.5", "ok 6.5"},
      {f32, "6", "ok 6"},
      {f32, "false", "invalid type: boolean `false`, expected f32"},
  });
  // The text is read as a double and then narrowed, which must give the same float as the literal
  // `0.1f`.
  EXPECT_EQ(*read_as<float>(*parse_strict("0.1")), 0.1f);
  // -0.0 compares equal to 0.0, so the sign bit is tested to show that the minus survived.
  EXPECT_TRUE(std::signbit(*read_as<double>(*parse_strict("-0"))));
}

TEST(JsonRead, BooleansAndStrings) {
  auto boolean = outcome<bool>;
  auto text = outcome<std::string>;
  // The inputs are raw literals, so their backslashes reach the parser, while the expected `ok`
  // texts are ordinary literals holding the decoded characters. An empty string leaves just the
  // prefix and its space.
  check({
      {boolean, "true", "ok true"},
      {boolean, "1", "invalid type: integer `1`, expected a boolean"},
      {boolean, R"("true")", R"(invalid type: string "true", expected a boolean)"},
      {text, R"("")", "ok "},
      {text, R"("a\"b\\c\n")", "ok a\"b\\c\n"},
      {text, "null", "invalid type: null, expected a string"},
      {text, "7", "invalid type: integer `7`, expected a string"},
      // Messages quote texts with their special characters escaped.
      {outcome<std::uint32_t>, R"("a\"b\\c\n\t\u0001")", R"(invalid type: string "a\"b\\c\n\t\u{1}", expected u32)"},
  });
}

TEST(JsonRead, RealsAreQuotedInFullInMessages) {
  auto u32 = outcome<std::uint32_t>;
  // Messages write these reals without an exponent, and whole ones with `.0`: `1e21` appears as 1
  // with 21 zeros. 0.30000000000000004 keeps all its digits, so it is not mistaken for 0.3.
  check({
      {u32, "1e-7", "invalid type: floating point `0.0000001`, expected u32"},
      {u32, "1e21", "invalid type: floating point `1000000000000000000000.0`, expected u32"},
      {u32, "0.30000000000000004", "invalid type: floating point `0.30000000000000004`, expected u32"},
  });
}

TEST(JsonRead, ListsAndOptionals) {
  auto ids = outcome<std::vector<std::uint32_t>>;
  auto maybe = outcome<std::optional<std::uint32_t>>;
  // `[1,-1,1.5]` holds two bad elements; the list fails at -1 and never reads 1.5. The element's
  // message comes through unchanged, without its index. An optional adds only null: -4 fails with
  // the message of the inner u32.
  check({
      {ids, "[]", "ok []"},
      {ids, "[3,0,3]", "ok [3, 0, 3]"},
      {ids, "[1,-1,1.5]", "invalid value: integer `-1`, expected u32"},
      {ids, "[1,1.0]", "invalid type: floating point `1.0`, expected u32"},
      {ids, "{}", "invalid type: map, expected a sequence"},
      {ids, "null", "invalid type: null, expected a sequence"},
      {outcome<std::vector<std::vector<bool>>>, "[[true],[1]]", "invalid type: integer `1`, expected a boolean"},
      {maybe, "null", "ok none"},
      {maybe, "4", "ok 4"},
      {maybe, "-4", "invalid value: integer `-4`, expected u32"},
  });
}

TEST(JsonRead, FixedLengthArraysAndPairs) {
  auto rect = outcome<std::array<float, 4>>;
  auto colour = outcome<std::array<std::uint8_t, 3>>;
  auto pair = outcome<std::pair<std::uint32_t, std::string>>;
  // An element's error wins over a wrong length only within the expected size: `[1,2,"x"]` fails
  // at its third element, but the fifth in `[1,2,3,4,"x"]` is past the loop, so length 5 is
  // reported. Pairs keep the same order: `[-3]` fails on its first element before the missing
  // second is noticed.
  check({
      {rect, "[1,2,3,4.5]", "ok [1, 2, 3, 4.5]"},
      {rect, "[1,2,3]", "invalid length 3, expected an array of length 4"},
      {rect, "[]", "invalid length 0, expected an array of length 4"},
      {rect, "[1,2,3,4,5]", "invalid length 5, expected 4 elements in sequence"},
      // Elements are read before the length is judged.
      {rect, R"([1,2,"x"])", R"(invalid type: string "x", expected f32)"},
      {rect, R"([1,2,3,4,"x"])", "invalid length 5, expected 4 elements in sequence"},
      {rect, "{}", "invalid type: map, expected an array of length 4"},
      {outcome<std::array<float, 1>>, "[1,2]", "invalid length 2, expected 1 element in sequence"},
      {colour, "[0,128,255]", "ok [0, 128, 255]"},
      {colour, "[0,256,0]", "invalid value: integer `256`, expected u8"},
      {pair, R"([3,"a"])", "ok 3 a"},
      {pair, R"({"uid":3})", "invalid type: map, expected a tuple of size 2"},
      {pair, "[3]", "invalid length 1, expected a tuple of size 2"},
      {pair, "[-3]", "invalid value: integer `-3`, expected u32"},
      {pair, R"([3,"a",4])", "invalid length 3, expected 2 elements in sequence"},
  });
}

}  // namespace
}  // namespace velmo::json
