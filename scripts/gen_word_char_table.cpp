// Prints the table of velmo/text/word_chars.cpp: the code points with the
// Unicode property Alphabetic or Numeric (a numeric type other than None), as
// runs of (first, last), read from ICU.
//   g++ -std=c++20 scripts/gen_word_char_table.cpp $(pkg-config --cflags --libs icu-uc)
#include <unicode/uchar.h>
#include <unicode/uversion.h>
#include <cstdio>
#include <vector>
#include <utility>
#include <string>
int main() {
  std::vector<std::pair<unsigned, unsigned>> runs;
  for (UChar32 c = 0; c < 0x110000; ++c) {
    bool word = u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    if (!word) continue;
    if (!runs.empty() && runs.back().second + 1 == (unsigned)c) runs.back().second = c;
    else runs.push_back({(unsigned)c, (unsigned)c});
  }
  std::printf("    // Unicode %s: %zu runs.\n", U_UNICODE_VERSION, runs.size());
  std::string line = "   ";
  for (auto [a, b] : runs) {
    char item[40];
    std::snprintf(item, sizeof item, " {0x%X, 0x%X},", a, b);
    if (line.size() + std::string(item).size() > 100) { std::printf("%s\n", line.c_str()); line = "   "; }
    line += item;
  }
  std::printf("%s\n", line.c_str());
}
