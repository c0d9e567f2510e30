/*
 * Turns two token sequences into an edit script. diff_tokens reports the inputs as replaced whole
 * when looks_unrelated says so; otherwise Search trims the equal ends of a range, splits the rest
 * at a point on a shortest path and recurses, left half before right. Steps go to one shared
 * Script, which depends on that left-to-right order, and grouped then folds neighbouring changes
 * into single operations.
 */
#include "velmo/compare/token_diff.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace velmo::compare {
namespace {

constexpr std::size_t kUnrelatedMinimum = 512;
constexpr std::size_t kEndWindow = 8;
constexpr std::size_t kDeadlineStride = 1024;

using Tokens = std::vector<std::uint32_t>;

bool past(Deadline deadline) { return std::chrono::steady_clock::now() >= deadline; }

// Elementary steps before grouping: runs of equal, removed or inserted tokens.
class Script {
 public:
  void equal(std::size_t a, std::size_t b, std::size_t n) { add(DiffTag::equal, a, n, b, n); }
  void remove(std::size_t a, std::size_t n, std::size_t b) { add(DiffTag::remove, a, n, b, 0); }
  void insert(std::size_t a, std::size_t b, std::size_t n) { add(DiffTag::insert, a, 0, b, n); }

  // Every change between two equal runs becomes one operation.
  std::vector<DiffOp> grouped() const {
    std::vector<DiffOp> out;
    for (const DiffOp& op : steps_) {
      if (op.tag == DiffTag::equal || out.empty() || out.back().tag == DiffTag::equal) {
        out.push_back(op);
        continue;
      }
      // The group keeps the start indices of its first step: a removal at old 1, new 1 followed by
      // an insertion at old 2, new 1, one token each, becomes a replace at 1, 1 with both lengths
      // 1.
      DiffOp& last = out.back();
      last.old_len += op.old_len;
      last.new_len += op.new_len;
      last.tag = last.old_len && last.new_len ? DiffTag::replace : last.old_len ? DiffTag::remove : DiffTag::insert;
    }
    return out;
  }

 private:
  void add(DiffTag tag, std::size_t a, std::size_t a_len, std::size_t b, std::size_t b_len) {
    if (a_len == 0 && b_len == 0) return;
    // Only the lengths grow here, so a step must start exactly where the one before it ended.
    // Equal runs cut apart by the recursion are joined again this way.
    if (!steps_.empty() && steps_.back().tag == tag) {
      steps_.back().old_len += a_len;
      steps_.back().new_len += b_len;
      return;
    }
    steps_.push_back(DiffOp{tag, a, a_len, b, b_len});
  }

  std::vector<DiffOp> steps_;
};

struct Split {
  std::size_t x = 0, y = 0;
};

class Search {
 public:
  Search(const Tokens& a, const Tokens& b, Deadline deadline, Script& script)
      : a_(a), b_(b), deadline_(deadline), script_(script) {}

  void run(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
    std::size_t prefix = 0;
    while (a0 + prefix < a1 && b0 + prefix < b1 && a_[a0 + prefix] == b_[b0 + prefix]) ++prefix;
    script_.equal(a0, b0, prefix);
    a0 += prefix;
    b0 += prefix;
    // Counted after a0 and b0 have moved, so no token is used twice: for {1, 1} against {1} the
    // prefix takes one token, the suffix none, and the second 1 is removed.
    std::size_t suffix = 0;
    while (a1 - suffix > a0 && b1 - suffix > b0 && a_[a1 - suffix - 1] == b_[b1 - suffix - 1]) ++suffix;
    a1 -= suffix;
    b1 -= suffix;
    middle(a0, a1, b0, b1);
    script_.equal(a1, b1, suffix);
  }

 private:
  void whole(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
    script_.remove(a0, a1 - a0, b0);
    script_.insert(a1, b0, b1 - b0);
  }

  void middle(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
    if (a0 == a1 || b0 == b1 || past(deadline_)) return whole(a0, a1, b0, b1);
    auto split = bisect(a0, a1, b0, b1);
    if (!split) return whole(a0, a1, b0, b1);
    run(a0, a0 + split->x, b0, b0 + split->y);
    run(a0 + split->x, a1, b0 + split->y, b1);
  }

  // The middle snake of A[a0, a1) and B[b0, b1), as offsets into them; none
  // when the deadline passes first.
  std::optional<Split> bisect(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
    const auto n = static_cast<std::int64_t>(a1 - a0), m = static_cast<std::int64_t>(b1 - b0);
    const std::int64_t max_d = (n + m + 1) / 2, offset = max_d, length = 2 * max_d + 2;
    std::vector<std::int64_t> forward(length, -1), backward(length, -1);
    // Round 0 reads the diagonal above its own, so this seed makes it start at x = 0; -1 marks a
    // diagonal not reached yet.
    forward[offset + 1] = 0;
    backward[offset + 1] = 0;
    const std::int64_t delta = n - m;
    // With an odd delta the paths can meet only in the forward half of a round, against the
    // previous round's backward values; with an even one only in the backward half.
    const bool front = delta % 2 != 0;
    std::int64_t k1start = 0, k1end = 0, k2start = 0, k2end = 0;
    auto A = [&](std::int64_t i) { return a_[a0 + static_cast<std::size_t>(i)]; };
    auto B = [&](std::int64_t i) { return b_[b0 + static_cast<std::size_t>(i)]; };
    for (std::int64_t d = 0; d < max_d; ++d) {
      if ((d & 63) == 0 && past(deadline_)) return std::nullopt;
      for (std::int64_t k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
        const std::int64_t k1o = offset + k1;
        std::int64_t x1 = (k1 == -d || (k1 != d && forward[k1o - 1] < forward[k1o + 1])) ? forward[k1o + 1]
                                                                                          : forward[k1o - 1] + 1;
        std::int64_t y1 = x1 - k1;
        while (x1 < n && y1 < m && A(x1) == B(y1)) ++x1, ++y1;
        forward[k1o] = x1;
        // Once a diagonal runs past the end of A or B, later rounds skip it and those beyond it.
        if (x1 > n) k1end += 2;
        else if (y1 > m) k1start += 2;
        else if (front) {
          const std::int64_t k2o = offset + delta - k1;
          if (k2o >= 0 && k2o < length && backward[k2o] != -1 && x1 >= n - backward[k2o])
            return Split{static_cast<std::size_t>(x1), static_cast<std::size_t>(y1)};
        }
      }
      for (std::int64_t k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
        const std::int64_t k2o = offset + k2;
        std::int64_t x2 = (k2 == -d || (k2 != d && backward[k2o - 1] < backward[k2o + 1])) ? backward[k2o + 1]
                                                                                           : backward[k2o - 1] + 1;
        std::int64_t y2 = x2 - k2;
        while (x2 < n && y2 < m && A(n - x2 - 1) == B(m - y2 - 1)) ++x2, ++y2;
        backward[k2o] = x2;
        if (x2 > n) k2end += 2;
        else if (y2 > m) k2start += 2;
        else if (!front) {
          const std::int64_t k1o = offset + delta - k2;
          if (k1o >= 0 && k1o < length && forward[k1o] != -1) {
            const std::int64_t x1 = forward[k1o];
            const std::int64_t y1 = offset + x1 - k1o;
            if (x1 >= n - x2) return Split{static_cast<std::size_t>(x1), static_cast<std::size_t>(y1)};
          }
        }
      }
    }
    // Without a meeting in max_d rounds the ranges have no token in common, as with {2} and {7},
    // so replacing them whole is already the shortest script.
    return std::nullopt;
  }

  const Tokens& a_;
  const Tokens& b_;
  Deadline deadline_;
  Script& script_;
};

bool in_window(const Tokens& side, std::size_t from, std::size_t to, std::uint32_t token) {
  for (std::size_t i = from; i < to && i < side.size(); ++i)
    if (side[i] == token) return true;
  return false;
}

}  // namespace

bool looks_unrelated(const Tokens& a, const Tokens& b, Deadline deadline) {
  if (past(deadline) || a.size() < kUnrelatedMinimum || b.size() < kUnrelatedMinimum) return false;
  if (a.front() == b.front() || a.back() == b.back()) return false;
  if (in_window(a, 1, 1 + kEndWindow, b.front()) || in_window(b, 1, 1 + kEndWindow, a.front())) return false;
  if (in_window(a, a.size() - 1 - kEndWindow, a.size() - 1, b.back()) ||
      in_window(b, b.size() - 1 - kEndWindow, b.size() - 1, a.back()))
    return false;
  // The limit is one shared token per 1024 of the shorter side, kept within 1 to 64: 600 tokens
  // give 1, 4096 give 4. Repeats in B each count.
  const std::size_t threshold = std::clamp<std::size_t>(std::min(a.size(), b.size()) / 1024, 1, 64);
  const std::unordered_set<std::uint32_t> in_a(a.begin(), a.end());
  std::size_t shared = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i % kDeadlineStride == 0 && past(deadline)) return false;
    if (in_a.contains(b[i]) && ++shared > threshold) return false;
  }
  return true;
}

std::vector<DiffOp> diff_tokens(const Tokens& a, const Tokens& b, Deadline deadline) {
  Script script;
  if (looks_unrelated(a, b, deadline)) {
    script.remove(0, a.size(), 0);
    script.insert(a.size(), 0, b.size());
  } else {
    Search(a, b, deadline, script).run(0, a.size(), 0, b.size());
  }
  return script.grouped();
}

}  // namespace velmo::compare
