/*
 * Shows the key map as a picture of the keypad, where each key's label is rewritten with the name
 * of the action that the preferences' key map binds to that key. kActionNames gives a name for
 * each key-map slot and kLabels places the labels and ties each one to a key code. ActionOfKey and
 * ActionName turn a code into a name, and Initialise applies them to the labels Build made.
 * ToggleKeyMap either hides the screen already shown or builds a new one, hands it the key map and
 * the application, fills its labels and shows it. Back cancels the screen and returns to play.
 */
#include "screens/key_map.h"

#include <memory>

#include "play/control.h"
#include "screens.h"
#include "screens/screen_kit.h"

namespace {

// Indexed by key-map slot, as ActionOfKey returns it. Several slots share a name (Track Lines at
// 24, 25 and 28; Replay at 14, 26 and 27), and the last entry is empty.
constexpr const wchar_t* kActionNames[31] = {L"Aim Mode",
                                             L"Move View",
                                             L"Rotate View",
                                             L"Move  Ball",
                                             L"Pick Ball",
                                             L"Zip To End",
                                             L"In Game Menu",
                                             L"Help",
                                             L"Up",
                                             L"Down",
                                             L"Left",
                                             L"Right",
                                             L"Zoom    In",
                                             L"Zoom   Out",
                                             L"Replay",
                                             L"Over  Head",
                                             L"Stroke Cue",
                                             L"Stroke Cue",
                                             L"Cue Tip Left",
                                             L"Cue Tip Right",
                                             L"Cue Tip Up",
                                             L"Cue Tip Down",
                                             L"Angle   Up",
                                             L"Angle Down",
                                             L"Track Lines",
                                             L"Track Lines",
                                             L"Replay",
                                             L"Replay",
                                             L"Track Lines",
                                             L"Show KeyMap",
                                             L""};

// One label of the keypad picture: its child id, the rectangle Label is given, the caption it is
// built with, and the key whose bound action replaces that caption.
struct KeyLabel {
  int id;
  RECT r;
  const wchar_t* caption;
  std::uint32_t code;  // 0: the direction pad, which keeps its caption
};
// The ids are not in table order (Show KeyMap is 21, Move Ball is 12), so Initialise finds each
// label by id, not by position. The label with an empty caption shows only what Initialise writes
// into it.
constexpr KeyLabel kLabels[] = {
    {2, {297, 11170, 11617, 20852}, L"Track  Lines", 119},
    {3, {10724, 11170, 21746, 20852}, L"Cue Tip Left", 55},
    {4, {21448, 11170, 32768, 20852}, L"Cue Tip Right", 52},
    {5, {32172, 11170, 43492, 20852}, L"Zoom   Out", 49},
    {6, {41704, 11170, 53024, 20852}, L"Move  View", 91},
    {7, {1191, 28299, 12511, 37981}, L"In Game Menu", 48},
    {8, {11915, 28299, 22639, 37981}, L"Angle   Up", 56},
    {9, {20852, 27554, 30384, 38725}, L"Cue Tip Up", 53},
    {10, {32172, 28299, 39619, 39470}, L"Zoom    In", 50},
    {11, {42300, 28299, 64940, 37981}, L"Adjust Aim, View or Move Ball", 0},
    {21, {297, 45428, 11617, 55109}, L"Show KeyMap", 120},
    {13, {10724, 45428, 21746, 55109}, L"Angle  Down", 57},
    {14, {21448, 45428, 32768, 55109}, L"Cue Tip Down", 54},
    {15, {32172, 45428, 43492, 55109}, L"Replay", 51},
    {16, {41704, 45428, 53024, 55109}, L"Over   Head", 27},
    {17, {47960, 53620, 59280, 63301}, L"Aim Mode", 115},
    {18, {53620, 45428, 64940, 55109}, L"Stroke Cue", 113},
    {12, {48258, 744, 59578, 10426}, L"Move   Ball", 114},
    {19, {53024, 11170, 64940, 20852}, L"", 112},
};

}  // namespace

// Scans slots 0 to 29 for the key's low byte, so the lowest slot holding it wins. A null map, or a
// key that no slot holds, gives kUnbound. For example, code 55 with keys[18] == 55 gives 18, which
// names Cue Tip Left.
int KeyMapDlg::ActionOfKey(const std::uint8_t* keys, std::uint32_t code) {
  if (keys == nullptr) return kUnbound;
  for (int i = 0; i < 30; ++i)
    if (keys[i] == (code & 0xFF)) return i;
  return kUnbound;
}

// An index below 0 or above kUnbound gives an empty name instead of reading outside the table.
const wchar_t* KeyMapDlg::ActionName(int index) { return index >= 0 && index <= kUnbound ? kActionNames[index] : L""; }

// Every label is built before Back. If any label or the Back picture is not made, Build returns
// false and ToggleKeyMap drops the screen.
bool KeyMapDlg::Build(ssDisplay* display, ssInput*) {
  using namespace kit;
  MakeScreen(this, display, kScreenId, ui::kFlagShadow, kWhite, kGrey, L"keys.tga", L"Small Fonts6");
  for (const KeyLabel& k : kLabels) {
    if (Label(this, display, k.r, k.caption, 0x10000201, 0x200020, k.id, L"Small Fonts6", kWhite, kGrey) == nullptr)
      return false;
  }
  if (Pic(this, display, RECT{3574, 58833, 8340, 64791}, kBack, L"Back.tga") == nullptr) return false;
  return Label(this, display, RECT{8936, 61067, 18767, 64791}, L"Back", 0x10000000, 0x20, 23, L"Small Fonts7",
               kWhite) != nullptr;
}

// Back's click is the only command handled here: it cancels the screen and, when an application is
// attached, asks it to return to play.
LRESULT KeyMapDlg::WndProc(UINT message, WPARAM p1, LPARAM p2) {
  if (message == ui::kMsgInitDialog) {
    Initialise();
    return 0;
  }
  if (message == ui::kMsgCommand && ui::CommandCode(p1) == ui::kNotifyClicked && ui::CommandId(p1) == kBack) {
    Cancel();
    if (m_App != nullptr) m_App->ReturnToPlay();
    return 0;
  }
  return Dlg::WndProc(message, p1, p2);
}

// Reads m_Keys, so ToggleKeyMap sets it before calling. Labels whose code is 0 keep the caption
// they were built with.
void KeyMapDlg::Initialise() {
  // "3", "9" and Enter all press Back: the picture has nothing else to do.
  SetDefaultButtons(kBack, kBack, kBack);
  for (const KeyLabel& k : kLabels) {
    if (k.code == 0) continue;
    if (Wnd* label = GetChild(k.id)) label->SetText(ActionName(ActionOfKey(m_Keys, k.code)));
  }
  Invalidate(0);
}

// A second toggle hides the screen already shown instead of building another one.
void ToggleKeyMap(ksMain* app) {
  if (app == nullptr || app->Display() == nullptr) return;
  if (app->KeyMapScreen() != nullptr) {
    app->HideKeyMapScreen();
    return;
  }
  auto screen = std::make_unique<KeyMapDlg>();
  // If building fails, the new screen is destroyed as it goes out of scope and nothing is shown.
  if (!screen->Build(app->Display(), app->Input())) return;
  // The map and the application are attached before Initialise, which reads the map to fill the
  // labels.
  screen->m_Keys = app->Prefs().keys.data();
  screen->m_App = app;
  screen->Initialise();
  app->ShowKeyMapScreen(std::move(screen));
  // A key or the pen held on the stick is let go under the picture.
  if (app->PlayControl() != nullptr) app->PlayControl()->LetGoOfTheStick();
}
