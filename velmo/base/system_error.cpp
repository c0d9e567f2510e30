/*
 * Takes the text from the standard library's generic category, which describes POSIX errno values.
 */
#include "velmo/base/system_error.h"

#include <system_error>

namespace velmo::files {

std::string system_error_text(int error_number) { return std::generic_category().message(error_number); }

}  // namespace velmo::files
