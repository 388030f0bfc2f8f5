/*
 * Routes a plugin event to one virtual handler chosen by its kind, returning S_OK in every case
 * except the up and down keys, which return S_FALSE when their handler reports false.
 */
#include "common/plugin_events.h"

namespace suite {

HRESULT CPluginEventHandler::Dispatch(const PluginEvent& event) {
  switch (event.kind) {
    case PE_KEYDOWN:
      // Only the low 16 bits carry the key code.
      switch (event.keyDown.key & 0xFFFF) {
        case VK_RIGHT:
          OnKeyRight();
          break;
        case VK_LEFT:
          OnKeyLeft();
          break;
        case VK_UP:
          return OnKeyUp() ? S_OK : S_FALSE;
        case VK_DOWN:
          return OnKeyDown() ? S_OK : S_FALSE;
        default:
          break;
      }
      return S_OK;
    case PE_ACTION:
      // The pen acts where it landed; the action key on the selection.
      if (event.action.source == PLUGIN_ACTION_KEY) {
        OnAction();
      } else {
        OnPen(event.action.point, event.action.source == PLUGIN_ACTION_HOLD);
      }
      return S_OK;
    case PE_PAINT:
      OnPaint(event.paint);
      return S_OK;
    case PE_SYSCOLORCHANGE:
      OnSchemeChange();
      return S_OK;
    case PE_TIMER:
      OnTick();
      return S_OK;
    default:
      return S_OK;
  }
}

// Ticks do nothing unless a subclass overrides this.
void CPluginEventHandler::OnTick() {}

}  // namespace suite
