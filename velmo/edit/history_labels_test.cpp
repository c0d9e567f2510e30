/*
 * Checks the exact wording of the history labels with GoogleTest. One test runs a table of
 * finished labels against their expected texts, pairing the single form with a counted form where
 * a label has both. The other calls the labels that depend on a variant, an optional or a set of
 * marks, with one value for each branch. The texts are compared whole, so changing a label's
 * wording means changing its row here too.
 */
#include "velmo/edit/history_labels.h"

#include <gtest/gtest.h>

namespace velmo::edit {
namespace {

TEST(HistoryLabels, CountedFormsForOneAndSeveral) {
  struct Case {
    // Holds the label itself, since each call returns a temporary; all the calls have run by the
    // time the table is built, before the first comparison.
    std::string got;
    const char* expected;
  };
  const std::vector<Case> cases{
      {rotate_label(1), "Rotate page"},
      {rotate_label(3), "Rotate 3 pages"},
      {delete_label(1), "Delete page"},
      {delete_label(12), "Delete 12 pages"},
      {move_pages_label(), "Move pages"},
      {insert_blank_label(), "Insert blank page"},
      {insert_files_label(1, "A1 Sheet.pdf"), "Insert A1 Sheet.pdf"},
      {insert_files_label(3, "A1 Sheet.pdf"), "Insert 3 files"},
      {paste_picture_label(), "Paste picture"},
      {duplicate_label(1), "Duplicate page"},
      {duplicate_label(2), "Duplicate 2 pages"},
      {paste_pages_label(1), "Paste page"},
      {paste_pages_label(4), "Paste 4 pages"},
      {replace_label(1), "Replace page"},
      {replace_label(2), "Replace 2 pages"},
      {crop_label(1), "Crop page"},
      {crop_label(5), "Crop 5 pages"},
      {crop_to_content_label(1), "Remove white margins"},
      {crop_to_content_label(7), "Remove white margins on 7 pages"},
      {number_pages_label(), "Number pages"},
      {edit_bookmarks_label(), "Edit bookmarks"},
      {delete_blank_label(1), "Delete 1 blank page"},
      {delete_blank_label(3), "Delete 3 blank pages"},
      {upright_label(1), "Turn 1 landscape page upright"},
      {upright_label(2), "Turn 2 landscape pages upright"},
      {fill_fields_label(1), "Fill field"},
      {fill_fields_label(6), "Fill 6 fields"},
      {add_fields_label(), "Make form fillable"},
      {move_stamp_label("tick"), "Move tick"},
      {delete_stamp_label("signature"), "Delete signature"},
      {stamp_opacity_label("picture"), "Change picture opacity"},
      {shrink_images_label(), "Make pictures smaller"},
      {flatten_label(), "Flatten"},
      {sanitize_label(), "Remove hidden information"},
      {set_info_label(), "Change document details"},
      {attach_label("Room schedule.xlsx"), "Attach Room schedule.xlsx"},
      {detach_label("notes.txt"), "Remove notes.txt"},
      {recognise_text_label(1), "Recognise text"},
      {recognise_text_label(20), "Recognise text on 20 pages"},
      {scan_text_label(), "Make scanned text editable"},
      {mark_for_redaction_label(1), "Mark for redaction"},
      {mark_for_redaction_label(9), "Mark 9 for redaction"},
      {unmark_label(), "Unmark"},
      {remove_redactions_label(1), "Unmark"},
      {remove_redactions_label(4), "Unmark 4"},
      {apply_redactions_label(), "Apply redactions"},
  };
  // EXPECT_EQ does not stop the test, so one run reports every row that differs. Comparing a
  // std::string with a const char* compares the characters, not the pointers.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Each alternative of the plan is built directly, and the argument converts to the variant or
// optional that the function takes.
TEST(HistoryLabels, FormsChosenByThePlan) {
  EXPECT_EQ(security_label(Security{.user_password = "x"}), "Protect with password");
  EXPECT_EQ(security_label(RemoveSecurity{}), "Remove password");
  EXPECT_EQ(security_label(KeepSecurity{}), "Keep protection");
  EXPECT_EQ(optimize_label(Optimize{.linearize = true}), "Compress when saving");
  EXPECT_EQ(optimize_label(std::nullopt), "Stop compressing");

  // Any colour would do, as the label depends on a background being set and not on its value.
  const Colour paper{250, 250, 240};
  EXPECT_EQ(marks_label(Marks{.background = paper}), "Add page background");
  EXPECT_EQ(marks_label(Marks{.watermark = Watermark{}}), "Add watermark");
  EXPECT_EQ(marks_label(Marks{.header = Slots{}}), "Add header and footer");
  // A footer outranks the watermark, so the watermark wording is not used here.
  EXPECT_EQ(marks_label(Marks{.footer = Slots{}, .watermark = Watermark{}}), "Add header and footer");
  // With two marks and neither a header nor a footer, both single-mark tests fail and the last
  // return supplies the text.
  EXPECT_EQ(marks_label(Marks{.watermark = Watermark{}, .background = paper}), "Add header and footer");
}

}  // namespace
}  // namespace velmo::edit
