// The desktop's interface font, named to the page by the family fontconfig
// resolves it to. The page's own font list names Windows faces first and
// then the generic system-ui; WebKit looks every name up again for each size
// and weight the page uses, and on a Linux desktop the Windows names never
// match, so a first layout spent about a hundred milliseconds in fontconfig.
// One family that is known to match is found at once, and is the face
// system-ui would have given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::detail {

// The family fontconfig picks for a font name as GTK writes it ("Sans 10",
// "Cantarell Bold 11"): "DejaVu Sans" for "Sans 10" on a plain Debian. None
// when the name has no family or nothing matches.
std::optional<std::string> resolved_family(std::string_view gtk_font_name);

// The family of GTK's interface font (the gtk-font-name setting); GTK must
// be initialised.
std::optional<std::string> desktop_font_family();

// The user style sheet that gives the page its --desktop-font:
// the family first, then system-ui and sans-serif for what it lacks.
std::string desktop_font_style_sheet(std::string_view family);

}  // namespace platform::detail
