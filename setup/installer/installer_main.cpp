// An app's installer: the app's whole install tree is linked in as data
// (payload.S.in); the build gives it the app's names (app_identity.h.in).
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "setup/installer/install.h"
#include "setup/installer/installer_args.h"
#include "installer_app_identity.h"

extern "C" const unsigned char tallox_installer_payload[];
extern "C" const unsigned char tallox_installer_payload_end[];

int main(int argc, char** argv) {
  using namespace tallox::installer;
  auto args = parse_installer_args(std::vector<std::string>(argv + 1, argv + argc));
  InstallRequest request;
  request.app = installer_app_identity();
  request.payload = std::as_bytes(std::span(tallox_installer_payload, tallox_installer_payload_end));
  request.folder = args.folder;
  auto installed = install_app(request);
  if (!installed) {
    // Silent installs report only their exit code; a person at a terminal reads why.
    if (!args.silent) std::fprintf(stderr, "%s\n", installed.error().text.c_str());
    return installed.error().exit_code;
  }
  if (!args.silent) std::printf("%s %s is installed: %s\n", request.app.name.c_str(), request.app.version.c_str(),
                                installed->c_str());
  return 0;
}
