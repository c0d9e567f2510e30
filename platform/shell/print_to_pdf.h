// Printing what a web view shows to a PDF file, without a dialog: GTK's file
// printer with the paper and margins of the request.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/shell.h"
#include "shell/gobject_ptr.h"

namespace platform::detail {

// Paper of the request's size with its margins, portrait, in millimetres.
GObjectPtr<GtkPageSetup> pdf_page_setup(const PdfPrint& print);

// The file printer writing a PDF at `dest`, at scale 1, one copy.
GObjectPtr<GtkPrintSettings> pdf_print_settings(const std::string& dest);

// Starts the print on the main thread; `done` gets the outcome once (a failed
// print as "printing failed (<reason>)").
void print_view_to_pdf(WebKitWebView* view, const PdfPrint& print, PdfPrintDone done);

// The test host's print: a web view of its own in an offscreen window loads
// `page_uri` and prints it, then goes. Fails at once without a display.
void print_uri_offscreen(const std::string& page_uri, const PdfPrint& print, PdfPrintDone done);

}  // namespace platform::detail
