// The bar's tools and dialogs as the plug-in library opens them, and the
// host the tool dialogs reach the bar through.
#include "tool_hooks.h"

#include <memory>

#include "bar_settings.h"
#include "icon_details_popup.h"
#include "icons_dialog.h"
#include "launcher_state.h"
#include "obj_bar.h"
#include "obj_icons.h"
#include "settings_dialog.h"
#include "chimer.h"
#include "juggler.h"
#include "reminder_player.h"
#include "sweepkit.h"
#include "tool_host.h"
#include "tuneup.h"

namespace tessivo {
namespace {

// Gives the tool dialogs the bar's window, options, saving, header look, gradient colours, width
// and reminder player through ToolHost; each call reads the current bar state, so a dialog sees
// changes made since it opened.
class BarToolHost : public ToolHost {
 public:
  HINSTANCE Module() override { return tessivo::Module(); }
  HWND BarWindow() override { return Bar().Window(); }
  ToolOptions& Options() override { return BarSettings().options; }
  LONG SaveOptions() override { return BarSettings().SaveOptions(); }
  LONG SaveAll() override {
    LONG status = ERROR_SUCCESS;
    // status starts at ERROR_SUCCESS and is returned as SaveIcons leaves it.
    BarSettings().SaveIcons(&status);
    return status;
  }
  HeaderLook Header() override {
    HeaderLook look;
    look.bitmap = State().header;
    look.font = State().largeFont;
    // The title colour is always white, whatever the bar's colour set holds.
    look.titleColour = RGB(255, 255, 255);
    return look;
  }
  void GradientColours(COLORREF* left, COLORREF* right) override {
    // Either pointer may be null to skip that side; the two entries are read from the bar's colour
    // table at every call.
    if (left != nullptr) *left = State().colors[9];
    if (right != nullptr) *right = State().colors[10];
  }
  int BarWidth() override { return State().screenWidth; }
  CReminderPlayer* ReminderPlayer() override { return player.get(); }

  // Made by StartChimer and destroyed by EndChimer; while null, the Chimer calls below do nothing.
  std::unique_ptr<CReminderPlayer> player;
};

// Never destroyed: the reminder player's thread may still ask it for the
// options while the process ends.
BarToolHost& Host() {
  static BarToolHost* host = new BarToolHost;
  return *host;
}

}  // namespace

// Tool dialogs reach the bar only through GetToolHost, so this must run before any of them opens.
void InstallToolHost() { SetToolHost(&Host()); }

void ShowOptionsDialog(HWND parent) {
  CSettingsDialog::Instance()->Show(parent);
  // After Show, the icons are reset and a redraw is asked for, so the bar draws whatever the
  // dialog changed.
  Icons().Reset();
  RequestRedraw();
}

void ShowIconsDialog(HWND parent) {
  CIconsDialog::Instance()->Show(parent);
  Icons().ResetSelection();
  RequestRedraw();
}

// The item text is accepted but not used.
void ShowSweepkit(HWND parent, LPCWSTR /*itemText*/) { CSweepkitDialog::Instance()->Show(parent); }
void ShowTuneup(HWND parent) { CTuneupDialog::Instance()->Show(parent); }
void ShowChimer(HWND parent) { CChimerDialog::Instance()->Show(parent); }
void RunJuggler(HWND parent) { CJugglerDialog::Instance()->Show(parent); }
void StartTuneup() { CTuneupDialog::Instance()->LoadTexts(); }
void StartSweepkit() { CSweepkitDialog::Instance()->LoadTexts(); }
void HourlyClean() { CleanSilently(); }

void StartChimer(HWND window) {
  if (window == nullptr) return;
  InstallAlarmSounds(Module());
  // The player is made once and then reused: a second StartChimer calls OnBarStart again on the
  // same player, while InstallAlarmSounds runs on every call.
  if (!Host().player) Host().player = std::make_unique<CReminderPlayer>(window);
  Host().player->OnBarStart();
}

void ChimerMinuteCheck(HWND window) {
  (void)window;
  if (Host().player != nullptr) Host().player->OnBarTimer(kMinuteTimer);
}

void ChimerPlay(HWND window, int alarm) {
  (void)window;
  // Each call maps to one timer id: alarm 2 becomes kRepeatTimerBase + 2 here and kStopTimerBase +
  // 2 in ChimerStop.
  if (Host().player != nullptr) Host().player->OnBarTimer(kRepeatTimerBase + static_cast<UINT_PTR>(alarm));
}

void ChimerStop(HWND window, int alarm) {
  (void)window;
  if (Host().player != nullptr) Host().player->OnBarTimer(kStopTimerBase + static_cast<UINT_PTR>(alarm));
}

// Later Chimer calls are no-ops until StartChimer makes a new player.
void EndChimer() { Host().player.reset(); }

void ShowIconDetails(HWND parent, int y) { CIconDetailsPopup::Instance().Show(parent, y); }

}  // namespace tessivo
