// The dialog manager: dialogs made from templates (modal, with a message
// loop of their own, and modeless or child pages), the default dialog
// procedure, keyboard moves between controls, dialog units and the calls
// that reach a dialog's controls by id.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ce/strconv.h"
#include "ce/winbase.h"
#include "controls/controls.h"
#include "kernel/not_implemented.h"

namespace ce::controls {
namespace {

// What the manager keeps per dialog beyond the window's own fields.
struct Dialog {
  // The dialog's font: one made from the template's DS_SETFONT face and size, which ownFont marks
  // so Forget deletes it, or else the stock system font, which is never deleted.
  HFONT font = nullptr;
  bool ownFont = false;
  // These defaults stay when MeasureFont cannot read the font. Map divides baseX by 4 and baseY by
  // 8, so with them one dialog unit is one pixel.
  int baseX = 4;  // average character width of the dialog's font
  int baseY = 8;  // its height
  bool modal = false;
  // EndDialog may come from another thread of the program.
  std::atomic<bool> ended{false};
  // The owner a modal dialog disabled: enabled again as the dialog ends,
  // before it is hidden, so the owner takes the activation from it.
  std::atomic<HWND> disabledOwner{nullptr};
  // EndDialog stores this value. RunModal reads it only once ended is set, and returns 0
  // otherwise.
  std::atomic<INT_PTR> result{0};
  // DefDlgProcW gives the focus back to this control on activation and on WM_SETFOCUS, as long as
  // it is still a child of the dialog.
  HWND focus = nullptr;  // the control that had the focus when the dialog was left
  // Starts as IDOK. The last BS_DEFPUSHBUTTON button in the template replaces it, and so does
  // DM_SETDEFID. Enter presses it when the focused control is not a push button.
  WORD defaultId = IDOK;
  // Pictures the template named for its statics: the dialog loaded them, so
  // they go with it.
  std::vector<HICON> icons;
  // Forget destroys these and the icons when the window goes.
  std::vector<HBITMAP> bitmaps;
};

// WM_CTLCOLORMSGBOX .. WM_CTLCOLORSTATIC.
constexpr UINT kFirstCtlColor = 0x0132;
// The range is inclusive. DialogWindowProc uses it to return the procedure's result directly for
// these messages.
constexpr UINT kLastCtlColor = 0x0138;

// Guards both g_dialogs and the map that Templates returns.
std::mutex g_lock;
// Records are shared pointers, so a copy taken through Find stays valid after Forget erases the
// entry. RunModal relies on this to read ended after the window is gone.
std::map<HWND, std::shared_ptr<Dialog>> g_dialogs;

// Takes a copy under the lock. It is null for a window that Create did not make or that has
// already been forgotten.
std::shared_ptr<Dialog> Find(HWND hwnd) {
  std::lock_guard guard(g_lock);
  const auto it = g_dialogs.find(hwnd);
  return it == g_dialogs.end() ? nullptr : it->second;
}

// ---- templates ----

// Reads a template within `size` bytes; every read is checked.
class Reader {
 public:
  // size may be SIZE_MAX for a template in memory, which then bounds nothing.
  Reader(const BYTE* data, std::size_t size) : data_(data), size_(size) {}
  bool Read(void* out, std::size_t n) {
    // Comparing with size_ - pos_ cannot overflow the way pos_ + n could. After one failure every
    // later read fails and leaves out untouched.
    if (!ok_ || n > size_ - pos_) return ok_ = false;
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  // After a failure this gives 0, because w starts at 0. Callers check ok() rather than the value.
  WORD Word() {
    WORD w = 0;
    Read(&w, sizeof w);
    return w;
  }
  // A string up to its terminator.
  std::wstring String() {
    std::wstring s;
    // A failed read also ends the loop, because ok_ turns false.
    for (WORD c = Word(); ok_ && c != 0; c = Word()) s.push_back(static_cast<wchar_t>(c));
    return s;
  }
  // Nothing (0x0000), an ordinal (0xFFFF then the number) or a string.
  struct NameOrOrdinal {
    std::wstring name;
    WORD ordinal = 0;
    bool isOrdinal = false;
    bool empty() const { return !isOrdinal && name.empty(); }
  };
  // For example, the words 0xFFFF 0x0081 give ordinal 0x81, and the words 'A' 'B' 0 give the name
  // "AB".
  NameOrOrdinal Name() {
    NameOrOrdinal n;
    const WORD first = Word();
    if (!ok_ || first == 0) return n;
    if (first == 0xFFFF) {
      n.isOrdinal = true;
      n.ordinal = Word();
      return n;
    }
    // The first word has already been consumed, so it is put back before the rest of the string is
    // read.
    n.name.push_back(static_cast<wchar_t>(first));
    n.name += String();
    return n;
  }
  // Rounds the offset from the start of the data up to a multiple of 4. An offset of 18 becomes
  // (18+3)&~3 = 20, and 20 stays 20.
  void AlignDword() {
    const std::size_t aligned = (pos_ + 3) & ~std::size_t{3};
    if (aligned > size_) {
      ok_ = false;
      return;
    }
    pos_ = aligned;
  }
  // Points into the caller's bytes, so it is valid only while those bytes live. Create uses it
  // before it returns.
  const BYTE* Here() const { return data_ + pos_; }
  bool ok() const { return ok_; }

 private:
  const BYTE* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

struct Item {
  DLGITEMTEMPLATE header{};
  std::wstring className;
  Reader::NameOrOrdinal title;
  // Parse uses null for an item with no creation data.
  const BYTE* creationData = nullptr;  // its size word first
};

struct Template {
  DLGTEMPLATE header{};
  Reader::NameOrOrdinal menu;
  Reader::NameOrOrdinal cls;
  std::wstring title;
  WORD pointSize = 0;
  std::wstring face;
  std::vector<Item> items;
};

// The window class of a predefined control's ordinal; empty for an
// ordinal that names none.
std::wstring ClassOfOrdinal(WORD ordinal) {
  switch (ordinal) {
    case 0x0080:
      return kButtonClass;
    case 0x0081:
      return L"EDIT";
    case 0x0082:
      return kStaticClass;
    case 0x0083:
      return L"LISTBOX";
    case 0x0084:
      return L"SCROLLBAR";
    case 0x0085:
      return L"COMBOBOX";
    default:
      return {};
  }
}

// Reads the header, menu, class, title and optional font, then cdit items, each on a DWORD
// boundary. It fails on any read past the end, on the extended layout, or on a class ordinal that
// names no predefined control.
bool Parse(const BYTE* data, std::size_t size, Template* out) {
  Reader r(data, size);
  if (!r.Read(&out->header, sizeof out->header)) return false;
  // The extended layout starts with the words 1, 0xFFFF.
  if (out->header.style == 0xFFFF0001u) {
    ce::kernel::NotImplemented("extended dialog templates");
    return false;
  }
  out->menu = r.Name();
  out->cls = r.Name();
  out->title = r.String();
  if (out->header.style & DS_SETFONT) {
    out->pointSize = r.Word();
    out->face = r.String();
  }
  // Checked once here for the header strings, before any items are read.
  if (!r.ok()) return false;
  // The reservation is capped by how many item headers could fit in size, so a large cdit in a
  // short template reserves little.
  out->items.reserve(std::min<std::size_t>(out->header.cdit, size / sizeof(DLGITEMTEMPLATE)));
  for (WORD i = 0; i < out->header.cdit; ++i) {
    Item item;
    r.AlignDword();
    if (!r.Read(&item.header, sizeof item.header)) return false;
    const auto cls = r.Name();
    if (cls.isOrdinal) {
      item.className = ClassOfOrdinal(cls.ordinal);
      if (item.className.empty()) return false;
    } else {
      item.className = cls.name;
    }
    item.title = r.Name();
    // Taken before the size word is read, so the control receives the size word followed by its
    // data. It is reset to null when the size is 0.
    item.creationData = r.Here();
    const WORD extra = r.Word();
    if (extra > 0) {
      // The extra bytes are copied into scratch space so that Read's bounds check covers them.
      std::vector<BYTE> skip(extra);
      if (!r.Read(skip.data(), extra)) return false;
    } else {
      item.creationData = nullptr;
    }
    if (!r.ok()) return false;
    out->items.push_back(std::move(item));
  }
  return r.ok();
}

// ---- creation ----

// value * numerator / denominator, rounded half away from zero.
int MulDiv(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  const long long q = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
  return static_cast<int>(std::clamp<long long>(q, INT_MIN, INT_MAX));
}

// baseX is the average width of the 52 letters, rounded. extent.cx/26 is twice that average. A cx
// of 390 gives 15, then (15+1)/2 = 8 for an average of 7.5. Both bases are at least 1, and the
// screen DC gets its old font back before release.
void MeasureFont(Dialog& d) {
  HDC hdc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(hdc, d.font);
  TEXTMETRICW tm{};
  SIZE extent{};
  static constexpr wchar_t kSample[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  if (GetTextMetricsW(hdc, &tm) && GetTextExtentPoint32W(hdc, kSample, 52, &extent)) {
    d.baseX = std::max(1, static_cast<int>((extent.cx / 26 + 1) / 2));
    d.baseY = std::max(1, static_cast<int>(tm.tmHeight));
  }
  SelectObject(hdc, old);
  ReleaseDC(nullptr, hdc);
}

// The left and right edges are mapped separately, so the width is the difference of the rounded
// edges. With baseX 7, x 3 and cx 5 give left (21+2)/4 = 5 and right (56+2)/4 = 14.
RECT Map(const Dialog& d, int x, int y, int cx, int cy) {
  return RECT{MulDiv(x, d.baseX, 4), MulDiv(y, d.baseY, 8), MulDiv(x + cx, d.baseX, 4), MulDiv(y + cy, d.baseY, 8)};
}

// With no control, GetNextDlgTabItem starts from the last slot and wraps forward, so this finds
// the first tab stop in child order.
HWND FirstTabStop(HWND dialog) { return GetNextDlgTabItem(dialog, nullptr, FALSE); }

// Returns the dialog window, or null with the last error set. It also returns null when the dialog
// was destroyed during its own creation, WM_INITDIALOG or showing.
HWND Create(HINSTANCE instance, const BYTE* data, std::size_t size, HWND owner, DLGPROC proc, LPARAM param,
            bool modal) {
  EnsureRegistered();
  Template t;
  if (!data || !Parse(data, size, &t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!t.menu.empty()) {
    ce::kernel::NotImplemented("menus in dialog templates");
    return nullptr;
  }
  const DWORD style = t.header.style;
  const bool child = (style & WS_CHILD) != 0;
  // A child dialog must have a parent to be placed in.
  if (child && !owner) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto d = std::make_shared<Dialog>();
  d->modal = modal;
  // A negative lfHeight asks for that character height in pixels. For example, 8 points at 96 dpi
  // gives -(768+36)/72 = -11.
  if (style & DS_SETFONT) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    LOGFONTW lf{};
    lf.lfHeight = -MulDiv(t.pointSize, dpi > 0 ? dpi : 96, 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    // The face is cut to LF_FACESIZE-1 characters, so the zeroed lfFaceName keeps its terminator.
    const std::size_t n = std::min<std::size_t>(t.face.size(), LF_FACESIZE - 1);
    std::wmemcpy(lf.lfFaceName, t.face.data(), n);
    d->font = CreateFontIndirectW(&lf);
    d->ownFont = d->font != nullptr;
  }
  // The stock font is used without ownFont, so Forget never deletes it.
  if (!d->font) d->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  MeasureFont(*d);

  RECT r = Map(*d, t.header.x, t.header.y, t.header.cx, t.header.cy);
  // The template sizes the client area; a caption band comes on top of it.
  if (!child && (style & WS_CAPTION) == WS_CAPTION) r.bottom += GetSystemMetrics(SM_CYCAPTION);
  // Centres the window on the screen, keeping the size just computed.
  if (!child && (style & DS_CENTER)) {
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    r.left = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    r.top = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    r.right = r.left + w;
    r.bottom = r.top + h;
  } else if (!child && owner && !(style & DS_ABSALIGN)) {
    POINT origin{0, 0};
    ClientToScreen(owner, &origin);
    r = RECT{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
  }
  std::wstring className = kDialogClass;
  // A window class named by ordinal is refused.
  if (t.cls.isOrdinal) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!t.cls.name.empty()) className = t.cls.name;

  // The procedure is in place before the first message.
  HWND hwnd = CreateWindowExW(t.header.dwExtendedStyle, className.c_str(), t.title.c_str(), style & ~WS_VISIBLE, r.left,
                              r.top, r.right - r.left, r.bottom - r.top, owner, nullptr, instance, nullptr);
  // No record holds the font yet, so the font made for this window is deleted here.
  if (!hwnd) {
    if (d->ownFont) DeleteObject(d->font);
    return nullptr;
  }
  {
    std::lock_guard guard(g_lock);
    // Registered before the procedure is set and before any control is made, so Find and
    // DefDlgProcW know the dialog during control creation and WM_INITDIALOG.
    g_dialogs[hwnd] = d;
  }
  SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  // The message goes through the dialog's procedure first. DefDlgProcW ignores it because the font
  // is already recorded.
  if (style & DS_SETFONT) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(d->font), FALSE);

  for (const Item& item : t.items) {
    const DLGITEMTEMPLATE& h = item.header;
    const RECT cr = Map(*d, h.x, h.y, h.cx, h.cy);
    std::wstring title;
    // The class name is compared without case, so "static" in a template counts too.
    const bool isStatic = ce::EqualsNoCase(item.className, kStaticClass);
    const DWORD staticType = h.style & SS_TYPEMASK;
    // Only SS_ICON and SS_BITMAP statics may name a picture by ordinal. Other ordinal titles leave
    // the control with an empty title, and creation goes on.
    if (item.title.isOrdinal && !(isStatic && (staticType == SS_ICON || staticType == SS_BITMAP))) {
      ce::kernel::NotImplemented("control titles naming a resource ordinal (other than a static's picture)");
    } else {
      title = item.title.name;
    }
    // WS_CHILD is forced. The id travels as the menu handle, and the creation data as the creation
    // parameter.
    HWND control = CreateWindowExW(h.dwExtendedStyle, item.className.c_str(), title.c_str(), h.style | WS_CHILD,
                                   cr.left, cr.top, cr.right - cr.left, cr.bottom - cr.top, hwnd,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(h.id)), instance,
                                   const_cast<BYTE*>(item.creationData));
    if (!IsWindow(hwnd)) return nullptr;  // destroyed by a control's creation
    if (!control) {
      // With DS_NOFAILCREATE, a control that could not be made is left out and the dialog goes on.
      if (style & DS_NOFAILCREATE) continue;
      DestroyWindow(hwnd);
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // Each control gets the dialog's font, stock or own.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(d->font), FALSE);
    if (item.title.isOrdinal && isStatic) {
      // The static's picture is the module's icon or bitmap of that number;
      // a missing one leaves the control empty.
      const LPCWSTR name = MAKEINTRESOURCEW(item.title.ordinal);
      // A null instance means the program's own module.
      const HINSTANCE module = instance ? instance : GetModuleHandleW(nullptr);
      if (staticType == SS_ICON) {
        if (HICON icon = LoadIconW(module, name)) {
          d->icons.push_back(icon);
          SendMessageW(control, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
        }
      } else if (HBITMAP bitmap = LoadBitmapW(module, name)) {
        d->bitmaps.push_back(bitmap);
        SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
      }
    }
    // Compared without case. When several buttons qualify, the last one in the template wins.
    if ((h.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && ce::EqualsNoCase(item.className, kButtonClass)) {
      d->defaultId = h.id;
    }
  }

  // The first tab stop goes to WM_INITDIALOG as wParam. A non-zero answer means the default focus
  // should be set.
  HWND first = FirstTabStop(hwnd);
  const LRESULT setFocus = SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsWindow(hwnd)) return nullptr;
  // The first tab stop takes the focus when WM_INITDIALOG says so; a dialog
  // that is not shown yet gives it when it is first activated.
  if (setFocus && first) {
    d->focus = first;
    if (!child && (modal || (style & WS_VISIBLE))) SetFocus(first);
  }
  // A procedure that called EndDialog during WM_INITDIALOG has its dialog left hidden.
  if ((style & WS_VISIBLE) && !d->ended) {
    ShowWindow(hwnd, SW_SHOWNORMAL);
    if (IsWindow(hwnd)) UpdateWindow(hwnd);
  }
  return IsWindow(hwnd) ? hwnd : nullptr;
}

// The top-level window a modal dialog disables: the owner's own top level.
HWND TopLevelOf(HWND hwnd) {
  while (hwnd && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) hwnd = GetParent(hwnd);
  // A null window stays null. Otherwise the climb ends at the first window without WS_CHILD.
  return hwnd;
}

// Returns -1 when the dialog cannot be made, 0 for an invalid owner or when the loop stops without
// EndDialog, and EndDialog's result otherwise.
INT_PTR RunModal(HINSTANCE instance, const BYTE* data, std::size_t size, HWND owner, DLGPROC proc, LPARAM param) {
  if (owner && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  owner = TopLevelOf(owner);
  // An owner that was already disabled is neither disabled here nor enabled again afterwards.
  const bool disableOwner = owner && IsWindowEnabled(owner);
  if (disableOwner) EnableWindow(owner, FALSE);
  HWND hwnd = Create(instance, data, size, owner, proc, param, true);
  auto d = Find(hwnd);
  INT_PTR result = -1;
  if (hwnd && d) {
    // Recorded only if the dialog is still open. Then EndDialog can enable the owner before hiding
    // the dialog, and otherwise the enabling below does it.
    if (disableOwner && !d->ended) d->disabledOwner = owner;
    if (!d->ended) {
      ShowWindow(hwnd, SW_SHOWNORMAL);
      if (IsWindow(hwnd)) UpdateWindow(hwnd);
    }
    MSG msg{};
    // EndDialog posts WM_NULL, so GetMessageW returns and the loop sees ended.
    while (!d->ended && IsWindow(hwnd)) {
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0) {
        // WM_QUIT is taken out of the queue here, so it is posted again with its exit code.
        PostQuitMessage(static_cast<int>(msg.wParam));  // for the program's own loop
        break;
      }
      if (got == -1) break;
      // IsDialogMessageW returns FALSE only for messages outside this dialog, which are then
      // dispatched here.
      if (!IsDialogMessageW(hwnd, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    result = d->ended ? d->result.load() : 0;
  }
  // The owner comes back before the dialog goes, so it takes the activation.
  if (disableOwner) EnableWindow(owner, TRUE);
  // EndDialog only hides the window. It is destroyed here, after the loop.
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  if (disableOwner && IsWindowVisible(owner)) SetActiveWindow(owner);
  return result;
}

// Templates by module and name.
struct TemplateKey {
  HINSTANCE module;
  std::wstring name;  // "#<id>" for an ordinal
  // Orders by module handle first, then by name, as std::map needs.
  bool operator<(const TemplateKey& o) const { return module != o.module ? module < o.module : name < o.name; }
};
// A function-local static. The shown callers use it only under g_lock.
std::map<TemplateKey, std::vector<BYTE>>& Templates() {
  static std::map<TemplateKey, std::vector<BYTE>> templates;
  return templates;
}
// Ordinal 12 gives "#12". String names are uppercased, so "MyDlg" and "MYDLG" share a key, and the
// string "#12" matches ordinal 12.
TemplateKey KeyOf(HINSTANCE module, LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return {module, L"#" + std::to_wstring(LOWORD(reinterpret_cast<ULONG_PTR>(name)))};
  std::wstring upper = name;
  for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  return {module, upper};
}

// Keyboard moves. A child page made by CreateDialog*ParamW inside a dialog
// is not a stop of its own: its controls take their place among the
// dialog's, in order.
bool IsPage(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) && Find(hwnd) != nullptr; }

// A control can take the focus when it and its pages up to the dialog are
// visible and enabled, by their own styles: a dialog's controls are looked
// at before the dialog is shown.
bool CanTakeFocus(HWND dialog, HWND hwnd) {
  // Returns false when the walk never reaches the dialog, which means the window is not inside it.
  for (; hwnd && hwnd != dialog; hwnd = GetParent(hwnd)) {
    const auto style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) return false;
  }
  return hwnd == dialog;
}

// Pages nested more than 8 levels deep are listed as single controls rather than opened.
void AddControls(HWND parent, std::vector<HWND>& list, int depth) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (depth < 8 && IsPage(c)) {
      AddControls(c, list, depth + 1);
    } else {
      list.push_back(c);
    }
  }
}

std::vector<HWND> Controls(HWND dialog) {
  std::vector<HWND> list;
  AddControls(dialog, list, 0);
  return list;
}

// The control of the dialog that holds `hwnd` (itself or an ancestor).
HWND ControlOf(HWND dialog, HWND hwnd) {
  // Climbs from a window inside a control up to that control, for example from the inner window a
  // control holds. It gives null for the dialog itself or for a window outside the list.
  const auto list = Controls(dialog);
  while (hwnd && hwnd != dialog && std::find(list.begin(), list.end(), hwnd) == list.end()) hwnd = GetParent(hwnd);
  return hwnd == dialog ? nullptr : hwnd;
}

// Records the control so that DefDlgProcW can restore it when the dialog is activated again.
void FocusControl(HWND dialog, HWND control) {
  if (!control) return;
  if (auto d = Find(dialog)) d->focus = control;
  SetFocus(control);
}

// WM_COMMAND is sent even when there is no control with that id, with lParam 0, so IDCANCEL works
// without a Cancel button. Only a disabled button suppresses it.
void PressButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button && !IsWindowEnabled(button)) return;
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

}  // namespace

// Replaces any template under the same key. FindDialogTemplate searches these before the module's
// resources.
void AddDialogTemplate(HINSTANCE module, LPCWSTR name, std::vector<BYTE> bytes) {
  std::lock_guard guard(g_lock);
  Templates()[KeyOf(module, name)] = std::move(bytes);
}

// Returns a copy, so the caller's bytes stay valid whatever is added later.
std::optional<std::vector<BYTE>> FindDialogTemplate(HINSTANCE module, LPCWSTR name) {
  if (!name) return std::nullopt;
  {
    std::lock_guard guard(g_lock);
    const auto it = Templates().find(KeyOf(module, name));
    if (it != Templates().end()) return it->second;
  }
  // The module's own RT_DIALOG resource, read within its size.
  HRSRC found = FindResourceW(module, name, RT_DIALOG);
  if (!found) return std::nullopt;
  HGLOBAL loaded = LoadResource(module, found);
  const auto* bytes = static_cast<const BYTE*>(loaded ? LockResource(loaded) : nullptr);
  if (!bytes) return std::nullopt;
  return std::vector<BYTE>(bytes, bytes + SizeofResource(module, found));
}

namespace {

// A dialog's own font and record go with its window, whatever its
// procedure answers to WM_DESTROY.
void Forget(HWND dialog) {
  // Both DialogWindowProc and DefDlgProcW may call this for one WM_DESTROY. The second call finds
  // no entry and returns. Resources are freed outside the lock.
  std::shared_ptr<Dialog> d;
  {
    std::lock_guard guard(g_lock);
    const auto it = g_dialogs.find(dialog);
    if (it == g_dialogs.end()) return;
    d = it->second;
    g_dialogs.erase(it);
  }
  if (d->ownFont) {
    DeleteObject(d->font);
    // Cleared so that later code holding this record does not delete the font again.
    d->ownFont = false;
  }
  for (HICON icon : d->icons) DestroyIcon(icon);
  for (HBITMAP bitmap : d->bitmaps) DeleteObject(bitmap);
  d->icons.clear();
  d->bitmaps.clear();
}

// DWLP_MSGRESULT is reset before each call, so a result left from an earlier message is not
// returned for this one.
LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC));
  if (proc) {
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
    const INT_PTR handled = proc(hwnd, message, wParam, lParam);
    // Called after the procedure, so the procedure still sees its own record during WM_DESTROY.
    if (message == WM_DESTROY) Forget(hwnd);
    // WM_INITDIALOG gets the procedure's answer even when it is 0, skipping the default TRUE.
    if (!IsWindow(hwnd) || message == WM_INITDIALOG) return handled;
    if (handled) {
      // These answer with the procedure's own result; the others through
      // DWLP_MSGRESULT.
      const bool direct = message == WM_INITDIALOG || (message >= kFirstCtlColor && message <= kLastCtlColor);
      return direct ? handled : GetWindowLongPtrW(hwnd, DWLP_MSGRESULT);
    }
  }
  // With no procedure, WM_INITDIALOG answers TRUE, so Create sets the default focus.
  if (message == WM_INITDIALOG) return TRUE;
  return DefDlgProcW(hwnd, message, wParam, lParam);
}

}  // namespace

// DLGWINDOWEXTRA gives room for the DWLP_ slots that DialogWindowProc reads and writes.
void RegisterDialogClass() {
  WNDCLASSW wc{};
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = DialogWindowProc;
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kDialogClass;
  RegisterClassW(&wc);
}

}  // namespace ce::controls

using namespace ce::controls;

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = Find(dialog);
  switch (message) {
    // Closing the window acts like pressing Cancel, through WM_COMMAND to the procedure.
    case WM_CLOSE:
      PressButton(dialog, IDCANCEL);
      return 0;
    case WM_ACTIVATE:
      if (!d) break;
      // While inactive, the focused child is remembered. On activation it is restored unless a
      // child already has the focus, with the first tab stop as the fallback.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(dialog, focus)) d->focus = focus;
      } else {
        HWND focus = GetFocus();
        if (!focus || !IsChild(dialog, focus)) {
          HWND target = d->focus && IsWindow(d->focus) && IsChild(dialog, d->focus) ? d->focus : FirstTabStop(dialog);
          if (target) SetFocus(target);
        }
      }
      return 0;
    case WM_SETFOCUS:
      if (d) {
        HWND target = d->focus && IsWindow(d->focus) && IsChild(dialog, d->focus) ? d->focus : FirstTabStop(dialog);
        if (target) SetFocus(target);
      }
      return 0;
    case WM_GETFONT:
      return d ? reinterpret_cast<LRESULT>(d->font) : 0;
    // The font stays the one recorded by Create.
    case WM_SETFONT:
      return 0;
    case DM_GETDEFID:
      // The id goes in the low word and DC_HASDEFID in the high word, as IsDialogMessageW checks.
      return d ? MAKELONG(d->defaultId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      if (d) d->defaultId = static_cast<WORD>(wParam);
      return TRUE;
    case WM_NEXTDLGCTL: {
      // A non-zero lParam means wParam is the window to focus. Otherwise a non-zero wParam moves
      // back from the focused control and zero moves forward.
      HWND target = lParam ? reinterpret_cast<HWND>(wParam)
                           : GetNextDlgTabItem(dialog, ControlOf(dialog, GetFocus()), wParam ? TRUE : FALSE);
      if (target && IsChild(dialog, target)) FocusControl(dialog, target);
      return 0;
    }
    case WM_DESTROY:
      Forget(dialog);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(dialog, message, wParam, lParam);
}

// ---- public calls ----

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner, DLGPROC dialogProc,
                                LPARAM initParam) {
  // A template in memory carries no size: it is read as far as it says.
  return RunModal(instance, reinterpret_cast<const BYTE*>(dialogTemplate), SIZE_MAX, owner, dialogProc, initParam);
}

// Templates added through AddDialogTemplate are found before the module's resources.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc, LPARAM initParam) {
  const auto bytes = FindDialogTemplate(instance, templateName);
  if (!bytes) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  return RunModal(instance, bytes->data(), bytes->size(), owner, dialogProc, initParam);
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner, DLGPROC dialogProc,
                                LPARAM initParam) {
  return Create(instance, reinterpret_cast<const BYTE*>(dialogTemplate), SIZE_MAX, owner, dialogProc, initParam, false);
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc, LPARAM initParam) {
  const auto bytes = FindDialogTemplate(instance, templateName);
  if (!bytes) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return Create(instance, bytes->data(), bytes->size(), owner, dialogProc, initParam, false);
}

// May run on another thread, so only the atomic fields of the record are written before the window
// calls.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto d = Find(dialog);
  if (!d) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  d->result = result;
  d->ended = true;
  // Hidden with its owner still disabled, the dialog would leave the program
  // with no window to activate, and the program behind it on the device
  // would come forward.
  if (HWND owner = d->disabledOwner.exchange(nullptr)) EnableWindow(owner, TRUE);
  ShowWindow(dialog, SW_HIDE);
  // Posted rather than sent, so the modal loop's GetMessageW returns on its own thread.
  PostMessageW(dialog, WM_NULL, 0, 0);  // wakes the modal loop
  return TRUE;
}

// Every message addressed to the dialog or its children is consumed and returns TRUE, with keys
// not used here dispatched normally. Other messages return FALSE.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!dialog || !msg || !msg->hwnd) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    // Keys typed ahead were addressed to the control focused when they
    // came; they move on from the control focused now.
    HWND target = GetFocus();
    // Falls back to the message's own window when the focus is outside the dialog.
    if (!target || !IsChild(dialog, target)) target = msg->hwnd;
    const LRESULT code = SendMessageW(target, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    const bool wantsAll = (code & DLGC_WANTMESSAGE) != 0;
    // Moves start from the dialog-level control that holds the focus, so a page's inner windows
    // move like their controls.
    HWND current = ControlOf(dialog, target);
    switch (msg->wParam) {
      case VK_TAB:
        if (wantsAll || (code & DLGC_WANTTAB)) break;
        // The high bit of GetKeyState means Shift is held, which moves backwards.
        FocusControl(dialog, GetNextDlgTabItem(dialog, current, (GetKeyState(VK_SHIFT) & 0x8000) ? TRUE : FALSE));
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN: {
        if (wantsAll || (code & DLGC_WANTARROWS)) break;
        const BOOL back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
        HWND next = GetNextDlgGroupItem(dialog, current, back);
        if (next && next != current) {
          FocusControl(dialog, next);
          // Moving onto an automatic radio button chooses it.
          if ((SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) &&
              (GetWindowLongW(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
            SendMessageW(next, BM_CLICK, 0, 0);
          }
        }
        // Arrow keys are consumed even when the group has no other control.
        return TRUE;
      }
      case VK_RETURN: {
        if (wantsAll) break;
        int id = IDOK;
        // Enter on a focused push button clicks that button. Otherwise it presses the default id,
        // falling back to IDOK.
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
          SendMessageW(target, BM_CLICK, 0, 0);
          return TRUE;
        }
        const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
        if (HIWORD(def) == DC_HASDEFID) id = LOWORD(def);
        PressButton(dialog, id);
        return TRUE;
      }
      case VK_ESCAPE:
        if (wantsAll) break;
        PressButton(dialog, IDCANCEL);
        return TRUE;
      default:
        break;
    }
  }
  // Keys not used here are translated, so controls still get their WM_CHAR.
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

// Uses the same bases as Map, with each edge mapped on its own. With baseX 6, a right edge of 10
// becomes (60+2)/4 = 15.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  auto d = Find(dialog);
  if (!d || !rect) {
    SetLastError(d ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = RECT{MulDiv(rect->left, d->baseX, 4), MulDiv(rect->top, d->baseY, 8), MulDiv(rect->right, d->baseX, 4),
               MulDiv(rect->bottom, d->baseY, 8)};
  return TRUE;
}

// Walks the flattened list in a circle, skipping controls without WS_TABSTOP or that cannot take
// the focus. With 4 controls, forward from index 3 gives (3+1)%4 = 0, and backward from 0 gives
// (-1%4+4)%4 = 3. The last step reaches the start itself.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  const auto list = Controls(dialog);
  if (list.empty()) return nullptr;
  const auto n = static_cast<std::ptrdiff_t>(list.size());
  auto at = std::find(list.begin(), list.end(), control);
  std::ptrdiff_t start = at == list.end() ? (previous ? 0 : n - 1) : at - list.begin();
  for (std::ptrdiff_t step = 1; step <= n; ++step) {
    const std::ptrdiff_t i = ((start + (previous ? -step : step)) % n + n) % n;
    HWND c = list[static_cast<std::size_t>(i)];
    if ((GetWindowLongW(c, GWL_STYLE) & WS_TABSTOP) && CanTakeFocus(dialog, c)) return c;
  }
  // A known control is returned unchanged when no other stop qualifies. An unknown control gives
  // null.
  return at == list.end() ? nullptr : control;
}

// For siblings A (WS_GROUP), B, C and D (WS_GROUP), C's group is A..C, so next from C wraps to A.
// WS_TABSTOP is not checked, and the control itself comes back when nothing else can take the
// focus.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  // A group is made of siblings: the control's own page or dialog.
  if (!control || !IsChild(dialog, control)) return nullptr;
  std::vector<HWND> list;
  for (HWND c = GetWindow(GetParent(control), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) list.push_back(c);
  auto at = std::find(list.begin(), list.end(), control);
  if (at == list.end()) return nullptr;
  // The group: from the control with WS_GROUP at or before it, to the next.
  std::size_t first = static_cast<std::size_t>(at - list.begin());
  while (first > 0 && !(GetWindowLongW(list[first], GWL_STYLE) & WS_GROUP)) --first;
  std::size_t last = static_cast<std::size_t>(at - list.begin());
  while (last + 1 < list.size() && !(GetWindowLongW(list[last + 1], GWL_STYLE) & WS_GROUP)) ++last;
  const auto n = static_cast<std::ptrdiff_t>(last - first + 1);
  const std::ptrdiff_t pos = (at - list.begin()) - static_cast<std::ptrdiff_t>(first);
  for (std::ptrdiff_t step = 1; step < n; ++step) {
    const std::ptrdiff_t i = ((pos + (previous ? -step : step)) % n + n) % n;
    HWND c = list[first + static_cast<std::size_t>(i)];
    if (CanTakeFocus(dialog, c)) return c;
  }
  return control;
}

// Only direct children are searched, so controls on a child page are not found through the outer
// dialog. The last error is set only on failure.
HWND GetDlgItem(HWND dialog, int id) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(c) == id) return c;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int GetDlgCtrlID(HWND control) { return static_cast<int>(GetWindowLongPtrW(control, GWL_ID)); }

// The text is emptied first, so every failure leaves an empty string. The count is clamped to
// maxCount-1.
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
  if (!text || maxCount <= 0) return 0;
  text[0] = L'\0';
  HWND control = GetDlgItem(dialog, id);
  if (!control) return 0;
  const int n = GetWindowTextW(control, text, maxCount);
  text[maxCount - 1] = L'\0';
  return static_cast<UINT>(std::clamp(n, 0, maxCount - 1));
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SetWindowTextW(control, text) : FALSE;
}

// For example, signed " -12 " gives 0xFFFFFFF4 with translated TRUE. "12a", "4294967296", signed
// "2147483648" and unsigned "+5" each give 0 with translated FALSE. Text past 63 characters is cut
// before parsing.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  wchar_t text[64];
  if (!GetDlgItemTextW(dialog, id, text, 64)) return 0;
  const wchar_t* p = text;
  while (*p == L' ' || *p == L'\t') ++p;
  bool negative = false;
  if (isSigned && (*p == L'-' || *p == L'+')) negative = *p++ == L'-';
  if (*p < L'0' || *p > L'9') return 0;
  unsigned long long value = 0;
  for (; *p >= L'0' && *p <= L'9'; ++p) {
    value = value * 10 + static_cast<unsigned>(*p - L'0');
    if (value > 0xFFFFFFFFull) return 0;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  if (*p) return 0;
  UINT result = 0;
  if (isSigned) {
    const long long v = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
    if (v < INT_MIN || v > INT_MAX) return 0;
    result = static_cast<UINT>(static_cast<int>(v));
  } else {
    result = static_cast<UINT>(value);
  }
  if (translated) *translated = TRUE;
  return result;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // With isSigned the bits are read as int, so 0xFFFFFFFF becomes "-1".
  const std::wstring text = isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
  return SetDlgItemTextW(dialog, id, text.c_str());
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return FALSE;
  SendMessageW(button, BM_SETCHECK, check, 0);
  return TRUE;
}

// Only direct children with ids in [first, last] are set. All of them are unchecked even when
// check is not among them, and then FALSE is returned.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  bool found = false;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(c);
    if (id < first || id > last) continue;
    SendMessageW(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    found |= id == check;
  }
  if (!found) SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return found ? TRUE : FALSE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  return button ? static_cast<UINT>(SendMessageW(button, BM_GETCHECK, 0, 0)) : 0;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SendMessageW(control, message, wParam, lParam) : 0;
}
