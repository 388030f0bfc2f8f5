// Kestrune's boxes (notices, questions, the career result) as a person
// meets them: each answered by its keys over each screen it can stand
// over, at both screen sizes, leaves the display as the screen shows it
// without the box; and the table takes a stroke at once after the in-game
// menu's Resume.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ce/testing.h"
#include "ce/windows.h"
#include "ks_main.h"
#include "main_menu.h"
#include "play/control.h"
#include "program.h"
#include "program_fixture.h"
#include "pump.h"
#include "screen_config.h"
#include "screens.h"
#include "screens/in_game_menu.h"
#include "ui/dlg_man.h"
#include "ui/message_dlg.h"

namespace {

using ks::app::test::kTick;
using ks::app::test::Pump;

class Boxes : public ks::app::test::ProgramFixture {
 protected:
  // `check` run on the program started on a screen of each size, at its
  // main menu; the program of the test's own screen again after.
  void OnEachScreenSize(const std::function<void(const std::string& size)>& check) {
    for (const auto& [width, height] : {std::pair{"240", "320"}, std::pair{"480", "640"}}) {
      Close();
      {
        const ce::test::ScreenConfig screen({{"DEVICE_SCREEN_WIDTH", width}, {"DEVICE_SCREEN_HEIGHT", height}});
        Open();
        ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), std::atoi(width));
        App().Prefs()[ks::app::pref::kShowWelcome] = 0;
        ToMainMenu();
        check(std::string(width) + "x" + height);
        Close();
      }
      Open();
      if (HasFailure()) return;
    }
  }
  void ToMainMenu() {
    if (App().PlayControl() != nullptr) App().EndPlay();
    App().ScreenStack()->PopAll();
    App().StartMenus();
    Pump(kTick);
  }
  // The table at rest, a person to aim; kept from one case to the next.
  bool ToTable() {
    if (App().State() == AppState::kPlay && App().PlayControl() != nullptr && !App().ScreenStack()->NonEmpty())
      return UntilAiming();
    ToMainMenu();
    App().ScreenStack()->PopAll();
    if (!StartMatch(ks::app::SecondPlayer::kHuman)) return false;
    Pump(500);
    return UntilAiming();
  }
  // Shows a screen `push` opens over the main menu; true once it stands.
  std::function<bool()> OverTheMainMenu(std::function<void()> push) {
    return [this, push] {
      ToMainMenu();
      push();
      Pump(kTick);
      return App().ScreenStack()->Count() > 1;
    };
  }
  void MenuKeyUp() {
    PostMessageW(m_Window, WM_KEYUP, App().Prefs().keys[ks::play::KeyMap::kInGameMenu], 0);
    Pump(kTick);
  }
  // Enter pressed while another key is held and repeating (its presses
  // coming from the host a tick apart), then that key let go. The other
  // key means nothing to the menus or the table.
  void EnterWhileAnotherKeyRepeats() {
    constexpr WPARAM kOtherKey = 0x41;
    for (int i = 0; i < 100; ++i) {
      PostMessageW(m_Window, WM_KEYDOWN, kOtherKey, i == 0 ? 0 : 0x40000000);
      Pump(kTick);
    }
    PostMessageW(m_Window, WM_KEYDOWN, kOtherKey, 0x40000000);
    PostMessageW(m_Window, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(m_Window, WM_KEYUP, VK_RETURN, 0);
    Pump(kTick);
    PostMessageW(m_Window, WM_KEYUP, kOtherKey, 0);
    Pump(kTick);
  }
  // The stroke key held a while and let go; true when a shot runs.
  bool Stroke() {
    const WPARAM key = App().Prefs().keys[ks::play::KeyMap::kStrokeCue];
    for (int i = 0; i < 12; ++i) {
      PostMessageW(m_Window, WM_KEYDOWN, key, 0);
      Pump(kTick);
    }
    PostMessageW(m_Window, WM_KEYUP, key, 0);
    Pump(kTick);
    return App().PlayControl() != nullptr && App().PlayControl()->ShotRunning();
  }
};

// Every kind of box over every screen it can stand over, answered by each
// of its keys: Enter (also while another key repeats), the desktop's F2 and
// Escape (the device's "3" and "9"). Once it is answered, the display shows
// pixel for pixel what it showed before the box came, the screens smaller
// than the display (the in-game menu, the career result) and what lies
// around them (the table, the map) included.
TEST_F(Boxes, EveryBoxAnsweredByItsKeysLeavesTheScreenAsItWasWithoutIt) {
  struct Under {
    const char* what;
    std::function<bool()> show;  // true once the screen stands
    bool table;                  // the table itself, no screen on it
  };
  const Under unders[] = {
      {"the main menu",
       [&] {
         ToMainMenu();
         return Top<MainMenuDlg>() != nullptr;
       },
       false},
      {"Career Play's list", OverTheMainMenu([this] { PushCareerSelect(&App()); }), false},
      {"a welcome page", OverTheMainMenu([this] { PushWelcome(&App()); }), false},
      {"Quick Play's set-up", OverTheMainMenu([this] { PushQuickPlay(&App()); }), false},
      {"the career result over the map",
       [&] {
         ToMainMenu();
         if (App().Careers().records.empty()) std::strcpy(App().AddCareer()->nickname.data(), "kay");
         App().SelectCareer(0);
         if (PushCareerMap(&App()) == nullptr) return false;
         Pump(kTick);
         ui::ShowPictureMessage(App().ScreenStack(), App().Display(), L"You lost $100.  Better luck next time.");
         Pump(kTick);
         return Top<PictureMessageDlg>() != nullptr;
       },
       false},
      {"the table", [&] { return ToTable(); }, true},
      {"the in-game menu over the table",
       [&] {
         if (!ToTable()) return false;
         MenuKeyUp();
         return Top<InGameMenuDlg>() != nullptr;
       },
       false},
  };
  struct Box {
    const char* what;
    std::function<void()> show;
    std::vector<WPARAM> keys;  // 0: Enter while another key repeats
  };
  const Box boxes[] = {
      {"a notice", [&] { App().ShowMessage(L"Not Saved", L"The settings could not be kept."); }, {VK_RETURN, VK_F2, 0}},
      {"a question",
       [&] { ui::ShowMessage(App().ScreenStack(), App().Display(), L"Delete Career", L"Delete it?", 2); },
       {VK_RETURN, VK_F2, VK_ESCAPE, 0}},
      {"a result",
       [&] { ui::ShowPictureMessage(App().ScreenStack(), App().Display(), L"You won $500"); },
       {VK_RETURN, VK_F2, VK_ESCAPE, 0}},
  };
  OnEachScreenSize([&](const std::string& size) {
    for (const Under& under : unders) {
      for (const Box& box : boxes) {
        for (const WPARAM key : box.keys) {
          const std::string where = size + ", " + box.what + " over " + under.what + ", answered by " +
                                    (key == 0 ? "Enter while a key repeats" : std::to_string(key));
          SCOPED_TRACE(where);
          ASSERT_TRUE(under.show());
          Pump(kTick);
          const std::vector<COLORREF> without = ks::app::test::Screen();
          const int screens = App().ScreenStack()->Count();
          box.show();
          if (under.table) App().EnterMenus();  // as a box over the table is shown
          Pump(kTick);
          ASSERT_EQ(App().ScreenStack()->Count(), screens + 1) << "the box is up";
          const RECT r = App().ScreenStack()->Top()->ScreenRect();
          EXPECT_GT(ks::app::test::PixelsChanged(ks::app::test::Screen(), without, r, true), 100u) << "it is shown";
          if (key == 0) {
            EnterWhileAnotherKeyRepeats();
          } else {
            Key(key);
          }
          EXPECT_EQ(App().ScreenStack()->Count(), screens) << "answered";
          // A box left unanswered goes, so the next case starts clean.
          if (App().ScreenStack()->Count() > screens) App().ScreenStack()->Pop();
          Pump(kTick);
          const std::vector<COLORREF> after = ks::app::test::Screen();
          EXPECT_EQ(ks::app::test::PixelsChanged(after, without, r, true), 0u) << "where the box stood";
          EXPECT_EQ(ks::app::test::PixelsChanged(after, without, r, false), 0u) << "around it";
        }
      }
    }
  });
}

// Back at the table from the in-game menu by each of its keys, the stroke
// the person makes at once is taken, the stick shown where it was.
TEST_F(Boxes, AStrokeRightAfterResumeIsTaken) {
  OnEachScreenSize([&](const std::string& size) {
    for (const WPARAM key : {VK_RETURN, VK_F2, VK_ESCAPE}) {
      SCOPED_TRACE(size + ", Resume by " + std::to_string(key));
      ToMainMenu();
      ASSERT_TRUE(ToTable());
      const std::vector<COLORREF> aiming = ks::app::test::Screen();
      MenuKeyUp();
      ASSERT_NE(Top<InGameMenuDlg>(), nullptr);
      Key(key);
      ASSERT_EQ(App().State(), AppState::kPlay);
      Pump(kTick);
      EXPECT_EQ(App().PlayControl()->Active(), App().PlayControl()->Aim()) << "still aiming";
      EXPECT_EQ(ks::app::test::PixelsChanged(ks::app::test::Screen(), aiming, RECT{0, 0, 0, 0}, false), 0u)
          << "the table, the stick and the texts as they were";
      EXPECT_TRUE(Stroke()) << "the stroke is taken";
    }
  });
}

}  // namespace
