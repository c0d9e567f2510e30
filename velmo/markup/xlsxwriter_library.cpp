/*
 * Fills the table of libxlsxwriter functions by pairing each exported symbol name with the member
 * that receives its address.
 */
#include "velmo/markup/xlsxwriter_library.h"

#include "velmo/base/runtime_library.h"

namespace velmo::markup {

// A function-local static gives the one-time, thread-safe binding. A failed load is kept as well,
// so later calls return the same error without a new attempt. Each string must name the function
// its member's type was taken from.
const std::expected<XlsxApi, std::string>& xlsx_api() {
  using std::pair;
  // Bound once and read-only after: the first caller waits for the load.
  static const auto api = base::bind_functions<XlsxApi>(
      kXlsxwriterLibrary, pair{"workbook_new", &XlsxApi::workbook_new},
      pair{"workbook_add_format", &XlsxApi::add_format}, pair{"workbook_add_worksheet", &XlsxApi::add_worksheet},
      pair{"workbook_close", &XlsxApi::workbook_close}, pair{"lxw_workbook_free", &XlsxApi::workbook_free},
      pair{"lxw_strerror", &XlsxApi::strerror}, pair{"format_set_bold", &XlsxApi::set_bold},
      pair{"format_set_num_format", &XlsxApi::set_num_format},
      pair{"worksheet_write_string", &XlsxApi::write_string},
      pair{"worksheet_write_number", &XlsxApi::write_number}, pair{"worksheet_set_column", &XlsxApi::set_column},
      pair{"worksheet_autofilter", &XlsxApi::autofilter}, pair{"worksheet_freeze_panes", &XlsxApi::freeze_panes});
  return api;
}

}  // namespace velmo::markup
