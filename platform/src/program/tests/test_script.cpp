#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "program/end_signals.h"
#include "program/script.h"
#include "ce/aygshell.h"
#include "ce/winbase.h"
#include "ce/wingdi.h"
#include "ce/winmain.h"
#include "ce/winuser.h"
#include "device_settings.h"
#include "kernel/clock.h"
#include "scoped_setting.h"
#include "temp_device.h"

namespace {

namespace clock = ce::kernel::clock;
using ce::program::KeyFromName;
using ce::program::ParseScript;
using ce::program::ScriptCommand;
using Kind = ScriptCommand::Kind;

using clock::kStart2010;

TEST(Script, KeyNamesAndCodes) {
  const std::pair<const char*, int> keys[] = {
      {"Enter", VK_RETURN}, {"left", VK_LEFT},  {"F1", VK_F1},  {"f12", VK_F12},     {"a", 'A'},
      {"7", '7'},           {"0x5B", 0x5B},     {"13", 13},     {"Back", VK_ESCAPE}, {"F25", 0},
      {"nokey", 0},         {"0x5BDD", 0x5BDD}, {"0x10000", 0},
  };
  for (const auto& [name, vk] : keys) EXPECT_EQ(KeyFromName(name), vk) << name;
}

TEST(Script, ParsesCommandsCommentsAndText) {
  std::string error;
  const auto commands = ParseScript(
      "# a run\n"
      "wait 250   # settle\n"
      "\n"
      "  TAP 10 -20\n"
      "down 1 2\nmove 3 4\nup 5 6\n"
      "key Enter\nkeydown 0x25\nkeyup left\n"
      "text Hi #1 \xc3\xa9\n"
      "screenshot out.png\n"
      "answer Yes\n"
      "quit\n"
      "wait End\n",
      &error);
  ASSERT_TRUE(commands) << error;
  ASSERT_EQ(commands->size(), 13u);
  const auto& c = *commands;
  EXPECT_EQ(c[0].kind, Kind::Wait);
  EXPECT_EQ(c[0].ms, 250);
  EXPECT_EQ(c[0].line, 2);
  EXPECT_EQ(c[1].kind, Kind::Tap);
  EXPECT_EQ(c[1].y, -20);
  EXPECT_EQ(c[4].kind, Kind::Up);
  EXPECT_EQ(c[4].x, 5);
  EXPECT_EQ(c[5].key, VK_RETURN);
  EXPECT_EQ(c[6].key, VK_LEFT);
  EXPECT_EQ(c[7].kind, Kind::KeyUp);
  EXPECT_EQ(c[8].text, L"Hi #1 \u00e9") << "text keeps the rest of the line";
  EXPECT_EQ(c[9].path, "out.png");
  EXPECT_EQ(c[10].kind, Kind::Answer);
  EXPECT_EQ(c[10].key, IDYES);
  EXPECT_EQ(c[11].kind, Kind::Quit);
  EXPECT_EQ(c[12].kind, Kind::Wait);
  EXPECT_EQ(c[12].ms, -1) << "until the program ends";
}

TEST(Script, RefusesBadLinesNamingTheLine) {
  const char* bad[] = {
      "jump 1 2",    "wait",         "wait -5",          "wait 1e3",   "tap 1",     "tap 1 2 3",  "tap x y",
      "tap 99999 0", "key",          "key F99",          "screenshot", "quit now",  "text",       "down 1 2 # ok\nup 1",
      "answer",      "answer maybe", "answer ok cancel", "front",      "front A B", "settle now", "wait end now",
      "wait ever"};
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(ParseScript(text, &error)) << text;
    EXPECT_EQ(error.rfind("line ", 0), 0u) << text;
  }
  std::string error;
  ParseScript("wait 1\nup 1", &error);
  EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
}

// A program window that notes what it is given, and paints itself white.
std::vector<std::string> g_seen;

LRESULT CALLBACK ScriptedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      g_seen.push_back(std::to_string(GetTickCount()) + (message == WM_LBUTTONDOWN ? " down " : " up ") +
                       std::to_string(LOWORD(lParam)) + "," + std::to_string(HIWORD(lParam)));
      break;
    case WM_KEYDOWN:
      g_seen.push_back(std::to_string(GetTickCount()) + " key " + std::to_string(wParam));
      break;
    case WM_CHAR:
      g_seen.push_back(std::to_string(GetTickCount()) + " char " + std::to_string(wParam));
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(hwnd, &ps);
      FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(3);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Whether a program's loop also turns the keys it takes into characters
// (WM_CHAR), as TranslateMessage does.
enum class Keys { AsTheyCome, AlsoAsCharacters };

// The body of a test program: registers the window class `className` with
// `proc`, opens a visible window of it, lets `opened` act on the new window
// (show it, post it a first message...), then dispatches messages until the
// program quits. Returns the quit's status, or 91 when no window opens. The
// class goes with the program, so the next run registers it afresh.
int RunWindowProgram(HINSTANCE instance, WNDPROC proc, const wchar_t* className, Keys keys,
                     const std::function<void(HWND)>& opened = nullptr) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = className;
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, className, L"", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, instance, nullptr);
  int status = 91;
  if (hwnd) {
    if (opened) opened(hwnd);
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (keys == Keys::AlsoAsCharacters) TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    status = static_cast<int>(msg.wParam);
  }
  UnregisterClassW(className, instance);
  return status;
}

std::wstring g_commandLine;

int WINAPI ScriptedWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  g_commandLine = commandLine;
  if (previous != nullptr || instance != GetModuleHandleW(nullptr)) return 90;
  return RunWindowProgram(instance, ScriptedProc, L"Scripted", Keys::AlsoAsCharacters,
                          [show](HWND hwnd) { ShowWindow(hwnd, show); });
}

bool IsPng(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char signature[8] = {};
  in.read(signature, 8);
  return in && std::string(signature, 8) == "\x89PNG\r\n\x1a\n";
}

TEST(Script, AWholeProgramRunsFromItsEntryOnTheScript) {
  ce::test::TempDevice device;
  device.WriteHostFile("run.txt",
                       "wait 100\n"
                       "tap 10 20\n"
                       "wait 50\n"
                       "key a\n"
                       "text Z\n"
                       "screenshot " +
                           device.HostPath("shot.png") + "\n");
  ce::test::ScopedSetting script("DEVICE_SCRIPT", device.HostPath("run.txt"));
  ce::test::ScopedSetting clockSetting("DEVICE_CLOCK", "virtual");
  clock::ReloadSettings();
  g_seen.clear();
  const char* argv[] = {"program", "-x", "two words"};
  // The script ends the run: a headless run is asked to quit at its end.
  EXPECT_EQ(ce::RunProgram(3, const_cast<char**>(argv), ScriptedWinMain), 3);
  EXPECT_EQ(g_commandLine, L"-x \"two words\"");
  EXPECT_EQ(g_seen,
            (std::vector<std::string>{"100 down 10,20", "100 up 10,20", "150 key 65", "150 char 97", "150 char 90"}));
  EXPECT_TRUE(IsPng(device.HostPath("shot.png")));
}

// A program whose window comes later than a fixed wait would guess: "front"
// follows the program, so the key after it reaches the window; a window that
// never comes fails the run.
int WINAPI SlowWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  Sleep(400);
  return ScriptedWinMain(instance, previous, commandLine, show);
}

// A program run from `text` on a device of its own, on the clock named
// ("real" or "virtual"), as RunProgram runs it: its status and what it
// wrote on standard error. What its windows saw starts afresh.
struct ScriptedRun {
  int status = 0;
  std::string err;
};
ScriptedRun RunFromScript(const char* text, const char* clockName, WINMAIN_PROC winMain) {
  ce::test::TempDevice device;
  device.WriteHostFile("run.txt", text);
  ce::test::ScopedSetting script("DEVICE_SCRIPT", device.HostPath("run.txt"));
  ce::test::ScopedSetting clockSetting("DEVICE_CLOCK", clockName);
  clock::ReloadSettings();
  g_seen.clear();
  const char* argv[] = {"program"};
  ::testing::internal::CaptureStderr();
  ScriptedRun run;
  run.status = ce::RunProgram(1, const_cast<char**>(argv), winMain);
  run.err = ::testing::internal::GetCapturedStderr();
  return run;
}

// A script run on the host's clock, what the run says on standard error up
// to its failure (if any) and what the program's windows saw.
struct ScriptCase {
  const char* script;
  const char* said;
  std::vector<std::string> seen;
};

// Runs each case's script in a program of `winMain` whose window's close
// ends it with status 3.
void ExpectScriptRuns(const std::vector<ScriptCase>& cases, WINMAIN_PROC winMain) {
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.script);
    const auto [status, err] = RunFromScript(c.script, "real", winMain);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(err.substr(0, err.find("script: the run failed")), c.said);
    EXPECT_EQ(g_seen, c.seen);
  }
}

TEST(Script, FrontWaitsForTheProgramsWindowToComeInFront) {
  const struct {
    const char* clock;
    const char* script;
    bool failed;
    std::vector<std::string> keys;
  } cases[] = {
      {"real", "front scripted\nkey a\n", false, {"key 65"}},
      {"virtual", "front Elsewhere\nkey a\n", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const auto [status, err] = RunFromScript(c.script, c.clock, SlowWinMain);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(err.find("the run failed") != std::string::npos, c.failed) << err;
    std::vector<std::string> keys;
    for (const std::string& seen : g_seen) {
      if (seen.find(" key ") != std::string::npos) keys.push_back(seen.substr(seen.find("key ")));
    }
    EXPECT_EQ(keys, c.keys);
    if (c.failed) {
      EXPECT_NE(err.find("no window of class \"Elsewhere\" came in front"), std::string::npos) << err;
    }
  }
  clock::UseRealClock();
}

// A program that answers a key with work spread over several of its own
// messages, each taking a while, as a dialog that opens another does:
// "settle" waits for all of it, however long it takes, so the key after it
// comes once the work is done; without it the key would come midway.
LRESULT CALLBACK SlowToAnswerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == 'A') {
    PostMessageW(hwnd, WM_APP, 5, 0);
    return 0;
  }
  if (message == WM_APP) {
    Sleep(40);
    if (wParam > 1) {
      PostMessageW(hwnd, WM_APP, wParam - 1, 0);
    } else {
      g_seen.push_back("done");
    }
    return 0;
  }
  if (message == WM_KEYDOWN) {
    g_seen.push_back("key " + std::to_string(wParam));
    return 0;
  }
  return ScriptedProc(hwnd, message, wParam, lParam);
}

int WINAPI SlowToAnswerWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  return RunWindowProgram(instance, SlowToAnswerProc, L"SlowToAnswer", Keys::AsTheyCome);
}

TEST(Script, SettleWaitsUntilTheProgramHasHandledWhatItWasGiven) {
  const auto [status, err] =
      RunFromScript("front SlowToAnswer\nkey a\nsettle\nkey b\nsettle\n", "real", SlowToAnswerWinMain);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(err.find("script:"), std::string::npos) << err;
  EXPECT_EQ(g_seen, (std::vector<std::string>{"done", "key 66"}));
}

// A program whose menu is slow to open: its window opens a popup with a
// submenu as soon as it comes in front, and each level takes the owner a
// while to fill (WM_INITMENUPOPUP, here longer than a script used to wait),
// then keeps the popup's loop busy a while longer (kBusy). The script's end
// (or its failure) closes the window.
constexpr UINT kOpenMenu = WM_APP + 1;
constexpr UINT kBusy = WM_APP + 2;

LRESULT CALLBACK SlowMenuProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kOpenMenu: {
      HMENU sub = CreatePopupMenu();
      AppendMenuW(sub, MF_STRING, 7, L"&Late");
      HMENU menu = CreatePopupMenu();
      AppendMenuW(menu, MF_STRING, 6, L"Other");
      AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"Sub");
      TrackPopupMenuEx(menu, 0, 10, 10, hwnd, nullptr);
      DestroyMenu(menu);
      return 0;
    }
    case WM_INITMENUPOPUP:
      Sleep(1500);
      PostMessageW(hwnd, kBusy, 0, 0);
      return 0;
    case kBusy:
      Sleep(500);
      return 0;
    case WM_COMMAND:
      g_seen.push_back("command " + std::to_string(LOWORD(wParam)));
      return 0;
    case WM_KEYDOWN:
      g_seen.push_back("key " + std::to_string(wParam));
      return 0;
    case WM_DESTROY:
      PostQuitMessage(3);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

int WINAPI SlowMenuWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  return RunWindowProgram(instance, SlowMenuProc, L"SlowMenu", Keys::AsTheyCome,
                          [](HWND hwnd) { PostMessageW(hwnd, kOpenMenu, 0, 0); });
}

// On the host's clock, however long the program takes to open a menu or
// its submenu, "menu" waits for the entry until the program has settled; an
// entry that is not there once it has settled fails the run. A key given
// after "menu" reaches the window after the choice, however busy the
// popup's loop was as the entry was chosen.
TEST(Script, MenuWaitsForTheEntryUntilTheProgramHasSettled) {
  ExpectScriptRuns(
      {
          {"menu Sub\nmenu Missing\n", "script: line 2: no entry \"Missing\" in an open menu\n", {}},
          {"menu Sub\nmenu late\n", "", {"command 7"}},
          {"menu Other\nkey x\n", "", {"command 6", "key 88"}},
      },
      SlowMenuWinMain);
}

// A window whose list (10) is filled a while after it shows, by a message
// it posted itself, as a dialog that finishes opening after its first paint
// does: the window is busy a while first, then posts the filling, which
// waits in its queue behind whatever the script sends the list meanwhile.
// The script's end (or its failure) closes the window.
constexpr UINT kFillList = WM_APP + 3;

LRESULT CALLBACK SlowListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 0, 0, 90, 60, hwnd,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(10)), nullptr, nullptr);
      PostMessageW(hwnd, kFillList, 1, 0);
      return 0;
    case kFillList:
      if (wParam == 1) {
        Sleep(1500);
        PostMessageW(hwnd, kFillList, 0, 0);
        return 0;
      }
      for (const wchar_t* item : {L"early", L"late"}) {
        SendDlgItemMessageW(hwnd, 10, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
      }
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == 10 && HIWORD(wParam) == LBN_SELCHANGE) {
        g_seen.push_back("chose " + std::to_string(SendMessageW(reinterpret_cast<HWND>(lParam), LB_GETCURSEL, 0, 0)));
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(3);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

int WINAPI SlowListWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  return RunWindowProgram(instance, SlowListProc, L"SlowList", Keys::AsTheyCome, [](HWND) {});
}

// On the host's clock "select" waits for its item until the program has
// settled, however long it takes to fill the list after its window came in
// front; an item that is not there once it has settled fails the run.
TEST(Script, SelectWaitsForAListStillBeingFilled) {
  ExpectScriptRuns(
      {
          {"front SlowList\nselect 10 late\n", "", {"chose 1"}},
          {"front SlowList\nselect 10 missing\n", "script: line 2: control 10 has no item \"missing\"\n", {}},
      },
      SlowListWinMain);
}

// A window whose controls open a modal loop of the program's own when they
// are used: a choice in its list box (10) or combo box (11), the focus
// coming to its second edit (13) from the first (12), or the input panel
// going up. The loop ends on the key X, or gives up after a long while
// (what a run whose script stood still waiting for the loop would see).
constexpr int kList = 10;
constexpr int kCombo = 11;
constexpr int kFirstEdit = 12;
constexpr int kSecondEdit = 13;
constexpr UINT_PTR kGiveUp = 5;
// How long the program is busy once a loop has ended, before its window
// procedure returns: as a loaded machine keeps it from running.
DWORD g_busyAfterLoopMs = 0;

void RunModalLoop(HWND hwnd, const std::string& why) {
  g_seen.push_back("loop for " + why);
  SetTimer(hwnd, kGiveUp, 30000, nullptr);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_KEYDOWN && msg.wParam == 'X') {
      g_seen.push_back("X in the loop");
      break;
    }
    if (msg.message == WM_TIMER && msg.wParam == kGiveUp) {
      g_seen.push_back("the loop gave up");
      break;
    }
    DispatchMessageW(&msg);
    if (msg.message == WM_QUIT) break;
  }
  if (msg.message == WM_QUIT) PostQuitMessage(static_cast<int>(msg.wParam));
  KillTimer(hwnd, kGiveUp);
  if (g_busyAfterLoopMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(g_busyAfterLoopMs));
}

LRESULT CALLBACK ModalOpeningProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const auto make = [hwnd](const wchar_t* cls, DWORD style, int id, int y) {
        return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, y, 90, 20, hwnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
      };
      HWND list = make(L"LISTBOX", LBS_NOTIFY, kList, 0);
      HWND combo = make(L"COMBOBOX", CBS_DROPDOWNLIST, kCombo, 20);
      for (const wchar_t* item : {L"one", L"two"}) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
      }
      make(L"EDIT", 0, kFirstEdit, 40);
      make(L"EDIT", 0, kSecondEdit, 60);
      return 0;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if ((id == kList && code == LBN_SELCHANGE) || (id == kCombo && code == CBN_SELCHANGE)) {
        RunModalLoop(hwnd, "item " + std::to_string(SendMessageW(reinterpret_cast<HWND>(lParam),
                                                                 id == kList ? LB_GETCURSEL : CB_GETCURSEL, 0, 0)));
      } else if (id == kSecondEdit && code == EN_SETFOCUS) {
        RunModalLoop(hwnd, "the focus coming");
      }
      return 0;
    }
    case WM_SETTINGCHANGE: {
      SIPINFO sip{};
      sip.cbSize = sizeof sip;
      if (wParam == SPI_SETSIPINFO && SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0) && (sip.fdwFlags & SIPF_ON)) {
        RunModalLoop(hwnd, "the panel going up");
      }
      return 0;
    }
    case WM_DESTROY:
      // What was typed into the edits.
      for (const int id : {kFirstEdit, kSecondEdit}) {
        wchar_t text[16] = {};
        GetDlgItemTextW(hwnd, id, text, 16);
        if (text[0] != 0) g_seen.push_back(std::to_string(id) + " has " + std::string(text, text + std::wcslen(text)));
      }
      PostQuitMessage(3);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

int WINAPI ModalOpeningWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  return RunWindowProgram(instance, ModalOpeningProc, L"ModalOpening", Keys::AlsoAsCharacters,
                          [](HWND hwnd) { SetFocus(GetDlgItem(hwnd, kFirstEdit)); });
}

// A script word whose work opens a modal loop in the program (a choice that
// opens a dialog, say) returns once the loop waits for its input, on either
// clock: the lines after it run, and their keys and text reach the loop
// (the key X ends it) and then the window's focus.
TEST(Script, AWordThatOpensAModalLoopReturnsOnceTheLoopWaits) {
  const struct {
    const char* script;
    std::vector<std::string> seen;
    DWORD busyAfterLoopMs;  // the program's time to come out of the loop, on the host's clock
  } cases[] = {
      {"select 10 two\nkey x\nkey y\n", {"loop for item 1", "X in the loop", "12 has y"}, 0},
      {"select 11 two\nkey x\nkey y\n", {"loop for item 1", "X in the loop", "12 has y"}, 0},
      {"type 13 ab\nkey x\n", {"loop for the focus coming", "X in the loop", "13 has ab"}, 0},
      {"sip on\nkey x\nsip off\nkey y\n", {"loop for the panel going up", "X in the loop", "12 has y"}, 0},
      // The keys after the loop's end, and the quit, come once the program
      // is out of the loop, however long it takes.
      {"select 10 two\nkey x\nkey y\n", {"loop for item 1", "X in the loop", "12 has y"}, 300},
      {"select 11 two\nkey x\nkey y\nkey z\n", {"loop for item 1", "X in the loop", "12 has yz"}, 300},
  };
  for (const char* clockName : {"real", "virtual"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(clockName) + ": " + c.script + " busy " + std::to_string(c.busyAfterLoopMs) + " ms");
      g_busyAfterLoopMs = c.busyAfterLoopMs;
      const std::string script = std::string("front ModalOpening\n") + c.script;
      const auto [status, err] = RunFromScript(script.c_str(), clockName, ModalOpeningWinMain);
      EXPECT_EQ(status, 3);
      EXPECT_EQ(err.find("script:"), std::string::npos) << err;
      EXPECT_EQ(g_seen, c.seen);
    }
  }
  g_busyAfterLoopMs = 0;
  clock::UseRealClock();
}

// A window that notes its close and then goes, ending the program's loop.
LRESULT CALLBACK ClosingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      g_seen.push_back("close");
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(3);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

int g_signal = 0;

int WINAPI SignalledWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  return RunWindowProgram(instance, ClosingProc, L"Signalled", Keys::AsTheyCome, [](HWND) { std::raise(g_signal); });
}

// The desktop's request to end (a logout's SIGTERM, a closed terminal's
// SIGHUP, Ctrl-C's SIGINT) reaches the program as its window's close, so it
// ends through its own close; one that comes once the program's main
// function has returned lets the exit go on (the process is not ended by
// it), and asks nothing of a program run after.
TEST(Script, AnEndSignalClosesTheProgramsWindowAsItsCloseDoes) {
  // A headless program run with no clock set takes the virtual one, as a
  // scripted run does: the settings and the clock go back to what the test found.
  const ce::test::KeptDeviceSettings kept{&clock::ReloadSettings};
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    g_seen.clear();
    g_signal = signal;
    const char* argv[] = {"program"};
    EXPECT_EQ(ce::RunProgram(1, const_cast<char**>(argv), SignalledWinMain), 3);
    EXPECT_EQ(g_seen, std::vector<std::string>{"close"});
    std::raise(signal);
  }
  // The program run after the late signals closes only when asked.
  g_seen.clear();
  const auto [status, err] = RunFromScript("key a\nquit\n", "virtual", ScriptedWinMain);
  EXPECT_EQ(status, 3) << err;
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_TRUE(g_seen[0].ends_with(" key 65")) << g_seen[0];
}

// An end signal of one run of the platform's entry is nothing to the next
// run in the same process. The next one stands still where the watch of a
// signal would take it as held (sleeping in code not the platform's, no
// processor time used) many times past each of the watch's limits (made
// short here, as the run stands on the host's clock), and ends by itself
// with its own status; a close of its own would ask a person what it asks
// (nobody was said to be away).
TEST(Script, TheNextRunInTheProcessKnowsNothingOfAnEarlierRunsEndSignal) {
  const ce::test::KeptDeviceSettings kept{&clock::ReloadSettings};
  struct ShortWatch {
    ShortWatch() {
      ce::program::SetEndWatchTimes(
          {std::chrono::milliseconds(300), std::chrono::milliseconds(500), std::chrono::milliseconds(100)});
    }
    ~ShortWatch() { ce::program::SetEndWatchTimes({}); }
  } shortWatch;
  const char* argv[] = {"program"};
  g_seen.clear();
  g_signal = SIGTERM;
  EXPECT_EQ(ce::RunProgram(1, const_cast<char**>(argv), SignalledWinMain), 3);
  EXPECT_EQ(g_seen, std::vector<std::string>{"close"});
  EXPECT_EQ(ce::RunProgram(1, const_cast<char**>(argv),
                           [](HINSTANCE, HINSTANCE, LPWSTR, int) {
                             std::this_thread::sleep_for(std::chrono::milliseconds(2000));
                             return ce::EndingUnattended() ? 6 : 5;
                           }),
            5);
}

// A window whose program is asked to end by the desktop long after the
// start, when its timer comes: 23 hours on the clock.
LRESULT CALLBACK LateSignalProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      KillTimer(hwnd, 1);
      std::raise(SIGTERM);
      return 0;
    case WM_CLOSE:
      g_seen.push_back("close at " + std::to_string(GetTickCount() / 3600000) + " h");
      DestroyWindow(hwnd);
      return 0;
  }
  return ClosingProc(hwnd, message, wParam, lParam);
}

int WINAPI LateSignalWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  return RunWindowProgram(instance, LateSignalProc, L"LateSignal", Keys::AsTheyCome,
                          [](HWND hwnd) { SetTimer(hwnd, 1, 23 * 3600000, nullptr); });
}

// "wait end" holds a headless run on the virtual clock, where a long wait
// passes at once, until the program ends some other way: the end signal's
// close comes when the program's timer sends it, and no quit of the script
// comes before it.
TEST(Script, WaitEndHoldsTheRunUntilTheProgramEndsOtherwise) {
  const auto [status, err] = RunFromScript("wait 1000\nwait end\nquit\n", "virtual", LateSignalWinMain);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(err.find("script:"), std::string::npos) << err;
  EXPECT_EQ(g_seen, std::vector<std::string>{"close at 23 h"});
  clock::UseRealClock();
}

TEST(Script, AScriptThatCannotBeReadStopsTheProgramBeforeItStarts) {
  // The run takes the virtual clock, as the one above does.
  const ce::test::KeptDeviceSettings kept{&clock::ReloadSettings};
  ce::test::ScopedSetting script("DEVICE_SCRIPT", "/nonexistent/run.txt");
  ::testing::internal::CaptureStderr();
  const char* argv[] = {"program"};
  EXPECT_EQ(ce::RunProgram(1, const_cast<char**>(argv), [](HINSTANCE, HINSTANCE, LPWSTR, int) { return 0; }), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("/nonexistent/run.txt"), std::string::npos);
}

// Each box takes the oldest answer given ahead; one that is not a button of
// the box gives the default.
TEST(Script, AnswersGivenAheadAnswerTheNextMessageBoxes) {
  std::string error;
  auto commands = ParseScript("answer no\nanswer cancel\nanswer ok\n", &error);
  ASSERT_TRUE(commands) << error;
  auto runner = ce::program::ScriptRunner::Start(std::move(*commands), false);
  ASSERT_TRUE(runner);
  ASSERT_TRUE(runner->Wait(60000));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxW(nullptr, L"Delete?", L"Files", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, L"Delete?", L"Files", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxW(nullptr, L"Done", L"Files", MB_OKCANCEL | MB_DEFBUTTON2), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, L"Done", L"Files", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("not a button of this box"), std::string::npos) << err;
}

TEST(Script, StoppingARunnerEndsItsWaits) {
  clock::UseVirtualClock(0, kStart2010);
  std::string error;
  auto commands = ParseScript("wait 100000\nquit\n", &error);
  ASSERT_TRUE(commands);
  auto runner = ce::program::ScriptRunner::Start(std::move(*commands), false);
  ASSERT_TRUE(runner);
  EXPECT_FALSE(runner->Wait(0));
  runner->Stop();
  EXPECT_TRUE(runner->Wait(0));
  EXPECT_LT(GetTickCount(), 100000u);
  EXPECT_EQ(runner->failures(), 0);
}

}  // namespace
