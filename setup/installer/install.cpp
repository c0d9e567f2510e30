#include "setup/installer/install.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <vector>

#include "setup/installer/desktop_entry.h"
#include "setup/installer/disk_flush.h"
#include "setup/installer/fs_util.h"
#include "setup/installer/payload.h"
#include "setup/installer/tree_writer.h"

namespace tallox::installer {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view kIconInTree = "icon.svg";

std::unexpected<InstallFailure> failed(std::string text) { return std::unexpected(InstallFailure{kExitFailed, std::move(text)}); }

// The files written outside the install folder, with what was there before,
// so a failed install puts every one of them back.
class OutsideFiles {
 public:
  std::expected<void, std::string> write(const fs::path& path, const std::string& contents) {
    std::optional<std::string> before;
    std::error_code error;
    if (fs::exists(path, error)) {
      auto old = read_whole_file(path);
      if (!old) return std::unexpected(old.error());
      before = std::move(*old);
    }
    // One flush of the file system before the swap covers these too.
    if (auto ok = replace_file(path, contents, 0644, Flush::Later); !ok) return ok;
    journal_.push_back({path, std::move(before)});
    return {};
  }

  void roll_back() {
    for (auto it = journal_.rbegin(); it != journal_.rend(); ++it) {
      if (it->before) (void)replace_file(it->path, *it->before);
      else ::unlink(it->path.c_str());
    }
    journal_.clear();
  }

 private:
  struct Entry {
    fs::path path;
    std::optional<std::string> before;
  };
  std::vector<Entry> journal_;
};

void remove_empty_folders(const std::vector<fs::path>& made) {
  for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
}

// Held for the whole install: a second installer of the same app waits for
// nothing and fails at once instead of writing into the same places.
class InstallLock {
 public:
  static std::expected<InstallLock, std::string> take(const AppIdentity& app, const EnvLookup& env) {
    fs::path path = private_work_base(env) / fmt::format("tallox-install-{}-{}.lock", ::getuid(), app.desktop_id);
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return std::unexpected(path_error(path, errno));
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
      return std::unexpected(fmt::format("Another installation of {} is running. Wait until it has finished.", app.name));
    return InstallLock(std::move(fd));
  }

 private:
  explicit InstallLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

std::optional<ordered_json> read_manifest(const fs::path& folder) {
  auto text = read_whole_file(folder / kManifestName);
  if (!text) return std::nullopt;
  auto parsed = ordered_json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// What is at the target before the install: nothing, an earlier install of
// ours (replaced), or something else (refused).
std::expected<std::optional<ordered_json>, std::string> inspect_target(const AppIdentity& app, const fs::path& target) {
  struct stat st{};
  if (::stat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    if (errno == ENOTDIR)
      return std::unexpected(fmt::format("{} can't be made: a part of it is a file, not a folder.", target.string()));
    return std::unexpected(path_error(target, errno));
  }
  if (!S_ISDIR(st.st_mode)) return std::unexpected(fmt::format("{} is a file, not a folder.", target.string()));
  if (auto manifest = read_manifest(target)) return manifest;
  std::error_code error;
  if (fs::is_empty(target, error)) return std::nullopt;
  return std::unexpected(fmt::format(
      "{} already holds files that are not an installation of {}. Choose an empty or new folder.", target.string(),
      app.name));
}

std::expected<fs::path, std::string> make_sibling_folder(const fs::path& target, std::string_view word) {
  std::string pattern = (target.parent_path() / fmt::format(".{}.{}-XXXXXX", target.filename().string(), word)).string();
  if (!::mkdtemp(pattern.data())) return std::unexpected(path_error(target.parent_path(), errno));
  return fs::path(pattern);
}

// Makes the staged tree the install folder; an earlier one is moved aside
// first and put back if the swap fails.
std::expected<void, std::string> swap_in(const fs::path& staging, const fs::path& target, bool replace) {
  if (!replace) {
    // An empty folder may already stand there; rename replaces it.
    if (::rename(staging.c_str(), target.c_str()) != 0) return std::unexpected(path_error(target, errno));
    return {};
  }
  auto aside = make_sibling_folder(target, "old");
  if (!aside) return std::unexpected(aside.error());
  if (::rename(target.c_str(), aside->c_str()) != 0) {
    int error = errno;
    ::rmdir(aside->c_str());
    return std::unexpected(path_error(target, error));
  }
  if (::rename(staging.c_str(), target.c_str()) != 0) {
    int error = errno;
    ::rename(aside->c_str(), target.c_str());
    return std::unexpected(path_error(target, error));
  }
  remove_tree(*aside);
  return {};
}

bool names_a_default(const std::optional<fs::path>& list) {
  if (!list) return false;
  auto text = read_whole_file(*list);
  return text && default_application(*text, kPdfMimeType).has_value();
}

std::string uninstall_entry_text(const AppIdentity& app, const fs::path& folder) {
  const std::string program = (folder / app.program).string();
  const std::string uninstaller = (folder / "uninstall").string();
  ordered_json entry = {
      {"DisplayName", app.name},
      {"DisplayIcon", "\"" + program + "\""},
      {"DisplayVersion", app.version},
      {"Publisher", "Tallox"},
      {"InstallLocation", folder.string()},
      {"UninstallString", "\"" + uninstaller + "\""},
      {"QuietUninstallString", "\"" + uninstaller + "\" /S"},
  };
  return entry.dump(2) + "\n";
}

struct Installation {
  const InstallRequest& request;
  fs::path data;
  fs::path target;
  std::vector<fs::path> made_folders;  // outside the install folder, outermost first
  OutsideFiles outside;
  DiskFlush flush;
  ordered_json written_files = ordered_json::array();
  std::optional<fs::path> staging;

  std::expected<void, std::string> make_folders(const fs::path& folder) {
    auto made = create_folders(folder);
    if (!made) return std::unexpected(made.error());
    made_folders.insert(made_folders.end(), made->begin(), made->end());
    return {};
  }

  std::expected<void, std::string> write_outside(const fs::path& path, const std::string& contents) {
    if (auto ok = make_folders(path.parent_path()); !ok) return ok;
    if (auto ok = outside.write(path, contents); !ok) return ok;
    flush.add(path);
    written_files.push_back({{"path", path.string()}, {"contents", contents}});
    return {};
  }

  // The menu entry, icon, uninstall entry and (when the user has none yet)
  // the PDF default, recorded in the manifest that goes into the new tree.
  std::expected<void, std::string> write_integration(const std::optional<ordered_json>& earlier) {
    const AppIdentity& app = request.app;
    const fs::path applications = data / "applications";
    auto desktop = desktop_entry_text(app, target / app.program);
    if (!desktop) return std::unexpected(desktop.error());
    if (auto ok = write_outside(applications / (app.desktop_id + ".desktop"), *desktop); !ok) return ok;

    auto icon = read_whole_file(*staging / kIconInTree);
    if (!icon) return std::unexpected(icon.error());
    const fs::path icon_path = data / "icons" / "hicolor" / "scalable" / "apps" / (app.desktop_id + ".svg");
    if (auto ok = write_outside(icon_path, *icon); !ok) return ok;

    if (auto ok = write_outside(uninstall_entry_path(data, app.name), uninstall_entry_text(app, target)); !ok)
      return ok;

    ordered_json pdf_default = nullptr;
    const fs::path mimeapps = applications / "mimeapps.list";
    const std::string desktop_file = app.desktop_id + ".desktop";
    auto config = config_home(request.env);
    auto current = read_whole_file(mimeapps);
    const bool ours_already = current && default_application(*current, kPdfMimeType) == desktop_file;
    if (ours_already || (!names_a_default(config ? std::optional(*config / "mimeapps.list") : std::nullopt) &&
                         !names_a_default(mimeapps))) {
      const bool created = earlier && earlier->contains("pdfDefault") && earlier->at("pdfDefault").is_object()
                               ? earlier->at("pdfDefault").value("createdList", false)
                               : !current.has_value();
      std::string text = with_default_application(current.value_or(""), kPdfMimeType, desktop_file);
      if (auto ok = outside.write(mimeapps, text); !ok) return ok;
      flush.add(mimeapps);
      pdf_default = {{"list", mimeapps.string()}, {"desktopFile", desktop_file}, {"createdList", created}};
    }

    // Folders an earlier install made stay this install's to remove.
    std::vector<fs::path> folders;
    if (earlier && earlier->contains("madeFolders") && earlier->at("madeFolders").is_array())
      for (const auto& f : earlier->at("madeFolders"))
        if (f.is_string()) folders.emplace_back(f.get<std::string>());
    for (const auto& f : made_folders)
      if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
    ordered_json folder_list = ordered_json::array();
    for (const auto& f : folders) folder_list.push_back(f.string());

    ordered_json manifest = {{"app", app.name},          {"version", app.version},
                             {"folder", target.string()}, {"files", written_files},
                             {"pdfDefault", pdf_default}, {"madeFolders", folder_list}};
    if (auto ok = replace_file(*staging / kManifestName, manifest.dump(2) + "\n", 0644, Flush::Later); !ok) return ok;
    flush.add(*staging / kManifestName);
    return {};
  }

  void undo() {
    outside.roll_back();
    if (staging) remove_tree(*staging);
    remove_empty_folders(made_folders);
  }
};

// Where an earlier install of the app went, when its folder is still one of
// ours: an update without /D= replaces that install instead of adding one.
std::optional<fs::path> earlier_install_folder(const fs::path& data, const AppIdentity& app) {
  auto text = read_whole_file(uninstall_entry_path(data, app.name));
  if (!text) return std::nullopt;
  auto entry = ordered_json::parse(*text, nullptr, false);
  if (!entry.is_object() || !entry.value("InstallLocation", ordered_json()).is_string()) return std::nullopt;
  fs::path folder = entry["InstallLocation"].get<std::string>();
  if (!folder.is_absolute() || !read_manifest(folder)) return std::nullopt;
  return folder;
}

}  // namespace

std::expected<fs::path, InstallFailure> install_app(const InstallRequest& request) {
  const AppIdentity& app = request.app;
  // Checked whole before anything is written.
  auto tree = check_payload(request.payload);
  if (!tree)
    return std::unexpected(InstallFailure{kExitDamaged, fmt::format("The {} installer can't be used: {}.", app.name, tree.error())});
  auto data = data_home(request.env);
  if (!data) return failed("Neither HOME nor XDG_DATA_HOME names a folder to install into.");
  fs::path target =
      request.folder.value_or(earlier_install_folder(*data, app).value_or(*data / app.name)).lexically_normal();
  if (!target.is_absolute()) return std::unexpected(InstallFailure{kExitBadArguments, "The install folder must be a full path."});
  if (target.filename().empty()) target = target.parent_path();
  if (target == target.root_path()) return std::unexpected(InstallFailure{kExitBadArguments, "The install folder can't be the root folder."});

  auto lock = InstallLock::take(app, request.env);
  if (!lock) return failed(lock.error());
  auto earlier = inspect_target(app, target);
  if (!earlier) return failed(earlier.error());
  const bool replace = earlier->has_value();

  Installation install{request, *data, target};
  auto step = [&]() -> std::expected<void, std::string> {
    if (auto ok = install.make_folders(target.parent_path()); !ok) return ok;
    auto staging = make_sibling_folder(target, "new");
    if (!staging) return std::unexpected(staging.error());
    install.staging = *staging;
    if (::chmod(staging->c_str(), 0755) != 0) return std::unexpected(path_error(*staging, errno));
    auto written = [&](int fd, const fs::path& file, std::size_t offset, std::size_t size) {
      DiskFlush::start(fd, offset, size);
      if (offset == 0) install.flush.add(file);
    };
    if (auto ok = write_tree(*tree, *staging, written); !ok) return ok;
    std::error_code error;
    if (!fs::is_regular_file(*staging / request.app.program, error))
      return std::unexpected(fmt::format("the installer carries no {} program", request.app.program));
    if (auto ok = install.write_integration(*earlier); !ok) return ok;
    // The tree and the files outside it are on disk before the tree takes
    // the install folder's name, so a crash leaves no half-written install.
    if (auto ok = install.flush.wait(); !ok) return ok;
    return swap_in(*staging, target, replace);
  }();
  if (!step) {
    install.undo();
    return failed(fmt::format("{} could not be installed: {}", app.name, step.error()));
  }
  return target / app.program;
}

std::expected<void, std::string> uninstall_app(const fs::path& folder) {
  auto manifest = read_manifest(folder);
  if (!manifest) return std::unexpected(fmt::format("{} holds no installation to remove.", folder.string()));
  if (manifest->contains("files") && manifest->at("files").is_array()) {
    for (const auto& file : manifest->at("files")) {
      if (!file.is_object() || !file.value("path", ordered_json()).is_string()) continue;
      const fs::path path = file.at("path").get<std::string>();
      // A later install elsewhere may have rewritten it; then it is not ours.
      auto now = read_whole_file(path);
      if (now && *now == file.value("contents", std::string())) ::unlink(path.c_str());
    }
  }
  const auto& pdf_default = manifest->value("pdfDefault", ordered_json());
  if (pdf_default.is_object() && pdf_default.value("list", ordered_json()).is_string()) {
    const fs::path list = pdf_default.at("list").get<std::string>();
    if (auto text = read_whole_file(list)) {
      std::string rest = without_default_application(*text, kPdfMimeType, pdf_default.value("desktopFile", std::string()));
      if (pdf_default.value("createdList", false) && !has_any_entry(rest)) ::unlink(list.c_str());
      else if (rest != *text) (void)replace_file(list, rest);
    }
  }
  remove_tree(folder);
  std::vector<fs::path> folders;
  if (manifest->contains("madeFolders") && manifest->at("madeFolders").is_array())
    for (const auto& f : manifest->at("madeFolders"))
      if (f.is_string()) folders.emplace_back(f.get<std::string>());
  // Deepest first, and only the ones that are empty now.
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    return a.string().size() > b.string().size();
  });
  for (const auto& f : folders) ::rmdir(f.c_str());
  return {};
}

}  // namespace tallox::installer
