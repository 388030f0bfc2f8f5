// Windows of another program on the same device: a child process makes a
// window and answers; this process finds it and talks to it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backend/headless/headless_display.h"
#include "child_process.h"
#include "ce/strconv.h"
#include "ce/testing.h"
#include "gdi/screen.h"
#include "ce/winbase.h"
#include "ce/winreg.h"
#include "ce/winuser.h"
#include "kernel/clock.h"
#include "kernel/device.h"
#include "user/input.h"
#include "user/message_box.h"
#include "headless_device.h"
#include "scoped_setting.h"
#include "temp_device.h"
#include "unix_socket.h"
#include "wait_for.h"

namespace {

namespace clock = ce::kernel::clock;

int g_raisedAtStart = 0;  // the peer's raise count as it started

// How often the program's (headless) screen was brought to the front.
int RaiseCount() {
  auto* display = dynamic_cast<ce::backend::HeadlessDisplay*>(&ce::gdi::Screen::Current()->display());
  return display ? display->raiseCount() : -1;
}

using ce::test::Report;

// The file whose making ends the peer's busy spell.
std::string BusyEnds() { return ce::device::RuntimeFolder() + "/busy spell ends"; }

LRESULT CALLBACK PeerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA: {
      const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (!copy) return -1;
      // UTF-16 text of cbData / 2 characters, as the device sends it.
      std::u16string text(copy->cbData / 2, u'\0');
      if (copy->cbData) std::memcpy(text.data(), copy->lpData, text.size() * 2);
      Report("copydata " + std::to_string(copy->dwData) + " " + ce::Utf8FromWide(ce::WideFromUtf16(text)) + " from " +
             std::to_string(wParam));
      return static_cast<LRESULT>(copy->cbData) + 1000;
    }
    case WM_USER + 1:
      Report("posted " + std::to_string(wParam) + " " + std::to_string(lParam));
      return 0;
    case WM_USER + 2:
      Sleep(3000);  // slower than the sender waits
      return 1;
    case WM_USER + 3:
      ::_exit(0);        // the program ends before it answers
    case WM_USER + 4: {  // what the sender wrote to the registry just before
      DWORD value = 0;
      DWORD size = sizeof value;
      const LONG status =
          RegQueryValueExW(HKEY_CURRENT_USER, L"ForPeer", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
      Report(status == ERROR_SUCCESS ? "registry " + std::to_string(value) : std::string("registry missing"));
      return 0;
    }
    case WM_USER + 5:
      DestroyWindow(hwnd);
      return 0;
    case WM_USER + 6:  // the window thread held for a while, as a wait holds it
      Report("held");
      Sleep(6000);
      Report("free");
      return 0;
    case WM_USER + 7:  // held for good, in a wait of the host's
      Report("held for good");
      for (;;) ::pause();
    case WM_USER + 8:  // busy, using the processor, until the test's file is there
      Report("busy");
      while (::access(BusyEnds().c_str(), F_OK) != 0) {}
      return 0;
    case WM_USER + 9:
      return 42;
    case WM_USER + 10: {  // a box that waits for the person, as a welcome does
      Report("box open");
      const int answer = ce::user::RunMessageBox(L"", L"Welcome", {IDOK}, 0, *ce::backend::InputSource::Current());
      Report("box answered " + std::to_string(answer));
      return 0;
    }
    case WM_KEYDOWN:
      Report("key " + std::to_string(wParam));
      return 0;
    case WM_ACTIVATE:
      // Brought forward: its screen was raised first.
      if (LOWORD(wParam) != WA_INACTIVE) {
        Report("activated, raised " + std::to_string(RaiseCount() - g_raisedAtStart));
      } else if (IsWindow(hwnd) && lParam != 0) {
        Report("deactivated for another window");
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The other program: a top-level window "Peer"/"Peer window" whose message
// loop runs until the window goes.
CE_TEST_CHILD(Peer) {
  g_raisedAtStart = RaiseCount();
  WNDCLASSW wc{};
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = L"Peer";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, L"Peer", L"Peer window", 0, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
  Report(hwnd ? "ready" : "failed");
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

std::vector<WPARAM> g_ownKeys;  // keys that reached this program's window

struct Activation {
  HWND window;
  WORD state;
  HWND other;
  bool operator==(const Activation&) const = default;
};
std::vector<Activation> g_ownActivations;  // WM_ACTIVATE of this program's windows

LRESULT CALLBACK OwnProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN) g_ownKeys.push_back(wParam);
  if (message == WM_ACTIVATE) g_ownActivations.push_back({hwnd, LOWORD(wParam), reinterpret_cast<HWND>(lParam)});
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The peer's window, and this program's own window "Own window" (of
// OwnProc), shown.
void OpenWindows(HWND& peer, HWND& own) {
  peer = FindWindowW(L"Peer", nullptr);
  ASSERT_NE(peer, nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = OwnProc;
  wc.lpszClassName = L"Own";
  RegisterClassW(&wc);
  own = CreateWindowExW(0, L"Own", L"Own window", 0, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  ShowWindow(own, SW_SHOW);
}

class CrossProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::UseRealClock();  // the other program lives on the host's time
    ASSERT_TRUE(peer_.Start("Peer"));
    ASSERT_EQ(peer_.ReadLine(), "ready");
  }
  // Waits for the peer to end by itself.
  void PeerEnds() {
    const auto status = peer_.Wait();
    EXPECT_TRUE(status.has_value()) << "the peer did not end";
  }
  // A key pressed and let go on the device, and delivered.
  static void Press(int key) {
    ce::test::KeyDown(key);
    ce::test::KeyUp(key);
    ce::test::PumpUntilIdle();
  }
  // The person gives this program's window the desktop's keyboard: the
  // peer, in front until then, hears that it lost the front.
  void ChooseOwnWindow() {
    ce::backend::InputEvent focus;
    focus.kind = ce::backend::InputKind::Focus;
    ce::user::FeedInput(focus);
    ce::test::PumpUntilIdle();
    EXPECT_EQ(peer_.ReadLine(), "deactivated for another window");
  }
  // Sends wait far longer than a loaded machine takes to answer, unless a
  // test times them itself.
  ce::test::ScopedSetting sendTimeout_{"DEVICE_SEND_TIMEOUT_MS", "30000"};
  ce::test::ChildProcess peer_;
};

TEST_F(CrossProcess, FindsThePeersWindowAndItsNames) {
  HWND peer = FindWindowW(L"PEER", L"Peer window");
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(FindWindowW(L"Peer", L""), nullptr) << "its title is not empty";
  EXPECT_TRUE(IsWindow(peer));
  wchar_t text[64];
  EXPECT_EQ(GetClassNameW(peer, text, 64), 4);
  EXPECT_STREQ(text, L"Peer");
  EXPECT_EQ(GetWindowTextW(peer, text, 64), 11);
  EXPECT_STREQ(text, L"Peer window");
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(peer, &pid), 0u);
  EXPECT_EQ(pid, static_cast<DWORD>(peer_.pid()));
  RECT r{};
  EXPECT_TRUE(GetWindowRect(peer, &r));
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(GetParent(peer), nullptr);
  EXPECT_EQ(GetWindowLongW(peer, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE), 0);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(peer, GWLP_WNDPROC), 0) << "another program's procedure is not ours to see";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  struct Search {
    HWND peer;
    bool seen;
  } search{peer, false};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        wchar_t name[39];
        if (GetClassNameW(hwnd, name, 39) && std::wstring(name) == L"Peer") s->seen = hwnd == s->peer;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  EXPECT_TRUE(search.seen);
}

TEST_F(CrossProcess, CopyDataIsSentAndAnsweredAndPostsArrive) {
  HWND peer = FindWindowW(L"Peer", nullptr);
  ASSERT_NE(peer, nullptr);
  const std::u16string text = u"Hello \u00e9t\u00e9";
  COPYDATASTRUCT copy{0, static_cast<DWORD>(text.size() * 2), const_cast<char16_t*>(text.data())};
  const HWND sender = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x1234 << 2));
  EXPECT_EQ(SendMessageW(peer, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&copy)),
            static_cast<LRESULT>(text.size() * 2 + 1000));
  EXPECT_EQ(peer_.ReadLine(), "copydata 0 Hello \xc3\xa9t\xc3\xa9 from " + std::to_string(0x1234 << 2));

  EXPECT_TRUE(PostMessageW(peer, WM_USER + 1, 5, -6));
  EXPECT_EQ(peer_.ReadLine(), "posted 5 -6");
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(peer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)));
  EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);

  EXPECT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(peer) | 1)));
  EXPECT_EQ(peer_.ReadLine(), "activated, raised 1");
}

// Keys go to the window in front of the device, whichever program holds
// it: once this program brought the peer forward, the keys it takes go to
// the peer; when the peer's window goes, this program comes forward again
// (its screen raised) and keeps its keys.
TEST_F(CrossProcess, KeysFollowTheWindowInFrontAcrossPrograms) {
  HWND peer = nullptr, own = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenWindows(peer, own));
  g_ownKeys.clear();
  Press(VK_F1);
  EXPECT_EQ(g_ownKeys, std::vector<WPARAM>{VK_F1});

  ASSERT_TRUE(SetForegroundWindow(peer));
  EXPECT_EQ(peer_.ReadLine(), "activated, raised 1");
  Press(VK_F2);
  EXPECT_EQ(peer_.ReadLine(), "key " + std::to_string(VK_F2)) << "the key went to the program in front";
  EXPECT_EQ(g_ownKeys, std::vector<WPARAM>{VK_F1});

  // The person gives this program's window the desktop's keyboard: its keys
  // are its own again, until the peer is brought forward once more.
  ChooseOwnWindow();
  Press(VK_F4);
  EXPECT_EQ(g_ownKeys, (std::vector<WPARAM>{VK_F1, VK_F4}));
  ASSERT_TRUE(SetForegroundWindow(peer));  // still its active window there: told it is active again
  EXPECT_EQ(peer_.ReadLine(), "activated, raised 2");
  Press(VK_F2);
  EXPECT_EQ(peer_.ReadLine(), "key " + std::to_string(VK_F2));

  // The peer hands the front back without waiting: this program comes
  // forward as it hears of it.
  const int raised = RaiseCount();
  ASSERT_TRUE(PostMessageW(peer, WM_USER + 5, 0, 0));
  PeerEnds();
  (void)ce::test::WaitFor([&] {
    ce::test::PumpUntilIdle();
    return RaiseCount() > raised;
  });
  EXPECT_EQ(RaiseCount(), raised + 1) << "this program came forward when the peer's window went";
  Press(VK_F3);
  EXPECT_EQ(g_ownKeys, (std::vector<WPARAM>{VK_F1, VK_F4, VK_F3}));
  DestroyWindow(own);
}

// Whichever program takes the device's front, the one that stood in front
// hears its active window is deactivated (with the window that took it),
// and active again once it comes back. A program behind another whose
// active window goes passes the activation on without taking the front
// back, and its window hears of it only when it comes in front again.
TEST_F(CrossProcess, TheProgramThatLosesTheFrontIsToldAndTakesNoFrontBack) {
  HWND peer = nullptr, own = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenWindows(peer, own));
  HWND popup = CreateWindowExW(0, L"Own", L"Pop-up", 0, 0, 0, 50, 20, own, nullptr, nullptr, nullptr);
  ASSERT_NE(popup, nullptr);
  ShowWindow(popup, SW_SHOW);
  ce::test::PumpUntilIdle();
  ASSERT_EQ(ce::testing::DeviceForeground(), popup);
  g_ownActivations.clear();

  // This program brings the peer forward: its own pop-up is told.
  ASSERT_TRUE(SetForegroundWindow(peer));
  EXPECT_EQ(peer_.ReadLine(), "activated, raised 1");
  ce::test::PumpUntilIdle();
  EXPECT_EQ(g_ownActivations, (std::vector<Activation>{{popup, WA_INACTIVE, peer}}));
  g_ownActivations.clear();

  // Behind the peer, the pop-up goes: the main window is active here, but
  // the peer stays in front and keeps the keys.
  DestroyWindow(popup);
  ce::test::PumpUntilIdle();
  EXPECT_EQ(GetActiveWindow(), own);
  EXPECT_EQ(ce::testing::DeviceForeground(), peer) << "the front stayed with the peer";
  EXPECT_TRUE(g_ownActivations.empty()) << "the main window hears nothing while behind";
  Press(VK_F2);
  EXPECT_EQ(peer_.ReadLine(), "key " + std::to_string(VK_F2));

  // The person chooses this program's window: it is active again, and the
  // other program hears that it lost the front.
  ChooseOwnWindow();
  EXPECT_EQ(ce::testing::DeviceForeground(), own);
  ASSERT_EQ(g_ownActivations.size(), 1u);
  EXPECT_EQ(g_ownActivations[0].window, own);
  EXPECT_EQ(g_ownActivations[0].state, WA_ACTIVE);
  DestroyWindow(own);
}

// A program that writes to the registry and then posts to another program
// has its change in the file before the other program gets the message.
TEST_F(CrossProcess, RegistryChangesAreWrittenBeforeAMessageLeaves) {
  HWND peer = FindWindowW(L"Peer", nullptr);
  ASSERT_NE(peer, nullptr);
  for (DWORD value : {GetTickCount() | 1u, GetTickCount() & ~1u}) {
    ASSERT_EQ(RegSetValueExW(HKEY_CURRENT_USER, L"ForPeer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof value),
              ERROR_SUCCESS);
    EXPECT_TRUE(PostMessageW(peer, WM_USER + 4, 0, 0));
    EXPECT_EQ(peer_.ReadLine(), "registry " + std::to_string(value));
  }
}

TEST_F(CrossProcess, ASlowPeerTimesOutAndAGonePeerIsForgotten) {
  ce::test::ScopedSetting timeout("DEVICE_SEND_TIMEOUT_MS", "300");
  HWND peer = FindWindowW(L"Peer", nullptr);
  ASSERT_NE(peer, nullptr);
  SetLastError(0);
  EXPECT_EQ(SendMessageW(peer, WM_USER + 2, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);

  peer_.Kill();
  EXPECT_EQ(FindWindowW(L"Peer", nullptr), nullptr);
  EXPECT_FALSE(IsWindow(peer));
  SetLastError(0);
  EXPECT_EQ(SendMessageW(peer, WM_USER + 1, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PostMessageW(peer, WM_USER + 1, 0, 0));
}

// A program asked to come forward while its window thread is held (in a
// wait for something that does not come) does not answer: the asker is told
// so within a short time (a second start then goes on rather than hand over
// to it), and once the thread is back the program comes forward.
TEST_F(CrossProcess, APeerWhoseWindowThreadIsHeldIsNotTakenForOneThatCameForward) {
  HWND peer = FindWindowW(L"Peer", nullptr);
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(PostMessageW(peer, WM_USER + 6, 0, 0));
  ASSERT_EQ(peer_.ReadLine(), "held");
  SetLastError(0);
  EXPECT_FALSE(SetForegroundWindow(peer));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  ASSERT_EQ(peer_.ReadLine(), "free");
  EXPECT_TRUE(SetForegroundWindow(peer));
}

// A program whose window thread waits in a message box for the person (a
// welcome) answers a request to come forward, and comes forward with its
// box, as it would from its message loop.
TEST_F(CrossProcess, APeerWaitingInAMessageBoxComesForward) {
  HWND peer = FindWindowW(L"Peer", nullptr);
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(PostMessageW(peer, WM_USER + 10, 0, 0));
  ASSERT_EQ(peer_.ReadLine(), "box open");
  EXPECT_TRUE(SetForegroundWindow(peer));
  EXPECT_EQ(peer_.ReadLine(), "activated, raised 2") << "raised as the box opened, and again";
}

TEST_F(CrossProcess, APeerEndingBeforeItAnswersFailsTheSendAtOnce) {
  // A send held for its time-out takes two minutes; the bound below only
  // tells that from an end, however busy the machine.
  ce::test::ScopedSetting timeout("DEVICE_SEND_TIMEOUT_MS", "120000");
  HWND peer = FindWindowW(L"Peer", nullptr);
  ASSERT_NE(peer, nullptr);
  const auto start = std::chrono::steady_clock::now();
  SetLastError(0);
  EXPECT_EQ(SendMessageW(peer, WM_USER + 3, 0, 0), 0);
  EXPECT_TRUE(GetLastError() == ERROR_INVALID_WINDOW_HANDLE || GetLastError() == ERROR_TIMEOUT) << GetLastError();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "not held for the time-out";
  PeerEnds();
  EXPECT_FALSE(PostMessageW(peer, WM_USER + 1, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// A second start of a program: it finds the first one's window, hands it
// the front and ends.
CE_TEST_CHILD(SecondStart) {
  HWND first = FindWindowW(L"Peer", L"Peer window");
  Report(first != nullptr && SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(first) | 1))
             ? "handed over"
             : "alone");
  return 0;
}

// A program in front whose device is forgotten before it ends (a test's,
// removed before the program's exit) leaves no trace on the device it would
// find at its exit.
CE_TEST_CHILD(EndsAfterItsDeviceWent) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"Leaving";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, L"Leaving", L"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(hwnd);
  ::setenv("DEVICE_ROOT", args.at(0).c_str(), 1);
  ce::testing::ReloadDevice();
  Report(GetForegroundWindow() == hwnd ? "in front" : "not in front");
  return 0;  // the window is left open: the program leaves the foreground at its exit
}

TEST(CrossProcessRoot, AProgramEndingAfterItsDeviceWentMakesNoOther) {
  ce::test::TempDevice device;
  const std::string other = device.HostPath("other device");
  ce::test::ChildProcess child;
  ASSERT_TRUE(child.Start("EndsAfterItsDeviceWent", {other}));
  EXPECT_EQ(child.ReadLine(), "in front");
  EXPECT_TRUE(child.Wait().has_value());
  EXPECT_FALSE(std::filesystem::exists(other));
}

// The window socket's path below a device root of 200 characters or more
// is longer than a socket's path may be; the programs still find each
// other. (Under a long TMPDIR the device's own root is that long already.)
TEST(CrossProcessRoot, ASecondStartOnADeviceWithALongRootHandsOverToTheFirst) {
  clock::UseRealClock();
  ce::test::TempDevice device;
  std::string root = device.root() + "/";
  root += std::string(root.size() < 200 ? 200 - root.size() : 1, 'r');
  ASSERT_TRUE(std::filesystem::create_directory(root));
  ce::test::ScopedSetting longRoot("DEVICE_ROOT", root);
  ce::test::ScopedSetting sendTimeout("DEVICE_SEND_TIMEOUT_MS", "30000");
  ce::test::ChildProcess first;
  ASSERT_TRUE(first.Start("Peer"));
  ASSERT_EQ(first.ReadLine(), "ready");
  ce::test::ChildProcess second;
  ASSERT_TRUE(second.Start("SecondStart"));
  EXPECT_EQ(second.ReadLine(), "handed over");
  EXPECT_TRUE(second.Wait().has_value()) << "the second start did not end";
  EXPECT_EQ(first.ReadLine(), "activated, raised 1");
}

// A program that does not answer holds up no other: whatever the peer
// that stood in front does (answers, stopped by a signal, held for good in
// a wait, busy with the processor, gone), each step here ends within 4 s of
// the same step beside a peer that answers, and the notices (the front
// taken from it, handed back to it) wait for nothing. A key goes to the peer
// in front while its program runs; a post is taken by its socket's thread;
// a sent message is answered only by a window thread that is free, and a
// start hands over only to a copy whose window thread takes the request:
// one held is left, one busy is not.
TEST(CrossProcessPeers, NoStepWaitsForAPeerThatDoesNotAnswer) {
  clock::UseRealClock();
  enum class Peer { kAnswering, kStopped, kHeld, kBusy, kGone };
  struct Row {
    Peer peer;
    const char* name;
    bool keyHere;     // the key stays with this program
    DWORD postError;  // 0: taken
    DWORD sendError;  // 0: answered
    bool handedOver;  // a second start hands over to it
  };
  const Row rows[] = {
      {Peer::kAnswering, "answering", false, 0, 0, true},
      {Peer::kStopped, "stopped", true, ERROR_TIMEOUT, ERROR_TIMEOUT, false},
      {Peer::kHeld, "held in a wait", false, 0, ERROR_TIMEOUT, false},
      {Peer::kBusy, "busy", false, 0, ERROR_TIMEOUT, true},
      {Peer::kGone, "gone", true, ERROR_INVALID_WINDOW_HANDLE, ERROR_INVALID_WINDOW_HANDLE, false},
  };
  const char* const steps[] = {"a key",          "the front taken",       "a post",
                               "a sent message", "the front handed back", "a second start"};
  using Ms = std::chrono::milliseconds;
  std::vector<Ms> baseline;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ce::test::ChildProcess peer;
    ASSERT_TRUE(peer.Start("Peer"));
    ASSERT_EQ(peer.ReadLine(), "ready");
    HWND other = nullptr, own = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWindows(other, own));
    ASSERT_TRUE(SetForegroundWindow(other));
    ASSERT_EQ(peer.ReadLine(), "activated, raised 1");
    switch (row.peer) {
      case Peer::kAnswering:
        break;
      case Peer::kStopped:
        ASSERT_TRUE(peer.Stop());
        break;
      case Peer::kHeld:
        ASSERT_TRUE(PostMessageW(other, WM_USER + 7, 0, 0));
        ASSERT_EQ(peer.ReadLine(), "held for good");
        break;
      case Peer::kBusy:
        ASSERT_TRUE(PostMessageW(other, WM_USER + 8, 0, 0));
        ASSERT_EQ(peer.ReadLine(), "busy");
        break;
      case Peer::kGone:
        peer.Kill();
        break;
    }
    std::vector<Ms> took;
    auto step = [&took](auto&& what) {
      const auto start = std::chrono::steady_clock::now();
      what();
      took.push_back(std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start));
    };
    g_ownKeys.clear();
    step([] {
      ce::test::KeyDown(VK_F2);
      ce::test::KeyUp(VK_F2);
      ce::test::PumpUntilIdle();
    });
    EXPECT_EQ(g_ownKeys.size(), row.keyHere ? 1u : 0u) << "the key went to the program in front while it runs";
    step([] {
      ce::backend::InputEvent focus;
      focus.kind = ce::backend::InputKind::Focus;
      ce::user::FeedInput(focus);
      ce::test::PumpUntilIdle();
    });
    EXPECT_EQ(ce::testing::DeviceForeground(), own);
    SetLastError(0);
    BOOL posted = FALSE;
    step([&] { posted = PostMessageW(other, WM_USER + 1, 1, 2); });
    EXPECT_EQ(posted != FALSE, row.postError == 0);
    EXPECT_EQ(GetLastError(), row.postError);
    SetLastError(0);
    LRESULT answer = 0;
    step([&] { answer = SendMessageW(other, WM_USER + 9, 0, 0); });
    EXPECT_EQ(answer, row.sendError == 0 ? 42 : 0);
    EXPECT_EQ(GetLastError(), row.sendError);
    step([&] {
      DestroyWindow(own);
      ce::test::PumpUntilIdle();
    });
    ce::test::ChildProcess second;
    step([&] {
      ASSERT_TRUE(second.Start("SecondStart"));
      EXPECT_EQ(second.ReadLine(), row.handedOver ? "handed over" : "alone");
      EXPECT_TRUE(second.Wait().has_value()) << "the second start did not end";
    });
    if (baseline.empty()) baseline = took;
    for (std::size_t i = 0; i < took.size() && i < baseline.size(); ++i) {
      // 4 s: a loaded machine's noise was seen over 2 s; a request to a
      // peer that does not answer waits 6 s.
      EXPECT_LE(took[i].count(), baseline[i].count() + 4000)
          << steps[i] << ": " << took[i].count() << " ms against " << baseline[i].count() << " ms";
    }
    // A program that goes on answers again, the notices it was given kept
    // for it; one that is busy answers once its spell ends.
    if (row.peer == Peer::kStopped) peer.Continue();
    if (row.peer == Peer::kBusy) std::ofstream(BusyEnds()).put('x');
    if (row.peer == Peer::kStopped || row.peer == Peer::kBusy) {
      ce::test::ScopedSetting patience("DEVICE_SEND_TIMEOUT_MS", "60000");
      EXPECT_EQ(SendMessageW(other, WM_USER + 9, 0, 0), 42);
    }
    std::filesystem::remove(BusyEnds());
  }
}

}  // namespace

namespace {

// A program's list of windows is outside data: only well-formed lines whose
// handles belong to that program's slot are believed.
TEST(CrossProcessData, MalformedWindowListsAreReadSafely) {
  clock::UseRealClock();
  const std::string folder = ce::device::RuntimeFolder() + "/windows";
  ::mkdir(folder.c_str(), 0700);
  // Slot 77 looks alive: its lock is held (here, by this test).
  const int lock = ::open((folder + "/slot-77.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const unsigned good = (77u << 24) | (5u << 2);
  const unsigned otherSlot = (76u << 24) | (5u << 2);
  char line[128];
  std::snprintf(line, sizeof line, "%x\t0\t10000000\t0\t1\t0\t0\t10\t10\tGood%%09Class\tT%%25itle\n", good);
  std::ofstream(folder + "/slot-77.windows") << "pid\t12345\n"
                                             << "garbage\n"
                                             << "\t\t\t\t\t\t\t\t\t\t\n"
                                             << "zz\t0\t0\t0\t1\t0\t0\t1\t1\tBad\tx\n"
                                             << "4d000016\t0\t0\t0\t1\t0\t0\t1\t1\tLowBits\tx\n"
                                             << "4d000014\t0\t0\t0\t1\t99999999999\t0\t1\t1\tHuge\tx\n"
                                             << std::hex << otherSlot << "\t0\t0\t0\t1\t0\t0\t1\t1\tOtherSlot\tx\n"
                                             << line << "%\t%zz\n";
  int count = 0;
  EnumWindows(
      [](HWND, LPARAM param) -> BOOL {
        ++*reinterpret_cast<int*>(param);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  EXPECT_EQ(count, 1);
  HWND found = FindWindowW(L"Good\tClass", L"T%itle");
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(found), good);
  EXPECT_EQ(FindWindowW(L"OtherSlot", nullptr), nullptr);
  DWORD pid = 0;
  GetWindowThreadProcessId(found, &pid);
  EXPECT_EQ(pid, 12345u);

  // Once the program is gone its files go too.
  ::close(lock);
  EXPECT_EQ(FindWindowW(L"Good\tClass", nullptr), nullptr);
  EXPECT_NE(::access((folder + "/slot-77.windows").c_str(), F_OK), 0);
}

// Requests on a program's socket are outside data too: junk, short or
// oversized requests are dropped and the program goes on answering.
TEST(CrossProcessData, JunkOnTheSocketIsDropped) {
  clock::UseRealClock();
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"Listener";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, L"Listener", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  const int slot = static_cast<int>((reinterpret_cast<ULONG_PTR>(hwnd) >> 24) & 0x7F);
  ASSERT_NE(slot, 0);
  const std::string path = ce::device::RuntimeFolder() + "/windows/slot-" + std::to_string(slot) + ".sock";
  const std::string junk[] = {std::string(), std::string("x"), std::string(200, '\xff'),
                              std::string("CEWM") + std::string(36, '\x7f')};
  for (const std::string& bytes : junk) {
    const int fd = ce::test::ConnectSocketAt(path);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    if (!bytes.empty()) (void)!::write(fd, bytes.data(), bytes.size());
    ::shutdown(fd, SHUT_WR);
    char reply[16];
    EXPECT_LE(::read(fd, reply, sizeof reply), 0) << "no answer to junk";
    ::close(fd);
  }
  EXPECT_TRUE(IsWindow(hwnd));
  DestroyWindow(hwnd);
}

}  // namespace
