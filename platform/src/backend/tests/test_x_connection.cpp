// The X connection's loss as the desktop back end takes it over: a call
// that waits for the server's answer when the server goes away is given up
// instead of waiting for good, and the process goes on. On an X server of
// the test's own (Xvfb), ended by the test; elsewhere the test skips. The
// server's end leaves nothing of it on the machine, and what tells its files
// is theirs alone.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "backend/sdl/x_connection.h"
#include "kernel/library_on_demand.h"
#include "x_server_files.h"

namespace {

using namespace ce::backend::sdl;

// A cookie file in the temporary folder, named by XAUTHORITY for the
// test's clients: the server takes only clients that hold the cookie, so
// that another test's program that looks for its own server after that
// server ended, and finds this one under the same display number, is
// refused. One entry, for any address and display, of 16 random bytes;
// empty when it could not be made.
std::string MakeCookieFile() {
  const char* folder = std::getenv("TMPDIR");
  std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/x-cookie-XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return std::string();
  std::string entry("\xff\xff\0\0\0\0\0\x12MIT-MAGIC-COOKIE-1\0\x10", 28);
  std::random_device random;
  for (int i = 0; i < 16; ++i) entry += static_cast<char>(random() & 0xff);
  const bool written = ::write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
  ::close(fd);
  if (!written) {
    ::unlink(name.c_str());
    return std::string();
  }
  ::setenv("XAUTHORITY", name.c_str(), 1);
  return name;
}

// An X server of the test's own, ended with the test (and with the test's
// process: it ends with its parent). It is ended as a desktop session ends
// its server, by SIGTERM, so that it removes its socket.
class OwnServer {
 public:
  OwnServer() {
    cookie_ = MakeCookieFile();
    if (cookie_.empty()) return;
    const char* cookie = cookie_.c_str();
    int fds[2];
    if (::pipe(fds) != 0) return;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Ends with the test's process, also when that ended before this
      // asked to be told.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(127);
      ::dup2(fds[1], 3);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-extension", "GLX", "-noreset", "-auth", cookie, "-nolisten", "tcp",
               "-screen", "0", "320x240x24", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // The server writes its display's number once it takes connections.
    char text[16] = {};
    std::size_t got = 0;
    while (got < sizeof text - 1) {
      const ssize_t n = ::read(fds[0], text + got, 1);
      if (n <= 0 || text[got] == '\n') break;
      got += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    if (got > 0) name_ = ":" + std::string(text, got);
    files_ = ce::test::NoteXServerFiles(pid, got > 0 ? std::atoi(text) : -1);
  }
  ~OwnServer() { End(); }
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;

  // Empty when no server could start.
  const std::string& name() const { return name_; }
  void End() {
    if (files_.server > 0) leftItsSocket_ = ce::test::EndOwnXServer(files_, 30000);
    files_.server = 0;
    if (!cookie_.empty()) ::unlink(cookie_.c_str());
    cookie_.clear();
  }
  // Whether its end left its socket behind.
  bool LeftItsSocket() const { return leftItsSocket_; }
  const ce::test::XServerFiles& files() const { return files_; }

 private:
  ce::test::XServerFiles files_;
  std::string cookie_;
  std::string name_;
  bool leftItsSocket_ = false;
};

// The client library's calls the test makes itself, beside the back end's.
ce::kernel::LibraryOnDemand& X() {
  static ce::kernel::LibraryOnDemand library("libX11.so.6");
  return library;
}

extern "C" Bool NoEvent(Display*, XEvent*, XPointer) { return False; }

template <typename F>
F Function(const char* name) {
  return reinterpret_cast<F>(X().Find(name));
}

std::atomic<int> g_lost{0};

// A connection of the test's own to a server of its own, its loss taken
// over as the back end takes it over.
struct Watched {
  Watched() {
    g_lost = 0;
    if (server.name().empty()) return;
    display = Function<decltype(&XOpenDisplay)>("XOpenDisplay")(server.name().c_str());
    if (display == nullptr) return;
    connection = XConnection{display, Function<decltype(&XConnectionNumber)>("XConnectionNumber")(display)};
    KeepGoingWhenLost(
        connection, nullptr, [](void*) { g_lost.fetch_add(1); }, nullptr, nullptr);
  }
  ~Watched() {
    if (display == nullptr) return;
    Function<decltype(&XCloseDisplay)>("XCloseDisplay")(display);
    StopWatching(connection);
  }
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;

  // What the client library does with a request the server refused (the
  // GL library reports its drawing's window gone so when it finds the
  // server gone): the handler that would end the process is called.
  int Refuse() {
    const auto set = Function<decltype(&XSetErrorHandler)>("XSetErrorHandler");
    const XErrorHandler handler = set(nullptr);
    set(handler);
    XErrorEvent error{};
    error.type = 0;
    error.display = display;
    error.error_code = BadDrawable;
    error.request_code = 150;
    return handler(display, &error);
  }

  OwnServer server;
  Display* display = nullptr;
  XConnection connection;
};

// A wait for an event that never comes, given up when the server goes away
// meanwhile: the loss is noted once, the call comes back with false, the
// process goes on, and later calls on the connection fail at once, as does
// a request refused since.
TEST(XConnection, AWaitForTheServerIsGivenUpWhenTheServerGoesAway) {
  if (::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  Watched watched;
  ASSERT_NE(watched.display, nullptr) << "no X server of the test's own: " << X().Error();
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    watched.server.End();
  });
  const bool waited = UnlessLost(
      [](void* display) {
        XEvent event;
        Function<decltype(&XIfEvent)>("XIfEvent")(static_cast<Display*>(display), &event, NoEvent, nullptr);
      },
      watched.display);
  killer.join();
  EXPECT_FALSE(waited);
  EXPECT_EQ(g_lost.load(), 1);
  EXPECT_EQ(EventsWaiting(watched.connection), 0);
  EXPECT_EQ(watched.Refuse(), 0);
  EXPECT_EQ(g_lost.load(), 1) << "the loss is told once";
  EXPECT_FALSE(watched.server.LeftItsSocket());
}

// Another thread whose call on another connection finds the server gone
// waits while the window thread ends the program through its close; a close
// that never comes (the window thread waits for that very thread) does not
// hold the program for ever: it ends, saying so (after 2 s here, not 30).
TEST(XConnectionDeathTest, AnotherThreadsCallWaitsForTheCloseButNotForEver) {
  if (::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        WaitForTheCloseAfterALoss(std::chrono::seconds(2));
        Watched watched;
        if (watched.display == nullptr) std::_Exit(2);
        Display* other = Function<decltype(&XOpenDisplay)>("XOpenDisplay")(watched.server.name().c_str());
        if (other == nullptr) std::_Exit(2);
        watched.server.End();
        std::thread caller([other] {
          Function<decltype(&XSync)>("XSync")(other, False);
          std::_Exit(0);  // the call came back: the wait was not made
        });
        caller.join();  // the window thread's close, waiting for that thread
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "display went away and the program did not end through its close");
}

// A request refused right after the server went away, before any call on
// the connection found it gone, is the loss too: the process goes on.
TEST(XConnection, ARequestRefusedAsTheServerGoesAwayIsTheLoss) {
  if (::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  Watched watched;
  ASSERT_NE(watched.display, nullptr) << "no X server of the test's own: " << X().Error();
  watched.server.End();
  EXPECT_EQ(watched.Refuse(), 0);
  EXPECT_EQ(g_lost.load(), 1);
  EXPECT_FALSE(watched.server.LeftItsSocket());
}

// The files a server made are told from another server's by the display's
// lock, which names the server that holds it, never by the socket's inode
// number alone: a server that takes a display another gave up may make its
// socket under the number the other's had. Noted files of one server that
// look like another's running server's are not taken for its own, nor are
// they removed as what its kill left.
TEST(XServerFiles, AnotherServersSocketIsNotTakenForItsOwn) {
  if (::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  OwnServer one;
  OwnServer other;
  ASSERT_FALSE(one.name().empty()) << "no X server of the test's own";
  ASSERT_FALSE(other.name().empty()) << "no X server of the test's own";
  ASSERT_TRUE(ce::test::XServerSocketLeft(other.files())) << "a running server's socket is its own";
  ce::test::XServerFiles lookalike = other.files();
  lookalike.server = one.files().server;
  EXPECT_FALSE(ce::test::XServerSocketLeft(lookalike));
  ce::test::RemoveKilledXServerFiles(lookalike);
  EXPECT_TRUE(ce::test::XServerSocketLeft(other.files())) << "the other server's files were removed";
}

// What the desktop library's handler of a refused request does: it hands
// the refusal to the client library's, which ends the process.
extern "C" int EndTheProcess(Display*, XErrorEvent*) { std::_Exit(3); }

// A request the server refuses on a connection that goes on (a window
// that is not there, of no window the back end watches) is told and the
// process goes on, whatever handler was there before. The connection still
// answers after it, and nothing is taken for its loss.
TEST(XConnection, ARefusedRequestIsSurvived) {
  if (::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  const auto set = Function<decltype(&XSetErrorHandler)>("XSetErrorHandler");
  set(EndTheProcess);
  Watched watched;
  ASSERT_NE(watched.display, nullptr) << "no X server of the test's own: " << X().Error();
  const auto map = Function<decltype(&XMapWindow)>("XMapWindow");
  const auto sync = Function<decltype(&XSync)>("XSync");
  for (const Window missing : {Window{0x1fffff}, Window{0x3fffffff}}) {
    map(watched.display, missing);
    sync(watched.display, False);
  }
  const auto root = Function<decltype(&XDefaultRootWindow)>("XDefaultRootWindow")(watched.display);
  XWindowAttributes attributes{};
  EXPECT_NE(Function<decltype(&XGetWindowAttributes)>("XGetWindowAttributes")(watched.display, root, &attributes), 0);
  EXPECT_EQ(g_lost.load(), 0);
}

// What the server sent a client and nobody read, as the watch of a held
// window thread looks at it: the window's close from outside is found
// among the messages before it, whatever their length, and nothing else
// is taken for it.
TEST(XConnection, ACloseFromOutsideIsFoundAmongTheUnreadMessages) {
  constexpr std::uint32_t kWindow = 0x600005, kOther = 0x600009, kProtocols = 301, kDelete = 302, kPing = 303;
  using Message = std::vector<std::uint8_t>;
  const auto word = [](Message& m, std::size_t at, std::uint32_t value) { std::memcpy(m.data() + at, &value, 4); };
  // A reply with `extra` words after its 32 bytes, the words all saying
  // `window` (as a reply's data may).
  const auto reply = [&](std::uint32_t extra, std::uint32_t window) {
    Message m(32 + extra * 4, 0);
    m[0] = 1;
    word(m, 4, extra);
    for (std::size_t at = 8; at + 4 <= m.size(); at += 4) word(m, at, window);
    return m;
  };
  const auto destroyed = [&](std::uint32_t window) {
    Message m(32, 0);
    m[0] = 17;
    word(m, 4, window);
    word(m, 8, window);
    return m;
  };
  // As another client sends it (the type's top bit set).
  const auto protocol = [&](std::uint32_t window, std::uint32_t what) {
    Message m(32, 0);
    m[0] = 33 | 0x80;
    m[1] = 32;
    word(m, 4, window);
    word(m, 8, kProtocols);
    word(m, 12, what);
    return m;
  };
  const auto exposed = [](std::uint32_t window) {
    Message m(32, 0);
    m[0] = 12;
    std::memcpy(m.data() + 4, &window, 4);
    return m;
  };
  const auto join = [](std::initializer_list<Message> messages) {
    Message all;
    for (const Message& m : messages) all.insert(all.end(), m.begin(), m.end());
    return all;
  };
  struct Case {
    const char* what;
    Message unread;
    bool close;
  };
  Message cut = join({exposed(kWindow), destroyed(kWindow)});
  cut.resize(cut.size() - 1);
  Message longReply = reply(40, kWindow);
  // The reply's data holds what would be a DestroyNotify of the window.
  longReply[32] = 17;
  // A reply of which only its start came, its data saying the same.
  Message partial = longReply;
  partial.resize(64);
  const Case cases[] = {
      {"nothing", {}, false},
      {"the window destroyed", join({exposed(kWindow), destroyed(kWindow)}), true},
      {"the window manager's close", join({reply(3, kOther), protocol(kWindow, kDelete)}), true},
      {"a ping of the window manager's", protocol(kWindow, kPing), false},
      {"another window destroyed or closed", join({destroyed(kOther), protocol(kOther, kDelete)}), false},
      {"a close cut off at the end", cut, false},
      {"a reply whose data looks like a close", longReply, false},
      {"a close after a long reply", join({longReply, destroyed(kWindow)}), true},
      {"a reply running past what came", partial, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TellsCloseFromOutside(c.unread.data(), c.unread.size(), kWindow, kProtocols, kDelete), c.close) << c.what;
  }
}

}  // namespace
