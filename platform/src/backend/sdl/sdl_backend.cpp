/*
 * Wraps one shared desktop session as the platform's display and input: CreateDisplay opens the
 * session's window for the frame, CreateInput merges the session's host events with events
 * injected by scripts, and the Simulate functions build library events and hand them to the
 * running session so they pass through the same translation as a person's. The query functions ask
 * Session::Running() and give an empty answer (nullopt, 0, CLR_INVALID) when no session runs.
 * Display and input each hold the session by shared pointer, so it outlives whichever of them goes
 * first.
 */
#include "backend/sdl/sdl_backend.h"

#include <deque>
#include <mutex>

#include "backend/sdl/sdl_session.h"
#include "backend/sdl/x_connection.h"

namespace ce::backend::sdl {
namespace {

class SdlDisplay final : public Display {
 public:
  explicit SdlDisplay(std::shared_ptr<Session> session) : session_(std::move(session)) {}
  // The session is told which display leaves by the same pointer OpenWindow was given.
  ~SdlDisplay() override { session_->CloseWindow(this); }

  void Present(const RECT& area) override { session_->Present(area); }
  void SetPowerState(ULONG state) override { session_->SetPowerState(state); }
  void Raise() override { session_->Raise(); }

 private:
  std::shared_ptr<Session> session_;
};

class SdlInput final : public InputSource {
 public:
  explicit SdlInput(std::shared_ptr<Session> session) : session_(std::move(session)) {}

  // The host's events first, then injected ones: they come from different
  // hands and have no order between them.
  bool Poll(InputEvent& event) override {
    if (session_->Poll(event)) return true;
    std::lock_guard guard(lock_);
    if (injected_.empty()) return false;
    event = injected_.front();
    injected_.pop_front();
    return true;
  }
  bool Wait(DWORD timeoutMs) override {
    {
      std::lock_guard guard(lock_);
      // An injected event already queued ends the wait at once without asking the session;
      // otherwise the session's wait covers both, since Queue wakes it.
      if (!injected_.empty()) return true;
    }
    return session_->Wait(timeoutMs);
  }
  void Wake() override { session_->Wake(); }
  bool ReadableHere() const override { return session_->OnOwnerThread(); }
  bool WaitsForHostEvents() const override { return session_->IsEventThread(); }
  bool AwaitsWholeScreen() const override { return session_->AwaitsWholeScreen(); }
  void ScreenIsWhole() override { session_->ScreenIsWhole(); }
  bool ClosedFromOutsideUnread() const override { return CloseFromOutsideUnread(); }

 protected:
  // The event is queued under the lock before Wake, so a waiter woken by it finds it in Poll.
  void Queue(const InputEvent& event) override {
    {
      std::lock_guard guard(lock_);
      injected_.push_back(event);
    }
    session_->Wake();
  }

 private:
  std::shared_ptr<Session> session_;
  std::mutex lock_;
  std::deque<InputEvent> injected_;
};

// Without a running session the event is dropped.
void Push(SDL_Event& event) {
  if (auto session = Session::Running()) session->Inject(event);
}

Uint32 WindowId() {
  auto session = Session::Running();
  return session ? session->windowId() : 0;
}

}  // namespace

std::unique_ptr<Display> CreateDisplay(const gdi::Surface& frame) {
  auto session = Session::Get();
  // Session::Get gives null when no session can be had, and so does this function.
  if (!session) return nullptr;
  auto display = std::make_unique<SdlDisplay>(session);
  // On failure the display is destroyed on return, which calls CloseWindow for it, and the caller
  // gets null.
  if (!session->OpenWindow(frame, display.get())) return nullptr;
  return display;
}

std::shared_ptr<InputSource> CreateInput() {
  auto session = Session::Get();
  if (!session) return nullptr;
  return std::make_shared<SdlInput>(std::move(session));
}

std::optional<WindowState> CurrentWindowState() {
  auto session = Session::Running();
  return session ? session->State() : std::nullopt;
}

std::uint64_t RenderedFrames() {
  auto session = Session::Running();
  return session ? session->renderCount() : 0;
}

COLORREF ShownPixel(int x, int y) {
  auto session = Session::Running();
  return session ? session->ShownPixel(x, y) : CLR_INVALID;
}

void SimulateMouseButton(bool down, int windowX, int windowY) {
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.windowID = WindowId();
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  event.button.x = windowX;
  event.button.y = windowY;
  Push(event);
}

void SimulateMouseMotion(int windowX, int windowY) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = WindowId();
  // The left button is reported held, so every simulated motion is a drag with the button down.
  event.motion.state = SDL_BUTTON_LMASK;
  event.motion.x = windowX;
  event.motion.y = windowY;
  Push(event);
}

void SimulateKey(bool down, int scancode, BYTE modifiers, bool repeat) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.windowID = WindowId();
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
  // The key symbol comes from the library's current mapping for that scancode, as a real key event
  // would carry it.
  event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
  // Each device modifier bit maps to the left-hand key's flag, e.g. kModifierShift|kModifierAlt
  // (0x05) gives KMOD_LSHIFT|KMOD_LALT.
  Uint16 mod = 0;
  if (modifiers & kModifierShift) mod |= KMOD_LSHIFT;
  if (modifiers & kModifierControl) mod |= KMOD_LCTRL;
  if (modifiers & kModifierAlt) mod |= KMOD_LALT;
  event.key.keysym.mod = mod;
  Push(event);
}

void SimulateFocusLost() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = WindowId();
  event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Push(event);
}

void SimulateFocusGained(const std::vector<int>& heldOnTheDesktop) {
  // The held keys are handed to the session before the focus event is pushed, so they are there
  // when that event is translated.
  if (auto session = Session::Running()) session->SimulateDesktopHeld(heldOnTheDesktop);
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = WindowId();
  event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  Push(event);
}

void SimulateClose() {
  SDL_Event event{};
  // No window id is set: a quit event belongs to the library as a whole, not to a window.
  event.type = SDL_QUIT;
  Push(event);
}

void SimulateResize(int width, int height) {
  auto session = Session::Running();
  // Resizes the real window directly rather than pushing an event; nothing happens without a
  // session window.
  if (session && session->window()) SDL_SetWindowSize(session->window(), width, height);
}

}  // namespace ce::backend::sdl
