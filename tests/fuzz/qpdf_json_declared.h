// Forced into the fuzz build's compiles (clang): libqpdf's JSON.hh holds a
// vector of its class inside the class itself, which clang refuses under
// C++20's constexpr containers. The readers never use libqpdf's JSON, and the
// object headers only declare functions that return it, so the class is
// declared and the header is kept out.
#pragma once

#define JSON_HH
class JSON;
