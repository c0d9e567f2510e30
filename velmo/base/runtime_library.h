// A system library bound at its first use rather than at the program's start.
// Libraries that only one rarely used feature needs (text recognition, the
// update feed, the workbook export) stay out of the start-up link: each one
// loaded there costs the first paint its relocations. A library that fails to
// load fails only its feature, with the loader's message.
//
// A bound library is never unloaded: the libraries kept this way start
// threads and register exit handlers of their own.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace velmo::base {

class RuntimeLibrary {
 public:
  // Loads `file` (a name for the system's library search, such as
  // "libcurl.so.4") with its symbols kept to itself.
  static std::expected<RuntimeLibrary, std::string> open(const std::string& file);

  // Sets `slot` to the library's function `name`. When the library has no
  // such function, `missing` is set to `name` unless an earlier bind set it:
  // a table is bound with one bind per function, then `missing` checked once.
  template <class Function>
  void bind(const char* name, Function& slot, const char*& missing) const {
    void* symbol = find(name);
    if (symbol)
      slot = reinterpret_cast<Function>(symbol);
    else if (!missing)
      missing = name;
  }

  // The library's or its dependencies' symbol `name`, or null.
  void* find(const char* name) const;

  const std::string& file() const { return file_; }

 private:
  RuntimeLibrary(void* handle, std::string file) : handle_(handle), file_(std::move(file)) {}

  void* handle_;
  std::string file_;
};

// The error for a library that lacks function `name`.
std::string missing_function_text(const RuntimeLibrary& library, const char* name);

// Fills a table of function pointers from `library`: each slot is a
// function's name and the table's member for it. The error names the first
// function the library lacks.
template <class Api, class... Functions>
std::expected<Api, std::string> bind_table(const RuntimeLibrary& library,
                                           std::pair<const char*, Functions Api::*>... slots) {
  Api api;
  const char* missing = nullptr;
  (library.bind(slots.first, api.*slots.second, missing), ...);
  if (missing) return std::unexpected(missing_function_text(library, missing));
  return api;
}

// Loads `file` and fills a table from it, as in
//   bind_functions<CurlApi>("libcurl.so.4", std::pair{"curl_easy_init", &CurlApi::easy_init}, ...)
// The error says why the library could not be loaded, or the first function it lacks.
template <class Api, class... Functions>
std::expected<Api, std::string> bind_functions(const std::string& file,
                                               std::pair<const char*, Functions Api::*>... slots) {
  auto library = RuntimeLibrary::open(file);
  if (!library) return std::unexpected(library.error());
  return bind_table<Api>(*library, slots...);
}

// A deleter for std::unique_ptr that frees through a bound table's function,
// as in std::unique_ptr<CURL, FreeThrough<&CurlApi::easy_cleanup>>(handle, {&api}).
template <auto Free>
struct FreeThrough;

template <class Api, class Function, Function Api::*Free>
struct FreeThrough<Free> {
  const Api* api;
  template <class T>
  void operator()(T* object) const {
    (api->*Free)(object);
  }
};

}  // namespace velmo::base
