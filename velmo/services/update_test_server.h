/*
 * The constructor does all the setup in a fixed order: folder, certificate, script, server
 * process, port. It throws if openssl fails or no port is reported, so a finished object has a
 * port for url() to use. Files may be added under root() at any time afterwards, and requests()
 * reads the log afresh on each call.
 */
#pragma once
// An HTTPS server on 127.0.0.1 for the update tests: Python's file server over
// TLS with a certificate made for the run by openssl, serving a folder the
// test fills and recording the path of every request.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "velmo/base/shell_test_util.h"

namespace velmo::testing {

class HttpsTestServer {
 public:
  HttpsTestServer() {
    std::filesystem::create_directories(root());
    // The certificate is both the server's own and the authority handed to clients through
    // ca_file(). It names the IP address because clients compare it with the host in the URL.
    const int made = run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                  "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                                  "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", (dir_ / "key.pem").string(),
                                  "-out", ca_file()});
    if (made != 0) throw std::runtime_error("openssl could not make the test certificate");
    write_file(dir_ / "server.py", kServer);
    server_.emplace(std::vector<std::string>{"python3", (dir_ / "server.py").string(), root().string(), ca_file(),
                                             (dir_ / "key.pem").string(), log_path().string()});
    // Waits for the script to print its port, which happens once the socket is listening and
    // wrapped in TLS, so requests can follow at once.
    port_ = server_->read_line();
    if (port_.empty()) throw std::runtime_error("the test HTTPS server did not start");
  }

  std::filesystem::path root() const { return dir_ / "www"; }
  std::string ca_file() const { return (dir_ / "cert.pem").string(); }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + port_ + "/" + path; }

  // Paths of the requests answered so far, in order.
  std::vector<std::string> requests() const {
    std::vector<std::string> paths;
    std::istringstream lines(read_file(log_path()));
    for (std::string line; std::getline(lines, line);) paths.push_back(line);
    return paths;
  }

 private:
  std::filesystem::path log_path() const { return dir_ / "requests.log"; }

  // The arguments must keep the order the constructor passes them in. Port 0 lets the system pick
  // a free port, and without the flush the printed port could stay in Python's buffer while the
  // constructor waits.
  static constexpr const char* kServer = R"(import functools, http.server, ssl, sys
root, cert, key, log = sys.argv[1:5]
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_request(self, code='-', size='-'):
        with open(log, 'a') as f:
            f.write(self.path + '\n')
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Handler, directory=root))
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

  TempDir dir_;
  // Declared after `dir_` and so destroyed before it, while the folder still exists.
  std::optional<ChildProcess> server_;
  std::string port_;
};

}  // namespace velmo::testing
