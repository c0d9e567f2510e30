// Whether the words OCR read look like real text: lower-case or capitalised
// words with a vowel, acronyms, numbers and times, digits with a short suffix,
// codes of digits and capitals, e-mail addresses. A page where too few do is
// reported as hard to read.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "velmo/ocr/ocr_word.h"

namespace ostrane::ocr {

using velmo::ocr::OcrWords;

// None when the word is not counted (nothing left of it but punctuation);
// else whether it is plausible.
std::optional<bool> word_verdict(std::string_view text);

// One verdict a counted word, in word order.
std::vector<bool> clean_ocr_words(const OcrWords& words);

// At least 20 counted words and fewer than 85 % of them plausible.
bool hard_to_read(const OcrWords& words);

}  // namespace ostrane::ocr
