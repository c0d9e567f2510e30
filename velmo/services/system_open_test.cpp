#include "velmo/services/system_open.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "velmo/base/file_io.h"
#include "velmo/base/shell_test_util.h"
#include "velmo/services/spawn_detached.h"

namespace velmo::shell {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::wait_for_file;
using testing::write_file;

TEST(OpenableLink, AcceptsOnlyWebAndMailLinksWithoutSpacesControlsOrQuotes) {
  struct Case {
    std::string uri;
    std::optional<std::string> opened;
  };
  // The prefix is matched in any letter case but the link keeps its own, as the first row shows.
  // "https:/example.com" fails for want of the second slash, while a bare "mailto:" passes because
  // nothing is required after the prefix.
  const std::vector<Case> cases = {
      {"  HTTPS://Example.COM/Path \n", "HTTPS://Example.COM/Path"},
      {"http://example.com", "http://example.com"},
      {"mailto:", "mailto:"},
      {"MailTo:someone@example.com", "MailTo:someone@example.com"},
      {"\u3000https://example.com/\u00a0", "https://example.com/"},  // Unicode spaces trimmed
      {"https:/example.com", std::nullopt},
      {"ftp://example.com", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"https://example.com/a b", std::nullopt},
      {"https://example.com/a\u2003b", std::nullopt},
      {"https://example.com/\"", std::nullopt},
      {"https://example.com/\x7f", std::nullopt},
      {"https://example.com/\u0085x", std::nullopt},
      {"https://example.com/\u009b", std::nullopt},
      {"https://example.com/\x01", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = openable_link(c.uri);
    // The view is copied into a string so that both sides have the same optional type and a
    // refusal compares as empty.
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.opened) << c.uri;
  }
}

// A stand-in xdg-open first on PATH that records its standard input and its
// arguments, one per line.
class FakeXdgOpen {
 public:
  FakeXdgOpen()
      : record_(dir_ / "record"),
        path_("PATH", dir_.path().string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")) {
    const fs::path script = dir_ / "xdg-open";
    // The script writes to a ".part" file and renames it when complete. A test waiting for the
    // record therefore can't read it half written.
    write_file(script, "#!/bin/sh\n{ readlink /proc/self/fd/0; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                           record_.string() + ".part' && mv '" + record_.string() + ".part' '" + record_.string() +
                           "'\n");
    ::chmod(script.c_str(), 0755);
  }
  // Standard input's target, then each argument.
  std::string wait_for_record() { return wait_for_file(record_) ? read_file(record_) : "(never ran)"; }
  bool ran() const { return fs::exists(record_); }
  const TempDir& dir() const { return dir_; }

 private:
  // The folder must be declared before the two members below, whose initial values are built from
  // it.
  TempDir dir_;
  fs::path record_;
  ScopedEnv path_;
};

TEST(OpenWithSystemHandler, PassesTheTargetAsOneArgumentWithoutAShell) {
  FakeXdgOpen fake;
  // The file name holds a space, a semicolon and two command substitutions. A shell would split it
  // or create "pwned"; one untouched argument shows that none was involved.
  const std::string target = (fake.dir() / "$(touch pwned) a;b`id`.pdf").string();
  ASSERT_TRUE(open_with_system_handler(target));
  // The first recorded line is where the child's descriptor 0 points, which checks the stream
  // set-up in spawn_detached() as well.
  EXPECT_EQ(fake.wait_for_record(), "/dev/null\n" + target + "\n");
  EXPECT_FALSE(fs::exists(fake.dir() / "pwned"));
}

TEST(OpenLink, OpensTheTrimmedLinkInItsOwnLetterCase) {
  FakeXdgOpen fake;
  ASSERT_TRUE(open_link("  HTTPS://Example.com/Q?a=1&b=2  "));
  EXPECT_EQ(fake.wait_for_record(), "/dev/null\nHTTPS://Example.com/Q?a=1&b=2\n");
}

TEST(OpenLink, RefusesOtherLinksWithoutStartingAnything) {
  FakeXdgOpen fake;
  const auto result = open_link("file:///etc/passwd");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Velmo only opens web and email links.");
  // Prove the refusal started nothing: an accepted link after it is the only record.
  ASSERT_TRUE(open_link("mailto:x@example.com"));
  EXPECT_EQ(fake.wait_for_record(), "/dev/null\nmailto:x@example.com\n");
}

TEST(SpawnDetached, MissingProgramGivesTheSystemText) {
  const auto result = spawn_detached({"velmo-no-such-program-anywhere"});
  ASSERT_FALSE(result);
  // Relies on posix_spawnp returning the failed exec as its own result, rather than as an exit
  // status of the child.
  EXPECT_EQ(result.error(), errno_text(ENOENT));
}

// A private session bus for one test.
class PrivateBus {
 public:
  // The daemon prints its address on descriptor 1, and --nofork keeps it the process that was
  // started here instead of a background copy.
  PrivateBus() : daemon_({"dbus-daemon", "--session", "--nofork", "--print-address=1"}) {
    address_ = daemon_.read_line();
  }
  const std::string& address() const { return address_; }

  // A new client connection to this bus.
  GDBusConnection* connect() const {
    GError* error = nullptr;
    // Opens a separate connection instead of the process-wide shared one, so the client and the
    // file manager are distinct peers. The message-bus flag makes GLib send the initial Hello,
    // which a bus requires before other calls. The result is null on failure and otherwise belongs
    // to the caller.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) g_error_free(error);
    return bus;
  }

 private:
  ChildProcess daemon_;
  std::string address_;
};

// A file manager on the bus that records the items it was asked to show.
class FakeFileManager {
 public:
  explicit FakeFileManager(const PrivateBus& bus) : thread_([this, &bus] { serve(bus); }) {
    std::unique_lock lock(mutex_);
    // Waits for failure as well as success, so a bus that can't be reached does not hang the
    // constructor; serving() then tells the two apart.
    changed_.wait(lock, [this] { return state_ != State::starting; });
  }
  ~FakeFileManager() {
    // Quitting makes serve() leave its main loop; joining without it would wait forever. The loop
    // is null when serving failed, and the thread then ends by itself.
    if (loop_) g_main_loop_quit(loop_);
    thread_.join();
  }
  bool serving() {
    std::lock_guard lock(mutex_);
    return state_ == State::serving;
  }
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  enum class State { starting, serving, failed };

  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_ptr) {
    auto* self = static_cast<FakeFileManager*>(self_ptr);
    if (std::string_view(method) == "ShowItems") {
      GVariantIter* uris = nullptr;
      const char* startup_id = nullptr;
      // "as" yields an iterator that must be freed below, while "&s" borrows its string from
      // parameters.
      g_variant_get(parameters, "(as&s)", &uris, &startup_id);
      const char* uri = nullptr;
      // This runs on the serving thread while a test may call shown() from its own.
      std::lock_guard lock(self->mutex_);
      while (g_variant_iter_next(uris, "&s", &uri)) self->shown_.push_back(uri);
      g_variant_iter_free(uris);
    }
    // Sent after the items are stored. The client blocks until this reply, so shown() is complete
    // once reveal_on_bus() has returned.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void serve(const PrivateBus& bus) {
    GMainContext* context = g_main_context_new();
    // GDBus delivers method calls to the context that is the thread's default when the object is
    // registered. It must therefore be pushed before the registration, and be the one the loop
    // below runs.
    g_main_context_push_thread_default(context);
    GDBusConnection* connection = bus.connect();
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
        "</interface></node>",
        nullptr);
    // The interface declares no properties, so the get and set handlers stay null.
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    bool ok = connection && g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                                              node->interfaces[0], &vtable, this, nullptr,
                                                              nullptr) > 0;
    if (ok) {
      // The object is registered before the name is requested, so a caller that finds the name
      // also finds the object.
      GVariant* reply = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
          nullptr, nullptr);
      ok = reply != nullptr;
      if (reply) g_variant_unref(reply);
    }
    GMainLoop* loop = ok ? g_main_loop_new(context, FALSE) : nullptr;
    {
      std::lock_guard lock(mutex_);
      loop_ = loop;
      state_ = ok ? State::serving : State::failed;
    }
    // The state was set under the mutex, so the waiting constructor can't miss the change between
    // its check and its sleep.
    changed_.notify_all();
    if (loop) {
      g_main_loop_run(loop);
      g_main_loop_unref(loop);
    }
    g_dbus_node_info_unref(node);
    if (connection) g_object_unref(connection);
    // Undoes the push on the same thread, before the last reference to the context is dropped.
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::starting;
  GMainLoop* loop_ = nullptr;
  std::vector<std::string> shown_;
  // Declared last because the thread starts in the initializer list and at once uses the mutex,
  // condition variable and state above.
  std::thread thread_;
};

TEST(Reveal, AsksTheFileManagerToShowTheItem) {
  FakeXdgOpen fake;
  PrivateBus bus;
  FakeFileManager file_manager(bus);
  ASSERT_TRUE(file_manager.serving());
  GDBusConnection* client = bus.connect();
  ASSERT_NE(client, nullptr);
  // A space and a "#" both need escaping in a file URI: they become %20 and %23 below. Unescaped,
  // the "#" would begin a fragment and cut the name short.
  const fs::path item = fake.dir() / "a drawing #1.pdf";
  EXPECT_TRUE(reveal_on_bus(client, item));
  g_object_unref(client);
  EXPECT_EQ(file_manager.shown(), std::vector<std::string>{"file://" + fake.dir().path().string() +
                                                           "/a%20drawing%20%231.pdf"});
  // A reply from the file manager must keep the folder fallback from running too.
  EXPECT_FALSE(fake.ran());
}

TEST(Reveal, OpensTheFolderWhenNoFileManagerAnswers) {
  FakeXdgOpen fake;
  PrivateBus bus;
  GDBusConnection* client = bus.connect();
  ASSERT_NE(client, nullptr);
  // Neither "sub" nor the file is created, so this also shows that the path is passed on without
  // checking that it exists.
  EXPECT_TRUE(reveal_on_bus(client, fake.dir() / "sub/x.pdf"));
  g_object_unref(client);
  EXPECT_EQ(fake.wait_for_record(), "/dev/null\n" + (fake.dir() / "sub").string() + "\n");
}

TEST(Reveal, WithoutABusOpensTheFolder) {
  FakeXdgOpen fake;
  // A null connection skips the D-Bus call, leaving the parent folder as the target.
  EXPECT_TRUE(reveal_on_bus(nullptr, fake.dir() / "x.pdf"));
  EXPECT_EQ(fake.wait_for_record(), "/dev/null\n" + fake.dir().path().string() + "\n");
}

}  // namespace
}  // namespace velmo::shell
