// The game display and input calls, over the same screen GDI draws on.
#include <atomic>
#include <mutex>

#include "ce/gx.h"
#include "gdi/screen.h"
#include "kernel/not_implemented.h"

using namespace ce::gdi;

namespace {

// The screen a program opened; kept alive until it closes the display.
std::shared_ptr<Screen>& OpenedScreen() {
  // Allocated once and never freed, so the pointer is not destroyed when the program exits.
  static auto* screen = new std::shared_ptr<Screen>;
  return *screen;
}

// Uses the opened screen, or else takes the current one and keeps it in OpenedScreen, so
// GameInputOpen and GXCloseInput see the same screen afterwards.
Screen& TheScreen() {
  auto& opened = OpenedScreen();
  if (!opened) opened = Screen::Current();
  return *opened;
}

// Virtual-key codes of the buttons: the four directions, three application
// buttons and the action (Start) button, which sends Enter.
constexpr short kVkUp = 0x26;
constexpr short kVkDown = 0x28;
constexpr short kVkLeft = 0x25;
constexpr short kVkRight = 0x27;
constexpr short kVkA = 0xC1;
constexpr short kVkB = 0xC2;
constexpr short kVkC = 0xC3;
constexpr short kVkStart = 13;

// Atomic so the observer can be set and read on different threads without the drawing lock; null
// means nobody is told.
std::atomic<ce::gdi::GameDisplayObserver> g_displayObserver{nullptr};

// Tells the observer the game display was opened, closed, suspended or
// resumed; called with the drawing lock released, since the observer shows
// and hides windows.
void DisplayChanged() {
  // Loaded once into a local, so a store racing with this call cannot turn the checked pointer
  // null before it is called.
  if (const ce::gdi::GameDisplayObserver observer = g_displayObserver.load()) observer();
}

}  // namespace

namespace ce::gdi {

bool GameDisplayShown() {
  std::lock_guard guard(GdiLock());
  const auto& opened = OpenedScreen();
  return opened && opened->gameApi().displayOpen && !opened->gameApi().suspended;
}

void SetGameDisplayObserver(GameDisplayObserver observer) { g_displayObserver.store(observer); }

}  // namespace ce::gdi

int GXOpenDisplay(HWND hwnd, DWORD flags) {
  (void)hwnd;
  (void)flags;
  {
    std::lock_guard guard(GdiLock());
    auto& opened = OpenedScreen();
    // A second open fails with 0, leaves the flags as they are and does not tell the observer.
    if (opened && opened->gameApi().displayOpen) return 0;
    opened = Screen::Current();
    opened->gameApi().displayOpen = true;
    opened->gameApi().suspended = false;
  }
  // Runs after the guard's scope ends, because the observer must be called with the lock released.
  DisplayChanged();
  return 1;
}

int GXCloseDisplay() {
  {
    std::lock_guard guard(GdiLock());
    auto& opened = OpenedScreen();
    if (!opened || !opened->gameApi().displayOpen) return 0;
    opened->gameApi().displayOpen = false;
    opened->gameApi().suspended = false;
    // Display and input share one held screen, so it is dropped only once both are closed; the
    // next open takes Screen::Current() again.
    if (!opened->gameApi().inputOpen) opened.reset();
  }
  DisplayChanged();
  return 1;
}

void* GXBeginDraw() {
  std::lock_guard guard(GdiLock());
  auto& opened = OpenedScreen();
  // The returned pointer is the view's top-left pixel; GXGetDisplayProperties gives the pitches
  // for stepping from it.
  if (!opened || !opened->gameApi().displayOpen || opened->gameApi().suspended) return nullptr;
  return opened->view().origin;
}

int GXEndDraw() {
  std::lock_guard guard(GdiLock());
  auto& opened = OpenedScreen();
  if (!opened || !opened->gameApi().displayOpen || opened->gameApi().suspended) return 0;
  opened->PresentAll();
  return 1;
}

GXDisplayProperties GXGetDisplayProperties() {
  std::lock_guard guard(GdiLock());
  auto& opened = OpenedScreen();
  const std::shared_ptr<Screen> screen = opened ? opened : Screen::Current();
  const Surface& view = screen->view();
  GXDisplayProperties p{};
  p.cxWidth = static_cast<DWORD>(view.width);
  p.cyHeight = static_cast<DWORD>(view.height);
  p.cbxPitch = static_cast<long>(view.colStep);
  // On a rotated screen these pitches can be negative, meaning that going down the screen goes
  // backwards in memory.
  p.cbyPitch = static_cast<long>(view.rowStep);
  p.cBPP = screen->bitsPerPixel();
  // 16 bits per pixel gives kfDirect | kfDirect565; any other depth, such as 32, gives kfDirect |
  // kfDirect888.
  p.ffFormat = kfDirect | (screen->bitsPerPixel() == 16 ? kfDirect565 : kfDirect888);
  return p;
}

int GXSuspend() {
  {
    std::lock_guard guard(GdiLock());
    // Sets the flag even when no display is open; while it is set, GXBeginDraw and GXEndDraw fail
    // until GXResume.
    TheScreen().gameApi().suspended = true;
  }
  DisplayChanged();
  return 1;
}

int GXResume() {
  {
    std::lock_guard guard(GdiLock());
    TheScreen().gameApi().suspended = false;
  }
  DisplayChanged();
  return 1;
}

int GXOpenInput() {
  std::lock_guard guard(GdiLock());
  Screen& screen = TheScreen();
  // A second open fails with 0; the input calls never notify the observer, which follows only the
  // display.
  if (screen.gameApi().inputOpen) return 0;
  screen.gameApi().inputOpen = true;
  return 1;
}

namespace ce::gdi {

bool GameInputOpen() {
  std::lock_guard guard(GdiLock());
  const auto& opened = OpenedScreen();
  return opened && opened->gameApi().inputOpen;
}

}  // namespace ce::gdi

int GXCloseInput() {
  std::lock_guard guard(GdiLock());
  auto& opened = OpenedScreen();
  if (!opened || !opened->gameApi().inputOpen) return 0;
  opened->gameApi().inputOpen = false;
  if (!opened->gameApi().displayOpen) opened.reset();
  return 1;
}

GXKeyList GXGetDefaultKeys(int options) {
  GXKeyList keys{};
  // Only the normal key layout is supplied; any other option is reported as not implemented and
  // gets the zeroed list.
  if (options != GX_NORMALKEYS) {
    ce::kernel::NotImplemented("GXGetDefaultKeys(landscape keys)");
    return keys;
  }
  keys.vkUp = kVkUp;
  keys.vkDown = kVkDown;
  keys.vkLeft = kVkLeft;
  keys.vkRight = kVkRight;
  keys.vkA = kVkA;
  keys.vkB = kVkB;
  keys.vkC = kVkC;
  keys.vkStart = kVkStart;
  return keys;
}
