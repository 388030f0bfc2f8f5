// The setup program's list window in-process: its items and first-use
// welcome, the keys, the messages each item posts to the plug-ins' windows
// (stand-ins here), a missing plug-in, the painting and closing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ce/kernel/file.h"
#include "ce/objbase.h"
#include "ce/testing.h"
#include "ce/wingdi.h"
#include "ce/winreg.h"
#include "ce/winuser.h"
#include "common/iss_utility.h"
#include "common/string_helper.h"
#include "obj_menu_list.h"
#include "screen_config.h"
#include "suite_test_files.h"

namespace {

using setup::CObjMenuList;
using suite_test::WriteDeviceFile;

// The file that "Scheme" names in SetUp; its red-to-blue scheme gradient is what the painting
// checks below expect to see.
constexpr wchar_t kLayout[] = L"\\colours.home.xml";

std::vector<std::pair<UINT, WPARAM>> g_received;
// Records only messages from 1300 up to 1499 and expects lParam to be 0 on each of them; any other
// message goes to the default procedure.
LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= 1300 && message < 1500) {
    g_received.emplace_back(message, wParam);
    EXPECT_EQ(lParam, 0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void SetHomeValue(const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, L"ControlPanel\\Home", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  // The size is in bytes and counts the terminating null, two bytes a character: a three-character
  // value gives (3 + 1) * 2 = 8.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * 2));
  RegCloseKey(key);
}

void Pump() {
  MSG msg{};
  // Stops after 1000 messages so a window that keeps posting cannot hang a test; WM_QUIT is
  // dropped, not dispatched.
  for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Compares the three 8-bit channels one by one with a tolerance of 8: 0x7F and 0x80 are near, 0x00
// and 0x10 are not.
bool Near(COLORREF a, COLORREF b) {
  for (int shift : {0, 8, 16}) {
    const int x = static_cast<int>((a >> shift) & 0xFF);
    const int y = static_cast<int>((b >> shift) & 0xFF);
    if (x - y > 8 || y - x > 8) return false;
  }
  return true;
}

class MenuList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, 0), S_OK);
    // The home scheme's gradient: red on the left, blue on the right.
    ASSERT_TRUE(WriteDeviceFile(kLayout,
                                "<home><scheme><color name=\"COLOR_GRADLEFT\" value=\"#FF0000\"/>"
                                "<color name=\"COLOR_GRADRIGHT\" value=\"#0000FF\"/></scheme></home>"));
    SetHomeValue(L"Scheme", kLayout);
    SetHomeValue(L"ColorScheme", L"");
    // Not the first use: no welcome box (the welcome's own test clears it).
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\QVX", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    RegSetValueExW(key, L"FirstUse", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
    WNDCLASSW wc{};
    wc.lpfnWndProc = StandInProc;
    // Only the classes are registered here; a test makes windows of them with StandIn, so a test
    // that makes none sees the plug-ins as missing.
    for (const wchar_t* name : {setup::kMetersWindowClass, setup::kLauncherWindowClass}) {
      wc.lpszClassName = name;
      RegisterClassW(&wc);
    }
    g_received.clear();
  }
  void TearDown() override {
    for (HWND w : m_standIns) DestroyWindow(w);
    // The list window is destroyed and its messages are pumped before the singleton is deleted, so
    // no message reaches a deleted instance.
    if (HWND w = CObjMenuList::GetInstance()->Window()) DestroyWindow(w);
    Pump();
    CObjMenuList::DeleteInstance();
    CoUninitialize();
  }

  HWND Open() {
    CObjMenuList* list = CObjMenuList::GetInstance();
    // InitInstance succeeds only when no list window exists yet; Pump then runs the messages the
    // new window posted to itself.
    EXPECT_TRUE(list->InitInstance(GetModuleHandleW(nullptr), SW_SHOW));
    Pump();
    return list->Window();
  }

  void StandIn(const wchar_t* className) {
    m_standIns.push_back(CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr));
  }

  // Message box text ends up on stderr, so the tests read what was shown from the text captured
  // while the action and the pumped messages ran.
  static std::string Shown(const std::function<void()>& action) {
    ::testing::internal::CaptureStderr();
    action();
    Pump();
    return ::testing::internal::GetCapturedStderr();
  }

  // A fixed 240x320 screen at 96 dpi keeps the row height, and so the pixel positions the tests
  // read, the same on every run.
  ce::test::ScreenConfig m_screen{
      {"DEVICE_SCREEN_WIDTH", "240"}, {"DEVICE_SCREEN_HEIGHT", "320"}, {"DEVICE_SCREEN_DPI", "96"}};
  std::vector<HWND> m_standIns;
};

TEST_F(MenuList, ListsTheNineItemsAndWelcomesOnlyTheFirstTime) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\QVX", 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    // Without the FirstUse value this start counts as the first use.
    RegDeleteValueW(key, L"FirstUse");
    RegCloseKey(key);
  }
  StandIn(setup::kLauncherWindowClass);
  // The welcome comes once the list is on the screen, with an empty
  // caption; an Enter released over the list whose press the list never
  // had (the one that closed the box) runs no item.
  CObjMenuList* list = CObjMenuList::GetInstance();
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(list->InitInstance(GetModuleHandleW(nullptr), SW_SHOW));
  HWND window = list->Window();
  ASSERT_NE(window, nullptr);
  const std::string beforeLoop = ::testing::internal::GetCapturedStderr();
  // Nothing has been shown yet: the welcome only appears once messages are pumped.
  EXPECT_EQ(beforeLoop.find("Welcome"), std::string::npos) << beforeLoop;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  // Twelve rows down lies below the nine items, where the gradient shows; its left edge has the
  // right-hand blue.
  EXPECT_TRUE(Near(ce::testing::ScreenPixel(origin.x, origin.y + 12 * CObjMenuList::RowHeight()), RGB(0, 0, 255)))
      << "the list is painted before the welcome";
  SendMessageW(window, WM_KEYUP, VK_DOWN, 0);
  // Pumping with an empty action lets the welcome appear.
  const std::string first = Shown([] {});
  const std::size_t welcome = first.find(": Welcome to Quorvist.");
  ASSERT_NE(welcome, std::string::npos) << first;
  // An empty caption leaves ": Welcome" at the start of a line.
  EXPECT_TRUE(welcome == 0 || first[welcome - 1] == '\n') << first << " (with an empty caption)";
  g_received.clear();
  SendMessageW(window, WM_KEYUP, VK_RETURN, 0);
  Pump();
  EXPECT_TRUE(g_received.empty()) << "the Enter that closed the welcome runs no item";
  // DOWN moved the selection from 0 to 1; UP brings it back to 0, which Selected checks below.
  SendMessageW(window, WM_KEYUP, VK_UP, 0);
  EXPECT_EQ(list->ItemText(0), L"1   Add/Remove plug-ins");
  EXPECT_EQ(list->ItemText(4), L"5   Drainlog");
  EXPECT_EQ(list->ItemText(8), L"9   Help");
  EXPECT_EQ(list->Selected(), 0);
  DWORD firstUse = 0;
  DWORD size = sizeof firstUse;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\QVX", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, L"FirstUse", nullptr, nullptr, reinterpret_cast<BYTE*>(&firstUse), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // FirstUse is 1 again once the welcome has been shown.
  EXPECT_EQ(firstUse, 1u);

  // A second start finds the window and ends; the next start is no longer
  // the first.
  EXPECT_FALSE(list->InitInstance(GetModuleHandleW(nullptr), SW_SHOW));
  DestroyWindow(window);
  Pump();
  // The new window is opened inside Shown so any welcome it gives would be captured.
  const std::string again = Shown([&] { window = Open(); });
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(again.find("Welcome"), std::string::npos) << again;
}

TEST_F(MenuList, KeysMoveTheSelectionAndDigitsRunTheirItems) {
  StandIn(setup::kMetersWindowClass);
  StandIn(setup::kLauncherWindowClass);
  HWND window = Open();
  CObjMenuList* list = CObjMenuList::GetInstance();
  // The selection starts at 0, so UP wraps around to index 8.
  SendMessageW(window, WM_KEYUP, VK_UP, 0);
  EXPECT_EQ(list->Selected(), 8) << "up from the first item wraps to the last";
  SendMessageW(window, WM_KEYUP, VK_DOWN, 0);
  EXPECT_EQ(list->Selected(), 0) << "down from the last wraps to the first";

  // Each digit selects its item and runs it at once.
  const struct {
    wchar_t key;
    UINT message;
  } items[] = {{L'2', 1424}, {L'3', 1425}, {L'4', 1324}, {L'5', 1326},
               {L'6', 1426}, {L'7', 1427}, {L'8', 1428}, {L'9', 1325}};
  for (const auto& item : items) {
    g_received.clear();
    SendMessageW(window, WM_CHAR, item.key, 0);
    Pump();
    // The index is the digit minus '1': '5' gives 4.
    EXPECT_EQ(list->Selected(), item.key - L'1');
    ASSERT_EQ(g_received.size(), 1u) << static_cast<char>(item.key);
    EXPECT_EQ(g_received[0].first, item.message);
    // Each item passes the list window's handle as wParam.
    EXPECT_EQ(g_received[0].second, reinterpret_cast<WPARAM>(window));
  }

  // Enter runs the selected item once; other characters run nothing; an
  // Enter released here whose press went elsewhere (it closed a message
  // box) runs nothing.
  SendMessageW(window, WM_CHAR, L'5', 0);
  Pump();
  g_received.clear();
  SendMessageW(window, WM_KEYUP, VK_RETURN, 0);
  Pump();
  EXPECT_TRUE(g_received.empty());
  // A press followed by a release runs item 4 once, and the characters 13, 27, 'a' and '0' run
  // nothing, so exactly one 1326 arrives.
  SendMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
  SendMessageW(window, WM_KEYUP, VK_RETURN, 0);
  for (WPARAM c : {WPARAM{13}, WPARAM{27}, WPARAM{'a'}, WPARAM{'0'}}) SendMessageW(window, WM_CHAR, c, 0);
  Pump();
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].first, 1326u);
  EXPECT_EQ(list->Selected(), 4);
}

TEST_F(MenuList, AMissingPlugInWindowIsReported) {
  HWND window = Open();
  const std::string meters = Shown([&] { SendMessageW(window, WM_CHAR, L'4', 0); });
  EXPECT_NE(meters.find(": Unable to find Pelmora or one of it's components"), std::string::npos) << meters;
  const std::string launcher = Shown([&] { SendMessageW(window, WM_CHAR, L'7', 0); });
  EXPECT_NE(launcher.find(": Unable to find Tessivo or one of it's components"), std::string::npos) << launcher;
  EXPECT_TRUE(g_received.empty());
}

TEST_F(MenuList, PaintsTheSchemeGradientAndFramesTheSelectedRow) {
  HWND window = Open();
  SendMessageW(window, WM_KEYUP, VK_DOWN, 0);
  UpdateWindow(window);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  RECT client{};
  GetClientRect(window, &client);
  // Twelve rows down is below all nine items, on plain background.
  const int y = origin.y + 12 * CObjMenuList::RowHeight();  // below the rows
  // The left edge has the right-hand colour, the right edge nearly the
  // left-hand one.
  EXPECT_TRUE(Near(ce::testing::ScreenPixel(origin.x, y), RGB(0, 0, 255)))
      << std::hex << ce::testing::ScreenPixel(origin.x, y);
  EXPECT_TRUE(Near(ce::testing::ScreenPixel(origin.x + client.right - 1, y), RGB(255, 0, 0)))
      << std::hex << ce::testing::ScreenPixel(origin.x + client.right - 1, y);
  const int middle = origin.x + client.right / 2;
  // Halfway across, each end colour counts about half: red and blue each near 127, green 0.
  EXPECT_TRUE(Near(ce::testing::ScreenPixel(middle, y), RGB(127, 0, 127)));
  // The second row is framed in the highlight colour; the first is not.
  const int rowTop = origin.y + CObjMenuList::RowHeight();
  EXPECT_TRUE(Near(ce::testing::ScreenPixel(middle, rowTop), GetSysColor(COLOR_HIGHLIGHT)));
  EXPECT_TRUE(
      Near(ce::testing::ScreenPixel(middle, rowTop + CObjMenuList::RowHeight() - 1), GetSysColor(COLOR_HIGHLIGHT)));
  EXPECT_FALSE(Near(ce::testing::ScreenPixel(middle, origin.y), GetSysColor(COLOR_HIGHLIGHT)));
}

TEST_F(MenuList, TheBackKeyAndDoneCloseTheWindow) {
  HWND window = Open();
  SendMessageW(window, WM_HOTKEY, 0, MAKELPARAM(0, VK_ESCAPE));
  EXPECT_TRUE(IsWindow(window)) << "only the key's release closes";
  // Only the MAKELPARAM with 0x1000 in its low word closes the window; a low word of 0 left it
  // open.
  SendMessageW(window, WM_HOTKEY, 0, MAKELPARAM(0x1000, VK_ESCAPE));
  EXPECT_FALSE(IsWindow(window));
  Pump();

  window = Open();
  // The Done command closes the window as the back key does.
  SendMessageW(window, WM_COMMAND, setup::IDM_DONE, 0);
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
