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
#include "setup/installer/installed_tree.h"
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

// Held for the whole install or uninstall: a second one of the same app
// waits for nothing and fails at once instead of writing into the same
// places. The lock file goes when the lock is let go.
class InstallLock {
 public:
  static std::expected<InstallLock, std::string> take(const std::string& desktop_id, const std::string& name,
                                                      const EnvLookup& env) {
    fs::path path = private_work_base(env) / fmt::format("tallox-install-{}-{}.lock", ::getuid(), desktop_id);
    for (;;) {
      UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
      if (!fd) return std::unexpected(path_error(path, errno));
      if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return std::unexpected(fmt::format("Another installation of {} is running. Wait until it has finished.", name));
      // The holder before us may have removed the file between our open and
      // our lock: then this lock guards nothing and the file is opened again.
      struct stat held{}, named{};
      if (::fstat(fd.get(), &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino)
        return InstallLock(std::move(path), std::move(fd));
    }
  }

  InstallLock(InstallLock&&) noexcept = default;
  InstallLock& operator=(InstallLock&&) = delete;
  ~InstallLock() {
    // Removed while still held, so no one takes the lock on a file that is gone.
    if (fd_) ::unlink(path_.c_str());
  }

 private:
  InstallLock(fs::path path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  fs::path path_;
  UniqueFd fd_;
};

std::optional<ordered_json> read_manifest(const fs::path& folder) {
  auto text = read_whole_file(folder / kManifestName);
  if (!text) return std::nullopt;
  auto parsed = ordered_json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

std::vector<fs::path> made_folders_of(const std::optional<ordered_json>& manifest) {
  std::vector<fs::path> folders;
  if (manifest && manifest->contains("madeFolders") && manifest->at("madeFolders").is_array())
    for (const auto& f : manifest->at("madeFolders"))
      if (f.is_string()) folders.emplace_back(f.get<std::string>());
  return folders;
}

std::vector<std::string> strings_of(const ordered_json& object, const char* key) {
  std::vector<std::string> out;
  if (object.contains(key) && object.at(key).is_array())
    for (const auto& item : object.at(key))
      if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

// `path` is `folder` or lies inside it.
bool is_within(const fs::path& path, const fs::path& folder) {
  auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

// The install folder an app's uninstall entry names, when it is still one of ours.
std::optional<fs::path> folder_of_entry(const fs::path& entry_file) {
  auto text = read_whole_file(entry_file);
  if (!text) return std::nullopt;
  auto entry = ordered_json::parse(*text, nullptr, false);
  if (!entry.is_object() || !entry.value("InstallLocation", ordered_json()).is_string()) return std::nullopt;
  fs::path folder = entry["InstallLocation"].get<std::string>();
  if (!folder.is_absolute() || !read_manifest(folder)) return std::nullopt;
  return folder;
}

// The folders that the installs of the suite's other apps made.
std::vector<fs::path> suite_made_folders(const fs::path& data, const std::string& app_name) {
  std::vector<fs::path> folders;
  const fs::path entries = uninstall_entry_path(data, app_name).parent_path();
  std::error_code error;
  for (auto it = fs::directory_iterator(entries, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    if (it->path().extension() != ".json" || it->path() == uninstall_entry_path(data, app_name)) continue;
    if (auto folder = folder_of_entry(it->path())) {
      auto made = made_folders_of(read_manifest(*folder));
      folders.insert(folders.end(), made.begin(), made.end());
    }
  }
  return folders;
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

    // Folders an earlier install made stay this install's to remove, and so
    // do those another app of the suite made where this one writes too:
    // whichever of them is removed last takes the folders with it.
    std::vector<fs::path> folders = made_folders_of(earlier);
    const std::vector<fs::path> used = used_folders(mimeapps);
    for (const fs::path& f : suite_made_folders(data, app.name))
      if (std::any_of(used.begin(), used.end(), [&](const fs::path& u) { return is_within(u, f); }))
        folders.push_back(f);
    folders.insert(folders.end(), made_folders.begin(), made_folders.end());
    ordered_json folder_list = ordered_json::array();
    for (const auto& f : folders)
      if (std::find(folder_list.begin(), folder_list.end(), f.string()) == folder_list.end())
        folder_list.push_back(f.string());

    InstalledTree tree = list_tree(*staging);
    tree.files.emplace_back(kManifestName);
    ordered_json manifest = {{"app", app.name},
                             {"desktopId", app.desktop_id},
                             {"version", app.version},
                             {"folder", target.string()},
                             {"files", written_files},
                             {"pdfDefault", pdf_default},
                             {"madeFolders", folder_list},
                             {"installed", {{"files", tree.files}, {"folders", tree.folders}}}};
    if (auto ok = replace_file(*staging / kManifestName, manifest.dump(2) + "\n", 0644, Flush::Later); !ok) return ok;
    flush.add(*staging / kManifestName);
    return {};
  }

  // The folders that hold what this install writes outside its folder, and
  // the one that holds the install folder.
  std::vector<fs::path> used_folders(const fs::path& mimeapps) const {
    std::vector<fs::path> used{target.parent_path(), mimeapps.parent_path()};
    for (const auto& file : written_files) used.push_back(fs::path(file.at("path").get<std::string>()).parent_path());
    return used;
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
  return folder_of_entry(uninstall_entry_path(data, app.name));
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

  auto lock = InstallLock::take(app.desktop_id, app.name, request.env);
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

std::expected<Uninstalled, std::string> uninstall_app(const fs::path& folder, const EnvLookup& env) {
  auto manifest = read_manifest(folder);
  if (!manifest) return std::unexpected(fmt::format("{} holds no installation to remove.", folder.string()));
  const ordered_json& installed = manifest->value("installed", ordered_json());
  if (!installed.is_object())
    return std::unexpected(fmt::format("{} holds no list of what was installed: nothing was removed.", folder.string()));
  std::optional<InstallLock> lock;
  if (manifest->value("desktopId", ordered_json()).is_string()) {
    auto taken = InstallLock::take(manifest->at("desktopId").get<std::string>(), manifest->value("app", std::string()), env);
    if (!taken) return std::unexpected(taken.error());
    lock.emplace(std::move(*taken));
  }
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
  Uninstalled done;
  done.kept = remove_installed(folder, {strings_of(installed, "files"), strings_of(installed, "folders")});
  std::vector<fs::path> folders = made_folders_of(manifest);
  // Deepest first, and only the ones that are empty now.
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    return a.string().size() > b.string().size();
  });
  for (const auto& f : folders) ::rmdir(f.c_str());
  return done;
}

std::string kept_text(const fs::path& folder, const std::vector<std::string>& kept) {
  std::string list;
  for (const std::string& path : kept) list += (list.empty() ? "" : ", ") + path;
  return fmt::format("{} was kept: it holds what was not installed there ({}).", folder.string(), list);
}

}  // namespace tallox::installer
