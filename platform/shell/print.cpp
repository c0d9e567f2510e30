// Printing from the page. A frame of the page that calls print() gets
// WebKit's own GTK print dialog for that frame; the shell watches the job it
// starts and tells the page how it ended with the event
// "shell:print-finished" ({"error": null} or {"error": text}). A job that
// neither finishes nor fails within two minutes of the dialog's Print is
// reported as "printing timed out". A cancelled dialog reports nothing. The
// dialog starts on the orientation the page asked for; either orientation,
// asked for or picked in the dialog, prints the page's content.
//
// Test builds may name a PDF file every print goes to: the dialog then opens
// on "Print to File" with that file and answers itself once that printer is
// listed, so tests can read the printed pages back.
#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/print_to_pdf.h"
#include "shell/window.h"

namespace platform::detail {

namespace {

constexpr guint kPrintTimeLimitSeconds = 120;
constexpr guint kDialogPollMs = 100;

// One print, from the page's request until its outcome is reported.
struct PrintWatch {
  WindowShell* shell = nullptr;
  GObjectPtr<WebKitPrintOperation> operation;
  std::optional<std::string> to_file;
  bool landscape_by_hand = false;
  GtkPrintUnixDialog* dialog = nullptr;  // owned by WebKit while it is shown
  gulong finished_handler = 0, failed_handler = 0, response_handler = 0;
  guint poll_source = 0, limit_source = 0;
};

void end_watch(PrintWatch* watch) {
  if (watch->poll_source) g_source_remove(watch->poll_source);
  if (watch->limit_source) g_source_remove(watch->limit_source);
  if (watch->dialog && watch->response_handler) g_signal_handler_disconnect(watch->dialog, watch->response_handler);
  if (watch->finished_handler) g_signal_handler_disconnect(watch->operation.get(), watch->finished_handler);
  if (watch->failed_handler) g_signal_handler_disconnect(watch->operation.get(), watch->failed_handler);
  delete watch;
}

void report(PrintWatch* watch, std::optional<std::string> error) {
  nlohmann::json payload{{"error", error ? nlohmann::json(*error) : nlohmann::json()}};
  watch->shell->emit("shell:print-finished", payload.dump());
  end_watch(watch);
}

// WebKit prints a frame onto a page set to a landscape orientation as a blank
// page. Landscape is therefore always printed as paper of the turned size with
// the orientation left portrait: the page's content lies the same way on it.
GObjectPtr<GtkPageSetup> portrait_page_setup(double width_mm, double height_mm, const std::string& name,
                                             const std::string& shown) {
  auto setup = adopt(gtk_page_setup_new());
  GtkPaperSize* paper = gtk_paper_size_new_custom(name.c_str(), shown.c_str(), width_mm, height_mm, GTK_UNIT_MM);
  gtk_page_setup_set_paper_size_and_default_margins(setup.get(), paper);
  gtk_page_setup_set_orientation(setup.get(), GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_paper_size_free(paper);
  return setup;
}

// Landscape paper, as the page asks for it: the default paper on its side.
GObjectPtr<GtkPageSetup> landscape_page_setup() {
  GtkPaperSize* paper = gtk_paper_size_new(nullptr);
  double w = gtk_paper_size_get_width(paper, GTK_UNIT_MM), h = gtk_paper_size_get_height(paper, GTK_UNIT_MM);
  auto setup = portrait_page_setup(std::max(w, h), std::min(w, h), std::string(gtk_paper_size_get_name(paper)) + "_wide",
                                   std::string(gtk_paper_size_get_display_name(paper)) + " (landscape)");
  gtk_paper_size_free(paper);
  return setup;
}

bool is_landscape(GtkPageOrientation orientation) {
  return orientation == GTK_PAGE_ORIENTATION_LANDSCAPE || orientation == GTK_PAGE_ORIENTATION_REVERSE_LANDSCAPE;
}

// A landscape orientation chosen in the dialog becomes the chosen paper
// turned, in portrait, before WebKit reads the dialog's page setup (it does
// once the dialog has answered).
void turn_landscape_choice(GtkPrintUnixDialog* dialog) {
  GtkPageSetup* chosen = gtk_print_unix_dialog_get_page_setup(dialog);
  if (!chosen || !is_landscape(gtk_page_setup_get_orientation(chosen))) return;
  GtkPaperSize* paper = gtk_page_setup_get_paper_size(chosen);
  if (!paper) return;
  const double w = gtk_paper_size_get_width(paper, GTK_UNIT_MM), h = gtk_paper_size_get_height(paper, GTK_UNIT_MM);
  auto turned = portrait_page_setup(h, w, std::string(gtk_paper_size_get_name(paper)) + "_turned",
                                    std::string(gtk_paper_size_get_display_name(paper)) + " (landscape)");
  gtk_print_unix_dialog_set_page_setup(dialog, turned.get());
}

GtkPrintUnixDialog* shown_print_dialog() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkPrintUnixDialog* found = nullptr;
  for (GList* item = toplevels; item && !found; item = item->next)
    if (GTK_IS_PRINT_UNIX_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
      found = GTK_PRINT_UNIX_DIALOG(item->data);
  g_list_free(toplevels);
  return found;
}

void on_dialog_response(GtkDialog*, gint response, gpointer data) {
  auto* watch = static_cast<PrintWatch*>(data);
  if (response == GTK_RESPONSE_OK) turn_landscape_choice(watch->dialog);
  g_signal_handler_disconnect(watch->dialog, watch->response_handler);
  watch->response_handler = 0;
  watch->dialog = nullptr;
  if (response != GTK_RESPONSE_OK) {
    end_watch(watch);
    return;
  }
  watch->limit_source = g_timeout_add_seconds(kPrintTimeLimitSeconds, +[](gpointer data) -> gboolean {
    auto* watch = static_cast<PrintWatch*>(data);
    watch->limit_source = 0;
    report(watch, "printing timed out");
    return G_SOURCE_REMOVE;
  }, watch);
}

// What the dialog's orientation choice does when Landscape is picked.
void choose_landscape(GtkPrintUnixDialog* dialog) {
  GtkPageSetup* shown = gtk_print_unix_dialog_get_page_setup(dialog);
  auto chosen = adopt(shown ? gtk_page_setup_copy(shown) : gtk_page_setup_new());
  gtk_page_setup_set_orientation(chosen.get(), GTK_PAGE_ORIENTATION_LANDSCAPE);
  gtk_print_unix_dialog_set_page_setup(dialog, chosen.get());
}

// Runs inside the dialog's own loop: finds the dialog WebKit shows, follows
// its answer, and in the print-to-file mode answers it.
gboolean poll_for_dialog(gpointer data) {
  auto* watch = static_cast<PrintWatch*>(data);
  if (!watch->dialog) {
    watch->dialog = shown_print_dialog();
    if (!watch->dialog) return G_SOURCE_CONTINUE;
    watch->response_handler = g_signal_connect(watch->dialog, "response", G_CALLBACK(on_dialog_response), watch);
  }
  if (!watch->to_file) {
    watch->poll_source = 0;
    return G_SOURCE_REMOVE;
  }
  GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(watch->dialog);
  if (!printer || !gtk_printer_is_virtual(printer)) return G_SOURCE_CONTINUE;
  watch->poll_source = 0;
  if (watch->landscape_by_hand) choose_landscape(watch->dialog);
  gtk_dialog_response(GTK_DIALOG(watch->dialog), GTK_RESPONSE_OK);
  return G_SOURCE_REMOVE;
}

gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
  auto& shell = *static_cast<WindowShell*>(self);
  auto* watch = new PrintWatch{&shell, share(operation), shell.context().test_print_to,
                               shell.context().test_print_landscape_by_hand};
  if (watch->to_file) webkit_print_operation_set_print_settings(operation, pdf_print_settings(*watch->to_file).get());
  if (shell.print_landscape()) webkit_print_operation_set_page_setup(operation, landscape_page_setup().get());
  watch->finished_handler = g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer data) {
                                               report(static_cast<PrintWatch*>(data), std::nullopt);
                                             }),
                                             watch);
  watch->failed_handler = g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer data) {
                                             report(static_cast<PrintWatch*>(data), std::string(error->message));
                                           }),
                                           watch);
  watch->poll_source = g_timeout_add(kDialogPollMs, poll_for_dialog, watch);
  // WebKit goes on to show its dialog for the frame that asked.
  return FALSE;
}

}  // namespace

void connect_printing(WebKitWebView* view, WindowShell& shell) {
  g_signal_connect(view, "print", G_CALLBACK(on_print), &shell);
}

}  // namespace platform::detail
