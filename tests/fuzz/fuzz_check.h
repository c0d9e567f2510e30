// What a fuzz target asserts beyond "no crash": a property every input must
// keep. A broken one ends the process like a crash, so libFuzzer keeps the
// input and the replay test fails on it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace velmo::fuzz {

[[noreturn]] inline void fail(std::string_view what) {
  std::fprintf(stderr, "fuzz property broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

inline void require(bool holds, std::string_view what) {
  if (!holds) fail(what);
}

}  // namespace velmo::fuzz
