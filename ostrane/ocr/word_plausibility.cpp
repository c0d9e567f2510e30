/*
 * Judges OCR words by shape alone, with no dictionary. word_verdict decodes and trims a word and
 * strips its outer punctuation; plausible_core then checks it as an address or splits it at
 * separators and puts each piece to piece_passes. One failing piece fails the word, while a word
 * without a letter or digit is left out of the count. hard_to_read turns the verdicts into one
 * flag for the page.
 */
#include "ostrane/ocr/word_plausibility.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string>

#include "velmo/text/utf8.h"

namespace ostrane::ocr {
namespace {

constexpr std::u32string_view kOpening = U"\"'\u2018\u201C([{$";
constexpr std::u32string_view kClosing = U"\"'\u2019\u201D)]}.,;:!?%";
constexpr std::u32string_view kInner = U"-'\u2019&/.,:@";
// Where plausible_core splits. '.' and ':' are allowed inside a word but do not split it, so a
// piece holding one passes only as a number: 3.14 does, e.g does not.
constexpr std::u32string_view kSeparators = U"-/'\u2019&";
constexpr std::u32string_view kAddress = U"._-";
constexpr std::u32string_view kNumber = U".,:";
constexpr std::u32string_view kVowels = U"aeiouy\u00E1\u00E0\u00E2\u00E4\u00E9\u00E8\u00EA\u00EB\u00ED\u00EC\u00EE\u00EF"
                                        U"\u00F3\u00F2\u00F4\u00F6\u00FA\u00F9\u00FB\u00FC";
constexpr std::u32string_view kSuffixes[] = {U"s", U"am", U"pm", U"st", U"nd", U"rd", U"th"};

bool in(std::u32string_view set, char32_t c) { return set.find(c) != set.npos; }

bool is_letter(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }
bool is_alphanumeric(char32_t c) {
  if (is_letter(c)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}
// ASCII only, unlike is_alphanumeric: ½ makes a word counted, yet its piece fails.
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_upper(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }
bool is_lower(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE); }

// The full lower-case mapping (one to three characters).
std::u32string lower_mapping(char32_t c) {
  // One code point takes up to two UTF-16 units and can lower to several characters: İ gives i and
  // a combining dot, so has_vowel looks at each result.
  UChar source[2];
  int32_t length = 0;
  U16_APPEND_UNSAFE(source, length, static_cast<UChar32>(c));
  UChar lowered[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = u_strToLower(lowered, 8, source, length, "", &status);
  if (U_FAILURE(status)) return std::u32string(1, c);
  std::u32string out;
  for (int32_t i = 0; i < n;) {
    UChar32 cp = 0;
    U16_NEXT(lowered, i, n, cp);
    out.push_back(static_cast<char32_t>(cp));
  }
  return out;
}

std::u32string decode(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) out.push_back(velmo::text::next_code_point_or_replacement(text, pos));
  return out;
}

bool has_vowel(std::u32string_view piece) {
  return std::ranges::any_of(piece, [](char32_t c) {
    return std::ranges::any_of(lower_mapping(c), [](char32_t l) { return in(kVowels, l); });
  });
}

bool piece_passes(std::u32string_view piece) {
  const bool any_digit = std::ranges::any_of(piece, is_digit);
  // any_digit is needed, or a piece of bare punctuation such as ':' would pass.
  if (any_digit && std::ranges::all_of(piece, [](char32_t c) { return is_digit(c) || in(kNumber, c); })) return true;

  // For 1990s digits is 4 and the rest is s. Suffixes match in lower case only: 10AM passes
  // further down as digits and capitals, 10Am nowhere.
  const std::size_t digits = std::ranges::find_if_not(piece, is_digit) - piece.begin();
  if (digits > 0 && std::ranges::find(kSuffixes, piece.substr(digits)) != std::end(kSuffixes)) return true;

  if (!std::ranges::all_of(piece, is_letter))
    return any_digit && std::ranges::all_of(piece, [](char32_t c) { return is_digit(c) || is_upper(c); });

  // A single letter must be a capital or a, which is what fails e-mail at its e and don't at its
  // t.
  if (piece.size() == 1) return is_upper(piece[0]) || piece[0] == U'a';
  // Capitals need no vowel but a capitalised word does, so PDF passes and Mr fails.
  if (std::ranges::all_of(piece, is_upper)) return true;
  if (std::ranges::all_of(piece, is_lower)) return has_vowel(piece);
  if (is_upper(piece[0]) && std::ranges::all_of(piece.substr(1), is_lower)) return has_vowel(piece);
  return false;
}

bool address_part_fits(std::u32string_view part) {
  return std::ranges::all_of(part, [](char32_t c) { return is_alphanumeric(c) || in(kAddress, c); });
}

bool plausible_core(std::u32string_view core) {
  if (!std::ranges::all_of(core, [](char32_t c) { return is_alphanumeric(c) || in(kInner, c); })) return false;
  if (const std::size_t at = core.find(U'@'); at != core.npos) {
    const std::u32string_view local = core.substr(0, at), domain = core.substr(at + 1);
    // An empty local part fits, since all_of holds for an empty range. A second '@' falls into the
    // domain and fails there, as kAddress lacks it.
    return !domain.empty() && domain.find(U'.') != domain.npos && address_part_fits(local) &&
           address_part_fits(domain);
  }
  std::size_t start = 0;
  // Empty pieces are skipped, which lets -5 through. After the last piece start is size() + 1,
  // which ends the loop.
  while (start <= core.size()) {
    std::size_t end = start;
    while (end < core.size() && !in(kSeparators, core[end])) ++end;
    if (end > start && !piece_passes(core.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::optional<bool> word_verdict(std::string_view text) {
  // core is a view into word, so word must stay a named local that outlives it.
  const std::u32string word = decode(velmo::text::trim_unicode_white_space(text));
  std::u32string_view core = word;
  while (!core.empty() && in(kOpening, core.front())) core.remove_prefix(1);
  while (!core.empty() && in(kClosing, core.back())) core.remove_suffix(1);
  if (!std::ranges::any_of(core, is_alphanumeric)) return std::nullopt;
  return plausible_core(core);
}

std::vector<bool> clean_ocr_words(const OcrWords& words) {
  std::vector<bool> verdicts;
  for (const auto& word : words)
    if (auto verdict = word_verdict(word.text)) verdicts.push_back(*verdict);
  return verdicts;
}

bool hard_to_read(const OcrWords& words) {
  const std::vector<bool> verdicts = clean_ocr_words(words);
  const auto counted = static_cast<float>(verdicts.size());
  const auto good = static_cast<float>(std::ranges::count(verdicts, true));
  // Of 40 counted words, 34 plausible ones equal 0.85 × 40 and are enough; 33 make the page hard
  // to read.
  return verdicts.size() >= 20 && 0.85f * counted > good;
}

}  // namespace ostrane::ocr
