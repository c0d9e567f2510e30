// Annotation names and dates that the app writes.
#pragma once

#include <string>

namespace velmo::markup {

// "velmo-" + milliseconds since 1970 + "-" + a counter that starts at 1 and
// is shared by every name the process makes (markups, pasted markups,
// replies), so no two names made by one run are equal.
std::string new_annot_name();

// Local time as 2024-03-05T14:07:09+01:00.
std::string local_now();

}  // namespace velmo::markup
