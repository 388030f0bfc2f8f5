// The test seam over the menus area: the open popup, the last choice, the
// shell bars' buttons and the done button.
#include "ce/aygshell.h"
#include "ce/testing.h"
#include "menus/draw.h"
#include "menus/menus.h"

namespace ce::testing {

// Returns an empty list when no popup is open; otherwise one entry per popup item, in the items'
// order, with the selected flag set only on the item at popup->selected.
std::vector<MenuEntry> OpenMenuEntries() {
  std::vector<MenuEntry> entries;
  const auto popup = menus::CurrentPopup();
  if (!popup) return entries;
  const auto layout = menus::LayoutPopup(popup->items);
  for (std::size_t i = 0; i < popup->items.size(); ++i) {
    const menus::ItemView& item = popup->items[i];
    MenuEntry e;
    e.caption = menus::PlainCaption(item.text);
    // Popup and separator items report id 0 whatever id they carry; only command items expose
    // their own id.
    e.id = item.popup() || item.separator() ? 0 : item.id;
    e.enabled = item.enabled();
    e.checked = item.checked();
    e.popup = item.popup();
    e.separator = item.separator();
    e.selected = static_cast<int>(i) == popup->selected;
    // Item rectangles from LayoutPopup are offsets inside the popup, so popup->rect's corner is
    // added to each: a popup at (100, 50) with an item at {0, 20, 80, 38} gives {100, 70, 180,
    // 88}. An item without a layout rectangle keeps MenuEntry's default rect.
    if (i < layout.items.size()) {
      const RECT& r = layout.items[i];
      e.rect = RECT{popup->rect.left + r.left, popup->rect.top + r.top, popup->rect.left + r.right,
                    popup->rect.top + r.bottom};
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

bool ChooseMenuEntry(const std::wstring& caption) { return menus::ChooseOpenEntry(caption); }

std::optional<UINT> LastMenuCommand() { return menus::LastChosenCommand(); }

std::optional<std::vector<MenuBarButton>> MenuBarButtons(HWND bar) {
  const auto views = menus::BarButtons(bar);
  // No value from BarButtons gives nullopt, while a bar with no buttons gives an empty list.
  if (!views) return std::nullopt;
  std::vector<MenuBarButton> buttons;
  for (const menus::BarButtonView& v : *views) {
    MenuBarButton b;
    b.id = v.id;
    b.caption = menus::PlainCaption(v.text);
    // Each flag tests its own TBSTATE bit, so one button can be, say, checked and hidden at once.
    b.enabled = (v.state & TBSTATE_ENABLED) != 0;
    b.checked = (v.state & TBSTATE_CHECKED) != 0;
    b.hidden = (v.state & TBSTATE_HIDDEN) != 0;
    b.indeterminate = (v.state & TBSTATE_INDETERMINATE) != 0;
    // A button counts as a drop-down exactly when it has a popup attached.
    b.dropDown = v.popup != nullptr;
    b.image = v.image;
    buttons.push_back(std::move(b));
  }
  return buttons;
}

bool DoneButtonShown(HWND hwnd) { return menus::DoneButtonShown(hwnd); }

bool PressDoneButton(HWND hwnd) { return menus::PressDoneButton(hwnd); }

std::optional<TrayState> Tray() {
  const auto tray = menus::TrayNow();
  if (!tray) return std::nullopt;
  return TrayState{tray->refreshes, tray->caption};
}

}  // namespace ce::testing
