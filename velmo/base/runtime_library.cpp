#include "velmo/base/runtime_library.h"

#include <dlfcn.h>

#include <fmt/format.h>

namespace velmo::base {

std::expected<RuntimeLibrary, std::string> RuntimeLibrary::open(const std::string& file) {
  dlerror();
  // RTLD_LOCAL keeps the library's symbols (and those of what it brings) out
  // of the program's own lookups; RTLD_NODELETE keeps it loaded for good.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* message = dlerror();
    return std::unexpected(std::string(message ? message : fmt::format("{}: unknown loader error", file)));
  }
  return RuntimeLibrary(handle, file);
}

void* RuntimeLibrary::find(const char* name) const {
  return dlsym(handle_, name);
}

std::string missing_function_text(const RuntimeLibrary& library, const char* name) {
  return fmt::format("{}: the library has no function {}", library.file(), name);
}

}  // namespace velmo::base
