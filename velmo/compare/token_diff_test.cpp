/*
 * Checks diff_tokens by exact scripts for small inputs and, for a larger one, by walking the
 * script and counting its changed tokens. Further cases cover a deadline that has already passed
 * and the shortcut for unrelated inputs.
 */
#include "velmo/compare/token_diff.h"

#include <numeric>

#include <gtest/gtest.h>

namespace {

using velmo::compare::DiffOp;
using velmo::compare::DiffTag;
using velmo::compare::diff_tokens;
using Tokens = std::vector<std::uint32_t>;

auto later() { return std::chrono::steady_clock::now() + std::chrono::seconds(20); }

// Applies the script to A and checks that it yields B, range by range.
void expect_valid(const Tokens& a, const Tokens& b, const std::vector<DiffOp>& ops) {
  std::size_t ai = 0, bi = 0;
  for (const DiffOp& op : ops) {
    ASSERT_EQ(op.old_index, ai);
    ASSERT_EQ(op.new_index, bi);
    if (op.tag == DiffTag::equal) {
      ASSERT_EQ(op.old_len, op.new_len);
      // Only equal runs need a token comparison; a removal or insertion just names ranges, and the
      // index checks above prove that these leave no gap or overlap.
      for (std::size_t k = 0; k < op.old_len; ++k) ASSERT_EQ(a[ai + k], b[bi + k]);
    }
    ai += op.old_len;
    bi += op.new_len;
  }
  EXPECT_EQ(ai, a.size());
  EXPECT_EQ(bi, b.size());
}

std::size_t changed(const std::vector<DiffOp>& ops) {
  std::size_t n = 0;
  for (const DiffOp& op : ops)
    if (op.tag != DiffTag::equal) n += op.old_len + op.new_len;
  return n;
}

TEST(TokenDiff, SmallScripts) {
  struct Case {
    Tokens a, b;
    std::vector<DiffOp> ops;
  };
  // The last case leaves {2} against {7} after trimming, where the search finds nothing shared and
  // the removal and insertion must come out as one replace.
  const std::vector<Case> cases = {
      {{1, 2, 3}, {1, 2, 3}, {{DiffTag::equal, 0, 3, 0, 3}}},
      {{}, {}, {}},
      {{}, {4, 5}, {{DiffTag::insert, 0, 0, 0, 2}}},
      {{1, 2}, {}, {{DiffTag::remove, 0, 2, 0, 0}}},
      {{1, 2, 3}, {9, 1, 2, 3}, {{DiffTag::insert, 0, 0, 0, 1}, {DiffTag::equal, 0, 3, 1, 3}}},
      {{1, 2, 3}, {1, 3}, {{DiffTag::equal, 0, 1, 0, 1}, {DiffTag::remove, 1, 1, 1, 0}, {DiffTag::equal, 2, 1, 1, 1}}},
      {{1, 2, 3}, {1, 7, 3}, {{DiffTag::equal, 0, 1, 0, 1}, {DiffTag::replace, 1, 1, 1, 1}, {DiffTag::equal, 2, 1, 2, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(diff_tokens(c.a, c.b, later()), c.ops);
}

TEST(TokenDiff, FindsAShortestScriptOnScatteredEdits) {
  Tokens a(2000);
  std::iota(a.begin(), a.end(), 0u);
  Tokens b = a;
  // Erasing at 1500 before inserting at 700 keeps the later position from shifting, and the
  // inserted values lie outside 0 to 1999, so they match nothing in A.
  b.erase(b.begin() + 1500);
  b.insert(b.begin() + 700, 99999);
  b[100] = 88888;
  auto ops = diff_tokens(a, b, later());
  expect_valid(a, b, ops);
  EXPECT_EQ(changed(ops), 4u);  // one removed, one inserted, one replaced (two tokens)
}

TEST(TokenDiff, PastTheDeadlineTheRestIsOneReplace) {
  Tokens a = {1, 2, 3, 4, 5, 6}, b = {1, 9, 3, 8, 5, 6};
  auto ops = diff_tokens(a, b, std::chrono::steady_clock::now() - std::chrono::seconds(1));
  expect_valid(a, b, ops);
  ASSERT_EQ(ops.size(), 3u);
  // The equal ends are still trimmed after the deadline, but the 3 shared in the middle is not
  // looked for and falls inside the replace.
  EXPECT_EQ(ops[1], (DiffOp{DiffTag::replace, 1, 3, 1, 3}));
}

TEST(TokenDiff, UnrelatedInputsAreOneReplaceWithoutSearching) {
  Tokens a(600), b(600);
  std::iota(a.begin(), a.end(), 0u);
  std::iota(b.begin(), b.end(), 1000u);
  EXPECT_TRUE(velmo::compare::looks_unrelated(a, b, later()));
  EXPECT_EQ(diff_tokens(a, b, later()), (std::vector<DiffOp>{{DiffTag::replace, 0, 600, 0, 600}}));
  // A shared first token rules the shortcut out.
  b[0] = 0;
  EXPECT_FALSE(velmo::compare::looks_unrelated(a, b, later()));
}

}  // namespace
