#include "velmo/markup/xlsxwriter_library.h"

#include "velmo/base/runtime_library.h"

namespace velmo::markup {
namespace {

std::expected<XlsxApi, std::string> bind_xlsxwriter() {
  auto library = base::RuntimeLibrary::open(kXlsxwriterLibrary);
  if (!library) return std::unexpected(library.error());
  XlsxApi api;
  const char* missing = nullptr;
  library->bind("workbook_new", api.workbook_new, missing);
  library->bind("workbook_add_format", api.add_format, missing);
  library->bind("workbook_add_worksheet", api.add_worksheet, missing);
  library->bind("workbook_close", api.workbook_close, missing);
  library->bind("lxw_workbook_free", api.workbook_free, missing);
  library->bind("lxw_strerror", api.strerror, missing);
  library->bind("format_set_bold", api.set_bold, missing);
  library->bind("format_set_num_format", api.set_num_format, missing);
  library->bind("worksheet_write_string", api.write_string, missing);
  library->bind("worksheet_write_number", api.write_number, missing);
  library->bind("worksheet_set_column", api.set_column, missing);
  library->bind("worksheet_autofilter", api.autofilter, missing);
  library->bind("worksheet_freeze_panes", api.freeze_panes, missing);
  if (missing) return std::unexpected(base::missing_function_text(*library, missing));
  return api;
}

}  // namespace

const std::expected<XlsxApi, std::string>& xlsx_api() {
  // Bound once and read-only after: the first caller waits for the load.
  static const std::expected<XlsxApi, std::string> api = bind_xlsxwriter();
  return api;
}

}  // namespace velmo::markup
