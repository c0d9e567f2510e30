// The built-in "dialog" group: native open and save dialogs
// (GtkFileChooserNative, so a desktop portal is used where there is one).
#include <filesystem>

#include "shell/window.h"

namespace platform::detail {

namespace {

using json = nlohmann::json;

// "pdf" → "*.[pP][dD][fF]": file names match whatever their letter case.
std::string any_case_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    // Digits and signs pass through, so "mp4" gives "*.[mM][pP]4". The test is ASCII only: the
    // bytes of other letters are kept and match in their own case alone.
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// A missing or non-array "filters" leaves the chooser without any filter; extensions that are not
// strings are skipped one by one.
void add_filters(GtkFileChooser* chooser, const json& args) {
  auto filters = args.find("filters");
  if (filters == args.end() || !filters->is_array()) return;
  for (const auto& filter : *filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.value("name", "").c_str());
    for (const auto& extension : filter.value("extensions", json::array()))
      if (extension.is_string()) {
        const auto& text = extension.get_ref<const std::string&>();
        // A lone "*" must not go through any_case_pattern: that would give "*.*", which misses
        // names without a dot.
        gtk_file_filter_add_pattern(gtk_filter, text == "*" ? "*" : any_case_pattern(text).c_str());
      }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
}

// defaultPath: a folder to start in, or a file (its folder, and for saving its name).
void apply_default_path(GtkFileChooser* chooser, const json& args, bool saving) {
  auto found = args.find("defaultPath");
  if (found == args.end() || !found->is_string()) return;
  std::filesystem::path path(found->get<std::string>());
  std::error_code error;
  // The error_code overload makes a missing or unreadable path count as no folder instead of
  // throwing.
  if (std::filesystem::is_directory(path, error)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  // For saving, "/home/a/report.pdf" gives the folder /home/a and the suggested name report.pdf. A
  // bare "report.pdf" has no parent, so the folder is left alone. When opening, a file is
  // preselected only if it exists.
  if (path.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  if (saving && path.has_filename()) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  else if (std::filesystem::exists(path, error)) gtk_file_chooser_set_filename(chooser, path.c_str());
}

// The shape follows the request, not the number of files: with `multiple` even one file comes back
// in an array, otherwise as a plain string.
json chosen(GtkFileChooser* chooser, bool multiple) {
  if (!multiple) {
    g_autofree char* file = gtk_file_chooser_get_filename(chooser);
    return file ? json(file) : json();
  }
  json paths = json::array();
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = files; item; item = item->next) paths.push_back(static_cast<const char*>(item->data));
  // The caller owns both the list and its strings; the JSON array holds copies by now.
  g_slist_free_full(files, g_free);
  return paths;
}

// Returns as soon as the dialog is shown; the answer comes later from the response handler.
void show(WindowShell& shell, const json& args, bool saving, Responder respond) {
  // Saving overrules both options: a save dialog names exactly one file.
  bool directory = !saving && args.value("directory", false);
  bool multiple = !saving && args.value("multiple", false);
  GtkFileChooserAction action = saving      ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = args.value("title", saving ? "Save" : "Open");
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), shell.window(), action, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!directory) add_filters(chooser, args);
  apply_default_path(chooser, args, saving);

  struct Pending {
    Responder respond;
    bool multiple;
  };
  // The closure owns Pending and deletes it when the handler is disconnected, so the responder
  // lives as long as the dialog can still answer.
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer held) {
        auto* pending = static_cast<Pending*>(held);
        // Every response but accept, such as cancelling or closing the dialog, answers null.
        json result = response == GTK_RESPONSE_ACCEPT ? chosen(GTK_FILE_CHOOSER(dialog), pending->multiple) : json();
        pending->respond(Reply::json(result.dump()));
        // Drops the reference from gtk_file_chooser_native_new. The signal emission holds its own,
        // so the dialog lasts until the handler has returned.
        g_object_unref(dialog);
      }),
      new Pending{std::move(respond), multiple}, [](gpointer held, GClosure*) { delete static_cast<Pending*>(held); },
      static_cast<GConnectFlags>(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

CommandGroup dialog_group(WindowShell& shell) {
  return [&shell](std::string_view command, const json& args, Responder& respond) {
    // Unknown commands must return before `respond` is moved from, because the channel still
    // answers with it.
    if (command != "open" && command != "save") return false;
    // The dialog answers when the user has chosen; the loop runs meanwhile.
    shell.run_on_main([&shell, args, saving = command == "save", respond = std::move(respond)]() mutable {
      show(shell, args, saving, std::move(respond));
    });
    return true;
  };
}

}  // namespace platform::detail
