// The system's text for an errno value, as the user is told it.
#pragma once

#include <string>

namespace velmo::files {

// "No such file or directory".
std::string system_error_text(int error_number);

}  // namespace velmo::files
