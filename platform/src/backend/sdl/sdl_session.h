// The one desktop window of a process and the host events that reach it.
// The display and the input source of the desktop back end are two faces of
// this session; it lives while either of them does.
//
// Host calls for the window happen on the thread that started the session
// (the program's window thread). A frame presented from another thread is
// kept and shown when that thread next looks for input.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backend/input.h"
#include "ce/wingdi.h"
#include "backend/sdl/frame_converter.h"
#include "backend/sdl/host_keys.h"
#include "backend/sdl/key_map.h"
#include "backend/sdl/sdl_backend.h"
#include "backend/sdl/viewport.h"
#include "backend/sdl/window_settings.h"
#include "backend/sdl/x_connection.h"
#include "gdi/surface.h"

namespace ce::backend::sdl {

class Session {
 public:
  // The process's session, started on first use. When no display can be
  // reached the program ends here with status 1, saying so on standard
  // error.
  static std::shared_ptr<Session> Get();
  // The running session, if any; never starts one.
  static std::shared_ptr<Session> Running();

  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Opens the window for a frame (or takes an open one over for a new
  // frame); false, after a note on standard error, when it cannot.
  bool OpenWindow(const gdi::Surface& frame, const void* owner);
  // Closes the window if `owner` opened it last.
  void CloseWindow(const void* owner);
  void Present(const RECT& area);
  void SetPowerState(ULONG state);
  // Raises the window over the desktop's other windows (on the window
  // thread, at once or when it next looks for events).
  void Raise();

  // Writes a changed window size that is still waiting to settle.
  void SavePending();
  // The window's place on the desktop (window units) as last seen on the
  // window thread; nothing before it opens. From any thread.
  std::optional<RECT> Place() const;

  bool Poll(InputEvent& event);
  bool Wait(DWORD timeoutMs);
  void Wake();
  // Whether the window waits, hidden, for the program's first whole screen.
  // From any thread.
  bool AwaitsWholeScreen() const { return awaitingWhole_.load(); }
  // The program has drawn all it had to draw and looks for what comes
  // next: what it presented is its whole screen, and the window shows it.
  void ScreenIsWhole();
  // Whether the calling thread is the one that reads host events.
  bool OnOwnerThread() const { return std::this_thread::get_id() == owner_; }
  // Whether the calling thread is the one that takes the host's events.
  bool IsEventThread() const { return OnOwnerThread(); }
  // The desktop's display is gone (its connection broke), or another X
  // client destroyed the window: the window thread goes on without it,
  // drawing nowhere and waking only for the platform's own events, and
  // nothing calls the desktop library on it again. From any thread.
  bool Lost() const { return lost_.load() || gone_.load(); }

  // For tests (sdl_backend.h).
  std::optional<WindowState> State();
  COLORREF ShownPixel(int x, int y);
  void Inject(SDL_Event& event);
  // Keys the next focus gain finds down on the desktop, besides those the
  // desktop library reports.
  void SimulateDesktopHeld(std::vector<int> scancodes) { simulatedHeld_ = std::move(scancodes); }
  Uint32 windowId() const { return window_ ? SDL_GetWindowID(window_) : 0; }
  std::uint64_t renderCount() const { return renders_.load(); }
  SDL_Window* window() const { return window_; }

 private:
  using Clock = std::chrono::steady_clock;

  void Pump();
  void Handle(const SDL_Event& event);
  void HandleKey(const SDL_KeyboardEvent& key);
  void HandleHostEvent(const SDL_Event& event);
  void HandleWindow(const SDL_WindowEvent& window);
  void PenButton(bool down, int x, int y);
  void PenMotion(int x, int y);
  void ReleaseEverything();
  void ToggleFullScreen();
  // The frame the desktop put around the shown window; nothing where the
  // desktop library cannot tell.
  std::optional<Frame> ShownFrame() const;
  // The frame of a window just shown, once the desktop has told it; no
  // frame after a short while (no window manager).
  std::optional<Frame> AwaitFrame();
  // Shows the window, opened hidden, with the picture it holds: on X asks
  // the server to map it, and, called again, finishes the showing once the
  // map has come.
  void ShowOnce();
  // The window is shown: it is drawn and placed for its frame; `takeFocus`
  // gives it the keyboard.
  void FinishShowing(bool takeFocus);
  // Whether the hidden window shows now: the program's screen is whole, or
  // the program has waited long enough without saying so.
  bool ShowDue() const;
  // The picture as the window draws it, at the window's size: black around
  // the device screen scaled into the viewport's picture.
  std::vector<Uint32> PictureAtWindowSize(int& width, int& height);
  // Sizes and places the window for the frame the desktop puts around it;
  // `place` is where it goes.
  void PlaceForFrame(const Frame& frame, WindowPlace& place);
  // Notes the window's size and place as chosen.
  void FinishPlace(const WindowPlace& place);
  Viewport CurrentViewport() const;
  // Takes `area` of the frame into the picture: only the pixels that differ
  // from what was taken last (all of them with `all`). Returns whether any
  // did. Called with frameLock_ held.
  bool Take(const RECT& area, bool all);
  void Flush(bool force);
  void Render();
  void Draw();
  void RememberSize();
  void NotePlace();
  void ReadWindowedSize();
  void SaveSettings();
  static BYTE Modifiers(unsigned mod);
  void Emit(const InputEvent& event) { events_.push_back(event); }

  // Ends the window thread's sleep (Sleep) from any thread, and from the
  // client library's handler of a broken connection: one write to wakeFd_.
  void Kick();
  // Sleeps until the host or another thread has something for the window
  // thread, or `slice` ms pass (-1: no limit).
  void Sleep(int slice);
  // Called inside the client library when the X connection broke, and when
  // another X client destroyed the window.
  static void NoteLost(void* session);
  static void NoteGone(void* session);
  // Once the display is gone: the quit that ends the program, given once.
  void TellLost();

  const std::thread::id owner_;
  const bool hostEvents_;
  // Written to wake the window thread; it sleeps in poll() on it, beside
  // the X connection's socket: no other thread calls the desktop library
  // to wake it (the library's own wake-up would write to the X server from
  // that thread, and a broken connection would end the process there).
  int wakeFd_ = -1;
  std::atomic<bool> woken_{false};
  // The X connection, once the window opened on an X desktop. On another
  // desktop the window thread sleeps in the library's event wait and is
  // woken by the library's own event.
  std::optional<XConnection> x_;
  std::atomic<bool> xKnown_{false};
  Uint32 wakeEvent_ = 0;
  std::atomic<bool> wakePosted_{false};
  // The X connection broke (the server killed, the desktop session ended),
  // or the window was destroyed from outside (gone_); the quit that ends the
  // program as its close does was given (lostTold_).
  std::atomic<bool> lost_{false};
  std::atomic<bool> gone_{false};
  bool lostTold_ = false;

  // The window and how it shows the device screen.
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  const void* windowOwner_ = nullptr;
  ScaleMode mode_;
  bool smooth_ = false;
  KeyMap keys_ = KeyMap::Defaults();
  RememberedWindow remembered_;
  std::optional<Clock::time_point> saveAt_;
  bool written_ = false;  // remembered_ is what the file holds

  // The frame as last presented: the screen's pixel values as read (taken_)
  // and in the texture's format (staging_), with one row of room to read
  // into. Guarded by frameLock_, as any thread may present.
  std::mutex frameLock_;
  gdi::Surface frame_;
  FrameConverter converter_;
  std::vector<DWORD> taken_;
  std::vector<DWORD> row_;
  std::vector<Uint32> staging_;
  RECT dirty_{};
  ULONG powerState_ = VideoPowerOn;
  bool powerChanged_ = false;

  std::atomic<bool> raisePending_{false};
  // Place(): left, top, width, height; width 0 while unknown.
  std::atomic<int> placeX_{0}, placeY_{0}, placeW_{0}, placeH_{0};
  SDL_Point windowedAt_{};  // where the window was before it filled the screen
  RECT usable_{};           // the usable desktop the window opened on; empty: unknown
  Frame frameSeen_{};       // the frame around the window, as last known
  bool framed_ = true;      // a window manager puts a frame around the window
  // What the window's place is chosen from as it opens: the device
  // screen's size, the size remembered, the window of the program that
  // started this one.
  struct Placing {
    int width = 0;
    int height = 0;
    std::optional<SIZE> saved;
    std::optional<RECT> opener;
  };
  Placing placing_;
  // Opened and not yet shown: the window waits for the program's first
  // whole screen: something presented (presented_, from any thread) and
  // the program looking for what comes next with nothing left to draw
  // (whole_). A program that never says so shows once its window thread
  // has waited kShowAfterWaiting without it (waitedHidden_).
  bool hidden_ = false;
  // The server was asked to map the hidden window: it shows once the map
  // comes, whenever the window manager answers.
  bool mapAsked_ = false;
  bool mapped_ = false;      // the server said the window is mapped
  bool background_ = false;  // the picture is the window's background
  std::atomic<bool> awaitingWhole_{false};
  std::atomic<bool> presented_{false};
  std::atomic<bool> whole_{false};
  Clock::duration waitedHidden_{};
  bool renderPending_ = false;
  Clock::time_point lastRender_{};
  std::atomic<std::uint64_t> renders_{0};  // pictures drawn in the window

  // Input state.
  std::deque<InputEvent> events_;
  bool penDown_ = false;
  POINT lastPen_{};
  std::set<int> heldScancodes_;  // pressed in this window and not yet released
  // Down on the desktop when the window got the focus: pressed while another
  // window had it. Their events are not this window's until they go up.
  std::set<int> heldElsewhere_;
  std::vector<int> simulatedHeld_;
  // The display server's own word, where it gives one: the key codes down
  // as the window last got the focus and not released since, and the key
  // code behind the key event that comes next (-1: none told).
  HostKeySet hostDownAtFocus_;
  bool serverTellsKeys_ = false;  // the server's own events come
  int hostKeycode_ = -1;
};

}  // namespace ce::backend::sdl
