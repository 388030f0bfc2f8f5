/*
 * Builds the main menu screen from a table of six buttons over a background image. Career Play,
 * Quick Play, Settings, About and Help each push their own screen, and Quit asks the application
 * to close. PushMainMenu builds the screen, registers it as the main menu and pushes it on the
 * screen stack.
 */
#include "main_menu.h"

#include "display/display_s16.h"
#include "ks_main.h"
#include "screens.h"
#include "screens/screen_kit.h"
#include "ui/button.h"
#include "ui/dlg_man.h"

namespace {

// One button: its command id, its caption, its top and bottom edges, and the ids of the buttons
// reached by moving up and down.
struct ButtonRow {
  int id;
  const wchar_t* caption;
  LONG top, bottom;
  int up, down;
};
// The up and down links wrap: Career Play's up is Quit, and Quit's down is Career Play.
constexpr ButtonRow kButtons[] = {
    {MainMenuDlg::kCareerPlay, L"Career Play", 0x5174, 0x6E8B, MainMenuDlg::kQuit, MainMenuDlg::kQuickPlay},
    {MainMenuDlg::kQuickPlay, L"Quick Play", 0x6BA2, 0x88BA, MainMenuDlg::kCareerPlay, MainMenuDlg::kSettings},
    {MainMenuDlg::kSettings, L"Settings", 0x85D1, 0xA2E8, MainMenuDlg::kQuickPlay, MainMenuDlg::kAbout},
    {MainMenuDlg::kAbout, L"About", 0xA000, 0xBD17, MainMenuDlg::kSettings, MainMenuDlg::kHelp},
    {MainMenuDlg::kHelp, L"Help", 0xBA2E, 0xD745, MainMenuDlg::kAbout, MainMenuDlg::kQuit},
    {MainMenuDlg::kQuit, L"Quit", 0xD45D, 0xF174, MainMenuDlg::kHelp, MainMenuDlg::kCareerPlay},
};

void Colour(Wnd* w) {
  w->SetColourA(0xFFFFFF);
  w->SetColourB(0xD3D3D3);
  w->SetColourC(0);
  w->SetBevelColours(kit::kBevel);
}

}  // namespace

bool MainMenuDlg::Build(ssDisplay* display, ssInput*) {
  Create(display, nullptr, RECT{0, 0, 0x10000, 0x10000}, L"Test Window", ui::kKindWindow, ui::kStyleVisible,
         ui::kFlagShadow, kScreenId, 0);
  Colour(this);
  SetImageByName(L"MainMenu.tga", L"UI", L"res.ark");
  SetFont(display->GetDefaultFont());
  for (const ButtonRow& row : kButtons) {
    auto* button = new Button();
    // Only Career Play gets the extra 0x100000 bit in its flags.
    const std::uint32_t flags = row.id == kCareerPlay ? 0x300020u : 0x200020u;
    if (!button->Create(display, this, RECT{0x345D, row.top, 0xBC82, row.bottom}, row.caption, ui::kKindButton,
                        0x10018F00u, flags, row.id, 0))
      return false;
    Colour(button);
    button->SetFontByName(L"cornerstone10", L"UI", L"res.ark");
  }
  // Links are set in a second pass because a row names buttons created after it, and GetChild can
  // find those only once all of them exist.
  for (const ButtonRow& row : kButtons) {
    if (Wnd* w = GetChild(row.id)) w->SetNeighbours(GetChild(row.up), GetChild(row.down), nullptr, nullptr);
  }
  return true;
}

LRESULT MainMenuDlg::WndProc(UINT message, WPARAM p1, LPARAM p2) {
  if (message == ui::kMsgInitDialog) return 0;
  // Only command values below 0x10000 are handled here; other values, and unknown ids, go to the
  // base dialog.
  if (message == ui::kMsgCommand && p1 < 0x10000) {
    switch (ui::CommandId(p1)) {
      case kQuit:
        OnQuit();
        // Quit returns without the redraw below, since OnQuit may have ended the screen.
        return 0;
      case kQuickPlay:
        OnQuickPlay();
        break;
      case kCareerPlay:
        OnCareerPlay();
        break;
      case kSettings:
        OnSettings();
        break;
      case kAbout:
        OnAbout();
        break;
      case kHelp:
        OnHelp();
        break;
      default:
        return Dlg::WndProc(message, p1, p2);
    }
    Invalidate(0);
    return 0;
  }
  return Dlg::WndProc(message, p1, p2);
}

void MainMenuDlg::OnQuit() {
  // Quit leaves the state at kQuit unless the close put up boxes for what it could not keep, in
  // which case the state is kMenus.
  if (m_App) m_App->Quit();
  // While the person reads what the close could not keep, the menu stays
  // under the boxes.
  if (m_App == nullptr || m_App->State() == AppState::kQuit) EndDialog(kResultOk);
}

void MainMenuDlg::OnQuickPlay() {
  if (m_App == nullptr) return;
  if (m_App->Prefs()[ks::app::pref::kQuickPlaySaved] != 0) {
    // The saved match resumes: the stack empties and the next ticks load
    // it. With no file at all the menu stays; a damaged save is dropped and
    // the set-up screen opens as if there were none.
    using Read = ks::app::SaveStore::QuickPlayRead;
    const Read read = m_App->ResumeQuickPlay();
    // Writes the held-match mark, which ResumeQuickPlay clears to 0 when there is no match to
    // resume.
    m_App->SavePrefs();
    if (read == Read::kOk) m_App->CloseScreens();
    // Only kRefused goes on to open the set-up screen; every other result, kOk included, returns
    // here.
    if (read != Read::kRefused) return;
  }
  PushQuickPlay(m_App);
  m_App->MenusAfterMovie();
}

void MainMenuDlg::OnCareerPlay() { PushCareerSelect(m_App); }
void MainMenuDlg::OnSettings() { PushSettings(m_App); }
void MainMenuDlg::OnAbout() { PushCredits(m_App); }
void MainMenuDlg::OnHelp() { PushHelp(m_App); }

Dlg* PushMainMenu(ksMain* app) {
  if (!app || !app->ScreensReady()) return nullptr;
  auto* menu = new MainMenuDlg();
  menu->m_App = app;
  if (!menu->Build(app->Display(), app->Input())) {
    delete menu;
    return nullptr;
  }
  app->SetMainMenu(menu);
  app->PushScreen(menu);
  return menu;
}
