/*
 * Prints a web view to a PDF file by driving a WebKit print operation with fixed settings instead
 * of a dialog. Both entry points create a heap-allocated job that holds the callback and deletes
 * itself. An existing view is printed at once, while a URI is first loaded into an offscreen view,
 * whose load signals either start the print or fail the job. Signals carry the job as a bare
 * pointer, so its destructor disconnects them before anything is released.
 */
#include "shell/print_to_pdf.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

namespace platform::detail {

namespace {

// One print until WebKit reports how it ended. The operation emits "failed"
// before "finished" on an error, and can emit "finished" more than once: the
// first outcome is the one reported, and the job goes once, after the first
// "finished" (or a failed load), never from inside the operation's own signal.
struct PdfPrintJob {
  GObjectPtr<WebKitPrintOperation> operation;
  PdfPrintDone done;
  // The test host's offscreen window with its view, destroyed with the job,
  // and the print that waits for the view's page to load.
  GtkWidget* offscreen = nullptr;
  GtkWidget* view = nullptr;
  gulong load_handler = 0, fail_handler = 0;
  // Holds a value only between the start of the offscreen load and its end; empty means that there
  // is nothing left to start.
  std::optional<PdfPrint> waiting_print;
  bool reported = false;
  bool ending = false;

  // On an error "failed" comes first with the reason, so the success that "finished" reports
  // afterwards is dropped here.
  void report(std::expected<void, std::string> outcome) {
    if (reported) return;
    reported = true;
    done(std::move(outcome));
  }
  void end() {
    // A second "finished" before the idle callback has run would otherwise queue a second delete
    // of the same job.
    if (std::exchange(ending, true)) return;
    g_idle_add(+[](gpointer data) -> gboolean {
      delete static_cast<PdfPrintJob*>(data);
      return G_SOURCE_REMOVE;
    }, this);
  }
  ~PdfPrintJob() {
    if (view && load_handler) g_signal_handler_disconnect(view, load_handler);
    if (view && fail_handler) g_signal_handler_disconnect(view, fail_handler);
    // A late signal of the operation must not reach the job that is gone.
    if (operation) g_signal_handlers_disconnect_by_data(operation.get(), this);
    // The operation is released before the window, because destroying the window takes down the
    // view being printed.
    operation.reset();
    if (offscreen) gtk_widget_destroy(offscreen);
  }
};

// The job must already be on the heap, and from here the operation's "finished" signal is what
// ends it.
void start_print(WebKitWebView* view, const PdfPrint& print, PdfPrintJob* job) {
  job->operation = adopt(webkit_print_operation_new(view));
  webkit_print_operation_set_print_settings(job->operation.get(), pdf_print_settings(print.dest).get());
  webkit_print_operation_set_page_setup(job->operation.get(), pdf_page_setup(print).get());
  g_signal_connect(job->operation.get(), "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer data) {
                     static_cast<PdfPrintJob*>(data)->report(
                         std::unexpected(fmt::format("printing failed ({})", error ? error->message : "")));
                   }),
                   job);
  g_signal_connect(job->operation.get(), "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer data) {
                     auto* job = static_cast<PdfPrintJob*>(data);
                     job->report({});
                     job->end();
                   }),
                   job);
  webkit_print_operation_print(job->operation.get());
}

}  // namespace

GObjectPtr<GtkPageSetup> pdf_page_setup(const PdfPrint& print) {
  auto setup = adopt(gtk_page_setup_new());
  GtkPaperSize* paper = gtk_paper_size_new_custom("custom-pdf", "PDF paper", print.width_mm, print.height_mm, GTK_UNIT_MM);
  gtk_page_setup_set_paper_size(setup.get(), paper);
  gtk_paper_size_free(paper);
  // Portrait keeps width and height as given: a request of 297 by 210 mm gives wide paper with no
  // rotation.
  gtk_page_setup_set_orientation(setup.get(), GTK_PAGE_ORIENTATION_PORTRAIT);
  // The margins are ordered as in CSS, clockwise from the top: {10, 20, 30, 40} gives 20 mm on the
  // right and 40 mm on the left.
  gtk_page_setup_set_top_margin(setup.get(), print.margins_mm[0], GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup.get(), print.margins_mm[1], GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup.get(), print.margins_mm[2], GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup.get(), print.margins_mm[3], GTK_UNIT_MM);
  return setup;
}

GObjectPtr<GtkPrintSettings> pdf_print_settings(const std::string& dest) {
  auto settings = adopt(gtk_print_settings_new());
  gtk_print_settings_set_printer(settings.get(), "Print to File");
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  // `dest` must be an absolute path: GLib makes no URI from a relative one, and the output file is
  // then not set.
  GCharPtr uri(g_filename_to_uri(dest.c_str(), nullptr, nullptr));
  if (uri) gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
  // The scale is a percentage, so 100 is actual size.
  gtk_print_settings_set_scale(settings.get(), 100);
  gtk_print_settings_set_n_copies(settings.get(), 1);
  gtk_print_settings_set_orientation(settings.get(), GTK_PAGE_ORIENTATION_PORTRAIT);
  return settings;
}

void print_view_to_pdf(WebKitWebView* view, const PdfPrint& print, PdfPrintDone done) {
  // Without a view the callback runs before this function returns, and no job is made.
  if (!view) return done(std::unexpected(std::string("there is no window to print")));
  start_print(view, print, new PdfPrintJob{{}, std::move(done)});
}

// The callback can run inside this call when GTK has no display; otherwise the outcome comes from
// the main loop after the load.
void print_uri_offscreen(const std::string& page_uri, const PdfPrint& print, PdfPrintDone done) {
  if (!gtk_init_check(nullptr, nullptr))
    return done(std::unexpected(std::string("printing to PDF needs a display")));
  auto* job = new PdfPrintJob{{}, std::move(done)};
  job->waiting_print = print;
  job->offscreen = gtk_offscreen_window_new();
  GtkWidget* view = webkit_web_view_new();
  webkit_settings_set_print_backgrounds(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), TRUE);
  gtk_container_add(GTK_CONTAINER(job->offscreen), view);
  gtk_widget_show_all(job->offscreen);

  job->load_handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    // The signal fires at several stages of a load, and only the last has the whole page to print.
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* job = static_cast<PdfPrintJob*>(data);
    // WebKit also signals a finished load after a failed one; the request has been cleared by
    // then, so no error page is printed.
    if (job->reported || !job->waiting_print) return;
    // Taking the request out leaves it empty, so a later load in the same view cannot start a
    // second print.
    PdfPrint print = *std::exchange(job->waiting_print, std::nullopt);
    start_print(view, print, job);
  }), job);
  job->fail_handler = g_signal_connect(view, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) -> gboolean {
    auto* job = static_cast<PdfPrintJob*>(data);
    job->waiting_print.reset();
    job->report(std::unexpected(fmt::format("printing failed (the page did not load: {})", error ? error->message : "")));
    // No operation exists yet to send "finished", so the job has to be ended here.
    job->end();
    // TRUE marks the failure as handled, which keeps WebKit from loading its own error page.
    return TRUE;
  }), job);
  job->view = view;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page_uri.c_str());
}

}  // namespace platform::detail
