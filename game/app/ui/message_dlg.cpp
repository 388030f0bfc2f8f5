// MessageDlg and PictureMessageDlg.
#include "ui/message_dlg.h"

#include <cwchar>

#include "ui/dlg_man.h"
#include "ui/static_text.h"

namespace {

constexpr std::uint32_t kPlainBevel[5] = {0xFFFFFF, 0xE0E0E0, 0xD3D3D3, 0x7F7F7F, 0x3F3F3F};
constexpr std::uint32_t kTextBevel[5] = {0xEAEAEA, 0x8D8D8D, 0x2A2A2A, 0x3D3D3D, 0x000000};
constexpr std::uint32_t kAnswerBevel[5] = {0xC0FFFF, 0x78B898, 0x008040, 0x286848, 0x000000};
constexpr std::uint32_t kAnswerText = 0x000000;
constexpr std::uint32_t kAnswerFlags = 0x20;  // no background

// Gives a widget its three colours and its five-entry bevel table in one call; each widget the two
// Build methods create gets one such call.
void Colours(Wnd* w, std::uint32_t a, std::uint32_t b, std::uint32_t c, const std::uint32_t bevel[5]) {
  w->SetColourA(a);
  w->SetColourB(b);
  w->SetColourC(c);
  w->SetBevelColours(bevel);
}

// Copies at most chars - 1 characters and always writes the terminator, so chars must be at least
// 1; a null source gives an empty string. With chars 4, "Hello" becomes "Hel".
void CopyBounded(wchar_t* to, const wchar_t* from, std::size_t chars) {
  std::wcsncpy(to, from != nullptr ? from : L"", chars - 1);
  to[chars - 1] = 0;
}

// One widget of a box's table: created on the screen with its colours,
// font and picture. Null when the creation fails.
template <class T>
T* Add(Dlg* screen, ssDisplay* d, RECT frac, const wchar_t* caption, int kind, std::uint32_t style, std::uint32_t flags,
       int id, const wchar_t* font, const wchar_t* image) {
  auto* w = new T();
  if (!w->Create(d, screen, frac, caption, kind, style, flags, id, 0)) {
    // A failed creation never reached the parent's list.
    if (!screen->RemoveChild(w)) delete w;
    return nullptr;
  }
  // Every widget gets a font, but a picture only when one is named.
  w->SetFontByName(font, L"UI", L"res.ark");
  if (image != nullptr) w->SetImageByName(image, L"UI", L"res.ark");
  return w;
}

}  // namespace

// ---- MessageDlg --------------------------------------------------------------------

MessageDlg::MessageDlg() = default;
MessageDlg::~MessageDlg() = default;

bool MessageDlg::Build(ssDisplay* device, ssInput*) {
  // The box is created without a parent. On any failure Build returns false with whatever it has
  // created so far still attached, and ShowMessage then deletes the whole box.
  if (!Create(device, nullptr, RECT{0, 0, 55109, 43194}, L"Dialog", ui::kKindWindow, 0x10C00800, 0x200000, 1006, 0)) {
    return false;
  }
  Colours(this, 0xFFFF00, 0x5B5B5B, 0x000000, kPlainBevel);
  SetFontByName(L"Small Fonts7", L"UI", L"res.ark");
  // The text label is kept in a member because OnInitDialog fills it later; the answer labels and
  // pictures are found again by id.
  m_TextLabel = Add<StaticText>(this, device, RECT{7447, 12660, 56897, 38725}, L"Text", ui::kKindStatic, 0x10800200,
                                0x80020, kTextId, L"Small Fonts7", nullptr);
  if (m_TextLabel == nullptr) return false;
  Colours(m_TextLabel, 0xFFFF80, 0x000000, 0xC0C0C0, kTextBevel);
  // The answers lie on the box's own face, the light grey of its plain
  // bevel, with nothing drawn behind them: white text there (with or without
  // a black shadow) is barely legible, so they are drawn in black, without
  // a shadow.
  StaticText* no = Add<StaticText>(this, device, RECT{12809, 42449, 33065, 46173}, L"Cancel", ui::kKindStatic,
                                   0x10000000, kAnswerFlags, kNegativeLabelId, L"Small Fonts7", nullptr);
  if (no == nullptr) return false;
  Colours(no, kAnswerText, 0xFFFF80, 0x000000, kAnswerBevel);
  StaticText* yes = Add<StaticText>(this, device, RECT{41108, 42449, 57790, 46173}, L"OK", ui::kKindStatic, 0x10000000,
                                    kAnswerFlags, kPositiveLabelId, L"Small Fonts7", nullptr);
  if (yes == nullptr) return false;
  Colours(yes, kAnswerText, 0xFFFF80, 0x000000, kAnswerBevel);
  Picture* ok = Add<Picture>(this, device, RECT{35746, 40960, 40513, 46917}, L"Test Picture", ui::kKindPicture,
                             0x10000000, 0, kPositiveId, L"cornerstone10", L"Home.tga");
  if (ok == nullptr) return false;
  Colours(ok, 0xFFFFFF, 0xD3D3D3, 0x000000, kPlainBevel);
  Picture* back = Add<Picture>(this, device, RECT{7447, 40960, 12213, 46917}, L"Test Picture", ui::kKindPicture,
                               0x10000000, 0, kNegativeId, L"cornerstone10", L"Back.tga");
  if (back == nullptr) return false;
  Colours(back, 0xFFFFFF, 0xD3D3D3, 0x000000, kPlainBevel);
  return true;
}

// Stores copies of the strings for OnInitDialog, which applies them once the push starts the box.
// The answer widgets are changed only when all four exist, that is, after Build. A buttons value
// of 2 renames the labels Yes and No, and any value other than 1 or 2 leaves the widgets as built.
void MessageDlg::SetMessage(const wchar_t* title, const wchar_t* text, int buttons) {
  CopyBounded(m_Title, title, kTextChars);
  CopyBounded(m_Text, text, kTextChars);
  Wnd* yesLabel = GetChild(kPositiveLabelId);
  Wnd* noLabel = GetChild(kNegativeLabelId);
  Wnd* yes = GetChild(kPositiveId);
  Wnd* no = GetChild(kNegativeId);
  if (yesLabel == nullptr || noLabel == nullptr || yes == nullptr || no == nullptr) return;
  if (buttons == 1) {
    yesLabel->SetText(L"OK");
    yesLabel->ShowWindow(5);
    yes->ShowWindow(5);
    no->ShowWindow(0);
    noLabel->ShowWindow(0);
  } else if (buttons == 2) {
    yesLabel->SetText(L"Yes");
    yesLabel->ShowWindow(5);
    yes->ShowWindow(5);
    noLabel->SetText(L"No");
    noLabel->ShowWindow(5);
    no->ShowWindow(5);
  }
}

// SetMessage must come first, because Push starts the box at once and the initialisation message
// reads the stored title and text. With a null stack the box is not pushed.
void MessageDlg::Show(DlgMan* stack, const wchar_t* title, const wchar_t* text, int buttons) {
  SetMessage(title, text, buttons);
  if (stack != nullptr) stack->Push(this, 0);
}

void MessageDlg::OnInitDialog() {
  // The title becomes the box's own caption, and the text becomes the label's.
  SetText(m_Title);
  if (m_TextLabel != nullptr) m_TextLabel->SetText(m_Text);
  // Nothing on the box takes the focus: Enter answers as "3" does.
  SetDefaultButtons(kPositiveId, kNegativeId, kPositiveId);
}

// Both results are among those DlgMan::CloseFinished closes on, so the box is popped after the
// current event and the screen below receives kMsgChildClosed with the result.
void MessageDlg::OnBack() { Cancel(); }
void MessageDlg::OnOk() { EndDialog(kResultOk); }

// Only clicked notifications from the two answer pictures end the box. The initialisation message
// is answered here and not passed on, and everything else, keys and pen included, goes to the
// default procedure.
LRESULT MessageDlg::WndProc(UINT message, WPARAM p1, LPARAM p2) {
  if (message == ui::kMsgInitDialog) {
    OnInitDialog();
    return 0;
  }
  if (message == ui::kMsgCommand && ui::CommandCode(p1) == ui::kNotifyClicked) {
    if (ui::CommandId(p1) == kNegativeId) {
      OnBack();
      return 0;
    }
    if (ui::CommandId(p1) == kPositiveId) {
      OnOk();
      return 0;
    }
  }
  return DefWndProc(message, p1, p2);
}

// ---- PictureMessageDlg -------------------------------------------------------------

PictureMessageDlg::PictureMessageDlg() = default;
PictureMessageDlg::~PictureMessageDlg() = default;

// Built like MessageDlg's box but with one answer. The frame and the Continue caption take id 0,
// so among the answers only the picture with kContinueId is looked up by id.
bool PictureMessageDlg::Build(ssDisplay* device, ssInput*) {
  if (!Create(device, nullptr, RECT{0, 0, 56897, 27554}, L"Dialog", ui::kKindWindow, 0x10000800, 0, 1007, 0)) {
    return false;
  }
  Colours(this, 0xFFFFFF, 0xD3D3D3, 0x000000, kPlainBevel);
  SetFontByName(L"cornerstone10", L"UI", L"res.ark");
  SetImageByName(L"Bill.tga", L"UI", L"res.ark");
  Picture* frame = Add<Picture>(this, device, RECT{20256, 37236, 46173, 45428}, L"Test Picture", ui::kKindPicture,
                                0x10800000, 0x80020, 0, L"cornerstone10", nullptr);
  if (frame == nullptr) return false;
  Colours(frame, 0xFFFFFF, 0x000000, 0x000000, kPlainBevel);
  m_TextLabel = Add<StaticText>(this, device, RECT{10724, 21597, 55109, 36491}, L"Text", ui::kKindStatic, 0x10800200,
                                0x280020, kTextId, L"Small Fonts7", nullptr);
  if (m_TextLabel == nullptr) return false;
  Colours(m_TextLabel, 0xFFFFFF, 0x000000, 0x000000, kPlainBevel);
  StaticText* label = Add<StaticText>(this, device, RECT{27108, 40215, 41108, 43938}, L"Continue", ui::kKindStatic,
                                      0x10000000, 0x200020, 0, L"Small Fonts7", nullptr);
  if (label == nullptr) return false;
  Colours(label, 0xFFFFFF, 0xD3D3D3, 0x000000, kPlainBevel);
  Picture* go = Add<Picture>(this, device, RECT{21448, 38725, 26214, 44683}, L"Test Picture", ui::kKindPicture,
                             0x10000000, 0, kContinueId, L"cornerstone10", L"Home.tga");
  if (go == nullptr) return false;
  Colours(go, 0xFFFFFF, 0xD3D3D3, 0x000000, kPlainBevel);
  return true;
}

// Must be called before the push, since the initialisation message copies the stored text into the
// label.
void PictureMessageDlg::SetMessageText(const wchar_t* text) { CopyBounded(m_Text, text, kTextChars); }

void PictureMessageDlg::OnInitDialog() {
  if (m_TextLabel != nullptr) m_TextLabel->SetText(m_Text);
  // "3", "9" and Enter all press the one Continue picture.
  SetDefaultButtons(kContinueId, kContinueId, kContinueId);
}

void PictureMessageDlg::OnContinue() { EndDialog(kResultOk); }

// A click on the Continue picture ends the box with result 1; all other messages go to the default
// procedure.
LRESULT PictureMessageDlg::WndProc(UINT message, WPARAM p1, LPARAM p2) {
  if (message == ui::kMsgInitDialog) {
    OnInitDialog();
    return 0;
  }
  if (message == ui::kMsgCommand && ui::CommandCode(p1) == ui::kNotifyClicked && ui::CommandId(p1) == kContinueId) {
    OnContinue();
    return 0;
  }
  return DefWndProc(message, p1, p2);
}

// ---- the calls screens use ---------------------------------------------------------

bool ui::ShowMessage(DlgMan* stack, ssDisplay* device, const wchar_t* title, const wchar_t* text, int buttons) {
  // If the build fails, the half-built box is deleted here and false is returned.
  auto* box = new MessageDlg();
  if (!box->Build(device, nullptr)) {
    delete box;
    return false;
  }
  box->Show(stack, title, text, buttons);
  return true;
}

bool ui::ShowPictureMessage(DlgMan* stack, ssDisplay* device, const wchar_t* text) {
  auto* box = new PictureMessageDlg();
  if (!box->Build(device, nullptr)) {
    delete box;
    return false;
  }
  // The text is stored before the push because Push starts the box and its initialisation fills
  // the label immediately.
  box->SetMessageText(text);
  if (stack != nullptr) stack->Push(box, 0);
  return true;
}
