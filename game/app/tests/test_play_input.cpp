// Kestrune's window in a match, as a person plays it: held arrow keys turn
// the aim at the play control's rate, a key-down a frame tick whatever the
// host's own key repeat; a pen drag on the stick's grip strikes; a match
// kept in the quick-play save goes on with the player who was at the table.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <set>
#include <vector>

#include "ce/strconv.h"
#include "ce/testing.h"
#include "temp_device.h"
#include "ce/windows.h"
#include "ks_main.h"
#include "play/control.h"
#include "play/scene_loader.h"
#include "quick_play.h"
#include "screens/in_game_menu.h"
#include "saves/save_store.h"
#include "ui/dlg_man.h"
#include "ui/message_dlg.h"
#include "program_fixture.h"
#include "pump.h"
#include "simulation/table.h"

namespace {

using ks::app::test::kTick;
using ks::app::test::Pump;
using ks::app::test::Screen;

// The program's window and application object, a match started as the
// set-up screens start one, and everything taken down again at the end.
class KestrunePlay : public ks::app::test::ProgramFixture {
 protected:
  // The main menu, and Quick Play pressed on it.
  void PressQuickPlay() {
    App().Prefs()[ks::app::pref::kShowWelcome] = 0;
    App().StartMenus();
    ASSERT_EQ(App().State(), AppState::kMenus);
    ASSERT_EQ(App().ScreenStack()->Count(), 1);
    for (WPARAM key : {WPARAM{VK_DOWN}, WPARAM{VK_RETURN}}) {
      PostMessageW(m_Window, WM_KEYDOWN, key, 0);
      PostMessageW(m_Window, WM_KEYUP, key, 0);
      Pump(kTick);
    }
  }
  std::wstring Documents(const wchar_t* name) { return App().Saves()->Documents() + L"\\" + name; }
  // A stroke as a person makes it: the stick's grip dragged back and let go.
  void StrikeWithThePen() {
    std::int32_t points[32];
    const int n = App().Scene()->scene.GripOutline(points, 16);
    ASSERT_GE(n, 4);
    std::int32_t left = points[0], right = points[0], top = points[1], bottom = points[1];
    for (int k = 1; k < n; ++k) {
      left = std::min(left, points[2 * k]);
      right = std::max(right, points[2 * k]);
      top = std::min(top, points[2 * k + 1]);
      bottom = std::max(bottom, points[2 * k + 1]);
    }
    const int x = (left + right) / 2, y = std::min<int>((top + bottom) / 2, 300);
    const auto at = [](int px, int py) { return static_cast<LPARAM>((py << 16) | (px & 0xFFFF)); };
    PostMessageW(m_Window, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
    Pump(kTick);
    for (int dy : {6, 12, 18}) {
      PostMessageW(m_Window, WM_MOUSEMOVE, MK_LBUTTON, at(x, y + dy));
      Pump(kTick);
    }
    PostMessageW(m_Window, WM_MOUSEMOVE, MK_LBUTTON, at(x, y + 2));
    PostMessageW(m_Window, WM_LBUTTONUP, 0, at(x, y + 2));
    Pump(kTick);
  }
};

// How many pixels of two screens of one size differ.
std::size_t PixelsThatDiffer(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
  std::size_t differ = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) differ += a[i] != b[i] ? 1 : 0;
  return differ;
}

// The yaw one key-down adds after the key has been held `e` ms: 9 units,
// faster with the hold (e / 30), faster again after each 200 ms.
std::int32_t TurnStep(std::uint32_t e) {
  return 9 * std::max<std::int32_t>(1, static_cast<std::int32_t>(e / 30)) *
         std::max<std::int32_t>(1, static_cast<std::int32_t>(e / 200));
}

TEST_F(KestrunePlay, HeldArrowKeysTurnTheAimOneStepATick) {
  ASSERT_TRUE(StartMatch(ks::app::SecondPlayer::kPractice));
  const ks::play::View& view = App().Scene()->view;
  const WPARAM left = App().Prefs().keys[ks::play::KeyMap::kLeft];
  // 1.6 s of Left held: a key-down a frame tick (standing for the one the
  // tick's poll of the held key gives), and in between the host's
  // auto-repeat key-downs, marked as coming from a key that was down
  // already, as a desktop's keyboard sends them.
  std::vector<std::int32_t> steps;
  std::vector<std::uint32_t> times;
  std::int32_t yaw = view.yaw;
  for (int tick = 0; tick < 52; ++tick) {
    times.push_back(App().GetTime());
    PostMessageW(m_Window, WM_KEYDOWN, left, 1);
    for (int repeat = 0; repeat < 2; ++repeat) PostMessageW(m_Window, WM_KEYDOWN, left, 1 | (1 << 30));
    Pump(kTick);
    steps.push_back(yaw - view.yaw);
    yaw = view.yaw;
  }
  PostMessageW(m_Window, WM_KEYUP, left, static_cast<LPARAM>(0xC0000001u));
  Pump(kTick);
  // One step a tick, at the rate the hold has reached then: the first is
  // the smallest, and after 1.6 s it has turned about a quarter of a turn,
  // smoothly (no step above 5 degrees).
  EXPECT_EQ(steps.front(), TurnStep(0));
  std::int64_t total = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i], TurnStep(times[i] - times.front())) << "tick " << i;
    total += steps[i];
  }
  EXPECT_GT(total, 0x40000 / 6);
  EXPECT_LT(total, 0x40000 / 3);
  for (std::size_t i = 1; i < steps.size(); ++i) {
    EXPECT_GE(steps[i], steps[i - 1]) << "tick " << i;
    EXPECT_LT(steps[i], 0x40000 / 72) << "tick " << i;
  }
}

// A match at rest costs nothing: while the table stands still no frame is
// drawn or shown, and the screen keeps the table; a press of a key that
// turns the aim shows new frames at once.
TEST_F(KestrunePlay, AStillTableIsNotShownAgain) {
  ASSERT_TRUE(StartMatch(ks::app::SecondPlayer::kPractice));
  // The camera's way to the aim, then the table at rest.
  Pump(3000);
  const std::vector<COLORREF> before = Screen();
  const int shown = App().MatchFramesShown();
  Pump(3000);
  EXPECT_EQ(App().MatchFramesShown(), shown) << "frames shown with nothing changed";
  EXPECT_TRUE(Screen() == before) << "the screen changed at rest";
  std::set<COLORREF> colours(before.begin(), before.end());
  EXPECT_GT(colours.size(), 50u) << "the table is on the screen";
  // Left held a third of a second: the turn's first steps are too small
  // to move a pixel, later ones show.
  const WPARAM left = App().Prefs().keys[ks::play::KeyMap::kLeft];
  for (int tick = 0; tick < 10; ++tick) {
    PostMessageW(m_Window, WM_KEYDOWN, left, 1);
    Pump(kTick);
  }
  PostMessageW(m_Window, WM_KEYUP, left, static_cast<LPARAM>(0xC0000001u));
  Pump(5 * kTick);
  EXPECT_GT(App().MatchFramesShown(), shown);
  EXPECT_FALSE(Screen() == before) << "the aim turned on the screen";
}

TEST_F(KestrunePlay, APenDragOnTheGripStrikes) {
  ASSERT_TRUE(StartMatch(ks::app::SecondPlayer::kPractice));
  StrikeWithThePen();
  EXPECT_TRUE(App().PlayControl()->ShotRunning());
  EXPECT_GT(App().Pool()->strikePower, 0);
}

// A person's shot is watched from the table's end, as its replay is: the
// frame a few ticks into the shot is the replay's frame as far into it.
TEST_F(KestrunePlay, APersonsStrokeIsWatchedFromTheTableEndAsItsReplayIs) {
  ASSERT_TRUE(StartMatch(ks::app::SecondPlayer::kPractice));
  const ks::play::View& view = App().Scene()->view;
  StrikeWithThePen();
  ASSERT_TRUE(App().PlayControl()->ShotRunning());
  Pump(3 * kTick);
  const std::vector<COLORREF> shot = Screen();
  EXPECT_EQ(view.pitch, -16192);
  EXPECT_TRUE(view.yaw == 0 || view.yaw == 0x20000) << view.yaw;
  // The shot to its end, then Replay: the stroke shown again, then struck.
  ASSERT_TRUE(UntilAiming());
  const WPARAM replay = App().Prefs().keys[ks::play::KeyMap::kReplay];
  PostMessageW(m_Window, WM_KEYDOWN, replay, 1);
  PostMessageW(m_Window, WM_KEYUP, replay, static_cast<LPARAM>(0xC0000001u));
  for (int i = 0; i < 300 && !App().PlayControl()->ShotRunning(); ++i) Pump(kTick);
  ASSERT_TRUE(App().PlayControl()->ShotRunning());
  Pump(3 * kTick);
  const std::vector<COLORREF> replayed = Screen();
  EXPECT_EQ(PixelsThatDiffer(shot, replayed), 0u) << "of " << shot.size() << " pixels";
}

// With the cue raised, a look from above and back gives the view it left,
// pixel for pixel.
TEST_F(KestrunePlay, TheLookFromAboveGivesBackTheViewOfARaisedCue) {
  ASSERT_TRUE(StartMatch(ks::app::SecondPlayer::kPractice));
  const WPARAM raise = App().Prefs().keys[ks::play::KeyMap::kCueUp];
  for (int tick = 0; tick < 20; ++tick) {
    PostMessageW(m_Window, WM_KEYDOWN, raise, 1);
    Pump(kTick);
  }
  PostMessageW(m_Window, WM_KEYUP, raise, static_cast<LPARAM>(0xC0000001u));
  Pump(5 * kTick);
  ASSERT_GT(App().Pool()->cueElevation, 0u);
  const std::vector<COLORREF> before = Screen();
  const WPARAM overhead = App().Prefs().keys[ks::play::KeyMap::kOverHead];
  PostMessageW(m_Window, WM_KEYDOWN, overhead, 1);
  Pump(10 * kTick);
  EXPECT_FALSE(Screen() == before) << "the table seen from above";
  PostMessageW(m_Window, WM_KEYUP, overhead, static_cast<LPARAM>(0xC0000001u));
  Pump(10 * kTick);
  const std::vector<COLORREF> after = Screen();
  EXPECT_EQ(PixelsThatDiffer(before, after), 0u) << "of " << before.size() << " pixels";
}

// A match against the computer kept in the quick-play save with either
// player at the table: resumed, the same player has the table.
TEST_F(KestrunePlay, AResumedQuickPlayKeepsThePlayerAtTheTable) {
  for (int player : {1, 0}) {
    SCOPED_TRACE(player);
    ASSERT_TRUE(StartMatch(ks::app::SecondPlayer::kComputer));
    ks::Pool& pool = *App().Pool();
    pool.rules.CurrentPlayer = static_cast<std::uint8_t>(player);
    pool.rules.TurnFlags = 2;
    App().SaveQuickPlay();
    App().EndPlay();
    ASSERT_EQ(App().ResumeQuickPlay(), ks::app::SaveStore::QuickPlayRead::kOk);
    for (int i = 0; i < 400 && App().State() != AppState::kPlay; ++i) Pump(kTick);
    ASSERT_EQ(App().State(), AppState::kPlay);
    EXPECT_EQ(App().Pool()->rules.CurrentPlayer, player);
    EXPECT_EQ(App().Pool()->rules.TurnFlags & 2, 2);
    // A few seconds on: the computer plays only its own turn.
    Pump(2000);
    if (player == 1) {
      EXPECT_TRUE(App().PlayControl()->Active() == App().PlayControl()->Computer() ||
                  App().PlayControl()->ShotRunning());
    } else {
      EXPECT_EQ(App().PlayControl()->Active(), App().PlayControl()->Aim());
      EXPECT_EQ(App().Pool()->rules.CurrentPlayer, 0);
    }
    App().EndPlay();
  }
}

// A quick-play match saved as the program was killed, after its new file
// was written whole but before it took the old file's place (and before
// the preferences noted a match held): the next start finds it, and the
// first Quick Play resumes that match, not the older one kept beside it.
// A new file cut short is removed at the start and resumes nothing.
TEST_F(KestrunePlay, AQuickPlaySaveCutShortByAKillIsResumedAtTheNextStart) {
  ASSERT_TRUE(StartMatch(ks::app::SecondPlayer::kComputer));
  App().SaveQuickPlay();  // an older held match, left in place
  App().EndPlay();
  ASSERT_TRUE(StartMatch(ks::app::SecondPlayer::kComputer));
  ks::Pool& pool = *App().Pool();
  pool.rules.CurrentPlayer = 0;
  pool.ballStates[3].position.x += 0x30000;  // this match's own table
  const std::array<ks::BallState, 16> balls = pool.ballStates;
  const std::wstring save = Documents(ks::app::kQuickPlayFile), fresh = save + L".new";
  ASSERT_TRUE(CopyFileW(save.c_str(), (save + L".old").c_str(), FALSE));
  App().SaveQuickPlay();
  // The kill: the new save is still "<name>.new" beside the old one, and
  // the preferences do not know of it.
  ASSERT_TRUE(MoveFileW(save.c_str(), fresh.c_str()));
  ASSERT_TRUE(MoveFileW((save + L".old").c_str(), save.c_str()));
  App().Prefs()[ks::app::pref::kQuickPlaySaved] = 0;
  App().SavePrefs();
  Restart();
  EXPECT_EQ(GetFileAttributesW(fresh.c_str()), INVALID_FILE_ATTRIBUTES) << "the new file took the save's place";
  PressQuickPlay();
  for (int i = 0; i < 400 && App().State() != AppState::kPlay; ++i) Pump(kTick);
  ASSERT_EQ(App().State(), AppState::kPlay) << "Quick Play resumed a match";
  EXPECT_EQ(App().Pool()->rules.CurrentPlayer, 0);
  for (std::size_t b = 0; b < balls.size(); ++b) {
    EXPECT_EQ(App().Pool()->ballStates[b].position.x, balls[b].position.x) << "ball " << b;
    EXPECT_EQ(App().Pool()->ballStates[b].position.z, balls[b].position.z) << "ball " << b;
  }

  // Cut short: removed; Quick Play opens the set-up screen.
  App().SaveQuickPlay();
  ASSERT_TRUE(MoveFileW(save.c_str(), fresh.c_str()));
  {
    const HANDLE file = CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetFilePointer(file, 1000, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
  }
  App().Prefs()[ks::app::pref::kQuickPlaySaved] = 0;
  App().SavePrefs();
  Restart();
  EXPECT_EQ(GetFileAttributesW(fresh.c_str()), INVALID_FILE_ATTRIBUTES) << "the unfinished file is removed";
  EXPECT_EQ(App().Prefs()[ks::app::pref::kQuickPlaySaved], 0);
  PressQuickPlay();
  EXPECT_EQ(App().State(), AppState::kMenus);
  EXPECT_NE(dynamic_cast<QuickPlayDlg*>(App().ScreenStack()->Top()), nullptr) << "the set-up screen";
}

// A match resumed from the quick-play save keeps the save's mark while it
// is on the table, since the save still holds it: a program killed then
// offers it again at the next Quick Play. Played out (here quit from the
// in-game menu), it is no longer offered: Quick Play opens the set-up
// screen, also after the next start.
TEST_F(KestrunePlay, AResumedMatchIsOfferedAgainUntilItIsPlayedOut) {
  ASSERT_TRUE(StartMatch(ks::app::SecondPlayer::kComputer));
  ASSERT_TRUE(App().SaveQuickPlay());
  App().EndPlay();
  App().ScreenStack()->PopAll();
  auto resumed = [&] {
    for (int i = 0; i < 400 && App().State() != AppState::kPlay; ++i) Pump(kTick);
    return App().State() == AppState::kPlay && App().PlayControl() != nullptr;
  };
  PressQuickPlay();
  ASSERT_TRUE(resumed());
  Restart();
  EXPECT_EQ(App().Prefs()[ks::app::pref::kQuickPlaySaved], 1) << "the mark as the file keeps it";
  PressQuickPlay();
  ASSERT_TRUE(resumed()) << "offered again after a kill";
  // Quit from the in-game menu: the match is over, its result shown, and
  // the menus come back.
  ASSERT_TRUE(UntilAiming());
  PostMessageW(m_Window, WM_KEYUP, App().Prefs().keys[ks::play::KeyMap::kInGameMenu], 0);
  Pump(kTick);
  ASSERT_NE(App().ScreenStack()->Top(), nullptr);
  App().ScreenStack()->Top()->WndProc(ui::kMsgCommand, ui::MakeCommand(InGameMenuDlg::kQuitMatch, ui::kNotifyClicked),
                                      0);
  for (int i = 0; i < 400 && App().State() != AppState::kMenus; ++i) Pump(kTick);
  ASSERT_EQ(App().State(), AppState::kMenus);
  EXPECT_EQ(App().PlayControl(), nullptr);
  EXPECT_EQ(App().Prefs()[ks::app::pref::kQuickPlaySaved], 0);
  Restart();
  EXPECT_EQ(App().Prefs()[ks::app::pref::kQuickPlaySaved], 0) << "kept in the preferences file";
  App().ScreenStack()->PopAll();
  PressQuickPlay();
  EXPECT_EQ(App().PlayControl(), nullptr) << "no match resumed";
  EXPECT_NE(dynamic_cast<QuickPlayDlg*>(App().ScreenStack()->Top()), nullptr) << "the set-up screen";
}

// With a match noted as held, Quick Play opens the set-up screen at the
// first press when the save is damaged, or its match's table state is
// refused (and says so, over the set-up screen, with a copy of the save
// kept); with no save at all it stays on the main menu, and the next press
// opens the set-up screen. Either way the screen shows what Quick Play
// shows when no match was ever held, and nothing is resumed.
TEST_F(KestrunePlay, QuickPlayOverADamagedSaveOpensTheSetUpScreen) {
  const std::wstring save = Documents(ks::app::kQuickPlayFile);
  // A whole save, and the same with one bit of its table state flipped.
  ASSERT_TRUE(StartMatch(ks::app::SecondPlayer::kComputer));
  ASSERT_TRUE(App().SaveQuickPlay());
  App().EndPlay();
  std::vector<std::uint8_t> refusedState(ks::app::kQuickPlayFileSize);
  {
    const HANDLE file = CreateFileW(save.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD read = 0;
    ReadFile(file, refusedState.data(), static_cast<DWORD>(refusedState.size()), &read, nullptr);
    CloseHandle(file);
    ASSERT_EQ(read, refusedState.size());
  }
  refusedState[194] ^= 0x80;
  DeleteFileW(save.c_str());
  App().Prefs()[ks::app::pref::kQuickPlaySaved] = 0;
  App().ScreenStack()->PopAll();
  PressQuickPlay();
  Pump(300);
  ASSERT_NE(dynamic_cast<QuickPlayDlg*>(App().ScreenStack()->Top()), nullptr);
  const std::vector<COLORREF> setUp = Screen();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;  // none: no save
    const wchar_t* told;
  };
  const Case cases[] = {
      {"damaged", std::vector<std::uint8_t>(ks::app::kQuickPlayFileSize, 0x5A), L"Nothing could be read from"},
      {"a table state refused", refusedState, L"could not be read, so it is not resumed"},
      {"missing", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool damaged = c.told != nullptr;
    DeleteFileW(save.c_str());
    DeleteFileW((save + L".bad").c_str());
    if (damaged) {
      const HANDLE file = CreateFileW(save.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      ASSERT_NE(file, INVALID_HANDLE_VALUE);
      DWORD written = 0;
      WriteFile(file, c.bytes.data(), static_cast<DWORD>(c.bytes.size()), &written, nullptr);
      CloseHandle(file);
    }
    App().ScreenStack()->PopAll();
    App().Prefs()[ks::app::pref::kQuickPlaySaved] = 1;
    PressQuickPlay();
    EXPECT_EQ(App().Prefs()[ks::app::pref::kQuickPlaySaved], 0);
    EXPECT_EQ(App().State(), AppState::kMenus);
    if (damaged) {
      // The person is told, over the set-up screen, and the save as it was
      // is kept beside.
      Pump(kTick);
      auto* box = dynamic_cast<MessageDlg*>(App().ScreenStack()->Top());
      ASSERT_NE(box, nullptr);
      EXPECT_STREQ(box->Title(), L"Saved Match Damaged");
      EXPECT_NE(std::wstring(box->Text()).find(c.told), std::wstring::npos) << ce::Utf8FromWide(box->Text());
      EXPECT_NE(std::wstring(box->Text()).find(L"kept as ksQPSave.usr.bad."), std::wstring::npos);
      EXPECT_EQ(ks::app::test::PixelsChanged(Screen(), setUp, box->ScreenRect(), false), 0u)
          << "the box stands over the set-up screen";
      const HANDLE copy = CreateFileW((save + L".bad").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(copy, INVALID_HANDLE_VALUE);
      std::vector<std::uint8_t> kept(c.bytes.size() + 1);
      DWORD read = 0;
      ReadFile(copy, kept.data(), static_cast<DWORD>(kept.size()), &read, nullptr);
      CloseHandle(copy);
      kept.resize(read);
      EXPECT_EQ(kept, c.bytes) << "the copy is the save as it was";
      PostMessageW(m_Window, WM_KEYDOWN, 0x33, 0);
      PostMessageW(m_Window, WM_KEYUP, 0x33, 0);
      Pump(kTick);
    }
    EXPECT_EQ(App().PlayControl(), nullptr) << "no match was resumed";
    auto* top = dynamic_cast<QuickPlayDlg*>(App().ScreenStack()->Top());
    if (damaged) {
      EXPECT_NE(top, nullptr) << "the set-up screen at the first press";
    } else {
      EXPECT_EQ(top, nullptr) << "the main menu stays";
      PostMessageW(m_Window, WM_KEYDOWN, VK_RETURN, 0);
      PostMessageW(m_Window, WM_KEYUP, VK_RETURN, 0);
      Pump(kTick);
      EXPECT_NE(dynamic_cast<QuickPlayDlg*>(App().ScreenStack()->Top()), nullptr);
    }
    Pump(300);
    EXPECT_TRUE(Screen() == setUp) << "the screen differs from Quick Play's with no save";
  }
}

}  // namespace
