// Numbers as the back end writes them into JSON for the page.
#pragma once

#include <string>

namespace velmo::json {

// The shortest text that reads back as the same 32-bit float; "null" when the
// value is not finite. Whole values keep no fraction ("612").
std::string format_float(float value);

// The same for 64-bit reals.
std::string format_double(double value);

// format_double appended to `out`, without a string of its own on the way.
void append_double(std::string& out, double value);

}  // namespace velmo::json
