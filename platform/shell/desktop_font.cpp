/*
 * Finds the family of the desktop's interface font and writes it as a CSS custom property. The GTK
 * setting is split by Pango into families, fontconfig picks the installed font for them, and the
 * name of that font is quoted for the style sheet. When a step yields no name the lookup gives
 * nullopt, and the caller has to do without a family.
 */
#include "shell/desktop_font.h"

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <pango/pango.h>

#include <fmt/format.h>

#include <memory>

namespace platform::detail {

namespace {

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

struct DescriptionFree {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using Description = std::unique_ptr<PangoFontDescription, DescriptionFree>;

// A CSS string literal: quotes and backslashes escaped, control characters
// as hexadecimal escapes, so no family name can end the rule early.
std::string css_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // char may be signed, and then the bytes of UTF-8 letters would be negative and pass for
    // control characters.
    auto byte = static_cast<unsigned char>(c);
    // A newline becomes a backslash, "a" and a space; the space ends the escape, so that a
    // following hexadecimal digit is not read as part of it.
    if (c == '"' || c == '\\') out += fmt::format("\\{}", c);
    else if (byte < 0x20 || byte == 0x7f) out += fmt::format("\\{:x} ", byte);
    else out += c;
  }
  return out + "\"";
}

}  // namespace

// Only the family part counts: "Cantarell 11" is looked up as "Cantarell".
std::optional<std::string> resolved_family(std::string_view gtk_font_name) {
  Description description(pango_font_description_from_string(std::string(gtk_font_name).c_str()));
  const char* families = description ? pango_font_description_get_family(description.get()) : nullptr;
  if (!families) return std::nullopt;
  // Pango's family list is comma separated, and fontconfig takes the first
  // installed one of a pattern's families, as Pango itself does.
  Pattern pattern(FcPatternCreate());
  bool named = false;
  std::string_view rest = families;
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    std::string_view one = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
    while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
    if (one.empty()) continue;
    // fontconfig copies the string, so the temporary may go. The order of adding is the order of
    // preference.
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(std::string(one).c_str()));
    named = true;
  }
  // An empty pattern would still match some default font, which nobody asked for.
  if (!named) return std::nullopt;
  // FcFontMatch expects both substitutions first: the user's configuration rules, then the
  // defaults for what is still unset.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
  FcChar8* family = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch || !family || !*family)
    return std::nullopt;
  // The name belongs to `match`, so it is copied before the pattern is freed.
  return std::string(reinterpret_cast<const char*>(family));
}

std::optional<std::string> desktop_font_family() {
  GtkSettings* settings = gtk_settings_get_default();
  // There are no settings without a default screen.
  if (!settings) return std::nullopt;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-font-name", &name, nullptr);
  // Frees the copy that g_object_get made, once the family has been resolved.
  std::unique_ptr<gchar, decltype(&g_free)> held(name, g_free);
  return name ? resolved_family(name) : std::nullopt;
}

std::string desktop_font_style_sheet(std::string_view family) {
  // Doubled braces are literal ones in the format text. The generic families follow as fallbacks
  // in case the page cannot use the named one.
  return fmt::format(":root {{ --desktop-font: {}, system-ui, sans-serif; }}\n", css_string(family));
}

}  // namespace platform::detail
