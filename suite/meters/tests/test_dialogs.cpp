// The meters' dialogs, title-bar indicators and alert sounds on the
// headless device. A modal dialog is driven from a thread timer: each tick
// runs the next step, as a user's taps and keys would arrive.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "alert_sounds.h"
#include "ce/commctrl.h"
#include "control_pixels.h"
#include "ce/testing.h"
#include "ce/windows.h"
#include "common/iss_utility.h"
#include "meter_dialog.h"
#include "drainlog_window.h"
#include "meter_settings.h"
#include "network_info_dialog.h"
#include "obj_banks.h"
#include "obj_battery.h"
#include "obj_chart.h"
#include "obj_memory.h"
#include "obj_meter.h"
#include "obj_network.h"
#include "options_dialog.h"
#include "scoped_setting.h"
#include "stderr_of.h"
#include "title_bar_meters.h"

namespace pelmora {
// Defined here as doing nothing, so the dialogs' redraw requests have no effect in these tests.
void RequestRedraw() {}
}  // namespace pelmora

namespace {

using namespace pelmora;
using Step = std::function<void()>;

// Steps queued for the running Drive; g_next is the step the next tick runs.
std::vector<Step> g_steps;
std::size_t g_next = 0;

// Runs one step per tick. The index moves on before the step runs, so a step that opens another
// modal dialog lets that dialog's ticks take the following steps instead of repeating this one.
// Once the list is done, the timer stops itself.
void CALLBACK RunStep(HWND, UINT, UINT_PTR id, DWORD) {
  if (g_next < g_steps.size()) {
    // A step may open a nested loop; take it before running it.
    Step step = g_steps[g_next++];
    step();
  } else {
    KillTimer(nullptr, id);
  }
}

// Runs `open` (a modal dialog) with `steps` played one per tick inside it.
INT_PTR Drive(const std::function<INT_PTR()>& open, std::vector<Step> steps) {
  // Filled before the timer starts, since the first tick can come as soon as open() enters its
  // message loop.
  g_steps = std::move(steps);
  g_next = 0;
  // A thread timer with no window and a zero interval fires whenever the modal loop waits for
  // messages.
  const UINT_PTR timer = SetTimer(nullptr, 0, 0, RunStep);
  const INT_PTR result = open();
  // Killing it again is harmless when RunStep already stopped it.
  KillTimer(nullptr, timer);
  // Fails when the dialog closed before its last step, since later steps never ran.
  EXPECT_EQ(g_next, g_steps.size()) << "every step ran while the dialog was open";
  return result;
}

// As a menu command: notification code 0, no control handle.
void Command(HWND dialog, WORD id) { SendMessageW(dialog, WM_COMMAND, id, 0); }
// The Back key as the dialogs receive it: a hot-key message with key-up and VK_ESCAPE in lParam.
void Back(HWND dialog) { SendMessageW(dialog, WM_HOTKEY, 0, MAKELPARAM(kHotKeyUp, VK_ESCAPE)); }

// A user's choice in a one-line list: the selection and its notification.
void Choose(HWND page, int id, int index) {
  // Setting the selection by message raises no notification, so the page is sent LBN_SELCHANGE
  // with the list's handle, as a tap would.
  HWND list = GetDlgItem(page, id);
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}
// BM_CLICK makes the button report BN_CLICKED to its page.
void Click(HWND page, int id) { SendMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0); }
// LB_ERR (-1) when nothing is selected.
int Selected(HWND page, int id) { return static_cast<int>(SendDlgItemMessageW(page, id, LB_GETCURSEL, 0, 0)); }
// One row's text; 64 characters cover every row these tests read.
std::wstring ListText(HWND page, int id, int index) {
  wchar_t text[64] = {};
  SendDlgItemMessageW(page, id, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  return text;
}

using ce::test::StderrOf;

// Reads one value from the settings key; a missing key or value gives the same fixed marker, which
// no expected value equals, so missing values fail the equal checks and pass the not-equal ones.
// Type and size are not checked.
DWORD Stored(const wchar_t* name) {
  HKEY key = nullptr;
  DWORD value = 0xDEADBEEF;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\Pelmora", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return value;
  }
  DWORD size = sizeof value;
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS) {
    value = 0xDEADBEEF;
  }
  RegCloseKey(key);
  return value;
}

class MeterDialogs : public ::testing::Test {
 protected:
  // Every test starts from defaults: 96 DPI, no stored key, a fresh settings object opened and
  // loaded.
  void SetUp() override {
    SetDpiForTesting(96);
    RegDeleteKeyW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\Pelmora");
    CMeterSettings& s = CMeterSettings::Get();
    s.Close();
    // Closed before the fresh object replaces it.
    s = CMeterSettings{};
    ASSERT_TRUE(s.Open(false, false));
    s.Load();
  }
  // Closed after each test, so the next SetUp starts from a closed object.
  void TearDown() override { CMeterSettings::Get().Close(); }
};

// A deactivation right after opening and an unknown command both leave the window open; a
// deactivation 1.5 s later on the virtual clock closes it with result 1.
TEST_F(MeterDialogs, ClosesOnDeactivationOnlyAfterASecondAndIgnoresUnknownCommands) {
  // The clock starts at 50000 ms and moves only through AdvanceClock.
  ce::testing::UseVirtualClock(50000, 0);
  CDrainlogWindow& window = CDrainlogWindow::Get();
  bool openAfterEarly = false;
  bool openAfterCommand = false;
  const INT_PTR result =
      Drive([&] { return window.Show(nullptr); }, {[&] {
                                                     // The input panel or a menu takes the activation at once.
                                                     SendMessageW(window.Window(), WM_ACTIVATE, WA_INACTIVE, 0);
                                                   },
                                                   [&] {
                                                     openAfterEarly = window.IsOpen();
                                                     Command(window.Window(), 4711);
                                                   },
                                                   [&] {
                                                     openAfterCommand = window.IsOpen();
                                                     // 1500 ms is past the one second the test's name
                                                     // sets.
                                                     ce::testing::AdvanceClock(1500);
                                                     SendMessageW(window.Window(), WM_ACTIVATE, WA_INACTIVE, 0);
                                                   }});
  EXPECT_TRUE(openAfterEarly);
  EXPECT_TRUE(openAfterCommand);
  EXPECT_EQ(result, 1) << "closed as by WM_CLOSE";
  EXPECT_FALSE(window.IsOpen());
  // Later tests expect the real clock.
  ce::testing::UseRealClock();
}

// One control of one page, the value it leaves in force and in the registry.
struct OptionCase {
  const char* what;
  WORD pageCommand;
  int page;
  int control;
  int choose;  // a list entry, or -1 to click the control
  const wchar_t* value;
  DWORD expected;
  // The setting the control changes, read as s.*field.
  DWORD CMeterSettings::*field;
};

// Each case is its own step: page chosen through the menu, control used, setting checked in force
// and not yet written. The last step sets a bank and presses Done, after which every value must be
// stored.
TEST_F(MeterDialogs, OptionsChangesAreInForceAtOnceAndDoneStoresThem) {
  // Expected values are indexes or flags: update row 3 is kUpdateSeconds[3] = 30, button 1017
  // gives tbb 1017 - 1016 = 1, button 1021 gives tbm 1021 - 1020 = 1.
  const OptionCase cases[] = {
      {"size Tiny", kCmdGeneral, 0, 1021, 2, L"BS", 2, &CMeterSettings::bs},
      {"update every 30 s", kCmdGeneral, 0, 1022, 3, L"UR", 3, &CMeterSettings::ur},
      {"percent off", kCmdGeneral, 0, 1010, -1, L"PIM", 0, &CMeterSettings::pim},
      {"network monitor off", kCmdCustomize, 1, 1020, -1, L"DisableNetMon", 1, &CMeterSettings::disableNetMon},
      {"charged alert off", kCmdSpeech, 2, 502, -1, L"VBC", 0, &CMeterSettings::vbc},
      {"battery warning at 40 %", kCmdSpeech, 2, 1024, 40, L"VBLV", 40, &CMeterSettings::vblv},
      {"memory warning at 7 %", kCmdSpeech, 2, 1025, 7, L"VMLV", 7, &CMeterSettings::vmlv},
      {"repeat every 5 minutes", kCmdSpeech, 2, 1002, 3, L"VFreq", 3, &CMeterSettings::vfreq},
      {"battery indicator off", kCmdTitleBar, 3, 1013, -1, L"BT", 0, &CMeterSettings::bt},
      {"battery indicator percent", kCmdTitleBar, 3, 1017, -1, L"TBB", 1, &CMeterSettings::tbb},
      {"memory indicator on", kCmdTitleBar, 3, 1014, -1, L"MTB", 1, &CMeterSettings::mtb},
      {"memory indicator percent", kCmdTitleBar, 3, 1021, -1, L"TBM", 1, &CMeterSettings::tbm},
  };
  COptionsDialog& options = COptionsDialog::Get();
  CMeterSettings& s = CMeterSettings::Get();
  std::vector<Step> steps;
  for (const OptionCase& c : cases) {
    // The case is captured by reference; cases outlives Drive, so it holds for every tick.
    steps.push_back([&options, &s, &c] {
      Command(options.Window(), c.pageCommand);
      EXPECT_EQ(options.ShownPage(), c.page) << c.what;
      HWND page = options.Page(c.page);
      if (c.choose >= 0) {
        Choose(page, c.control, c.choose);
      } else {
        Click(page, c.control);
      }
      EXPECT_EQ(s.*c.field, c.expected) << c.what << " is in force at once";
      EXPECT_NE(Stored(c.value), c.expected) << c.what << " is not stored before Done";
    });
  }
  steps.push_back([&options, &s] {
    Command(options.Window(), kCmdCustomize);
    Choose(options.Page(1), 1027, 5);  // bank 3 shows the network monitor
    // List 1027 is bank 1027 - 1025 = 2, stored as D2.
    EXPECT_EQ(s.d[2], 5u);
    Command(options.Window(), kCmdDone);
  });
  // 0 is the end code OnOK gives after a save.
  EXPECT_EQ(Drive([&] { return options.Show(nullptr, 0); }, steps), 0);
  for (const OptionCase& c : cases) EXPECT_EQ(Stored(c.value), c.expected) << c.what;
  EXPECT_EQ(Stored(L"D2"), 5u);
  EXPECT_FALSE(options.IsOpen());
}

// Done with the device refusing the registry's file (full): the person is
// told in a box that nothing was saved, none of the options is stored,
// neither the first written nor the later ones, and none stays in force:
// the row keeps its banks and the options open again with what is stored,
// a change the Back key left in force before included.
TEST_F(MeterDialogs, OptionsDoneTheRegistryRefusesIsToldAndKeepsWhatIsStored) {
  COptionsDialog& options = COptionsDialog::Get();
  CMeterSettings& s = CMeterSettings::Get();
  // Defaults stored and flushed first, so the values read back here are the baseline the failed
  // save must leave.
  ASSERT_EQ(s.Save(), ERROR_SUCCESS);
  ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  const DWORD dlt = Stored(L"DLT");
  const DWORD bs = Stored(L"BS");
  const DWORD ur = Stored(L"UR");
  // Bank 5 (d[4]) starts empty, so giving it a type adds a bank to the row.
  ASSERT_EQ(Stored(L"D4"), 0u);
  // Banks the row shows with the stored settings.
  Banks().Relayout();
  const int banks = Banks().count;
  // Left in force by the Back key, unsaved.
  Drive([&] { return options.Show(nullptr, 0); }, {[&] {
          // Update row 4 left in force by Back and not stored; after the failed Done the stored UR
          // must win over it.
          Choose(options.Page(0), 1022, 4);
          Back(options.Window());
        }});
  ASSERT_EQ(s.ur, 4u);
  // With SIGXFSZ ignored, writing past the file size limit fails with an error instead of ending
  // the process.
  const auto ignored = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  // Collects what the failed save reports on standard error.
  const std::string told = StderrOf([&] {
    Drive([&] { return options.Show(nullptr, 0); }, {[&] {
            // Four changes over three pages: size, update, bank 5 and the low-battery voice check
            // box.
            Choose(options.Page(0), 1021, 2);
            Choose(options.Page(0), 1022, 3);
            Choose(options.Page(1), 1029, 4);  // bank 5 shows the clock
            Click(options.Page(2), 501);
            EXPECT_EQ(Banks().count, banks + 1) << "the row shows the change at once";
            // The device takes no file larger than a byte.
            const rlimit full{1, limit.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &full);
            // Save fails under the one-byte limit; OnOK then calls KeepStored before the dialog
            // ends.
            Command(options.Window(), kCmdDone);
          }});
  });
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::signal(SIGXFSZ, ignored);
  // The message must appear, whatever prefix it carries.
  EXPECT_NE(told.find(": The settings could not be saved: the device is full. The stored settings stay as they were."),
            std::string::npos)
      << told;
  // Nothing written, neither values written before the failure nor after.
  EXPECT_EQ(Stored(L"DLT"), dlt);
  EXPECT_EQ(Stored(L"BS"), bs);
  EXPECT_EQ(Stored(L"UR"), ur);
  // With the old limit back, the registry flushes again.
  EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  EXPECT_FALSE(options.IsOpen());
  // In force: what is stored.
  EXPECT_EQ(s.bs, bs);
  EXPECT_EQ(s.ur, ur);
  // d[4] back to 0 and vbl back on undo the bank and the check box.
  EXPECT_EQ(s.d[4], 0u);
  EXPECT_EQ(s.vbl, 1u);
  EXPECT_EQ(Banks().count, banks) << "the row shows a bank that is not stored";
  // A third opening must show the stored values in its controls, not the failed changes.
  Drive([&] { return options.Show(nullptr, 0); }, {[&] {
          EXPECT_EQ(Selected(options.Page(0), 1021), static_cast<int>(bs));
          EXPECT_EQ(Selected(options.Page(0), 1022), static_cast<int>(ur));
          // Row 0 of bank 5's list, the type it had before.
          EXPECT_EQ(Selected(options.Page(1), 1029), 0);
          EXPECT_EQ(SendDlgItemMessageW(options.Page(2), 501, BM_GETCHECK, 0, 0), BST_CHECKED);
          Back(options.Window());
        }});
}

TEST_F(MeterDialogs, OptionsBackKeepsTheChangesInForceAndWritesNothing) {
  COptionsDialog& options = COptionsDialog::Get();
  CMeterSettings& s = CMeterSettings::Get();
  // Defaults stored first; the BS 1 and VBLV 25 read below are those defaults.
  s.Save();
  int secondOpen = 0;
  const INT_PTR result =
      Drive([&] { return options.Show(nullptr, 0); }, {[&] {
                                                         // Size row 0, voice check box 501 cleared, battery
                                                         // warning row 3.
                                                         Choose(options.Page(0), 1021, 0);
                                                         Command(options.Window(), kCmdSpeech);
                                                         Click(options.Page(2), 501);
                                                         Choose(options.Page(2), 1024, 3);
                                                         EXPECT_EQ(s.bs, 0u);
                                                         EXPECT_EQ(s.vbl, 0u);
                                                         EXPECT_EQ(s.vblv, 3u);
                                                       },
                                                       [&] {
                                                         // A second request brings the open one forward.
                                                         secondOpen = static_cast<int>(options.Show(nullptr, 0));
                                                         // The second call brings the running dialog to the
                                                         // front and returns -1 at once.
                                                         EXPECT_EQ(GetForegroundWindow(), options.Window());
                                                       },
                                                       [&] { Back(options.Window()); }});
  // Cancel ends with 0, like Done.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(secondOpen, -1);
  EXPECT_EQ(s.bs, 0u);
  EXPECT_EQ(s.vbl, 0u);
  EXPECT_EQ(s.vblv, 3u);
  EXPECT_EQ(Stored(L"BS"), 1u);
  EXPECT_EQ(Stored(L"VBLV"), 25u);
  // Until the next save writes them.
  s.Save();
  // A later Save writes what Back left in force.
  EXPECT_EQ(Stored(L"BS"), 0u);
  EXPECT_EQ(Stored(L"VBLV"), 3u);
}

TEST_F(MeterDialogs, OptionsListsLeaveOutOfRangeValuesUnselectedAndListTheKnownCards) {
  COptionsDialog& options = COptionsDialog::Get();
  CMeterSettings& s = CMeterSettings::Get();
  // vblv 51 is one past the last row, vmlv 50 is the last row, vfreq 8 lies past the repeat list:
  // only vmlv gets a selection.
  s.vblv = 51;
  s.vmlv = 50;
  s.vfreq = 8;
  // No card known: "None", and Next changes nothing.
  Drive([&] { return options.Show(nullptr, 0); }, {[&] {
          HWND general = options.Page(0);
          // No card known: the placeholder row.
          EXPECT_EQ(ListText(general, 1024, 0), L"None");
          // Next is ignored with no card listed, so every picture keeps its default 255.
          Click(general, 1005);
          for (const CardInfo& card : s.sci) EXPECT_EQ(card.picture, 255);
          HWND speech = options.Page(2);
          EXPECT_EQ(Selected(speech, 1024), LB_ERR);
          EXPECT_EQ(Selected(speech, 1025), 50);
          EXPECT_EQ(Selected(speech, 1002), LB_ERR);
          EXPECT_EQ(ListText(speech, 1002, 0), L"No repeat");
          Command(options.Window(), kCmdDone);
        }});
  // Two cards: sizes in megabytes and tenths; Next steps the picture on,
  // from the last of the twelve back to the first.
  s.sci[2] = {2560, 11};
  // 1025000 KB is 1000 MB and 1000 KB, 9 tenths when truncated: "1000.9 MB"; slot 2's 2560 KB
  // gives "2.5 MB".
  s.sci[5] = {1024 * 1000 + 1000, 4};
  Drive([&] { return options.Show(nullptr, 0); }, {[&] {
          HWND general = options.Page(0);
          EXPECT_EQ(ListText(general, 1024, 0), L"2.5 MB");
          EXPECT_EQ(ListText(general, 1024, 1), L"1000.9 MB");
          // Next on row 0 (slot 2) wraps picture 11 to 0.
          Click(general, 1005);
          EXPECT_EQ(s.sci[2].picture, 0);
          // Row 1 maps to slot 5, whose picture 4 steps to 5.
          Choose(general, 1024, 1);
          Click(general, 1005);
          EXPECT_EQ(s.sci[5].picture, 5);
          Command(options.Window(), kCmdDone);
        }});
  // The count from the last fill is still there after closing.
  EXPECT_EQ(options.CardCount(), 2);
}

// A page that erases itself after a change (the options' Next with a card
// known, a chosen adapter) shows every one of its controls again.
TEST_F(MeterDialogs, PagesErasedAfterAChangeShowEveryControlAgain) {
  // One adapter, eth1, as device name; slot 2 holds a card so Next has one to act on.
  ce::test::ScopedSetting interfaces{"DEVICE_NETWORK_INTERFACES", "eth1"};
  ce::testing::ReloadDevice();
  std::wcscpy(CMeterSettings::Get().deviceName, L"eth1");
  CMeterSettings::Get().sci[2] = {2560, 11};
  COptionsDialog& options = COptionsDialog::Get();
  CNetworkInfoDialog& network = CNetworkInfoDialog::Get();
  std::vector<std::vector<COLORREF>> before;
  std::vector<std::vector<COLORREF>> after;
  HWND page = nullptr;
  // The page's controls as ControlPixels captures them, compared whole before and after.
  const auto look = [&](std::vector<std::vector<COLORREF>>& into) { into = ce::test::ControlPixels(page); };
  Drive([&] { return options.Show(nullptr, 0); }, {[&] {
                                                     page = options.Page(0);
                                                     look(before);
                                                     // Next erases and repaints the page; the check waits
                                                     // for the next tick, after the modal loop has
                                                     // painted.
                                                     Click(page, 1005);
                                                   },
                                                   [&] {
                                                     look(after);
                                                     Command(options.Window(), kCmdDone);
                                                   }});
  // At least eight entries, so the comparison covers the page's controls and not an empty capture.
  EXPECT_GE(before.size(), 8u);
  EXPECT_TRUE(before == after) << "the options' controls after Next";
  Drive([&] { return network.Show(nullptr); }, {[&] {
                                                  page = network.Page(0);
                                                  look(before);
                                                  // Choosing the row already selected still sends
                                                  // LBN_SELCHANGE, so the page handles a change
                                                  // without another adapter.
                                                  Choose(page, 1033, Selected(page, 1033));
                                                },
                                                [&] {
                                                  look(after);
                                                  Back(network.Window());
                                                }});
  EXPECT_GE(before.size(), 3u);
  EXPECT_TRUE(before == after) << "the network information's controls after an adapter is chosen";
  ce::testing::ReloadDevice();
}

// A chart of 240 x 268 (the Drainlog page at 96 DPI) drawn into memory.
// A 32-bit canvas, so that colours read back exactly.
HBITMAP Bitmap32(int w, int h) {
  // Negative height makes the DIB top-down, so row 0 is the top as in window coordinates; 32 bits
  // with BI_RGB keep each colour exact for GetPixel.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// Members initialise in declaration order: dc, then the bitmap, then old, which selects the bitmap
// into dc.
struct ChartCanvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap;
  HGDIOBJ old;
  ChartCanvas(int w, int h) : bitmap(Bitmap32(w, h)), old(SelectObject(dc, bitmap)) {}
  // The old bitmap goes back into the DC before the DIB is deleted, since a bitmap selected into a
  // DC cannot be deleted.
  ~ChartCanvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

TEST(Chart, PointsFollowTheSpanTheRingAndItsWrap) {
  SetDpiForTesting(96);
  CObjChart chart;
  // A red series on the battery chart's labels; Setup succeeds with a module handle and a first
  // colour.
  ASSERT_TRUE(chart.Setup(nullptr, GetModuleHandleW(nullptr), RGB(255, 0, 0), 0, 0, L"Battery", L"Batt (%)", 43, 0, 0));
  EXPECT_FALSE(CObjChart().Setup(nullptr, nullptr, 0, 1, 1, L"", L"", 0, 0, 0)) << "no first colour, no chart";
  static HistoryRing ring;
  // Every sample 50 percent.
  for (int i = 0; i < kHistorySize; ++i) ring.samples[i] = 50;
  POINT p[1024];
  const int x0 = 35;
  // An unwrapped ring with write index 0 holds nothing.
  ring.index = 0;
  EXPECT_EQ(chart.SeriesPoints(ring, x0, 0, p, 1024), 0) << "an empty ring draws nothing";

  // Right after start: 30 of 60 samples, from the left edge, 166 / 60 px apart.
  ring.index = 30;
  ASSERT_EQ(chart.SeriesPoints(ring, x0, 0, p, 1024), 30);
  EXPECT_EQ(p[0].x, x0 + 2);
  // 50 percent is 0.91 * 50 = 45.5 pixels above the baseline 111, truncated to 45.
  EXPECT_EQ(p[0].y, 111 - 45);
  // The 30th point lies 29 steps of 166 / 60 pixels past the first.
  EXPECT_EQ(p[29].x, x0 + 2 + static_cast<int>(29 * 166.0 / 60));
  // The data reaches the right end: a level line to x0 + 2 + 166.
  ring.index = 100;
  ring.samples[40] = 0;
  ring.samples[99] = 200;
  // Samples 40 to 99 give 60 points, and a 61st at the right end carries the last value on level.
  ASSERT_EQ(chart.SeriesPoints(ring, x0, 0, p, 1024), 61);
  EXPECT_EQ(p[0].y, 111) << "the first of the last 60 samples is sample 40";
  // 200 is drawn as 100: 111 - 91 = 20.
  EXPECT_EQ(p[59].y, 20) << "values above 100 are drawn at 100";
  EXPECT_EQ(p[60].x, x0 + 2 + 166);
  EXPECT_EQ(p[60].y, 20);

  // "24 Hours" on a wrapped ring: one point per pixel, about 52 samples
  // apart, starting one day before the write index.
  chart.OnInput(0, 0, VK_DOWN);
  EXPECT_EQ(chart.Span(), 8640) << "down from 10 Min wraps to 24 Hours";
  ring.wrapped = true;
  ring.index = 10;
  for (int i = 0; i < kHistorySize; ++i) ring.samples[i] = static_cast<BYTE>(i % 101);
  // One point per pixel column, 0 to 166.
  ASSERT_EQ(chart.SeriesPoints(ring, x0, 0, p, 1024), 167);
  // 8640 / 166 is about 52.05, so the second point reads the sample 52 after the write index,
  // wrapping at the ring's end.
  const int second = (10 + static_cast<int>(8640.0 / 166)) % kHistorySize;
  EXPECT_EQ(p[1].y, 111 - static_cast<int>(0.91 * ring.samples[second]));
  chart.OnInput(0, 0, VK_UP);
  EXPECT_EQ(chart.Span(), 60) << "up from 24 Hours wraps to 10 Min";
  // The static ring is emptied again.
  ring = HistoryRing{};
}

TEST(Chart, PixelsAndTheSpanButtonAtBothSizes) {
  struct Size {
    int dpi, width, height;
  };
  // 96 DPI at 240 x 268 and 192 DPI at twice both, so each position is checked through Scale at
  // both sizes.
  for (const Size size : {Size{96, 240, 268}, Size{192, 480, 536}}) {
    SetDpiForTesting(size.dpi);
    CObjChart chart;
    ASSERT_TRUE(
        chart.Setup(nullptr, GetModuleHandleW(nullptr), RGB(255, 0, 0), 0, 0, L"Battery", L"Batt (%)", 43, 0, 0));
    static HistoryRing ring;
    ring = HistoryRing{};
    // 60 samples, as many as the shortest span shows.
    for (int i = 0; i < 60; ++i) ring.samples[i] = 50;
    ring.index = 60;
    ChartCanvas canvas(size.width, size.height);
    chart.PaintTo(canvas.dc, RECT{0, 0, size.width, size.height}, &ring, nullptr, nullptr);
    // The plot is Scale(170) wide and centred: at 96 DPI x0 = (240 - 170) / 2 = 35.
    const int x0 = (size.width - Scale(170)) / 2;
    const int y0 = Scale(17);
    // At 96 DPI 111 - 45 = 66; at 192 DPI 222 - 91 = 131.
    const int y50 = Scale(111) - static_cast<int>(0.91 * 50 * size.dpi / 96);
    EXPECT_EQ(GetPixel(canvas.dc, x0 + Scale(60), y50), RGB(255, 0, 0)) << size.dpi << " the series";
    EXPECT_EQ(GetPixel(canvas.dc, x0, y0 + Scale(50)), RGB(0, 0, 0)) << size.dpi << " the left edge";
    EXPECT_EQ(GetPixel(canvas.dc, x0 + Scale(100), y0 + Scale(98) - 1), RGB(128, 128, 128)) << " the bottom edge";
    // A pixel three steps of Scale(9) from the plot's inner edge must be the grid's light grey.
    EXPECT_EQ(GetPixel(canvas.dc, x0 + Scale(2) + 3 * Scale(9), y0 + Scale(30)), RGB(192, 192, 192))
        << size.dpi << " a grid line";
    EXPECT_EQ(GetPixel(canvas.dc, 2, size.height - 2), RGB(255, 255, 255)) << size.dpi << " the page";
    // The span button: the left half steps to the longer span, the right
    // half to the shorter; elsewhere a tap does nothing.
    const RECT b = chart.SpanButton();
    EXPECT_EQ(b.left, x0 + Scale(170) - Scale(33));
    EXPECT_EQ(b.top, y0 + Scale(99));
    // 3 pixels left of the button: not handled, span unchanged.
    EXPECT_FALSE(chart.OnInput(b.left - 3, b.top + 2, 0));
    // Left half: span index 0 to 1.
    EXPECT_TRUE(chart.OnInput(b.left + 2, b.top + 2, 0));
    EXPECT_EQ(chart.SpanIndex(), 1);
    // Right half: back to 0.
    EXPECT_TRUE(chart.OnInput(b.right - 2, b.top + 2, 0));
    EXPECT_EQ(chart.SpanIndex(), 0);
  }
  // Later tests expect 96 DPI.
  SetDpiForTesting(96);
}

TEST_F(MeterDialogs, DrainlogPagesKeysAndSpansKeptBetweenOpenings) {
  CDrainlogWindow& window = CDrainlogWindow::Get();
  std::wstring secondLabel;
  // The battery chart's span as an earlier opening in the process left it.
  static int span = -1;
  Drive([&] { return window.Show(nullptr); }, {[&] {
                                                 // Read rather than assumed, since the window keeps
                                                 // the span between openings in the same process.
                                                 span = window.Chart(0).SpanIndex();
                                                 EXPECT_EQ(window.CurrentPage(), 0);
                                                 secondLabel = window.SecondBatteryLabel();
                                                 // Page keys act on key-up; left from page 0 wraps to
                                                 // page 4, the last of five.
                                                 SendMessageW(window.Page(0), WM_KEYUP, VK_LEFT, 0);
                                                 EXPECT_EQ(window.CurrentPage(), 4)
                                                     << "left from the first page shows the last";
                                                 SendMessageW(window.Page(4), WM_KEYUP, VK_RIGHT, 0);
                                                 EXPECT_EQ(window.CurrentPage(), 0);
                                                 // Command 40029 shows page 2, the battery chart.
                                                 Command(window.Window(), 40029);
                                                 EXPECT_EQ(window.CurrentPage(), 2);
                                                 EXPECT_TRUE(IsWindowVisible(window.Page(2)));
                                                 EXPECT_FALSE(IsWindowVisible(window.Page(0)));
                                                 // Up steps the battery chart to the next of its
                                                 // eight spans, wrapping after the last.
                                                 SendMessageW(window.Page(2), WM_KEYUP, VK_UP, 0);
                                                 EXPECT_EQ(window.Chart(0).SpanIndex(), (span + 1) % 8);
                                               },
                                               [&] { Back(window.Window()); }});
  // The label carries trailing spaces.
  EXPECT_EQ(secondLabel, L"Backup Battery    ");
  EXPECT_FALSE(window.IsOpen());
  int kept = -1;
  Drive([&] { return window.Show(nullptr); }, {[&] {
          kept = window.Chart(0).SpanIndex();
          // The same id as kCmdDone; it ends this opening.
          Command(window.Window(), 40005);
        }});
  EXPECT_EQ(kept, (span + 1) % 8) << "the span survives closing";
}

// Drainlog's sizes under the store's gauge and a storage card's, from
// nothing free to terabytes (the totals the host's disk, or the free space
// where that is more), read on their line inside the page: no text comes
// within three pixels (at 96 DPI) of the page's right edge, on the first
// page or the storage page. At the screen's DPI: CTest runs it at 96 and
// 192.
TEST_F(MeterDialogs, DrainlogSizesStayOffThePagesEdgeFromNothingToTerabytes) {
  HDC screen = GetDC(nullptr);
  // Whatever DPI the screen reports, so each run checks the layout at its own DPI.
  SetDpiForTesting(GetDeviceCaps(screen, LOGPIXELSX));
  ReleaseDC(nullptr, screen);
  ce::test::ScopedSetting cards{"DEVICE_STORAGE_CARDS", "Storage Card"};
  // The card's folder is made so the storage meter finds the card.
  CreateDirectoryW(L"\\Storage Card", nullptr);
  CDrainlogWindow& window = CDrainlogWindow::Get();
  // Dark pixels (the black text) of the page in the columns next to its
  // right edge, and in the whole width of its sizes' rows.
  const auto darkAtTheEdge = [&](int page, int* dark) {
    // Painted first, so the screen holds the page before its pixels are read.
    HWND shown = window.Page(page);
    UpdateWindow(shown);
    RECT r{};
    GetWindowRect(shown, &r);
    *dark = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      // Only the Scale(3) columns at the page's right edge, every row; a pixel counts as dark when
      // its channels sum below 3 * 96 = 288.
      for (int x = r.right - Scale(3); x < r.right; ++x) {
        const COLORREF c = ce::testing::ScreenPixel(x, y);
        *dark += GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 96 ? 1 : 0;
      }
    }
  };
  // From nothing to 40 terabytes free, in bytes, for the store and the card alike.
  for (const char* free : {"0", "1000000000", "250000000000", "8000000000000", "40000000000000"}) {
    SCOPED_TRACE(std::string(free) + " bytes free");
    ce::test::ScopedSetting store{"DEVICE_FREE_BYTES", free};
    ce::test::ScopedSetting card{"DEVICE_STORAGE_CARD_FREE_BYTES", free};
    // Storage re-read with the new sizes before the window opens.
    Storage().Update();
    ASSERT_EQ(Storage().cardCount, 1);
    int status = -1;
    int storage = -1;
    Drive([&] { return window.Show(nullptr); }, {[&] { darkAtTheEdge(0, &status); },
                                                 [&] {
                                                   // Command 40028 shows the storage page.
                                                   Command(window.Window(), 40028);
                                                   darkAtTheEdge(1, &storage);
                                                 },
                                                 [&] { Command(window.Window(), 40005); }});
    EXPECT_EQ(status, 0) << "the store's sizes at the first page's edge";
    EXPECT_EQ(storage, 0) << "the card's sizes at the storage page's edge";
  }
  RemoveDirectoryW(L"\\Storage Card");
}

TEST_F(MeterDialogs, ExternalBatteryFromTheRegistryWithTheVendorUtilities) {
  ce::testing::UseVirtualClock(60000, 0);
  HKEY key = nullptr;
  // The key exists from SetUp; the external battery is marked fitted directly in it.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\Pelmora", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  const DWORD fitted = 1;
  RegSetValueExW(key, L"ExternalBatt", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&fitted), sizeof fitted);
  RegCloseKey(key);
  Battery().SetVendorUtilities(false);
  // Without the vendor utilities the fitted flag alone yields 103, the state this test also ends
  // with after the flag is cleared.
  Battery().CheckExternal(1);
  EXPECT_EQ(Battery().ExternalState(), 103) << "without the vendor's utilities there is none";
  Battery().SetVendorUtilities(true);
  // 11 seconds on the virtual clock before each further check here.
  ce::testing::AdvanceClock(11000);
  Battery().CheckExternal(1);
  EXPECT_EQ(Battery().ExternalState(), 101) << "fitted, its level unread";
  // At most one question mark: find and rfind agree when there is one or none.
  EXPECT_EQ(Battery().LabelText(1).find(L"?"), Battery().LabelText(1).rfind(L"?")) << Battery().LabelText(1);
  CDrainlogWindow& window = CDrainlogWindow::Get();
  std::wstring label;
  Drive([&] { return window.Show(nullptr); }, {[&] {
          label = window.SecondBatteryLabel();
          Command(window.Window(), 40005);
        }});
  EXPECT_EQ(label, L"External Battery");
  // The meter is one for the whole program: it is left with no external
  // battery, as the other tests expect.
  const DWORD none = 0;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\Pelmora", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // The stored flag back to 0; a check 11 s later brings the meter back to 103.
  RegSetValueExW(key, L"ExternalBatt", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&none), sizeof none);
  RegCloseKey(key);
  ce::testing::AdvanceClock(11000);
  Battery().CheckExternal(1);
  EXPECT_EQ(Battery().ExternalState(), 103);
  // Vendor utilities off and the real clock back.
  Battery().SetVendorUtilities(false);
  ce::testing::UseRealClock();
}

TEST(Drainlog, BatteryValuesAndFreeText) {
  // A known percentage (64 with flag 1) passes through.
  EXPECT_EQ(DrainlogBatteryValue(64, 1), 64);
  const BYTE flags[] = {1, 2, 4, 8, 128, 0};
  const int values[] = {100, 20, 5, 101, 103, 103};
  // 255 is an unknown percentage and the flag decides: 1 gives 100, 2 gives 20, 4 gives 5, 8 gives
  // 101, 128 or no flag give 103.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(DrainlogBatteryValue(255, flags[i]), values[i]) << int{flags[i]};
  wchar_t text[48];
  // 10188 KB is 9 MB and 972 KB; 972 * 10 / 1024 = 9.49, truncated to 9.
  FreeText(L"%d.%d MB free    ", 10188, text, 48);  // 9.949 MB
  EXPECT_STREQ(text, L"9.9 MB free    ");
}

TEST_F(MeterDialogs, NetworkInformationFromPinnedAdapters) {
  // Two adapters; eth1 gets an address with mask, a MAC and counters, plus network-wide gateway,
  // DNS servers, host and domain names.
  ce::test::ScopedSetting interfaces{"DEVICE_NETWORK_INTERFACES", "wlan0 eth1"};
  ce::test::ScopedSetting address{"DEVICE_NETWORK_ETH1_ADDRESS", "10.1.2.3/255.255.0.0"};
  ce::test::ScopedSetting mac{"DEVICE_NETWORK_ETH1_MAC", "00:1a:2b:3c:4d:5e"};
  ce::test::ScopedSetting received{"DEVICE_NETWORK_ETH1_IN_OCTETS", "1234567"};
  ce::test::ScopedSetting sent{"DEVICE_NETWORK_ETH1_OUT_OCTETS", "89"};
  ce::test::ScopedSetting gateway{"DEVICE_NETWORK_GATEWAY", "10.1.0.1"};
  ce::test::ScopedSetting dns{"DEVICE_NETWORK_DNS", "10.1.0.53 10.1.0.54"};
  ce::test::ScopedSetting host{"DEVICE_NETWORK_HOST_NAME", "pocket"};
  ce::test::ScopedSetting domain{"DEVICE_NETWORK_DOMAIN_NAME", "example.test"};
  ce::testing::ReloadDevice();
  // eth1 chosen, so row 1 of the adapter list, after wlan0, is selected.
  std::wcscpy(CMeterSettings::Get().deviceName, L"eth1");
  CNetworkInfoDialog& dialog = CNetworkInfoDialog::Get();
  const wchar_t* labels[8] = {};
  wchar_t values[3][8][40] = {};
  int counts[3] = {};
  int selected = -1;
  bool infoAfterNetwork = true;
  const INT_PTR result = Drive([&] { return dialog.Show(nullptr); }, {[&] {
                                                                        selected = Selected(dialog.Page(0), 1033);
                                                                        // Rows fills shared labels and each page's values
                                                                        // and returns that page's row count.
                                                                        for (int page = 0; page < 3; ++page)
                                                                          counts[page] =
                                                                              dialog.Rows(page, labels, values[page]);
                                                                        // Command 40012 shows the second page, so
                                                                        // InfoPageShown turns false.
                                                                        Command(dialog.Window(), 40012);
                                                                        infoAfterNetwork = dialog.InfoPageShown();
                                                                        EXPECT_TRUE(IsWindowVisible(dialog.Page(1)));
                                                                      },
                                                                      [&] { Back(dialog.Window()); }});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(selected, 1) << "the chosen adapter is selected";
  EXPECT_FALSE(infoAfterNetwork);
  ASSERT_EQ(counts[0], 6);
  EXPECT_STREQ(values[0][1], L"pocket");
  EXPECT_STREQ(values[0][2], L"10.1.2.3");
  // The MAC shows with dashes and upper case, the counters with thousands separators.
  EXPECT_STREQ(values[0][3], L"00-1A-2B-3C-4D-5E");
  EXPECT_STREQ(values[0][4], L"1,234,567");
  EXPECT_STREQ(values[0][5], L"89");
  ASSERT_EQ(counts[1], 7);
  // The mask part of the address moves to the second page; each DNS server has its own row.
  EXPECT_STREQ(values[1][1], L"255.255.0.0");
  EXPECT_STREQ(values[1][2], L"10.1.0.1");
  EXPECT_STREQ(values[1][3], L"10.1.0.53");
  EXPECT_STREQ(values[1][4], L"10.1.0.54");
  EXPECT_STREQ(values[1][5], L"example.test");
  EXPECT_STREQ(values[1][6], L"Disabled");
  ASSERT_EQ(counts[2], 6);
  EXPECT_STREQ(values[2][0], L"Disabled");
  // No lease: the row is empty.
  EXPECT_STREQ(values[2][4], L"") << "no lease known";
  ce::testing::ReloadDevice();
}

// A value too long for its row (a host name of 300 letters) keeps to the
// room right of its label: the label's pixels and the gap after it are as
// with a short name.
TEST_F(MeterDialogs, ALongValueLeavesItsLabelAlone) {
  ce::test::ScopedSetting interfaces{"DEVICE_NETWORK_INTERFACES", "eth1"};
  ce::test::ScopedSetting address{"DEVICE_NETWORK_ETH1_ADDRESS", "10.1.2.3/255.255.0.0"};
  std::wcscpy(CMeterSettings::Get().deviceName, L"eth1");
  CNetworkInfoDialog& dialog = CNetworkInfoDialog::Get();
  // The "Host Name:" row and a little beyond its label, as the screen shows it.
  auto labelArea = [&] {
    HWND page = dialog.Page(0);
    UpdateWindow(page);
    HDC dc = GetDC(page);
    // The label's width measured with the font the call names at height Scale(14).
    HFONT font = CreateFontW(Scale(14), 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Nina");
    HGDIOBJ old = SelectObject(dc, font);
    SIZE label{};
    GetTextExtentPoint32W(dc, L"Host Name:", 10, &label);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(page, dc);
    POINT origin{0, 0};
    ClientToScreen(page, &origin);
    std::vector<COLORREF> pixels;
    // The second row: a top margin of Scale(5) plus one row of Scale(18).
    const int top = origin.y + Scale(5 + 18);
    for (int y = top; y < top + Scale(18); ++y) {
      // From the page's left edge across Scale(4), the label, and Scale(4) more.
      for (int x = origin.x; x < origin.x + Scale(4) + label.cx + Scale(4); ++x) {
        pixels.push_back(ce::testing::ScreenPixel(x, y));
      }
    }
    return pixels;
  };
  std::vector<COLORREF> areas[2];
  int n = 0;
  // A short name, then 300 characters; each opening captures the same area.
  for (const std::string& name : {std::string("pocket"), std::string(300, 'm')}) {
    ce::test::ScopedSetting host{"DEVICE_NETWORK_HOST_NAME", name};
    ce::testing::ReloadDevice();
    std::vector<COLORREF>& area = areas[n++];
    Drive([&] { return dialog.Show(nullptr); }, {[&] { area = labelArea(); }, [&] { Back(dialog.Window()); }});
  }
  ASSERT_FALSE(areas[0].empty());
  EXPECT_EQ(areas[0], areas[1]) << "the long host name is drawn over its label";
  ce::testing::ReloadDevice();
}

// A colour as the screen's format holds it.
COLORREF AsShown(HDC screen, COLORREF colour) {
  // A colour written into a 1 x 1 bitmap of the screen's format and read back comes out as the
  // screen stores it, so it compares exactly with ScreenPixel.
  HDC scratch = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 1, 1);
  HGDIOBJ old = SelectObject(scratch, bitmap);
  SetPixel(scratch, 0, 0, colour);
  const COLORREF shown = GetPixel(scratch, 0, 0);
  SelectObject(scratch, old);
  DeleteObject(bitmap);
  DeleteDC(scratch);
  return shown;
}

// On a device up 55 hours, 18 seconds after the meters started measuring,
// each chart shows what was measured and nothing else, in every span: its
// series starts at the chart's left edge with the first sample, at the
// measured value, and ends a few pixels on, where the data ends. No history
// is made up for the hours before the first measurement.
TEST_F(MeterDialogs, ChartsRightAfterStartShowOnlyWhatWasMeasured) {
  // 55 hours of uptime on the virtual clock.
  ce::testing::UseVirtualClock(55ull * 3600 * 1000, 0);
  ce::test::ScopedSetting percent{"DEVICE_POWER_BATTERY_PERCENT", "95"};
  ce::test::ScopedSetting flag{"DEVICE_POWER_BATTERY_FLAG", "1"};
  // 100 MB total and 5 MB free: 95 percent in use, the memory chart's first value.
  ce::test::ScopedSetting totalMemory{"DEVICE_MEMORY_TOTAL_BYTES", "104857600"};
  ce::test::ScopedSetting freeMemory{"DEVICE_MEMORY_AVAILABLE_BYTES", "5242880"};
  ce::test::ScopedSetting interfaces{"DEVICE_NETWORK_INTERFACES", "pin1"};
  ce::test::ScopedSetting in{"DEVICE_NETWORK_PIN1_IN_OCTETS", "1000"};
  ce::test::ScopedSetting out{"DEVICE_NETWORK_PIN1_OUT_OCTETS", "500"};
  CMeterSettings::Get().disableNetMon = 0;
  std::wcscpy(CMeterSettings::Get().deviceName, L"pin1");
  HINSTANCE self = GetModuleHandleW(nullptr);
  // The meters as the plug-in starts them, then 18 seconds of polling.
  Battery().ForgetHistory();
  Memory().history = HistoryRing{};
  Battery().Init(self, nullptr);
  Memory().Init(self, nullptr);
  Network().Init(self, nullptr);
  // Nineteen updates, at seconds 0 to 18.
  for (int second = 0; second <= 18; ++second) {
    if (second > 0) ce::testing::AdvanceClock(1000);
    Battery().Update();
    Memory().Update();
    Network().Update();
  }
  struct Chart {
    WORD command;
    int page;
    int value;  // the first sample, in percent
    std::vector<COLORREF> colours;
  };
  // Each chart's command, page and first value; the network chart accepts any of its three series
  // colours.
  const Chart charts[] = {{40029, 2, 95, {RGB(255, 0, 0)}},
                          {40030, 3, 95, {RGB(0, 255, 0)}},
                          {40031, 4, 0, {RGB(0, 0, 255), RGB(0, 224, 0), RGB(255, 0, 0)}}};
  CDrainlogWindow& window = CDrainlogWindow::Get();
  HDC screen = GetDC(nullptr);
  std::vector<Step> steps;
  for (const Chart& chart : charts) {
    for (int span = 0; span < 8; ++span) {
      steps.push_back([&, span] {
        HWND page = window.Page(chart.page);
        if (span == 0) {
          // A chart's first span switches to its page and steps up until span index 0; the chart
          // on page p is Chart(p - 2).
          Command(window.Window(), chart.command);
          while (window.Chart(chart.page - 2).SpanIndex() != 0) SendMessageW(page, WM_KEYUP, VK_UP, 0);
        } else {
          // Each later step moves one span up.
          SendMessageW(page, WM_KEYUP, VK_UP, 0);
        }
        // Repainted before the screen is read.
        InvalidateRect(page, nullptr, FALSE);
        UpdateWindow(page);
        RECT client{};
        GetClientRect(page, &client);
        POINT origin{0, 0};
        ClientToScreen(page, &origin);
        // The plot geometry of the chart tests, now in screen coordinates.
        const int x0 = origin.x + (client.right - Scale(170)) / 2;
        const int y0 = origin.y + Scale(17);
        std::vector<COLORREF> shown;
        for (COLORREF c : chart.colours) shown.push_back(AsShown(screen, c));
        // The columns of the plot that show a series, and the rows of the
        // left-most one.
        int firstX = -1, lastX = -1, firstY = -1, lastY = -1;
        // Interior only, one pixel inside each edge, so the frame never counts as series.
        for (int x = x0 + 1; x < x0 + Scale(170) - 1; ++x) {
          for (int y = y0 + 1; y < y0 + Scale(98) - 1; ++y) {
            const COLORREF pixel = ce::testing::ScreenPixel(x, y);
            if (std::find(shown.begin(), shown.end(), pixel) == shown.end()) continue;
            if (firstX < 0) firstX = x;
            if (x == firstX) {
              if (firstY < 0) firstY = y;
              lastY = y;
            }
            lastX = x;
          }
        }
        const std::string where = "page " + std::to_string(chart.page) + " span " + std::to_string(span);
        ASSERT_GE(firstX, 0) << where << ": no series shown";
        EXPECT_LE(firstX, x0 + Scale(2)) << where << ": the series does not start at the left edge";
        // The series must end within Scale(8) of where it starts.
        EXPECT_LE(lastX, x0 + Scale(2) + Scale(8)) << where << ": the series goes on past the measured samples";
        // The first sample's row: 0.91 pixels per percent at 96 DPI above the Scale(111) baseline;
        // the first column must reach within a pixel of it.
        const int valueY = origin.y + Scale(111) - static_cast<int>(0.91 * chart.value * Dpi() / 96);
        EXPECT_LE(firstY, valueY + 1) << where;
        EXPECT_GE(lastY, valueY - 1) << where << ": the first sample is not the measured value";
      });
    }
  }
  steps.push_back([&] { Back(window.Window()); });
  Drive([&] { return window.Show(nullptr); }, steps);
  ReleaseDC(nullptr, screen);
  ce::testing::UseRealClock();
}

// A top-level window where the shell's title bar would be, painted in
// `face`.
struct FakeTitleBar {
  HWND hwnd = nullptr;
  HBRUSH face = nullptr;
  // The class brush paints the window in the given colour; the class is registered per object and
  // removed with it.
  FakeTitleBar(int width, int height, COLORREF colour = RGB(255, 255, 255)) : face(CreateSolidBrush(colour)) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"FakeTitleBar";
    wc.hbrBackground = face;
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, L"FakeTitleBar", L"", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                           nullptr, nullptr);
  }
  // Window first, then the class, and the brush last, once nothing uses it.
  ~FakeTitleBar() {
    DestroyWindow(hwnd);
    UnregisterClassW(L"FakeTitleBar", nullptr);
    DeleteObject(face);
  }
};

TEST_F(MeterDialogs, TitleBarIndicatorsFollowTheSettings) {
  CTitleBarMeters& meters = CTitleBarMeters::Get();
  HDC screen = GetDC(nullptr);
  meters.LoadPictures(screen);
  ReleaseDC(nullptr, screen);
  CMeterSettings& s = CMeterSettings::Get();
  s.bt = 1;
  s.mtb = 1;
  {
    // A bar 30 pixels high is not the expected size, so ApplySettings shows neither indicator.
    FakeTitleBar wrong(GetSystemMetrics(SM_CXSCREEN), 30);
    meters.ApplySettings();
    EXPECT_EQ(meters.BatteryWindow(), nullptr) << "no title bar of the expected size: nothing shown";
    EXPECT_EQ(meters.MemoryWindow(), nullptr);
  }
  // Released and reloaded, so the next part starts with pictures and no windows.
  meters.Release();
  screen = GetDC(nullptr);
  meters.LoadPictures(screen);
  ReleaseDC(nullptr, screen);
  const int width = GetSystemMetrics(SM_CXSCREEN);
  FakeTitleBar bar(width, Scale(26));
  // Indicator places reset to the defaults for this width.
  CTitleBarMeters::DefaultPositions(width, s);
  struct Case {
    DWORD bt, mtb;
  };
  // Each combination of the two settings, ending with both off.
  for (const Case c : {Case{1, 0}, Case{0, 1}, Case{1, 1}, Case{0, 0}}) {
    s.bt = c.bt;
    s.mtb = c.mtb;
    meters.ApplySettings();
    EXPECT_EQ(meters.BatteryWindow() != nullptr && IsWindow(meters.BatteryWindow()), c.bt == 1) << c.bt << c.mtb;
    EXPECT_EQ(meters.MemoryWindow() != nullptr && IsWindow(meters.MemoryWindow()), c.mtb == 1) << c.bt << c.mtb;
    if (HWND battery = meters.BatteryWindow()) {
      RECT r{};
      GetWindowRect(battery, &r);
      // The battery indicator belongs to the bar, as child or owned window.
      EXPECT_EQ(GetParent(battery) == bar.hwnd || GetWindow(battery, GW_OWNER) == bar.hwnd, true);
      EXPECT_GT(r.right - r.left, 0);
      UpdateWindow(battery);
    }
    if (HWND memory = meters.MemoryWindow()) UpdateWindow(memory);
    if (c.bt == 1 && c.mtb == 1) {
      // At their first places both stay in the bar with a margin of it
      // below them, apart, and clear of the clock's corner.
      RECT battery{}, memory{};
      GetWindowRect(meters.BatteryWindow(), &battery);
      GetWindowRect(meters.MemoryWindow(), &memory);
      for (const RECT& r : {battery, memory}) {
        EXPECT_GE(r.left, 0);
        // Scale(44) pixels at the right are the clock's corner; bottoms stay at Scale(24), inside
        // the Scale(26) bar.
        EXPECT_LE(r.right, width - Scale(44));
        EXPECT_LE(r.bottom, Scale(24));
      }
      // Two rectangles are apart when one lies wholly left of, right of, above or below the other.
      const bool apart = battery.right <= memory.left || memory.right <= battery.left || battery.bottom <= memory.top ||
                         memory.bottom <= battery.top;
      EXPECT_TRUE(apart);
    }
  }
  meters.Release();
}

// With both indicators at their first places, each fills its background
// with the bar's own colour, on every paint: the colour is not taken from
// inside an indicator (whose pictures would turn both white).
TEST_F(MeterDialogs, TitleBarIndicatorsTakeTheBarsColour) {
  CTitleBarMeters& meters = CTitleBarMeters::Get();
  meters.Release();
  HDC screen = GetDC(nullptr);
  meters.LoadPictures(screen);
  // The bar's colour as the screen stores it, for exact comparison.
  const COLORREF face = AsShown(screen, RGB(0, 32, 96));
  ReleaseDC(nullptr, screen);
  const int width = GetSystemMetrics(SM_CXSCREEN);
  FakeTitleBar bar(width, Scale(26), RGB(0, 32, 96));
  UpdateWindow(bar.hwnd);
  CMeterSettings& s = CMeterSettings::Get();
  CTitleBarMeters::DefaultPositions(width, s);
  s.bt = 1;
  s.mtb = 1;
  meters.ApplySettings();
  ASSERT_NE(meters.MemoryWindow(), nullptr);
  ASSERT_NE(meters.BatteryWindow(), nullptr);
  // The gap between the memory indicator's icon and its bar shows the
  // background; the battery's outline leaves its corner to it.
  RECT memory{};
  RECT battery{};
  GetWindowRect(meters.MemoryWindow(), &memory);
  GetWindowRect(meters.BatteryWindow(), &battery);
  // Three paints, each with erase, so a colour taken from an earlier paint would show by the
  // second or third.
  for (int paint = 0; paint < 3; ++paint) {
    for (HWND w : {meters.MemoryWindow(), meters.BatteryWindow()}) {
      InvalidateRect(w, nullptr, TRUE);
      UpdateWindow(w);
    }
    // Scale(11) in, one row down: the gap in the memory indicator.
    EXPECT_EQ(ce::testing::ScreenPixel(memory.left + Scale(11), memory.top + 1), face) << "memory, paint " << paint;
    int background = 0;
    for (int y = battery.top; y < battery.bottom; ++y) {
      for (int x = battery.left; x < battery.right; ++x) background += ce::testing::ScreenPixel(x, y) == face ? 1 : 0;
    }
    EXPECT_GT(background, 0) << "battery, paint " << paint;
  }
  meters.Release();
}

TEST(TitleBar, MemoryValueTapCycleAndBarRows) {
  CObjMemory& memory = Memory();
  // Program memory 32000 of 64000 KB free and storage 16000 of 32000: 48000 of 96000 KB in use, 50
  // in all.
  memory.programTotalKb = 64000;
  memory.programFreeKb = 32000;
  memory.storageTotalKb = 32000;
  memory.storageFreeKb = 16000;
  CTitleBarMeters& meters = CTitleBarMeters::Get();
  EXPECT_EQ(meters.MemoryValue(), 33 + 17);
  // Both totals zero.
  memory.programTotalKb = 0;
  memory.storageTotalKb = 0;
  EXPECT_EQ(meters.MemoryValue(), 0) << "no figures: nothing in use, no division by zero";
  CObjStorage& storage = Storage();
  storage.cards[0].used = 10;
  storage.cards[1].used = 20;
  // Card 2, used 255, is passed over by the cycle.
  storage.cards[2].used = 255;
  EXPECT_TRUE(meters.ShowsMemory());
  // Each call moves from memory to the first card in use, then the next, then back to memory.
  meters.NextMemoryView();
  EXPECT_FALSE(meters.ShowsMemory());
  EXPECT_EQ(meters.CardIndex(), 0);
  EXPECT_EQ(meters.MemoryValue(), 10);
  meters.NextMemoryView();
  EXPECT_EQ(meters.CardIndex(), 1);
  meters.NextMemoryView();
  EXPECT_TRUE(meters.ShowsMemory()) << "after the last card in use: memory again";
  // Cards cleared for later tests.
  storage.cards[0] = StorageCard{};
  storage.cards[1] = StorageCard{};

  // Bars: three rows of distinct colours, 20 x 3 pixels each.
  const COLORREF rows[3] = {RGB(10, 20, 30), RGB(40, 50, 60), RGB(70, 80, 90)};
  // A 20 x 9 strip of the three rows, 3 pixels each.
  ChartCanvas bars(20, 9);
  for (int r = 0; r < 3; ++r) {
    const RECT row{0, r * 3, 20, r * 3 + 3};
    HBRUSH brush = CreateSolidBrush(rows[r]);
    FillRect(bars.dc, &row, brush);
    DeleteObject(brush);
  }
  ChartCanvas out(20, 3);
  // 150 is held to 100: the third row across all 20 pixels.
  DrawTitleBarBar(out.dc, 0, 0, bars.dc, 20, 9, 150, 0, 1);
  EXPECT_EQ(GetPixel(out.dc, 0, 1), rows[2]) << "above 100: the third row whole";
  EXPECT_EQ(GetPixel(out.dc, 19, 1), rows[2]);
  // At 50, columns 0 to 9 show the middle row and the rest the first.
  DrawTitleBarBar(out.dc, 0, 0, bars.dc, 20, 9, 50, 0, 1);
  EXPECT_EQ(GetPixel(out.dc, 9, 1), rows[1]) << "the cut row over the first half";
  EXPECT_EQ(GetPixel(out.dc, 10, 1), rows[0]) << "the full row beyond it";
}

TEST(AlertSounds, InstalledOnceAndTheLowBatteryAlertPlaysOnce) {
  ce::testing::UseVirtualClock(100000, 0);
  // Installed by this run, not found from an earlier one in the process.
  wchar_t root[MAX_PATH] = {};
  // The root without a trailing backslash, so the path joins with exactly one.
  suite::IssUtility::GetInstance()->GetStorageRoot(root);
  std::wstring folder = root;
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  // The four sounds deleted first, so this run installs them itself.
  for (const wchar_t* name : kAlertSounds) DeleteFileW((folder + L"\\Application Data\\Home\\" + name).c_str());
  EXPECT_EQ(InstallAlertSounds(GetModuleHandleW(nullptr)), 4);
  EXPECT_EQ(InstallAlertSounds(GetModuleHandleW(nullptr)), 0) << "present sounds are left alone";
  HRSRC found = FindResourceW(GetModuleHandleW(nullptr), L"BIL.wav", L"WAVE");
  ASSERT_NE(found, nullptr);
  // Sample bytes of the sound: the resource less the 44 bytes of a canonical WAV header.
  const DWORD soundBytes = SizeofResource(GetModuleHandleW(nullptr), found) - 44;
  CMeterSettings& s = CMeterSettings::Get();
  // Low-battery voice on, threshold 25 percent, no repeat (vfreq row 0).
  s.vbl = 1;
  s.vblv = 25;
  s.vfreq = 0;
  {
    // A level above the threshold first: the alert is due again however an
    // earlier run in the process left the battery meter.
    ce::test::ScopedSetting high{"DEVICE_POWER_BATTERY_PERCENT", "80"};
    // 80 percent is above the threshold; both settings end with the block.
    ce::test::ScopedSetting highFlag{"DEVICE_POWER_BATTERY_FLAG", "1"};
    Battery().CheckExternal(1);
    ce::testing::AdvanceClock(11000);
  }
  // 12 percent, under 25, with flag 2.
  ce::test::ScopedSetting percent{"DEVICE_POWER_BATTERY_PERCENT", "12"};
  ce::test::ScopedSetting flag{"DEVICE_POWER_BATTERY_FLAG", "2"};
  ce::testing::KeepPlayedAudio();
  // Throws away any audio played before this point.
  ce::testing::TakePlayedAudio();
  std::size_t played = 0;
  // Three polls 11 seconds apart; only buffers at 11025 Hz count, and together they must equal one
  // playing of the sound.
  for (int poll = 0; poll < 3; ++poll) {
    Battery().CheckExternal(1);
    ce::testing::AdvanceClock(11000);
    for (const auto& buffer : ce::testing::TakePlayedAudio()) {
      if (buffer.format.rate == 11025) played += buffer.bytes.size();
    }
  }
  EXPECT_EQ(played, soundBytes) << "the low-battery sound, once while the level stays low";
  ce::testing::UseRealClock();
}

TEST_F(MeterDialogs, NetworkCountersRepaintOnlyOnTheInfoPageAndOnlyWhenChanged) {
  ce::test::ScopedSetting interfaces{"DEVICE_NETWORK_INTERFACES", "eth1"};
  ce::test::ScopedSetting received{"DEVICE_NETWORK_ETH1_IN_OCTETS", "1000"};
  ce::testing::ReloadDevice();
  CNetworkInfoDialog& dialog = CNetworkInfoDialog::Get();
  // Sets the received counter, marks the info page valid, sends the network timer and reports
  // whether the page was invalidated.
  auto tick = [&dialog](const char* octets) {
    ::setenv("DEVICE_NETWORK_ETH1_IN_OCTETS", octets, 1);
    ce::testing::ReloadDevice();
    HWND info = dialog.Page(0);
    ValidateRect(info, nullptr);
    SendMessageW(dialog.Window(), WM_TIMER, kNetworkTimer, 0);
    RECT update{};
    return GetUpdateRect(info, &update, FALSE) != FALSE;
  };
  // Each starts opposite to the expected result, so a step that never ran fails.
  bool same = true, changed = false, hidden = true;
  Drive([&] { return dialog.Show(nullptr); }, {[&] {
          UpdateWindow(dialog.Page(0));  // the counters as first painted
          // Same counter as painted: no invalidation expected.
          same = tick("1000");
          UpdateWindow(dialog.Page(0));
          changed = tick("2000");
          UpdateWindow(dialog.Page(0));
          // The network page shown; the counter 3000 must not be read there.
          Command(dialog.Window(), 40012);
          tick("3000");
          hidden = dialog.Info().bytesReceived == 3000;
          Back(dialog.Window());
        }});
  EXPECT_FALSE(same) << "unchanged counters: no repaint";
  EXPECT_TRUE(changed);
  EXPECT_FALSE(hidden) << "the Network page shown: the counters are not read";
  ce::testing::ReloadDevice();
}

}  // namespace
