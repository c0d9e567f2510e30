/*
 * Walks one WantedPages object through recording, asking and forgetting, with instants offset from
 * t0 instead of sleeps, so timing can't sway the results.
 */
#include "ostrane/session/wanted_pages.h"

#include <gtest/gtest.h>

namespace {

using namespace ostrane::pdf;
using namespace std::chrono_literals;

TEST(WantedPages, OnlyRendersRequestedBeforeANewerRecordOfOtherPagesAreSkipped) {
  WantedPages wanted;
  const Instant t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(wanted.render_skipped(1, false, 5, t0)) << "no record: rendered";

  wanted.set(1, false, {2, 3}, t0 + 10ms);
  // The record at t0 + 10 ms is newer than the stamp t0 and lacks page 5, so both conditions for
  // skipping hold.
  EXPECT_TRUE(wanted.render_skipped(1, false, 5, t0));
  EXPECT_FALSE(wanted.render_skipped(1, false, 2, t0)) << "still shown";
  EXPECT_FALSE(wanted.render_skipped(1, false, 5, t0 + 20ms)) << "asked for after the record";
  EXPECT_FALSE(wanted.render_skipped(1, true, 5, t0)) << "thumbnails have their own record";
  EXPECT_FALSE(wanted.render_skipped(2, false, 5, t0)) << "another document";

  wanted.set(1, true, {}, t0 + 10ms);
  EXPECT_TRUE(wanted.render_skipped(1, true, 2, t0)) << "an empty set wants nothing";

  // Document 1 had a record for both views; both must be gone.
  wanted.forget(1);
  EXPECT_FALSE(wanted.render_skipped(1, false, 5, t0));
  EXPECT_FALSE(wanted.render_skipped(1, true, 2, t0));
}

}  // namespace
