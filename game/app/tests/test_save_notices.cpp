// Kestrune's saves as a person meets them: a damaged careers file keeps
// its careers through the next new career and is told of once; files that
// cannot be read are left as they are through a start and a quit; a save
// that fails is told of in the game's own message box.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ce/strconv.h"
#include "ce/testing.h"
#include "ce/windows.h"
#include "ks_main.h"
#include "main_menu.h"
#include "program.h"
#include "program_fixture.h"
#include "pump.h"
#include "save_test_support.h"
#include "screens.h"
#include "saves/byte_io.h"
#include "saves/save_file.h"
#include "saves/save_store.h"
#include "screens/career_new.h"
#include "screens/career_select.h"
#include "screens/in_game_menu.h"
#include "screens/settings.h"
#include "simulation/pool.h"
#include "ui/choice_list.h"
#include "ui/dlg_man.h"
#include "ui/keyboard.h"
#include "ui/list_box.h"
#include "ui/message_dlg.h"

namespace {

using ks::app::test::kTick;
using ks::app::test::Pump;

class SaveNotices : public ks::app::test::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    ToMenus();
  }
  void TearDown() override {
    ks::app::SetSaveWriteLimitForTesting(-1);
    ProgramFixture::TearDown();
  }
  // The program started as a person starts it, up to its main menu.
  void Start() {
    Open();
    ToMenus();
  }
  // The program ended as its window's close ends it.
  void Quit() {
    Close();
    m_App = nullptr;
  }
  // A save's path, also while the program is not running.
  std::wstring Path(const wchar_t* name) const { return ks::app::SavePath(m_Documents, name); }
  std::string HostPath(const wchar_t* name) const {
    std::string path = ce::Utf8FromWide(Path(name));
    for (char& c : path)
      if (c == '\\') c = '/';
    return ce::testing::DeviceRoot() + path;
  }
  // Career Play's list, with whatever it has to tell first.
  ListBox* CareerList() {
    auto* select = Top<CareerSelectDlg>();
    return select == nullptr ? nullptr : static_cast<ListBox*>(select->GetChild(CareerSelectDlg::kList));
  }
  void NewCareer(const wchar_t* name) {
    ASSERT_NE(Top<CareerSelectDlg>(), nullptr);
    Top<CareerSelectDlg>()->WndProc(ui::kMsgCommand, ui::MakeCommand(CareerSelectDlg::kNewCareer, ui::kNotifyClicked),
                                    0);
    Pump(kTick);
    ASSERT_NE(Top<CareerNewDlg>(), nullptr);
    Top<CareerNewDlg>()->Pad()->SetInputText(name);
    Key(0x33);
    ASSERT_NE(Top<CareerNicknameDlg>(), nullptr);
    Key(0x33);
    ASSERT_NE(Top<CareerSelectDlg>(), nullptr) << "a fresh select screen comes back";
  }
  // Three careers saved as the game saves them.
  std::vector<std::uint8_t> ThreeCareers() {
    m_App->ScreenStack()->PopAll();
    PushCareerSelect(m_App);
    for (const wchar_t* name : {L"One", L"Two", L"Three"}) NewCareer(name);
    m_App->ScreenStack()->PopAll();
    return apptest::ReadDeviceFile(Path(ks::app::kCareersFile));
  }
  std::vector<std::string> SavedNicknames() {
    const std::vector<std::uint8_t> saved = apptest::ReadDeviceFile(Path(ks::app::kCareersFile));
    std::vector<std::string> names;
    if (saved.size() != ks::app::kCareersFileSize) return names;
    for (std::uint32_t i = 0; i < ks::app::GetU32(saved.data(), 4) && i < ks::app::kMaxCareers; ++i)
      names.emplace_back(reinterpret_cast<const char*>(saved.data() + 8 + i * ks::app::kCareerRecordSize + 44));
    return names;
  }
  ksMain* m_App = nullptr;
  std::wstring m_Documents;

 private:
  // The main menu, with no welcome pages over it.
  void ToMenus() {
    if (g_app == nullptr || m_Window == nullptr) return;  // the start failed, and said so
    m_App = g_app;
    m_Documents = m_App->Saves()->Documents();
    m_App->Prefs()[ks::app::pref::kShowWelcome] = 0;
    m_App->StartMenus();
    ASSERT_EQ(m_App->State(), AppState::kMenus);
    Pump(kTick);
  }
};

// A careers file one byte too long, and one whose count word reads 17 (the
// 13 empty slots are no careers): the next start reads the three careers,
// says once that the file was damaged and where the copy is, and the next
// new career is saved beside them. The start after that finds the file
// whole.
TEST_F(SaveNotices, ADamagedCareersFileKeepsItsCareersAndIsToldOnce) {
  const std::vector<std::uint8_t> three = ThreeCareers();
  ASSERT_EQ(three.size(), ks::app::kCareersFileSize);
  struct Case {
    const char* what;
    void (*damage)(std::vector<std::uint8_t>&);
  };
  const Case cases[] = {
      {"one byte too long", [](std::vector<std::uint8_t>& b) { b.push_back(0x0A); }},
      {"count 17", [](std::vector<std::uint8_t>& b) { ks::app::PutU32(b.data(), 4, 17); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> damaged = three;
    c.damage(damaged);
    apptest::WriteDeviceFile(Path(ks::app::kCareersFile), damaged);
    DeleteFileW((Path(ks::app::kCareersFile) + L".bad").c_str());
    Quit();
    Start();
    ASSERT_NE(PushCareerSelect(m_App), nullptr);
    auto* box = Top<MessageDlg>();
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->Title(), L"Careers Damaged");
    EXPECT_NE(std::wstring(box->Text()).find(L"3 careers were read"), std::wstring::npos) << box->Text();
    EXPECT_NE(std::wstring(box->Text()).find(L"kept as ksCareers.dat.bad"), std::wstring::npos);
    EXPECT_EQ(apptest::ReadDeviceFile(Path(ks::app::kCareersFile) + L".bad"), damaged);
    Key(0x33);
    ASSERT_NE(CareerList(), nullptr);
    EXPECT_EQ(CareerList()->GetCount(), 3);

    NewCareer(L"Four");
    EXPECT_EQ(CareerList()->GetCount(), 4) << "no phantom career fills the table";
    EXPECT_EQ(SavedNicknames(), (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(apptest::ReadDeviceFile(Path(ks::app::kCareersFile) + L".bad"), damaged) << "the file as it was";

    // The next start finds the file whole: no box.
    Quit();
    Start();
    ASSERT_NE(PushCareerSelect(m_App), nullptr);
    EXPECT_EQ(Top<MessageDlg>(), nullptr);
    ASSERT_NE(CareerList(), nullptr);
    EXPECT_EQ(CareerList()->GetCount(), 4);
    m_App->ScreenStack()->PopAll();
  }
}

// A damaged careers file of which no copy can be made is not saved over,
// and the box says no copy was made.
TEST_F(SaveNotices, ADamagedCareersFileThatCannotBeCopiedIsLeftAsItIs) {
  std::vector<std::uint8_t> damaged = ThreeCareers();
  ks::app::PutU32(damaged.data(), 4, 17);
  apptest::WriteDeviceFile(Path(ks::app::kCareersFile), damaged);
  Quit();
  ks::app::SetSaveWriteLimitForTesting(0);  // a full store: no copy fits
  Start();
  ks::app::SetSaveWriteLimitForTesting(-1);
  ASSERT_NE(PushCareerSelect(m_App), nullptr);
  auto* box = Top<MessageDlg>();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(std::wstring(box->Text()).find(L"no copy of it could be made"), std::wstring::npos) << box->Text();
  EXPECT_EQ(std::wstring(box->Text()).find(L".bad"), std::wstring::npos);
  Key(0x33);
  EXPECT_EQ(CareerList()->GetCount(), 3);
  NewCareer(L"Four");
  EXPECT_EQ(apptest::ReadDeviceFile(Path(ks::app::kCareersFile)), damaged);
  EXPECT_FALSE(apptest::DeviceFileExists(Path(ks::app::kCareersFile) + L".bad"));
}

// Files the program cannot read, at a start and a quit: each is left as it
// was, nothing is written in its place, and the person is told once of
// each. A folder in a file's place stands for what root cannot read either.
TEST_F(SaveNotices, FilesThatCannotBeReadAreLeftAsTheyWereThroughAStartAndAQuit) {
  const wchar_t* const files[] = {ks::app::kPrefsFile, ks::app::kPlayersFile, ks::app::kCareersFile};
  for (const bool folders : {true, false}) {
    SCOPED_TRACE(folders ? "folders" : "files that may not be read");
    if (!folders && ::geteuid() == 0) continue;  // root reads every file
    Quit();
    for (const wchar_t* name : files) {
      DeleteFileW(Path(name).c_str());
      if (folders) {
        ASSERT_TRUE(CreateDirectoryW(Path(name).c_str(), nullptr));
      } else {
        apptest::WriteDeviceFile(Path(name), std::vector<std::uint8_t>(100, 0x42));
        ASSERT_EQ(::chmod(HostPath(name).c_str(), 0), 0);
      }
    }
    Start();
    // The preferences and the players at the menus, the careers over
    // Career Play's list.
    std::vector<std::wstring> told;
    for (int i = 0; i < 3 && Top<MessageDlg>() != nullptr; ++i) {
      EXPECT_STREQ(Top<MessageDlg>()->Title(), L"File Not Read");
      told.emplace_back(Top<MessageDlg>()->Text());
      Key(0x33);
    }
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[0].find(L"ksPref.dat could not be read"), std::wstring::npos) << told[0];
    EXPECT_NE(told[1].find(L"ksPlayers.dat could not be read"), std::wstring::npos) << told[1];
    ASSERT_NE(PushCareerSelect(m_App), nullptr);
    ASSERT_NE(Top<MessageDlg>(), nullptr);
    EXPECT_NE(std::wstring(Top<MessageDlg>()->Text()).find(L"ksCareers.dat could not be read"), std::wstring::npos);
    Key(0x33);
    m_App->SavePrefs();
    Pump(kTick);
    EXPECT_EQ(Top<MessageDlg>(), nullptr) << "told once";
    Quit();
    for (const wchar_t* name : files) {
      struct stat st {};
      ASSERT_EQ(::lstat(HostPath(name).c_str(), &st), 0);
      EXPECT_EQ(S_ISDIR(st.st_mode), folders);
      if (!folders) {
        EXPECT_EQ(st.st_size, 100);
        ::chmod(HostPath(name).c_str(), 0600);
      }
      EXPECT_FALSE(apptest::DeviceFileExists(Path(name) + L".bad"));
      EXPECT_FALSE(apptest::DeviceFileExists(Path(name) + L".new"));
    }
    Start();
    m_App->ScreenStack()->PopAll();
    for (const wchar_t* name : files) {
      if (folders) {
        RemoveDirectoryW(Path(name).c_str());
      } else {
        DeleteFileW(Path(name).c_str());
      }
    }
  }
}

// The pixels of `shown` outside `box` that differ from `screen`.
std::size_t ChangedOutside(const std::vector<COLORREF>& shown, const std::vector<COLORREF>& screen, const RECT& box) {
  return ks::app::test::PixelsChanged(shown, screen, box, false);
}

// A career match held with a spot of two games, whose table state is then
// refused (one bit flipped in the career's record): Start begins the match
// again from the break with its spot, says so over the table, and keeps a
// copy of the careers file as it was; once told, the career no longer
// holds it.
TEST_F(SaveNotices, AHeldCareerMatchThatCannotBeResumedStartsAgainWithItsSpot) {
  ks::app::CareerRecord* career = m_App->AddCareer();
  ASSERT_NE(career, nullptr);
  std::strcpy(career->nickname.data(), "kay");
  career->matchesPlayed = 1;
  m_App->SelectCareer(0);
  ks::app::MatchSetup& setup = m_App->MatchSetup();
  setup = ks::app::MatchSetup{};
  setup.menuGame = static_cast<std::uint16_t>(ks::app::MenuGame::kEightBall);
  setup.secondPlayer = static_cast<std::uint16_t>(ks::app::SecondPlayer::kComputer);
  setup.opponent = 1;
  setup.gameGoal = 3;
  setup.spotReceived = 2;
  m_App->ScreenStack()->PopAll();
  m_App->LoadCareerMatch(StartMode::kFresh, ReturnScreen::kCareerMap);
  for (int i = 0; i < 100 && m_App->State() != AppState::kPlay; ++i) Pump(kTick);
  ASSERT_EQ(m_App->State(), AppState::kPlay);
  ASSERT_TRUE(m_App->HoldCareerGame());
  m_App->EndPlay();
  std::vector<std::uint8_t> damaged = apptest::ReadDeviceFile(Path(ks::app::kCareersFile));
  ASSERT_EQ(damaged.size(), ks::app::kCareersFileSize);
  ASSERT_EQ(damaged[8 + 31], 1) << "held";
  damaged[8 + 290] ^= 0x80;
  apptest::WriteDeviceFile(Path(ks::app::kCareersFile), damaged);
  Quit();
  Start();

  ASSERT_NE(PushCareerSelect(m_App), nullptr);
  Top<CareerSelectDlg>()->WndProc(ui::kMsgCommand, ui::MakeCommand(CareerSelectDlg::kStart, ui::kNotifyClicked), 0);
  for (int i = 0; i < 100 && Top<MessageDlg>() == nullptr; ++i) Pump(kTick);
  auto* box = Top<MessageDlg>();
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(box->Title(), L"Held Match Damaged");
  EXPECT_NE(std::wstring(box->Text())
                .find(L"could not be read, so it starts again from the break. A copy of the file "
                      L"was kept as ksCareers.dat.bad."),
            std::wstring::npos)
      << ce::Utf8FromWide(box->Text());
  EXPECT_EQ(apptest::ReadDeviceFile(Path(ks::app::kCareersFile) + L".bad"), damaged);
  ASSERT_NE(m_App->Pool(), nullptr);
  EXPECT_EQ(m_App->Pool()->rules.GamesWon[0], 2) << "the spot";
  EXPECT_EQ(m_App->ShownHud().score[0], std::wstring_view(L"2 - 3"));
  // Behind the box, the table as a frame of the match draws it.
  const std::vector<COLORREF> told = ks::app::test::Screen();
  m_App->RedrawPlay();
  EXPECT_EQ(ChangedOutside(told, ks::app::test::Screen(), box->ScreenRect()), 0u) << "the box stands over the table";
  Key(0x33);
  EXPECT_EQ(m_App->State(), AppState::kPlay) << "the match goes on";
  const std::vector<std::uint8_t> now = apptest::ReadDeviceFile(Path(ks::app::kCareersFile));
  ASSERT_EQ(now.size(), ks::app::kCareersFileSize);
  EXPECT_EQ(now[8 + 31], 0) << "the career holds no match";
  m_App->EndPlay();
}

// Every box the saves bring stands over the screen the person is on: the
// screen in front of it, drawn whole (the same pixels it shows once the box
// is answered), never a picture left from before.
TEST_F(SaveNotices, EveryNoticeStandsOverTheScreenItBelongsTo) {
  const std::wstring prefs = Path(ks::app::kPrefsFile);
  const std::wstring careers = Path(ks::app::kCareersFile);
  struct Case {
    const char* what;
    std::function<void()> show;  // leaves the box on top
    std::function<void()> after;
  };
  const Case cases[] = {
      {"a damaged careers file, over Career Play's list (not the main menu)",
       [&] {
         std::vector<std::uint8_t> damaged = ThreeCareers();
         ks::app::PutU32(damaged.data(), 4, 17);
         apptest::WriteDeviceFile(careers, damaged);
         Quit();
         Start();
         ASSERT_NE(PushCareerSelect(m_App), nullptr);
         Pump(kTick);
       },
       [] {}},
      {"a save that failed as Settings closed, over the main menu",
       [&] {
         ASSERT_NE(PushSettings(m_App), nullptr);
         Pump(kTick);
         ASSERT_TRUE(CreateDirectoryW((prefs + L".new").c_str(), nullptr));
         Key(0x33);
       },
       [&] { RemoveDirectoryW((prefs + L".new").c_str()); }},
      {"the Settings' own word on a change, over the main menu",
       [&] {
         auto* settings = dynamic_cast<SettingsDlg*>(PushSettings(m_App));
         ASSERT_NE(settings, nullptr);
         Pump(kTick);
         auto* orientation = static_cast<ChoiceList*>(settings->GetChild(SettingsDlg::kOrientation));
         orientation->SetCurSel(1 - orientation->GetCurSel());
         Key(0x33);
       },
       [&] {
         // The screen as it is held is the same for the next start.
         m_App->Prefs()[ks::app::pref::kOrientation] ^= 1;
         m_App->SavePrefs();
       }},
      {"a save that failed as a match started, over the table as it starts (not held back)",
       [&] {
         m_App->ScreenStack()->PopAll();
         ASSERT_TRUE(CreateDirectoryW((prefs + L".new").c_str(), nullptr));
         m_App->MatchSetup() = ks::app::MatchSetup{};
         m_App->MatchSetup().secondPlayer = static_cast<std::uint16_t>(ks::app::SecondPlayer::kComputer);
         m_App->LoadMatch(StartMode::kFresh, ReturnScreen::kMainMenu);
         for (int i = 0; i < 100 && Top<MessageDlg>() == nullptr; ++i) Pump(kTick);
         ASSERT_NE(m_App->PlayControl(), nullptr) << "the match has started";
       },
       [&] {
         RemoveDirectoryW((prefs + L".new").c_str());
         m_App->EndPlay();
         m_App->StartMenus();
       }},
      {"a damaged preferences file, over the main menu (not the copyright picture)",
       [&] {
         Quit();
         std::vector<std::uint8_t> damaged = apptest::ReadDeviceFile(prefs);
         damaged.push_back(7);
         apptest::WriteDeviceFile(prefs, damaged);
         Open();
         m_App = g_app;
         g_app->ShowSplash();
         for (int i = 0; i < 400 && Top<MessageDlg>() == nullptr; ++i) Pump(kTick);
       },
       [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // From the main menu alone.
    m_App->ScreenStack()->PopAll();
    for (int i = 0; i < 10 && Top<MainMenuDlg>() == nullptr; ++i) Pump(kTick);
    ASSERT_NE(Top<MainMenuDlg>(), nullptr);
    c.show();
    auto* box = Top<MessageDlg>();
    ASSERT_NE(box, nullptr);
    Pump(kTick);
    const std::vector<COLORREF> told = ks::app::test::Screen();
    const RECT r = box->ScreenRect();
    // Answered with the clock held: the screen as the box closes, before a
    // tick moves a match on (its camera may be gliding as it starts).
    PostMessageW(m_Window, WM_KEYDOWN, 0x33, 0);
    PostMessageW(m_Window, WM_KEYUP, 0x33, 0);
    for (MSG msg; PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);) DispatchMessageW(&msg);
    EXPECT_EQ(Top<MessageDlg>(), nullptr);
    EXPECT_EQ(ChangedOutside(told, ks::app::test::Screen(), r), 0u);
    c.after();
  }
}

// The main menu's Quit with the preferences unwritable: the box says so
// over the main menu, and the program ends once it is answered, the old
// file whole.
TEST_F(SaveNotices, QuitSaysWhatCouldNotBeKeptAndEndsOnceAnswered) {
  m_App->SavePrefs();
  const std::wstring prefs = Path(ks::app::kPrefsFile);
  const std::vector<std::uint8_t> before = apptest::ReadDeviceFile(prefs);
  ASSERT_TRUE(CreateDirectoryW((prefs + L".new").c_str(), nullptr));
  Key(VK_UP);  // from Career Play round to Quit
  const std::vector<COLORREF> menu = ks::app::test::Screen();
  Key(VK_RETURN);
  auto* box = Top<MessageDlg>();
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(box->Title(), L"Not Saved");
  EXPECT_STREQ(box->Text(),
               L"The settings could not be kept. ksPref.dat could not be saved: the device refused to write it. The "
               L"file as it was before is kept.");
  EXPECT_NE(m_App->State(), AppState::kQuit) << "the person reads it first";
  EXPECT_EQ(ChangedOutside(ks::app::test::Screen(), menu, box->ScreenRect()), 0u) << "over the main menu";
  Key(0x33);
  EXPECT_EQ(m_App->State(), AppState::kQuit);
  EXPECT_EQ(apptest::ReadDeviceFile(prefs), before);
  RemoveDirectoryW((prefs + L".new").c_str());
}

// Put Game On Hold where the quick-play save cannot be read (a folder in
// its place): the box says the match was not put on hold and why, over the
// table, and the match goes on.
TEST_F(SaveNotices, AHoldThatCannotBeKeptSaysSoAndTheMatchGoesOn) {
  const std::wstring save = Path(ks::app::kQuickPlayFile);
  ASSERT_TRUE(CreateDirectoryW(save.c_str(), nullptr));
  m_App->ScreenStack()->PopAll();
  ASSERT_TRUE(StartMatch(ks::app::SecondPlayer::kComputer));
  ASSERT_NE(PushInGameMenu(m_App), nullptr);
  Pump(kTick);
  Key(VK_DOWN);
  Key(VK_RETURN);
  auto* box = Top<MessageDlg>();
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(box->Title(), L"Not Put On Hold");
  EXPECT_STREQ(box->Text(),
               L"The match was not put on hold. ksQPSave.usr could not be read. It is left as it is, and nothing is "
               L"saved over it. The match goes on.");
  const std::vector<COLORREF> told = ks::app::test::Screen();
  m_App->RedrawPlay();
  EXPECT_EQ(ChangedOutside(told, ks::app::test::Screen(), box->ScreenRect()), 0u) << "over the table";
  Key(0x33);
  EXPECT_EQ(m_App->State(), AppState::kPlay);
  EXPECT_EQ(m_App->Pool()->rules.TurnFlags & 8, 0) << "the match is not over";
  Pump(1000);
  EXPECT_EQ(Top<MessageDlg>(), nullptr) << "told once";
  m_App->EndPlay();
  RemoveDirectoryW(save.c_str());
}

// A save that cannot be written keeps the file as it was and is told of
// once, in the game's own message box, over the screen in front.
TEST_F(SaveNotices, AFailedSaveIsToldOnceAndKeepsTheOldFile) {
  m_App->SavePrefs();
  const std::wstring path = Path(ks::app::kPrefsFile);
  const std::vector<std::uint8_t> before = apptest::ReadDeviceFile(path);
  ASSERT_EQ(before.size(), ks::app::kPrefsFileSize);
  ASSERT_TRUE(CreateDirectoryW((path + L".new").c_str(), nullptr));
  m_App->Prefs()[ks::app::pref::kVolume] = 3;
  m_App->SavePrefs();
  Pump(kTick);
  auto* box = Top<MessageDlg>();
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(box->Title(), L"Not Saved");
  EXPECT_NE(std::wstring(box->Text()).find(L"ksPref.dat could not be saved"), std::wstring::npos) << box->Text();
  Key(0x33);
  m_App->SavePrefs();
  Pump(kTick);
  EXPECT_EQ(Top<MessageDlg>(), nullptr) << "told once";
  EXPECT_EQ(apptest::ReadDeviceFile(path), before);
  RemoveDirectoryW((path + L".new").c_str());
  m_App->SavePrefs();
  EXPECT_EQ(apptest::ReadDeviceFile(path)[ks::app::pref::kVolume], 3);
}

}  // namespace
