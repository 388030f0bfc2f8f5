// Which program of the device is in front, across two programs of one
// device: this one, with a window of the home screen's class, and another
// started from its program folder. The device's Home key (F12 at a desktop)
// brings the home screen in front of the program that has the keys, with
// the keys that follow, unless that program took the device's keys for
// itself (a game); a program whose dialog ends keeps the front.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "backend/headless/headless_display.h"
#include "ce/testing.h"
#include "ce/winbase.h"
#include "ce/winuser.h"
#include "gdi/screen.h"
#include "headless_device.h"
#include "kernel/clock.h"
#include "scoped_setting.h"
#include "user/input.h"
#include "user/ipc.h"

namespace {

// Far more than any step takes on a busy machine; reached only when
// something is broken.
constexpr DWORD kPatienceMs = 30000;

std::vector<std::pair<UINT, WPARAM>> g_homeKeys;  // what the home screen's window was given

LRESULT CALLBACK HomeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_KEYUP) g_homeKeys.emplace_back(message, wParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// How often this program's (headless) screen was brought to the front.
int RaiseCount() {
  auto* display = dynamic_cast<ce::backend::HeadlessDisplay*>(&ce::gdi::Screen::Current()->display());
  return display ? display->raiseCount() : -1;
}

class Foreground : public ::testing::Test {
 protected:
  void SetUp() override {
    ce::kernel::clock::UseRealClock();  // the other program lives on the host's time
    WNDCLASSW wc{};
    wc.lpfnWndProc = HomeProc;
    wc.lpszClassName = DESKTOP_WINDOW_CLASS;
    RegisterClassW(&wc);
    m_home = CreateWindowExW(0, DESKTOP_WINDOW_CLASS, L"Home", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(m_home, nullptr);
    SetFocus(m_home);
    ce::test::PumpUntilIdle();
    g_homeKeys.clear();
  }
  void TearDown() override {
    if (m_other.hProcess != nullptr) {
      TerminateProcess(m_other.hProcess, 0);
      WaitForSingleObject(m_other.hProcess, kPatienceMs);
      CloseHandle(m_other.hProcess);
      CloseHandle(m_other.hThread);
    }
    DestroyWindow(m_home);
    UnregisterClassW(DESKTOP_WINDOW_CLASS, nullptr);
  }

  // Pumps this program's messages until `done`, within the patience.
  static bool PumpUntil(const std::function<bool()>& done) {
    for (DWORD waited = 0; waited < kPatienceMs; waited += 10) {
      ce::test::PumpUntilIdle();
      if (done()) return true;
      Sleep(10);
    }
    return false;
  }

  // Starts the other program with the command line ("<verb> <title>"); true
  // once its window with the title is in front of the device.
  bool StartInFront(const wchar_t* commandLine, const wchar_t* title) {
    std::wstring line = commandLine;
    if (!CreateProcessW(L"\\Program Files\\Child\\Child.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        nullptr, &m_other)) {
      return false;
    }
    return PumpUntil([title] {
      HWND other = FindWindowW(L"ChildWindow", title);
      return other != nullptr && ce::user::ipc::ForegroundElsewhere() == other;
    });
  }

  static void Press(int key) {
    ce::test::KeyDown(key);
    ce::test::KeyUp(key);
    ce::test::PumpUntilIdle();
  }

  ce::test::ScopedSetting m_clock{"DEVICE_CLOCK", "real"};
  ce::test::ScopedSetting m_folders{"DEVICE_PROGRAM_FOLDERS", std::string("Child=") + CE_CHILD_PROGRAM_FOLDER};
  HWND m_home = nullptr;
  PROCESS_INFORMATION m_other{};
};

using Keys = std::vector<std::pair<UINT, WPARAM>>;

TEST_F(Foreground, TheHomeKeyBringsTheHomeScreenInFrontWithTheKeysThatFollow) {
  ASSERT_TRUE(StartInFront(L"front Other", L"Other"));
  EXPECT_EQ(ce::testing::DeviceForeground(), FindWindowW(L"ChildWindow", L"Other"));
  const int raised = RaiseCount();
  Press(VK_THOME);
  EXPECT_TRUE(PumpUntil([raised] { return RaiseCount() > raised; })) << "the home screen's screen came to the front";
  EXPECT_EQ(ce::testing::DeviceForeground(), m_home);
  Press(VK_DOWN);
  EXPECT_EQ(g_homeKeys, (Keys{{WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN}})) << "the Home key itself reaches no window";
}

TEST_F(Foreground, AProgramThatTookTheDevicesKeysKeepsTheHomeKey) {
  ASSERT_TRUE(StartInFront(L"game Other", L"Other"));
  Press(VK_THOME);
  Press(VK_DOWN);
  EXPECT_EQ(g_homeKeys, Keys{}) << "the keys stay with the game";
  EXPECT_EQ(ce::user::ipc::ForegroundElsewhere(), FindWindowW(L"ChildWindow", L"Other"));
}

// The other program runs a modal dialog over its window and the dialog
// ends: the program keeps the front (this program, behind it, is not asked
// to come forward, so its screen is not raised) and the keys.
TEST_F(Foreground, AProgramWhoseDialogEndsKeepsTheFront) {
  const int raised = RaiseCount();
  ASSERT_TRUE(StartInFront(L"dialog Other", L"Other done"));
  // A request to come forward would have been queued here before the title
  // changed.
  ce::test::PumpUntilIdle();
  EXPECT_EQ(RaiseCount(), raised);
  EXPECT_EQ(ce::user::ipc::ForegroundElsewhere(), FindWindowW(L"ChildWindow", L"Other done"));
  Press(VK_DOWN);
  EXPECT_EQ(g_homeKeys, Keys{}) << "the keys stay with the program in front";
}

// On a desktop each program has a window of its own. A key the person types
// into this program's window is this program's, even while another
// program stands in front on the device (its box answered, the person
// went back to this window): it is not handed to the program in front.
// Keys a script gives still go to the program in front.
TEST_F(Foreground, AKeyTypedIntoThisProgramsOwnWindowStaysHere) {
  ASSERT_TRUE(StartInFront(L"front Other", L"Other"));
  for (const bool down : {true, false}) {
    ce::backend::InputEvent event;
    event.kind = down ? ce::backend::InputKind::KeyDown : ce::backend::InputKind::KeyUp;
    event.key = VK_ESCAPE;
    event.ownWindow = true;
    ce::user::FeedInput(event);
  }
  ce::test::PumpUntilIdle();
  EXPECT_EQ(g_homeKeys, (Keys{{WM_KEYDOWN, VK_ESCAPE}, {WM_KEYUP, VK_ESCAPE}}));
  EXPECT_EQ(ce::user::ipc::ForegroundElsewhere(), FindWindowW(L"ChildWindow", L"Other"));
  g_homeKeys.clear();
  Press(VK_DOWN);
  EXPECT_EQ(g_homeKeys, Keys{}) << "a script's keys go to the program in front";
}

}  // namespace
