// An edit script between two token sequences: Myers' difference search
// (middle snake, divide and conquer) under a deadline. Past the deadline every
// range still open is reported whole as replaced, so the script stays valid,
// only coarser.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace velmo::compare {

enum class DiffTag { equal, remove, insert, replace };

// One operation over the index ranges [old_index, old_index + old_len) of A
// and [new_index, new_index + new_len) of B.
struct DiffOp {
  DiffTag tag = DiffTag::equal;
  std::size_t old_index = 0, old_len = 0;
  std::size_t new_index = 0, new_len = 0;

  bool operator==(const DiffOp&) const = default;
};

using Deadline = std::chrono::steady_clock::time_point;

// Tokens are compared by value. Operations come in order; a removal directly
// followed by an insertion is one replace.
std::vector<DiffOp> diff_tokens(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                                Deadline deadline);

// True when A and B share so few tokens that a search is not worth it: both
// hold 512 or more, their ends differ, and few tokens of B occur in A.
bool looks_unrelated(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, Deadline deadline);

}  // namespace velmo::compare
