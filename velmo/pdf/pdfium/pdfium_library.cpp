#include "velmo/pdf/pdfium/pdfium_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include <fmt/core.h>

namespace velmo::pdfium {

namespace {

// PDFium's initialised state belongs to the loaded library, and dlopen hands
// out the same library to every caller of the same file. The first instance
// on a library initialises it and the last one destroys it, so two instances
// alive at once (an engine and a test helper, say) never pull the library out
// from under each other.
struct LibraryUsers {
  std::mutex mutex;
  std::map<void*, int> count;
};

LibraryUsers& library_users() {
  static LibraryUsers users;
  return users;
}

void start_using(void* library, const PdfiumApi& api) {
  auto& users = library_users();
  std::lock_guard lock(users.mutex);
  if (users.count[library]++ == 0) {
    // Version 2 with nothing set: system font folders, no V8, the library's
    // default renderer.
    FPDF_LIBRARY_CONFIG config{};
    config.version = 2;
    api.FPDF_InitLibraryWithConfig(&config);
  }
}

void stop_using(void* library, const PdfiumApi& api) {
  auto& users = library_users();
  std::lock_guard lock(users.mutex);
  if (--users.count[library] == 0) {
    api.FPDF_DestroyLibrary();
    users.count.erase(library);
  }
}

// The loader's last message, with the file named in front when the loader did
// not name it itself.
std::string loader_error(const std::string& file) {
  const char* message = dlerror();
  std::string text = message ? message : "unknown loader error";
  if (text.starts_with(file + ": ")) return text;
  return fmt::format("{}: {}", file, text);
}

template <class Function>
bool bind(void* library, const char* name, Function& slot) {
  void* symbol = dlsym(library, name);
  if (!symbol) return false;
  slot = reinterpret_cast<Function>(symbol);
  return true;
}

struct Bound {
  void* library;
  std::unique_ptr<PdfiumApi> api;
};

// RTLD_DEEPBIND: the library carries its own FreeType and exports it. A
// program using GTK has the system's FreeType loaded already, and without this
// flag PDFium's own font calls would bind to that one instead. The address
// sanitizer refuses the flag, so sanitized builds go without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;
#else
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

std::expected<Bound, std::string> open_and_bind(const std::string& file) {
  dlerror();
  void* library = dlopen(file.c_str(), kOpenFlags);
  if (!library) return std::unexpected(loader_error(file));

  auto api = std::make_unique<PdfiumApi>();
  const char* missing = nullptr;
#define PDFIUM_FUNCTION(ret, name, params) \
  if (!missing && !bind(library, #name, api->name)) missing = #name;
#include "velmo/pdf/pdfium/pdfium_functions.inc"
#undef PDFIUM_FUNCTION
  if (missing) {
    dlclose(library);
    return std::unexpected(fmt::format("{}: the library has no function {}", file, missing));
  }
  return Bound{library, std::move(api)};
}

}  // namespace

std::filesystem::path pdfium_folder_beside_program() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "pdfium";
  return program.parent_path() / "pdfium";
}

std::expected<Pdfium, std::string> Pdfium::load(const std::filesystem::path& folder, const std::string& system_name) {
  const std::string in_folder = (folder / kPdfiumLibraryName).string();
  auto bound = open_and_bind(in_folder);
  std::string loaded_from = in_folder;
  if (!bound) {
    auto from_system = open_and_bind(system_name);
    if (!from_system) return std::unexpected(fmt::format("{}; {}", bound.error(), from_system.error()));
    bound = std::move(from_system);
    loaded_from = system_name;
  }
  start_using(bound->library, *bound->api);
  return Pdfium(bound->library, std::move(bound->api), std::move(loaded_from));
}

Pdfium::Pdfium(void* library, std::unique_ptr<PdfiumApi> api, std::string loaded_from)
    : library_(library), api_(std::move(api)), loaded_from_(std::move(loaded_from)) {}

Pdfium::Pdfium(Pdfium&& other) noexcept
    : library_(std::exchange(other.library_, nullptr)),
      api_(std::move(other.api_)),
      loaded_from_(std::move(other.loaded_from_)) {}

Pdfium& Pdfium::operator=(Pdfium&& other) noexcept {
  if (this != &other) {
    release();
    library_ = std::exchange(other.library_, nullptr);
    api_ = std::move(other.api_);
    loaded_from_ = std::move(other.loaded_from_);
  }
  return *this;
}

Pdfium::~Pdfium() { release(); }

void Pdfium::release() {
  if (!library_) return;
  stop_using(library_, *api_);
  dlclose(library_);
  library_ = nullptr;
}

}  // namespace velmo::pdfium
