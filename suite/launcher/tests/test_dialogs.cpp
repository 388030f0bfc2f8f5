// The settings dialog's line rules, and the settings, custom link and icons
// dialogs run modally on the headless device.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>

#include "bar_settings.h"
#include "chimer.h"
#include "control_pixels.h"
#include "ce/windows.h"
#include "ce/testing.h"
#include "icon_details_popup.h"
#include "icons_dialog.h"
#include "launcher_state.h"
#include "obj_bar.h"
#include "obj_icons.h"
#include "program_list.h"
#include "reminder_player.h"
#include "screen_checks.h"
#include "settings_dialog.h"
#include "stderr_of.h"
#include "sweepkit.h"
#include "tool_host.h"
#include "tuneup.h"

namespace {

using namespace tessivo;

std::deque<std::function<void()>> g_steps;
RECT* g_popupRect = nullptr;
UINT_PTR g_timer = 0;

void CALLBACK StepTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (g_steps.empty()) {
    KillTimer(nullptr, g_timer);
    g_timer = 0;
    return;
  }
  auto step = std::move(g_steps.front());
  g_steps.pop_front();
  step();
}

// Runs each step in turn inside the next modal loop, one a timer tick.
void RunSteps(std::initializer_list<std::function<void()>> steps) {
  for (const auto& step : steps) g_steps.push_back(step);
  if (g_timer == 0) g_timer = SetTimer(nullptr, 0, 50, StepTimer);
}

using ce::test::StderrOf;

// What `run` writes to standard error while the device takes no file larger
// than a byte (full): every write of the registry's file fails.
std::string OnAFullDevice(const std::function<void()>& run) {
  const auto ignored = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit full{1, limit.rlim_max};
  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
  const std::string told = StderrOf(run);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::signal(SIGXFSZ, ignored);
  return told;
}

// The box that tells a refused save, after its caption.
constexpr char kRefused[] =
    ": The settings could not be saved: the device is full. The stored settings stay as they were.";

class Host : public ToolHost {
 public:
  HINSTANCE Module() override { return GetModuleHandleW(nullptr); }
  HWND BarWindow() override { return bar; }
  ToolOptions& Options() override { return BarSettings().options; }
  LONG SaveOptions() override { return BarSettings().SaveOptions(); }
  LONG SaveAll() override {
    LONG status = ERROR_SUCCESS;
    BarSettings().SaveIcons(&status);
    return status;
  }
  HeaderLook Header() override { return {}; }
  void GradientColours(COLORREF*, COLORREF*) override {}
  int BarWidth() override { return 240; }
  CReminderPlayer* ReminderPlayer() override { return player; }

  HWND bar = nullptr;
  CReminderPlayer* player = nullptr;
};

TEST(LineRules, ChoicesKeepTheLinesWithinTheBar) {
  struct Case {
    const char* what;
    DWORD numLines, ns, sw;
    int list;  // 1006 static, 1009 scrolling, 1010 width, 0 Done
    DWORD chosen;
    DWORD wantLines, wantNs, wantSw;
  };
  const Case cases[] = {
      {"3 static with 2 scrolling", 0, 2, 1, 1006, 3, 3, 2, 1},
      {"10 static with 2 scrolling leaves 8", 0, 2, 1, 1006, 10, 8, 2, 1},
      {"11 static is refused", 1, 2, 1, 1006, 11, 1, 2, 1},
      {"scrolling past ten in all", 8, 0, 0, 1009, 5, 8, 2, 0},
      {"as many shown as in all becomes 1", 0, 2, 3, 1009, 3, 0, 3, 1},
      {"more shown than in all becomes one fewer", 0, 0, 4, 1009, 3, 0, 3, 2},
      {"a width the rule would change is refused", 0, 4, 1, 1010, 4, 0, 4, 1},
      {"a width within the rule", 0, 4, 1, 1010, 3, 0, 4, 3},
      {"width 6 is refused", 0, 8, 2, 1010, 6, 0, 8, 2},
      {"Done with no lines keeps one static line", 0, 0, 1, 0, 0, 1, 0, 0},
      {"Done without scrolling lines shows none", 2, 0, 1, 0, 0, 2, 0, 0},
  };
  for (const Case& c : cases) {
    CBarSettings& s = BarSettings();
    s.numLines = c.numLines;
    s.ns = c.ns;
    s.sw = c.sw;
    if (c.list == 1006) LineRules::ChooseStatic(s, c.chosen);
    if (c.list == 1009) LineRules::ChooseScrolling(s, c.chosen);
    if (c.list == 1010) LineRules::ChooseWidth(s, c.chosen);
    if (c.list == 0) LineRules::Finish(s);
    EXPECT_EQ(s.numLines, c.wantLines) << c.what;
    EXPECT_EQ(s.ns, c.wantNs) << c.what;
    EXPECT_EQ(s.sw, c.wantSw) << c.what;
  }
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteKeyW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\Tessivo");
    BarSettings().Open();
    BarSettings().SetDefaultLayout();
    BarSettings().options = ToolOptions{};
    SetToolHost(&m_host);
  }
  void TearDown() override {
    SetToolHost(nullptr);
    CSettingsDialog::DeleteInstance();
    CIconsDialog::DeleteInstance();
    CCustomLinkDialog::DeleteInstance();
  }
  static void Select(HWND dialog, int id, const wchar_t* text) {
    const LRESULT index =
        SendDlgItemMessageW(dialog, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
  }
  Host m_host;
};

// Every dialog of the launcher whose Done saves settings, and the controls
// that store their value at once (Tuneup's, Sweepkit's auto clean), with the
// device refusing the registry's file (full): the person is told in a box
// that nothing was saved, the settings read back from the registry are the
// ones stored before, none of the dialog's (the line counts, the icon items,
// the tools' options, Tuneup's values alike), and the program goes on with
// those: the dialog opened again shows them, a control shows them at once,
// Chimer's reminder player is not armed, Sweepkit's clean cleans what is
// stored, and no soft reset is asked for a change that was not made.
TEST_F(Dialogs, ASaveTheRegistryRefusesIsToldAndLeavesNothingOfIt) {
  using Check = std::function<void(HWND)>;
  const Check done = [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, 40028, 0); };
  // Another entry of a Tuneup list chosen, as a person does.
  const auto chooseAnother = [](int id) {
    return [id](HWND dialog) {
      const int count = static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0));
      ASSERT_GE(count, 2);
      const int before = CToolLogic::GetListSelection(dialog, id);
      CToolLogic::SetListSelection(dialog, id, (before + 1) % count);
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
      EXPECT_EQ(CToolLogic::GetListSelection(dialog, id), before) << "shows what is stored";
      PostMessageW(dialog, WM_COMMAND, kCmdDone, 0);
    };
  };
  const struct {
    const char* name;
    std::function<void()> show;    // runs the dialog until it ends
    std::function<HWND()> window;  // the dialog while it runs
    Check act = nullptr;           // Done unless given
    Check reopened = nullptr;      // the dialog opened again, after the refusal
    bool all = true;               // the save holds every setting, not the options alone
  } rows[] = {
      {"settings", [] { CSettingsDialog::Instance()->Show(nullptr); },
       [] { return CSettingsDialog::Existing()->Window(); }, nullptr,
       [](HWND dialog) {
         WCHAR text[8] = {};
         EXPECT_TRUE(CToolLogic::GetListText(dialog, 1006, text, 8));
         EXPECT_STREQ(text, L"1") << "the static lines stored";
       }},
      {"icons", [] { CIconsDialog::Instance()->Show(nullptr); }, [] { return CIconsDialog::Existing()->Window(); },
       nullptr,
       [](HWND dialog) {
         UpdateWindow(GetDlgItem(dialog, 1042));
         WCHAR text[MAX_PATH] = {};
         GetDlgItemTextW(dialog, 1007, text, MAX_PATH);
         EXPECT_STREQ(text, L"X") << "the first slot's program stored";
       }},
      {"chimer", [] { CChimerDialog::Instance()->Show(nullptr); }, [] { return CChimerDialog::Existing()->Window(); },
       [](HWND dialog) {
         CheckDlgButton(dialog, kIdChimerEnable, BST_CHECKED);
         PostMessageW(dialog, WM_COMMAND, kCmdDone, 0);
       },
       [](HWND dialog) {
         EXPECT_EQ(IsDlgButtonChecked(dialog, kIdChimerEnable), static_cast<UINT>(BST_UNCHECKED));
         WCHAR text[MAX_PATH] = {};
         EXPECT_TRUE(CToolLogic::GetListText(dialog, kIdCalendarSound, text, MAX_PATH));
         EXPECT_STREQ(text, L"Alarm4");
       },
       false},
      {"sweepkit", [] { CSweepkitDialog::Instance()->Show(nullptr); },
       [] { return CSweepkitDialog::Existing()->Window(); }, nullptr,
       [](HWND dialog) { EXPECT_EQ(IsDlgButtonChecked(dialog, kIdCleanTemp), static_cast<UINT>(BST_UNCHECKED)); },
       false},
      {"sweepkit's clean", [] { CSweepkitDialog::Instance()->Show(nullptr); },
       [] { return CSweepkitDialog::Existing()->Window(); },
       [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, kCmdClean, 0); }, nullptr, false},
      {"sweepkit's auto clean", [] { CSweepkitDialog::Instance()->Show(nullptr); },
       [] { return CSweepkitDialog::Existing()->Window(); },
       [](HWND dialog) {
         CheckDlgButton(dialog, kIdAutoClean, BST_CHECKED);
         SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kIdAutoClean, BN_CLICKED), 0);
         EXPECT_EQ(IsDlgButtonChecked(dialog, kIdAutoClean), static_cast<UINT>(BST_UNCHECKED))
             << "shows what is stored";
         EXPECT_EQ(GetToolHost()->Options().AC, 0u);
         PostMessageW(dialog, WM_COMMAND, 40028, 0);
       },
       nullptr, false},
      {"tuneup", [] { CTuneupDialog::Instance()->Show(nullptr); }, [] { return CTuneupDialog::Existing()->Window(); },
       nullptr,
       [](HWND dialog) { EXPECT_EQ(IsDlgButtonChecked(dialog, kIdJugglerButton), static_cast<UINT>(BST_CHECKED)); }},
      {"tuneup's ClearType", [] { CTuneupDialog::Instance()->Show(nullptr); },
       [] { return CTuneupDialog::Existing()->Window(); },
       [](HWND dialog) {
         CheckDlgButton(dialog, kIdClearType, BST_CHECKED);
         SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kIdClearType, BN_CLICKED), 0);
         EXPECT_EQ(IsDlgButtonChecked(dialog, kIdClearType), static_cast<UINT>(BST_UNCHECKED))
             << "shows what is stored";
         PostMessageW(dialog, WM_COMMAND, kCmdDone, 0);
       }},
      {"tuneup's system font", [] { CTuneupDialog::Instance()->Show(nullptr); },
       [] { return CTuneupDialog::Existing()->Window(); }, chooseAnother(kIdSystemFont)},
      {"tuneup's title bar", [] { CTuneupDialog::Instance()->Show(nullptr); },
       [] { return CTuneupDialog::Existing()->Window(); }, chooseAnother(kIdTitleBarDisplay)},
  };
  const auto clearType = [] {
    HKEY key = nullptr;
    DWORD value = 0xDEADBEEF;
    DWORD size = sizeof value;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Shell", 0, KEY_READ, &key) == ERROR_SUCCESS) {
      RegQueryValueExW(key, L"Cleartype", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
      RegCloseKey(key);
    }
    return value;
  };
  // The key of the title bar's option, which Tuneup opens as it is made.
  HKEY shell = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Shell", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &shell, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(shell);
  CTuneupDialog::DeleteInstance();
  // Chimer's player, on a window that stands for the bar's.
  HWND bar = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  CReminderPlayer player(bar, false);
  m_host.bar = bar;
  m_host.player = &player;
  // Sounds Chimer lists, and a folder for Sweepkit to clean.
  CreateDirectoryW(L"\\Windows", nullptr);
  for (const wchar_t* sound : {L"\\Windows\\Alarm1.wav", L"\\Windows\\Alarm4.wav"}) {
    CloseHandle(CreateFileW(sound, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  }
  CreateDirectoryW(L"\\Temp", nullptr);
  CBarSettings& settings = BarSettings();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // What is stored before.
    settings.SetDefaultLayout();
    settings.numLines = 1;
    settings.options = ToolOptions{};
    settings.options.NT = 0;
    settings.options.CT = 0;
    settings.Item(0).Set(L"\\x.exe", nullptr, L"X", nullptr, 0);
    ASSERT_TRUE(settings.SaveIcons());
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    const DWORD clearTypeBefore = clearType();
    HANDLE temp = CreateFileW(L"\\Temp\\kept.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(temp, INVALID_HANDLE_VALUE);
    CloseHandle(temp);
    // What the dialog is to save.
    settings.numLines = 3;
    settings.options.CT = 1;
    settings.options.CW = 0;
    lstrcpyW(settings.options.NWC, L"Alarm1");
    settings.Item(0).Set(L"\\y.exe", nullptr, L"Y", nullptr, 0);

    RunSteps({[&row, &done] { (row.act ? row.act : done)(row.window()); }});
    const std::string told = OnAFullDevice(row.show);
    const std::size_t at = told.find(kRefused);
    ASSERT_NE(at, std::string::npos) << told;
    EXPECT_TRUE(at > 0 && told[at - 1] != '\n') << "the box has no caption: " << told;
    EXPECT_EQ(told.find("soft reset"), std::string::npos) << "nothing was changed: " << told;
    CBarSettings stored;
    ASSERT_TRUE(stored.Load());
    EXPECT_EQ(stored.numLines, 1u);
    EXPECT_EQ(stored.options.NT, 0u);
    EXPECT_EQ(stored.options.CT, 0u);
    EXPECT_EQ(stored.Item(0).Path(), L"\\x.exe");
    EXPECT_EQ(clearType(), clearTypeBefore);
    // In force: what is stored, not the dialog's (the options alone for a
    // save of the options).
    EXPECT_EQ(settings.options.NT, 0u);
    EXPECT_EQ(settings.options.CT, 0u);
    EXPECT_EQ(settings.options.CW, 1u);
    EXPECT_STREQ(settings.options.NWC, L"Alarm4");
    EXPECT_EQ(settings.numLines, row.all ? 1u : 3u);
    EXPECT_EQ(settings.Item(0).Path(), row.all ? L"\\x.exe" : L"\\y.exe");
    EXPECT_FALSE(KillTimer(bar, kMinuteTimer)) << "Chimer's player was armed";
    EXPECT_NE(GetFileAttributesW(L"\\Temp\\kept.tmp"), INVALID_FILE_ATTRIBUTES) << "a folder not chosen was cleaned";
    // Written once the device takes it again.
    EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    if (row.reopened) {
      RunSteps({[&row] {
        HWND dialog = row.window();
        row.reopened(dialog);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      }});
      row.show();
    }
  }
  m_host.player = nullptr;
  m_host.bar = nullptr;
  DestroyWindow(bar);
  DeleteFileW(L"\\Temp\\kept.tmp");
  CChimerDialog::DeleteInstance();
  CSweepkitDialog::DeleteInstance();
  CTuneupDialog::DeleteInstance();
}

// On a first run no icon item is stored and the bar shows the set a new
// device starts with; an icons dialog's Done the registry refuses there puts
// that set back, as the bar shows it after a start.
TEST_F(Dialogs, IconsDoneRefusedOnAFirstRunLeavesTheNewDevicesSet) {
  ProgramList().Prepare();
  ProgramList().Rebuild();
  Bar().LoadBar(nullptr);
  const std::wstring first = BarSettings().Item(0).Name();
  ASSERT_FALSE(first.empty());
  std::wstring other;
  for (int i = 0; i < ProgramList().Count() && other.empty(); ++i) {
    const std::wstring& name = ProgramList().Entry(i).name;
    if (name != first && name != ProgramList().CustomLinkText()) other = name;
  }
  RunSteps({[&other] {
    HWND dialog = CIconsDialog::Existing()->Window();
    EXPECT_TRUE(CIconsDialog::Existing()->ChooseProgram(dialog, other.c_str()));
    PostMessageW(dialog, WM_COMMAND, 40028, 0);
  }});
  const std::string told = OnAFullDevice([] { CIconsDialog::Instance()->Show(nullptr); });
  EXPECT_NE(told.find(kRefused), std::string::npos) << told;
  EXPECT_EQ(BarSettings().Item(0).Name(), first);
}

TEST_F(Dialogs, SettingsDoneWritesAndCancelRestores) {
  CBarSettings& settings = BarSettings();
  settings.SetDefaultLayout();
  settings.Item(0).Set(L"\\x.exe", nullptr, L"X", nullptr, 0);
  RunSteps({[] {
              HWND d = CSettingsDialog::Existing()->Window();
              Select(d, 1006, L"3");
              CheckDlgButton(d, 1005, BST_CHECKED);
              SendMessageW(d, WM_COMMAND, MAKEWPARAM(1005, BN_CLICKED), 0);
            },
            [] { PostMessageW(CSettingsDialog::Existing()->Window(), WM_COMMAND, 40028, 0); }});
  EXPECT_EQ(CSettingsDialog::Instance()->Show(nullptr), 0);
  EXPECT_EQ(settings.numLines, 3u);
  EXPECT_EQ(settings.date, 1u);
  CBarSettings stored;
  ASSERT_TRUE(stored.Load()) << "Done writes the settings";
  EXPECT_EQ(stored.numLines, 3u);

  RunSteps({[] { Select(CSettingsDialog::Existing()->Window(), 1009, L"0"); },
            [] { PostMessageW(CSettingsDialog::Existing()->Window(), WM_COMMAND, 40046, 0); }});
  EXPECT_EQ(CSettingsDialog::Instance()->Show(nullptr), 0);
  EXPECT_EQ(settings.ns, 2u) << "Cancel puts the lines back";
  EXPECT_EQ(settings.numLines, 3u);
}

// The settings open with the focus on "Show date", so the first Space a
// person presses toggles it, and Done stores it.
TEST_F(Dialogs, SettingsOpenOnShowDateAndSpaceTogglesIt) {
  CBarSettings& settings = BarSettings();
  settings.date = 0;
  static HWND focused = nullptr;
  static UINT shown = BST_UNCHECKED;
  RunSteps({[] {
              HWND d = CSettingsDialog::Existing()->Window();
              focused = GetFocus() == GetDlgItem(d, 1005) ? GetFocus() : nullptr;
              // The key goes where a person's key goes: to the focus.
              PostMessageW(GetFocus(), WM_KEYDOWN, VK_SPACE, 0x00390001);
              PostMessageW(GetFocus(), WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0390001u));
            },
            [] {
              HWND d = CSettingsDialog::Existing()->Window();
              shown = IsDlgButtonChecked(d, 1005);
              PostMessageW(d, WM_COMMAND, 40028, 0);
            }});
  EXPECT_EQ(CSettingsDialog::Instance()->Show(nullptr), 0);
  EXPECT_NE(focused, nullptr) << "the focus starts elsewhere";
  EXPECT_EQ(shown, static_cast<UINT>(BST_CHECKED));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\Tessivo", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD stored = 0;
  DWORD size = sizeof stored;
  EXPECT_EQ(RegQueryValueExW(key, L"Date", nullptr, nullptr, reinterpret_cast<BYTE*>(&stored), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(stored, 1u) << "Done stores the date shown";
}

// The settings dialog erases itself after each change: its labels, lists
// and boxes all show again (the change here keeps the same line count).
TEST_F(Dialogs, SettingsShowEveryControlAgainAfterAChange) {
  static std::vector<std::vector<COLORREF>> before;
  static std::vector<std::vector<COLORREF>> after;
  RunSteps({[] { UpdateWindow(CSettingsDialog::Existing()->Window()); },
            [] {
              HWND d = CSettingsDialog::Existing()->Window();
              before = ce::test::ControlPixels(d);
              wchar_t text[16] = {};
              const LRESULT at = SendDlgItemMessageW(d, 1006, CB_GETCURSEL, 0, 0);
              SendDlgItemMessageW(d, 1006, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
              Select(d, 1006, text);
            },
            [] {
              HWND d = CSettingsDialog::Existing()->Window();
              after = ce::test::ControlPixels(d);
              PostMessageW(d, WM_COMMAND, 40046, 0);
            }});
  CSettingsDialog::Instance()->Show(nullptr);
  EXPECT_GE(before.size(), 6u);
  EXPECT_TRUE(before == after);
}

TEST_F(Dialogs, IconsDialogChoosesPrograms) {
  CBarSettings& settings = BarSettings();
  settings.SetDefaultLayout();
  ProgramList().Prepare();
  ProgramList().Rebuild();
  settings.Item(0).Set(L"\\Windows\\settings.exe", L"clock.cpl.xml", L"Date and Time", nullptr, 216);
  RunSteps({[] {
              CIconsDialog* dialog = CIconsDialog::Existing();
              HWND d = dialog->Window();
              // The same program, in another case: nothing changes.
              EXPECT_FALSE(dialog->ChooseProgram(d, L"DATE AND TIME"));
              EXPECT_TRUE(dialog->ChooseProgram(d, L"Owner Information"));
              EXPECT_FALSE(dialog->ChooseProgram(d, L"No such program"));
            },
            [] {
              // The custom link entry: its dialog is cancelled, the slot still
              // becomes a custom link with what that dialog holds.
              CCustomLinkDialog* link = CCustomLinkDialog::Instance();
              wcscpy(link->path, L"\\Program Files\\Tool\\tool.exe");
              wcscpy(link->parameters, L"-fast");
              g_steps.push_front(
                  [] { PostMessageW(CCustomLinkDialog::Existing()->Window(), WM_COMMAND, IDCANCEL, 0); });
              CIconsDialog::Existing()->ChooseProgram(CIconsDialog::Existing()->Window(),
                                                      ProgramList().CustomLinkText().c_str());
            },
            [] { PostMessageW(CIconsDialog::Existing()->Window(), WM_COMMAND, 40046, 0); }});
  CIconsDialog::Instance()->Show(nullptr);
  EXPECT_EQ(settings.Item(0).Name(), ProgramList().CustomLinkText());
  EXPECT_EQ(settings.Item(0).Path(), L"\\Program Files\\Tool\\tool.exe");
  EXPECT_EQ(settings.Item(0).Parameters(), L"-fast");
  CBarSettings stored;
  EXPECT_FALSE(stored.Load()) << "Cancel writes nothing";
}

// The custom link dialog takes the front from the icons dialog seconds
// after it opened: the icons dialog waits for it and stays open, its slot
// shows the path typed, and Done stores it.
TEST_F(Dialogs, IconsDialogStaysOpenThroughTheCustomLinkDialog) {
  ce::testing::UseVirtualClock(100000, 134100000000000000ull);
  CBarSettings& settings = BarSettings();
  settings.SetDefaultLayout();
  ProgramList().Prepare();
  ProgramList().Rebuild();
  static bool openAfterLink;
  static std::wstring shownPath;
  openAfterLink = false;
  shownPath.clear();
  RunSteps({[] { ce::testing::AdvanceClock(2000); },
            [] {
              g_steps.push_front([] {
                HWND link = CCustomLinkDialog::Existing()->Window();
                ASSERT_NE(link, nullptr);
                HWND edit = GetDlgItem(link, 1025);
                for (wchar_t c : std::wstring(L"\\Program Files\\Tool\\tool.exe")) SendMessageW(edit, WM_CHAR, c, 1);
                PostMessageW(link, WM_COMMAND, 40028, 0);
              });
              // The user picks the custom link entry in the program list.
              HWND d = CIconsDialog::Existing()->Window();
              const LRESULT at = SendDlgItemMessageW(d, 1000, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                     reinterpret_cast<LPARAM>(ProgramList().CustomLinkText().c_str()));
              SendDlgItemMessageW(d, 1000, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
              SendMessageW(d, WM_COMMAND, MAKEWPARAM(1000, LBN_SELCHANGE), 0);
            },
            [] {
              HWND d = CIconsDialog::Existing()->Window();
              openAfterLink = d != nullptr && IsWindowVisible(d);
              if (!openAfterLink) return;
              UpdateWindow(d);
              wchar_t text[MAX_PATH] = {};
              GetDlgItemTextW(d, 1008, text, MAX_PATH);
              shownPath = text;
              PostMessageW(d, WM_COMMAND, 40028, 0);
            }});
  CIconsDialog::Instance()->Show(nullptr);
  g_steps.clear();
  ce::testing::UseRealClock();
  EXPECT_TRUE(openAfterLink) << "the icons dialog closed itself behind the custom link dialog";
  EXPECT_EQ(shownPath, L"\\Program Files\\Tool\\tool.exe");
  CBarSettings stored;
  ASSERT_TRUE(stored.Load()) << "Done writes the slots";
  EXPECT_EQ(stored.Item(0).Name(), ProgramList().CustomLinkText());
  EXPECT_EQ(stored.Item(0).Path(), L"\\Program Files\\Tool\\tool.exe");
}

// Opened a second time, the icons dialog's area is the live copy of the bar
// again: its window procedure is the dialog's, as at the first opening, and
// the right key moves the selection one column on.
TEST_F(Dialogs, IconsDialogOpenedAgainDrivesItsAreaAgain) {
  BarSettings().SetDefaultLayout();
  LONG_PTR procedures[2] = {};
  int moved[2] = {-9, -9};
  for (int opening = 0; opening < 2; ++opening) {
    RunSteps({[] {},
              [&procedures, &moved, opening] {
                HWND area = GetDlgItem(CIconsDialog::Existing()->Window(), 1042);
                ASSERT_NE(area, nullptr);
                procedures[opening] = GetWindowLongPtrW(area, GWL_WNDPROC);
                int before = -1, after = -1, row = -1;
                Icons().FindSelectedCell(&before, &row);
                SendMessageW(area, WM_KEYDOWN, VK_RIGHT, 0);
                Icons().FindSelectedCell(&after, &row);
                moved[opening] = after - before;
              },
              [] { PostMessageW(CIconsDialog::Existing()->Window(), WM_COMMAND, 40046, 0); }});
    CIconsDialog::Instance()->Show(nullptr);
  }
  EXPECT_NE(procedures[0], 0);
  EXPECT_EQ(procedures[1], procedures[0]);
  EXPECT_EQ(moved[0], 1);
  EXPECT_EQ(moved[1], 1);
}

// Opens the dialog, checks that its texts fit and writes its screen, and
// closes it with `close`.
template <typename Dialog>
void CheckScreen(const char* name, WPARAM close) {
  RunSteps({[] { UpdateWindow(Dialog::Existing()->Window()); },
            [name, close] {
              HWND d = Dialog::Existing()->Window();
              test::ExpectTextsFit(d);
              test::SaveScreen(name);
              PostMessageW(d, WM_COMMAND, close, 0);
            }});
  Dialog::Instance()->Show(nullptr);
}

// The settings, icons and custom link dialogs show every label whole (the
// screens are written for a look when asked, see screen_checks.h).
TEST_F(Dialogs, ScreensShowEveryTextWhole) {
  BarSettings().SetDefaultLayout();
  ProgramList().Prepare();
  ProgramList().Rebuild();
  CheckScreen<CSettingsDialog>("settings", 40046);
  CheckScreen<CIconsDialog>("icons", 40046);
  CheckScreen<CCustomLinkDialog>("custom_link", IDCANCEL);
}

// A slot whose path wraps: the parameters show whole on the line after the
// path, drawn as the label's font draws them, and the program list starts
// below them (this runs on the small and the large screen). A path too long
// for the room left above the list keeps its end.
TEST_F(Dialogs, ScreensShowAWrappedPathsParametersClearOfTheList) {
  struct Case {
    const wchar_t* path;
    const char* what;
    const char* screen;
  };
  const Case cases[] = {
      {L"\\Storage Card\\Program Files\\Field Notes Companion\\notes.exe", "a path over three lines",
       "icons_wrapped_path"},
      {L"\\Storage Card\\My Documents\\Field Work\\Spring Survey\\North Valley Plots\\Second Visit\\Old Copies"
       L"\\Kept For Reference\\Program Files\\Field Notes Companion\\Version Two\\notes.exe",
       "a path longer than the room", "icons_long_path"},
  };
  static const wchar_t* const kParameters = L"-open last";
  struct Seen {
    const char* screen = nullptr;
    std::wstring path;  // the path as the label shows it
    int pathLines = 0;
    int mismatches = -1;
    int listBelow = -1;
  };
  static Seen seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BarSettings().SetDefaultLayout();
    BarSettings().Item(0).Set(c.path, kParameters, L"Field Notes", nullptr, 0);
    ProgramList().Prepare();
    ProgramList().Rebuild();
    seen = Seen{};
    seen.screen = c.screen;
    RunSteps({[] { UpdateWindow(CIconsDialog::Existing()->Window()); },
              [] {
                HWND d = CIconsDialog::Existing()->Window();
                HWND label = GetDlgItem(d, 1008);
                RECT shown;
                RECT list;
                RECT client;
                GetWindowRect(label, &shown);
                GetWindowRect(GetDlgItem(d, 1000), &list);
                GetClientRect(label, &client);
                wchar_t text[2 * MAX_PATH + 4] = {};
                GetWindowTextW(label, text, 2 * MAX_PATH + 4);
                seen.path = text;
                seen.path.resize(std::min(seen.path.size(), seen.path.find(L"\r\n")));
                HDC screen = GetDC(label);
                HDC dc = CreateCompatibleDC(screen);
                HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, 200);
                ReleaseDC(label, screen);
                HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
                HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
                TEXTMETRICW metrics{};
                GetTextMetricsW(dc, &metrics);
                RECT path = {0, 0, client.right, 0};
                DrawTextW(dc, seen.path.c_str(), -1, &path, DT_LEFT | DT_WORDBREAK | DT_CALCRECT);
                seen.pathLines = path.bottom / metrics.tmHeight;
                // The parameters line as the label draws it, on its white.
                RECT line = {0, 0, client.right, metrics.tmHeight};
                FillRect(dc, &line, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, RGB(0, 0, 0));
                DrawTextW(dc, kParameters, -1, &line, DT_LEFT | DT_WORDBREAK);
                const int top = shown.top + seen.pathLines * metrics.tmHeight;
                seen.mismatches = 0;
                for (int y = 0; y < metrics.tmHeight; ++y) {
                  for (int x = 0; x < client.right; ++x) {
                    if (ce::testing::ScreenPixel(shown.left + x, top + y) != GetPixel(dc, x, y)) ++seen.mismatches;
                  }
                }
                seen.listBelow = list.top - (top + metrics.tmHeight);
                SelectObject(dc, oldFont);
                SelectObject(dc, oldBitmap);
                DeleteObject(bitmap);
                DeleteDC(dc);
                test::ExpectTextsFit(d);
                test::SaveScreen(seen.screen);
                PostMessageW(d, WM_COMMAND, 40046, 0);
              }});
    CIconsDialog::Instance()->Show(nullptr);
    const int across = GetSystemMetrics(SM_CXSCREEN);
    ASSERT_GE(seen.pathLines, 2) << "the path wraps at " << across << " pixels across";
    EXPECT_EQ(seen.mismatches, 0) << "the parameters line is cut at " << across << " pixels across";
    EXPECT_GE(seen.listBelow, 0) << "the program list covers the parameters line at " << across << " pixels across";
    const std::wstring tail = L"\\notes.exe";
    EXPECT_TRUE(seen.path.size() >= tail.size() && seen.path.ends_with(tail)) << "the path keeps its end";
  }
}

TEST(IconDetails, PlacedUnderTheIconOrAboveItAndGoneAfterFiveSeconds) {
  ce::testing::UseVirtualClock(100000, 134100000000000000ull);
  State().screenWidth = 240;
  BarSettings().Item(4).Set(L"\\Windows\\pword.exe", nullptr, L"WORD: Notes", nullptr, 0);
  State().tappedIndex = 4;
  struct Case {
    int iconTop;
    int windowTop;
  };
  for (const Case& c : {Case{40, 40 + 26 + 10}, Case{200, 200 + 26 - 120 + 10}}) {
    RECT placed = {};
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      RECT* out = g_popupRect;
      GetWindowRect(CIconDetailsPopup::Instance().Window(), out);
    });
    g_popupRect = &placed;
    const DWORD start = GetTickCount();
    EXPECT_EQ(CIconDetailsPopup::Instance().Show(nullptr, c.iconTop), 0);
    const DWORD shown = GetTickCount() - start;
    (void)timer;
    EXPECT_EQ(placed.top, c.windowTop) << c.iconTop;
    EXPECT_EQ(placed.left, 5);
    EXPECT_EQ(placed.right - placed.left, 230);
    EXPECT_GE(shown, 5000u) << "closes by itself after five seconds";
    EXPECT_LT(shown, 6000u);
  }
  ce::testing::UseRealClock();
}

}  // namespace
