#pragma once
// What an installer knows about the app it installs: compiled into each
// installer by the build.

#include <string>

namespace tallox::installer {

struct AppIdentity {
  std::string name;        // display name: "Velmo"; names the default folder and the uninstall entry
  std::string desktop_id;  // "com.quennid.velmo": the .desktop file and the icon's name
  std::string program;     // the program inside the install folder: "velmo"
  std::string version;     // "0.2.1"
  std::string comment;     // one line for the applications menu
  std::string categories;  // desktop categories, ";"-terminated
};

}  // namespace tallox::installer
