// The test host's server, shared by the host that prints through an offscreen
// web view and the plain one that never loads GTK or WebKit.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/shell.h"

namespace platform::detail {

// Prints the page at `page_uri` to a PDF file, as Shell::print_to_pdf does.
using OffscreenPrint = std::function<void(const std::string& page_uri, const PdfPrint& print, PdfPrintDone done)>;

// Serves the app on `address`; without `print` the host cannot print to PDF.
int serve_test_host(AppContext context, AppHooks hooks, std::string_view address, OffscreenPrint print);

}  // namespace platform::detail
