// Drawing a match allocates nothing: the game's own frame (the scene, the
// in-game texts over it, the players' names and scores) is drawn through
// ksMain::DrawMatchFrame while a match against the computer goes on, the
// aim turned, a break struck and run to rest, the verdict shown. The test
// counts the calls of operator new made inside those calls only; the play
// control between them may allocate as it likes. A table at rest under the
// keypad picture or the track lines costs nothing at all: the program's
// own ticks neither allocate nor show a frame.
#include <gtest/gtest.h>

#include <vector>

#include "ce/testing.h"
#include "ce/windows.h"
#include "ks_main.h"
#include "play/control.h"
#include "play/input_mode.h"
#include "play/track_lines.h"
#include "play/tests/counting_new.h"
#include "program_fixture.h"
#include "pump.h"
#include "temp_device.h"

namespace {

using ks::app::test::kTick;
using ks::app::test::Pump;
using ks::app::test::Screen;
using ks::play::KeyMap;

class KestruneFrames : public ks::app::test::ProgramFixture {
 protected:
  // One frame tick as the game makes it, the drawing counted: the clock
  // moves on, the play control takes the tick (a key-down of `held` when a
  // key is held), and the frame is drawn. The program's own timer ticks are
  // left undelivered, so that each frame is drawn here once.
  void Tick(WPARAM held = 0) {
    ce::testing::AdvanceClock(kTick);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_TIMER) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    ks::play::Control* control = App().PlayControl();
    ASSERT_NE(control, nullptr);
    const std::uint32_t message = held != 0 ? ks::play::kMsgKeyDown : ks::play::kMsgTimer;
    control->HandleEvent({message, held != 0 ? static_cast<std::uint32_t>(held) : 1001u, 0, App().GetTime()});
    Draw(false);
  }
  void Draw(bool full) {
    ks::newcount::counting = true;
    App().DrawMatchFrame(full);
    ks::newcount::counting = false;
    ++m_Frames;
  }
  int m_Frames = 0;
};

TEST_F(KestruneFrames, AMatchIsDrawnWithoutAllocating) {
  StartMatch(ks::app::SecondPlayer::kComputer);
  ASSERT_EQ(App().State(), AppState::kPlay);
  ASSERT_EQ(App().PlayControl()->Active(), App().PlayControl()->Aim());
  const auto& keys = App().Prefs().keys;
  ks::newcount::calls = 0;
  // In full, then the table at rest, the aim turned (the stick alone
  // moves), the stick pulled back and struck.
  Draw(true);
  for (int i = 0; i < 10; ++i) Tick();
  for (int i = 0; i < 10; ++i) Tick(keys[KeyMap::kLeft]);
  for (int i = 0; i < 20; ++i) Tick(keys[KeyMap::kStrokeCue]);
  App().PlayControl()->HandleEvent({ks::play::kMsgKeyUp, keys[KeyMap::kStrokeCue], 0, App().GetTime()});
  bool struck = false;
  while (m_Frames < 220) {
    Tick();
    struck = struck || App().PlayControl()->ShotRunning();
  }
  EXPECT_TRUE(struck) << "the break was struck";
  EXPECT_FALSE(App().PlayControl()->ShotRunning()) << "and came to rest";
  EXPECT_EQ(ks::newcount::calls.load(), 0) << "in " << m_Frames << " frames";
}

// A key of the key map pressed and let go, as the window gets it.
void Press(HWND window, WPARAM key) {
  PostMessageW(window, WM_KEYDOWN, key, 1);
  Pump(kTick);
  PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
  Pump(kTick);
}

TEST_F(KestruneFrames, AStillTableUnderTheKeyMapOrTheTrackLinesCostsNothing) {
  StartMatch(ks::app::SecondPlayer::kPractice);
  ASSERT_EQ(App().State(), AppState::kPlay);
  const auto& keys = App().Prefs().keys;
  // Three seconds of the program's own frame ticks over what is shown now.
  auto expectNothingDrawn = [&](const char* what) {
    const std::vector<COLORREF> before = Screen();
    const int shown = App().MatchFramesShown();
    ks::newcount::calls = 0;
    ks::newcount::counting = true;
    Pump(3000);
    ks::newcount::counting = false;
    EXPECT_EQ(ks::newcount::calls.load(), 0) << what;
    EXPECT_EQ(App().MatchFramesShown(), shown) << what;
    EXPECT_TRUE(Screen() == before) << what;
  };
  // The camera's way to the aim, then the table at rest.
  Pump(3000);
  const std::vector<COLORREF> table = Screen();
  Press(m_Window, keys[KeyMap::kShowKeyMap]);
  ASSERT_NE(App().KeyMapScreen(), nullptr);
  Pump(500);
  EXPECT_FALSE(Screen() == table) << "the keypad is shown";
  expectNothingDrawn("the keypad over the table");
  Press(m_Window, keys[KeyMap::kShowKeyMap]);
  ASSERT_EQ(App().KeyMapScreen(), nullptr);
  // The track lines of the aimed shot, once the preview has run to its end.
  if (!App().PlayControl()->TrackLinesShown()) Press(m_Window, keys[KeyMap::kTrackLines]);
  ASSERT_TRUE(App().PlayControl()->TrackLinesShown());
  for (int i = 0; i < 3000 && !App().PlayControl()->TrackLines()->Finished(); ++i) Pump(kTick);
  ASSERT_TRUE(App().PlayControl()->TrackLines()->Finished());
  Pump(500);
  EXPECT_FALSE(Screen() == table) << "the track lines are shown";
  expectNothingDrawn("the track lines over the table");
}

}  // namespace
