/*
 * Puts a two-soft-key menu bar on a form's window and keeps it in step with the form's menu
 * manager. show(true) marks the bar dirty, and update, run after a message, then creates the bar
 * once the window is visible and refreshes both captions. A soft-key press rebuilds the item that
 * key shows: the key either runs one command or opens a popup of its sub-items. Back arrives
 * through the Escape override set up at creation, and on_hotkey turns it into an Esc for the
 * focused edit or for the form.
 */
#include <string>
#include <utility>

#include "os/log.h"
#include "skinner/control.h"
#include "skinner/form.h"
#include "skinner/menu_manager.h"
#include "skinner/menu_manager_impl.h"

namespace skinner {

namespace {

// The caption is copied because the toolbar structure takes a non-const text pointer. The button
// is found by its command id, and both its text and its state are set.
void set_soft_key(HWND bar, int id, const std::wstring& caption, BYTE state) {
  std::wstring text = caption;
  TBBUTTONINFOW info{};
  info.cbSize = sizeof(info);
  info.dwMask = TBIF_TEXT | TBIF_STATE;
  info.fsState = state;
  info.pszText = text.data();
  info.cchText = static_cast<int>(text.size());
  SendMessageW(bar, TB_SETBUTTONINFOW, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&info));
}

}  // namespace

// hwndMB is cleared whenever creation fails, so only a bar that was actually made is destroyed.
MenuManagerImplSmartphone::~MenuManagerImplSmartphone() {
  if (bar_info_.hwndMB != nullptr) DestroyWindow(bar_info_.hwndMB);
}

void MenuManagerImplSmartphone::create_menu_bar(Form& form) {
  bar_info_ = SHMENUBARINFO{};
  bar_info_.cbSize = sizeof(SHMENUBARINFO);
  bar_info_.hwndParent = form.get_window();
  bar_info_.nToolBarId = 18100;
  // The bar of the two soft keys comes from the shell's resource library,
  // loaded for the call only (the bar keeps its buttons).
  HMODULE shell = LoadLibraryExW(L"tapres.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  bar_info_.hInstRes = shell;
  // Without the library an empty bar is requested, and the two buttons are inserted by the loop
  // below.
  bar_info_.dwFlags = shell != nullptr ? 0 : SHCMBF_EMPTYBAR;
  const BOOL made = SHCreateMenuBar(&bar_info_);
  if (shell != nullptr) FreeLibrary(shell);
  // dirty_ has already been cleared by update, so a failed creation is retried only after a later
  // show(true).
  if (!made) {
    bar_info_.hwndMB = nullptr;
    return;
  }
  HWND bar = bar_info_.hwndMB;
  const int ids[2] = {kLeftSoftKey, kRightSoftKey};
  for (int i = 0; i < 2; ++i) {
    // Without the library (a test program far from it) the keys are made
    // here, as the library describes them.
    if (shell == nullptr) {
      TBBUTTON button{};
      button.iBitmap = I_IMAGENONE;
      button.idCommand = ids[i];
      button.fsStyle = BTNS_AUTOSIZE;
      button.iString = reinterpret_cast<INT_PTR>(L"");
      SendMessageW(bar, TB_INSERTBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button));
    }
    // Each key starts blank and indeterminate until update gives it a caption.
    set_soft_key(bar, ids[i], L"", TBSTATE_INDETERMINATE);
  }
  // Escape is overridden with no default handling and with notification, in both words of the
  // LPARAM; on_hotkey handles the result.
  SendMessageW(bar, SHCMBM_OVERRIDEKEY, VK_ESCAPE,
               MAKELPARAM(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT | SHMBOF_NOTIFY));
}

void MenuManagerImplSmartphone::update(Form& form) {
  // If the window is not yet visible, the bar stays dirty, so a later message retries creation.
  if (!dirty_) return;
  dirty_ = false;
  if (bar_info_.hwndMB == nullptr) {
    if (!IsWindowVisible(form.get_window())) {
      dirty_ = true;
      return;
    }
    create_menu_bar(form);
    if (bar_info_.hwndMB == nullptr) return;
  }
  MenuManager& manager = form.get_menu_manager();
  MenuItem left(L"#FakeIdSoft1#", L"");
  manager.build_ok_soft_key(left);
  MenuItem right(L"#FakeIdSoft2#", L"");
  manager.build_soft_keys(right);
  // A key that stands for nothing is shown blank with state 0; any other key shows its caption and
  // is enabled.
  for (auto [id, key] : {std::pair{kLeftSoftKey, &left}, std::pair{kRightSoftKey, &right}}) {
    if (stands_for_nothing(*key))
      set_soft_key(bar_info_.hwndMB, id, L"", 0);
    else
      set_soft_key(bar_info_.hwndMB, id, key->caption, TBSTATE_ENABLED);
  }
}

void MenuManagerImplSmartphone::on_command(Form& form, WPARAM wparam, LPARAM) {
  const int id = LOWORD(wparam);
  if (id != kLeftSoftKey && id != kRightSoftKey) return;
  MenuManager& manager = form.get_menu_manager();
  // The entry is rebuilt the same way update built it, so the action always matches the caption
  // shown.
  MenuItem entry(L"#FakeId#", L"");
  if (id == kLeftSoftKey)
    manager.build_ok_soft_key(entry);
  else
    manager.build_soft_keys(entry);
  if (entry.items.empty()) {
    if (entry.owner != nullptr) entry.owner->on_command(entry.owner, entry.command);
    return;
  }
  Point position{};
  Point size{};
  form.get_workarea(position, size, true);
  // The popup is anchored one pixel below the work area, at its left edge for the left key and at
  // its right edge for the right key. For example, a 240x266 work area puts the right key's menu
  // at (240, 267).
  POINT at{id == kLeftSoftKey ? 0 : size.x, size.y + 1};
  Control* owner = nullptr;
  const std::wstring chosen =
      MenuManagerImplPocket::track_popup_menu(form, entry.items, at, id == kLeftSoftKey ? 0 : 2, 2, &owner);
  if (!chosen.empty() && owner != nullptr) owner->on_command(owner, chosen);
}

void MenuManagerImplSmartphone::on_hotkey(Form& form, WPARAM, LPARAM lparam) {
  if (HIWORD(lparam) != VK_ESCAPE) return;
  HWND focus = GetFocus();
  // Class names longer than 10 characters are cut off, and only ASCII letters are upper-cased
  // before the comparison.
  wchar_t name[11] = {};
  if (focus != nullptr && GetClassNameW(focus, name, 11) > 0) {
    std::wstring upper(name);
    for (auto& c : upper)
      if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    if (upper == L"EDIT" || upper == L"CAPEDIT") {
      // The focused controls see Back as Esc first: an edit in place (a
      // list's rename) ends there, cancelled, and hides its native window,
      // as Esc ends it on a Pocket PC. An edit still open takes Back as
      // its backspace.
      Control* focused = form.get_focused();
      // Only a press (low word not 0x1000) goes to an enabled focused control as Esc. If the
      // edit's window is then gone or hidden, Back is consumed. Otherwise Back is sent on to the
      // focus window.
      if (LOWORD(lparam) != 0x1000 && focused != nullptr && focused->is_enabled()) {
        focused->on_key_down(KeyCode::Esc);
        if (!IsWindow(focus) || !IsWindowVisible(focus)) return;
      }
      SHSendBackToFocusWindow(WM_HOTKEY, 0, lparam);
      return;
    }
  }
  // Outside an edit, a low word of 0x1000 becomes an Esc release for the form, and anything else
  // becomes an Esc press.
  if (LOWORD(lparam) == 0x1000)
    form.on_key_up(KeyCode::Esc);
  else
    form.on_key_down(KeyCode::Esc);
}

void MenuManagerImplSmartphone::show(Form&, bool visible) {
  // Showing the bar marks it dirty so the next update refreshes the captions, or creates the bar.
  if (visible) dirty_ = true;
  if (bar_info_.hwndMB != nullptr) ShowWindow(bar_info_.hwndMB, visible ? SW_SHOW : SW_HIDE);
}

}  // namespace skinner
