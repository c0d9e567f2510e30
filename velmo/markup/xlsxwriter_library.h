// libxlsxwriter, bound at its first use: only the markups workbook export
// writes workbooks, so the program does not link it.
#pragma once

#include <xlsxwriter.h>

#include <expected>
#include <string>

namespace velmo::markup {

// The functions the workbook export calls, typed from the library's own declarations.
struct XlsxApi {
  decltype(&::workbook_new) workbook_new = nullptr;
  decltype(&::workbook_add_format) add_format = nullptr;
  decltype(&::workbook_add_worksheet) add_worksheet = nullptr;
  decltype(&::workbook_close) workbook_close = nullptr;
  decltype(&::lxw_workbook_free) workbook_free = nullptr;
  decltype(&::lxw_strerror) strerror = nullptr;
  decltype(&::format_set_bold) set_bold = nullptr;
  decltype(&::format_set_num_format) set_num_format = nullptr;
  decltype(&::worksheet_write_string) write_string = nullptr;
  decltype(&::worksheet_write_number) write_number = nullptr;
  decltype(&::worksheet_set_column) set_column = nullptr;
  decltype(&::worksheet_autofilter) autofilter = nullptr;
  decltype(&::worksheet_freeze_panes) freeze_panes = nullptr;
};

// The library's soname: the ABI this table was written against.
inline constexpr const char* kXlsxwriterLibrary = "libxlsxwriter.so.4";

// The bound table, loaded on the first call (from any thread) and kept; the
// error says why the library could not be loaded or bound.
const std::expected<XlsxApi, std::string>& xlsx_api();

}  // namespace velmo::markup
