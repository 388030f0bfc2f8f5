// Focus, activation and capture, the key state tables, and the translation
// of the back ends' neutral input into window messages.
#include "user/input.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "backend/display.h"
#include "backend/headless/headless_input.h"
#include "gdi/screen.h"
#include "ce/winbase.h"
#include "kernel/clock.h"
#include "kernel/message_queue.h"
#include "kernel/wait.h"
#include "user/hooks.h"
#include "user/ipc.h"
#include "user/state.h"
#include "user/window_tree.h"

using namespace ce::user;

namespace {

// The key tables and the pen have a lock of their own, taken last.
struct Keys {
  std::mutex lock;
  std::array<bool, 256> asyncDown{};
  std::array<bool, 256> asyncPressed{};  // went down since the last GetAsyncKeyState
  std::array<bool, 256> down{};          // as of the messages the program has seen
  std::array<bool, 256> toggled{};
  // Where a held key's press went, so that its repeats and its release go
  // there too or nowhere: the top-level window it reached in this program,
  // or another program's window it was handed to; `taken` when the press
  // reached no window (a message box or the shell took it).
  std::array<HWND, 256> pressedIn{};
  std::array<HWND, 256> pressedElsewhere{};
  std::array<bool, 256> taken{};
  POINT pen{};
  bool penDown = false;
  HWND lastDownWindow = nullptr;
  DWORD lastDownTime = 0;
  POINT lastDownPoint{};
};

Keys& K() {
  static Keys keys;
  return keys;
}

std::atomic<DWORD> g_inputThread{0};
// A request to end that came while a modal loop ran on the input thread, or
// while messages of what the person did before it still waited: the loops
// are unwinding on WM_QUIT, which comes only after every posted message,
// and the outermost loop turns it into the close its window is asked for
// once nothing posted is left.
std::atomic<bool> g_unwinding{false};
// Looks at the queue the outermost loop may still make, with posted
// messages waiting, before the close is asked for anyway: a program that
// keeps posting to itself is still closed.
std::atomic<int> g_closeLooksLeft{0};
constexpr int kCloseLooksBeyondQueued = 256;
// The window asked to close (WM_CLOSE posted) and not yet told: a message
// box opened before it is told goes at once, as one open at the request
// does.
std::atomic<HWND> g_closing{nullptr};
// The request to end came with no window to close: WM_QUIT was posted to the
// input thread, which has not necessarily taken it yet.
std::atomic<bool> g_quitPosted{false};
// An end came that nobody can answer (an end signal, a script's quit, the
// display gone): what the close would ask is logged and the close goes on.
std::atomic<bool> g_unattendedEnd{false};
// The input thread's looks while watched, and the latest idle one
// (IdleWatch).
std::atomic<std::uint64_t> g_looks{0};
std::atomic<std::uint64_t> g_idleLook{0};
std::atomic<int> g_idleWatchers{0};
std::atomic<KeyRedirect> g_keyRedirect{nullptr};
// The active window that was told it is inactive because another program
// took the device's front (guarded by the window state's lock): it hears it
// is active again when its program comes back in front.
HWND g_toldInactive = nullptr;

// The input thread sleeps in the back end's own wait when the back end has
// host events (the desktop's), so they wake it as the platform's own
// wake-ups do: an idle program polls nothing.
class InputSleeper final : public ce::kernel::Sleeper {
 public:
  explicit InputSleeper(std::shared_ptr<ce::backend::InputSource> source) : source_(std::move(source)) {}

  void Sleep(std::unique_lock<std::mutex>& lock, ce::kernel::ThreadRecord& self,
             std::chrono::steady_clock::time_point until) override {
    // Host input already taken but not yet delivered: the back end would
    // answer at once, so the thread sleeps as any other until it delivers
    // (PollInput).
    if (undelivered_.load() || !source_->WaitsForHostEvents()) {
      if (until == std::chrono::steady_clock::time_point::max()) {
        self.wake.wait(lock);
      } else {
        self.wake.wait_until(lock, until);
      }
      return;
    }
    DWORD ms = ce::backend::kWaitForever;
    if (until != std::chrono::steady_clock::time_point::max()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      ms = static_cast<DWORD>(std::clamp<std::int64_t>(left.count(), 0, 0x7FFFFFFF));
    }
    asleep_ = true;
    lock.unlock();
    const bool ready = source_->Wait(ms);
    lock.lock();
    asleep_ = false;
    if (ready) {
      // Input (or a wake): the thread's message wait ends so it takes it.
      undelivered_.store(true);
      if (self.queue) self.queue->WakeLocked();
    }
  }
  // Only a thread asleep in the back end needs the back end's wake-up: one
  // that is awake looks at its wait again before it sleeps (both under the
  // scheduler lock). A wake-up sent to an awake thread would stay queued and
  // end its next sleep at once; the thread wakes itself when it takes input,
  // so it would never sleep again.
  void Wake() override {
    if (asleep_) source_->Wake();
  }
  void Delivered() { undelivered_.store(false); }
  const ce::backend::InputSource* source() const { return source_.get(); }
  // Whether a thread sleeps in the back end's wait through this sleeper
  // (under the scheduler lock).
  bool Asleep() const { return asleep_; }

 private:
  const std::shared_ptr<ce::backend::InputSource> source_;
  std::atomic<bool> undelivered_{false};
  bool asleep_ = false;  // in the back end's wait; under the scheduler lock
};

std::mutex g_sleeperLock;
// The input thread's sleeper for the current source (null when the thread
// sleeps as any other), never freed while it is: the thread may sleep in it
// to the end.
InputSleeper* g_sleeper = nullptr;
// Sleepers of sources since replaced (the tests switch the back end), each
// freed once no thread sleeps in it, and with it the source it kept.
std::vector<InputSleeper*>& Retired() {
  static auto* retired = new std::vector<InputSleeper*>();  // used to the end, never destroyed
  return *retired;
}
using FreedSleepers = std::vector<std::unique_ptr<InputSleeper>>;
// The source the input thread's way of sleeping was chosen for. A weak
// reference: a source made after this one was dropped is never taken for it.
std::weak_ptr<ce::backend::InputSource> g_sleeperChosenFor;

bool ChosenFor(const std::shared_ptr<ce::backend::InputSource>& source) {
  return !g_sleeperChosenFor.owner_before(source) && !source.owner_before(g_sleeperChosenFor);
}

// The keys and the pen the last source held when it went: its releases
// went with it (a window closing lets go of what it held, but nobody took
// those events from it). They are let go as those releases would have, so a
// key pressed again is a press, not the repeat of one that ended elsewhere.
void LetGoOfHeldInput() {
  Keys& k = K();
  std::vector<int> keys;
  bool penDown = false;
  POINT pen{};
  {
    std::lock_guard guard(k.lock);
    for (int vk = 1; vk <= 0xFF; ++vk) {
      if (k.asyncDown[static_cast<std::size_t>(vk)] && vk != VK_LBUTTON) keys.push_back(vk);
    }
    penDown = k.penDown;
    pen = k.pen;
  }
  for (const int vk : keys) ce::user::DeliverKey(vk, false);
  if (penDown) ce::user::DeliverPen(ce::user::PenAction::Up, pen.x, pen.y);
}

// The input thread sleeps in the back end when the source has host events
// for it, otherwise as any thread does. A sleeper of another source is
// retired, and those retired that no thread sleeps in any longer are handed
// back to be freed once the caller let go of g_sleeperLock (a source, and
// the desktop session it holds, may end with its sleeper).
FreedSleepers UseSleeperLocked(DWORD threadId, const std::shared_ptr<ce::backend::InputSource>& source) {
  g_sleeperChosenFor = source;
  const bool hostEvents = source->WaitsForHostEvents();
  if (g_sleeper && (!hostEvents || g_sleeper->source() != source.get())) {
    Retired().push_back(g_sleeper);
    g_sleeper = nullptr;
  }
  if (hostEvents && !g_sleeper) g_sleeper = new InputSleeper(source);
  // From here on no thread starts to sleep in a retired sleeper: the thread
  // sleeps in the one set here, and none other had one.
  ce::kernel::SetThreadSleeper(threadId, g_sleeper);
  FreedSleepers freed;
  auto lock = ce::kernel::LockScheduler();
  auto& retired = Retired();
  for (auto it = retired.begin(); it != retired.end();) {
    if ((*it)->Asleep()) {
      ++it;
    } else {
      freed.emplace_back(*it);
      it = retired.erase(it);
    }
  }
  return freed;
}

void UseSleeper(DWORD threadId) {
  const auto source = ce::backend::InputSource::Current();
  FreedSleepers freed;
  std::lock_guard guard(g_sleeperLock);
  freed = UseSleeperLocked(threadId, source);
}

constexpr DWORD kDoubleClickMs = 500;
constexpr int kDoubleClickSlop = 4;

LPARAM PointParam(int x, int y) {
  return MAKELONG(static_cast<WORD>(static_cast<SHORT>(x)), static_cast<WORD>(static_cast<SHORT>(y)));
}

}  // namespace

namespace ce::user {

void SetInputThread(DWORD threadId) {
  backend::SetInputArrivalHandler(&WakeInputThread);
  const DWORD old = g_inputThread.exchange(threadId);
  if (old != 0 && old != threadId) ce::kernel::SetThreadSleeper(old, nullptr);
  if (threadId != 0) UseSleeper(threadId);
}

void EnsureInputThread() {
  backend::SetInputArrivalHandler(&WakeInputThread);
  const DWORD self = GetCurrentThreadId();
  DWORD expected = 0;
  if (g_inputThread.compare_exchange_strong(expected, self)) UseSleeper(self);
}

bool IsInputThread() { return g_inputThread.load() == GetCurrentThreadId(); }

bool HasInputThread() { return g_inputThread.load() != 0; }

void SetKeyRedirect(KeyRedirect redirect) { g_keyRedirect.store(redirect); }

void ForgetInputThread(DWORD threadId) {
  DWORD expected = threadId;
  if (g_inputThread.compare_exchange_strong(expected, 0)) ce::kernel::SetThreadSleeper(threadId, nullptr);
}

void PollInput() {
  const DWORD thread = g_inputThread.load();
  if (thread == 0 || thread != GetCurrentThreadId()) return;
  const auto source = backend::InputSource::Current();
  bool switched = false;
  FreedSleepers freed;
  {
    std::lock_guard guard(g_sleeperLock);
    // The back end was switched since the thread last chose how to sleep
    // (the tests switch it between a headless run and a desktop one): a
    // thread left sleeping as the old source wanted would not wake for the
    // new one's host events.
    if (!ChosenFor(source)) {
      freed = UseSleeperLocked(thread, source);
      switched = true;
    }
    if (g_sleeper) g_sleeper->Delivered();
  }
  freed.clear();
  if (switched) LetGoOfHeldInput();
  backend::InputEvent event;
  while (source->Poll(event)) DeliverEvent(event);
  // Back in the outermost loop after the modal loops unwound: the quit that
  // unwound them is taken back and the program's window is asked to close,
  // so it ends the way it always does. Messages still posted came before
  // the request or from what came before it (the command of a menu entry
  // chosen just before, the character of a key): they are handled first,
  // as the quit would have waited for them.
  if (g_unwinding.load() && ProcedureDepth() == 0) {
    bool waiting = false;
    {
      auto lock = kernel::LockScheduler();
      waiting = kernel::CurrentThread().queue->PostedCountLocked() > 0 && g_closeLooksLeft.fetch_sub(1) > 0;
      if (!waiting) kernel::CurrentThread().queue->WithdrawQuitLocked();
    }
    if (!waiting) {
      g_unwinding.store(false);
      AskToClose();
    }
  }
}

void WaitForInput(backend::InputSource& input) {
  bool platformWait = false;
  if (IsInputThread()) {
    std::lock_guard guard(g_sleeperLock);
    // The thread sleeps in this source's own wait when it has host events:
    // the platform's wait goes there.
    if (g_sleeper && g_sleeper->source() == &input) {
      g_sleeper->Delivered();
      platformWait = true;
    }
  }
  if (!platformWait) {
    WaitOnInputOrTask(input);
    return;
  }
  kernel::ThreadRecord& self = kernel::CurrentThread();
  auto lock = kernel::LockScheduler();
  // A range no message falls in: only a wake of the queue ends the wait (an
  // event from the back end, an injected one), not the thread's own posted
  // messages, which the box leaves for later.
  const kernel::MessageFilter nothing{reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)), 2, 1};
  kernel::WaitForMessageLocked(lock, self, nothing, INFINITE);
}

void WakeInputThread() {
  if (const DWORD thread = g_inputThread.load()) WakeThread(thread);
}

IdleWatch::IdleWatch() { g_idleWatchers.fetch_add(1); }
IdleWatch::~IdleWatch() { g_idleWatchers.fetch_sub(1); }

std::uint64_t InputLooks() { return g_looks.load(); }

bool IdleAfter(std::uint64_t look) { return g_idleLook.load() > look; }

std::uint64_t BeginLook() {
  // Unwatched, the looks go uncounted: a look that began before a watch
  // cannot be one after the watch's start anyway.
  if (g_idleWatchers.load() == 0 || !IsInputThread()) return 0;
  return g_looks.fetch_add(1) + 1;
}

void NoteLookAtQueue(std::uint64_t look) {
  const bool watched = look != 0 && g_idleWatchers.load() != 0;
  // A desktop window waits hidden for the program's first whole screen: the
  // input thread's first look that finds nothing to do tells it.
  std::shared_ptr<backend::InputSource> awaiting;
  if (IsInputThread()) {
    auto source = backend::InputSource::Current();
    if (source->AwaitsWholeScreen()) awaiting = std::move(source);
  }
  if (!watched && !awaiting) return;
  MSG next{};
  bool pending = false;
  {
    auto lock = kernel::LockScheduler();
    pending = kernel::CurrentThread().queue->TakeLocked(kernel::MessageFilter{}, false, &next);
  }
  if (pending) return;
  if (watched) NoteIdleLook(look);
  if (awaiting) awaiting->ScreenIsWhole();
}

void NoteIdleLook(std::uint64_t look) {
  std::uint64_t seen = g_idleLook.load();
  while (look > seen && !g_idleLook.compare_exchange_weak(seen, look)) {}
}

namespace {

// The person brought this program's active window in front again: when
// it was told another program had taken the front, its thread tells it it
// is active again.
void HearsItIsActiveAgain(HWND top) {
  DWORD thread = 0;
  {
    std::lock_guard guard(S().lock);
    if (top != g_toldInactive) return;
    auto w = FindLocked(top);
    if (!w) return;
    thread = w->threadId;
  }
  PushTask(thread, [top] { ActivateWindow(top); });
}

}  // namespace

void DeliverEvent(const backend::InputEvent& event) {
  switch (event.kind) {
    case backend::InputKind::PenDown:
      DeliverPen(PenAction::Down, event.pen.x, event.pen.y);
      break;
    case backend::InputKind::PenMove:
      DeliverPen(PenAction::Move, event.pen.x, event.pen.y);
      break;
    case backend::InputKind::PenUp:
      DeliverPen(PenAction::Up, event.pen.x, event.pen.y);
      break;
    case backend::InputKind::KeyDown:
      DeliverKey(event.key, true, event.ownWindow);
      break;
    case backend::InputKind::KeyUp:
      DeliverKey(event.key, false, event.ownWindow);
      break;
    case backend::InputKind::Quit:
      DeliverQuit(event.unattended);
      break;
    case backend::InputKind::Char: {
      const wchar_t c = static_cast<wchar_t>(event.key);
      DeliverText(std::wstring_view(&c, 1));
      break;
    }
    case backend::InputKind::Focus:
      // The person chose this program's window on the desktop: its active
      // window is in front of the device's other programs.
      if (HWND active = GetActiveWindow()) {
        ipc::NoteForeground(active);
        HearsItIsActiveAgain(active);
      }
      break;
  }
}

void FeedInput(const backend::InputEvent& event) {
  const auto source = backend::InputSource::Current();
  auto* queue = dynamic_cast<backend::HeadlessInput*>(source.get());
  if (!queue || g_inputThread.load() == 0) {
    DeliverEvent(event);
    return;
  }
  queue->Push(event);
  WakeInputThread();
}

POINT LastPenPoint() {
  std::lock_guard guard(K().lock);
  return K().pen;
}

void NoteKeyMessage(const MSG& msg) {
  Keys& k = K();
  std::lock_guard guard(k.lock);
  const std::size_t vk = msg.wParam & 0xFF;
  const bool keyMessage = msg.message >= WM_KEYDOWN && msg.message <= WM_SYSKEYUP;
  if (keyMessage && msg.wParam > 0xFF) return;
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (!k.down[vk]) k.toggled[vk] = !k.toggled[vk];
      k.down[vk] = true;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      k.down[vk] = false;
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      k.down[VK_LBUTTON] = true;
      break;
    case WM_LBUTTONUP:
      k.down[VK_LBUTTON] = false;
      break;
    default:
      break;
  }
}

void ActivateWindow(HWND hwnd, bool local) {
  // Asked before the lock: the foreground list is a file of the device.
  const bool takeFront = hwnd && !(local && ipc::ForegroundElsewhere());
  HWND old = nullptr;
  bool oldTold = false;
  {
    std::lock_guard guard(S().lock);
    // Windows that are never activated (the shell's bars), and windows
    // placed on them (owned by one), leave the active window as it is,
    // however they are shown or touched.
    if (auto w = hwnd ? FindLocked(hwnd) : nullptr; w && NeverActivatedLocked(*w)) return;
    auto& order = S().topLevel;
    if (hwnd) {
      const auto at = std::find(order.begin(), order.end(), hwnd);
      if (at != order.end()) {
        order.erase(at);
        order.insert(order.begin(), hwnd);
      }
    }
    old = S().active;
    oldTold = old != nullptr && old == g_toldInactive;
    // Active already: only a window told it lost the front to another
    // program hears anything, once its program comes back in front.
    if (old == hwnd && !(oldTold && takeFront)) return;
    S().active = hwnd;
    g_toldInactive = hwnd && !takeFront ? hwnd : nullptr;
  }
  // The device's foreground follows before anyone hears of the change, so
  // a key that comes meanwhile already finds its way here.
  if (takeFront) ipc::NoteForeground(hwnd);
  if (old && old != hwnd && IsWindow(old)) {
    if (!oldTold) SendMessageW(old, WM_ACTIVATE, MAKELONG(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
    HWND lost = nullptr;
    {
      std::lock_guard guard(S().lock);
      if (IsSelfOrDescendantLocked(old, S().focus)) {
        lost = S().focus;
        S().focus = nullptr;
      }
    }
    if (lost) SendMessageW(lost, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  }
  // A window activated behind another program hears of it when its program
  // comes back in front (naming no window: the one before was another
  // program's).
  if (takeFront) {
    SendMessageW(hwnd, WM_ACTIVATE, MAKELONG(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old == hwnd ? nullptr : old));
  }
  ShellForegroundChanged();
  // With nothing of this program left active, the program behind it on the
  // device comes forward.
  if (!hwnd) ipc::LeaveForeground();
}

void LoseForeground(HWND to) {
  // The front may have come back meanwhile.
  if (!ipc::ForegroundElsewhere()) return;
  HWND active = nullptr;
  {
    std::lock_guard guard(S().lock);
    active = S().active;
    if (!active || active == g_toldInactive) return;
    g_toldInactive = active;
  }
  SendMessageW(active, WM_ACTIVATE, MAKELONG(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(to));
}

void BringToFront(HWND hwnd) {
  HWND top = nullptr;
  {
    std::lock_guard guard(S().lock);
    top = TopLevelOfLocked(hwnd);
  }
  if (!top) return;
  // The program itself comes to the front of the desktop's windows.
  ce::gdi::Screen::Current()->display().Raise();
  ActivateWindow(top);
  // Already active here, it may still have stood behind another program.
  if (GetActiveWindow() == top) ipc::NoteForeground(top);
}

void ForgetFocusAndCaptureOf(HWND hwnd) {
  HWND lostFocus = nullptr;
  HWND lostCapture = nullptr;
  bool lostActive = false;
  {
    std::lock_guard guard(S().lock);
    if (IsSelfOrDescendantLocked(hwnd, S().focus)) {
      lostFocus = S().focus;
      S().focus = nullptr;
    }
    if (IsSelfOrDescendantLocked(hwnd, S().capture)) {
      lostCapture = S().capture;
      S().capture = nullptr;
    }
    if (S().active == hwnd) {
      S().active = nullptr;
      lostActive = true;
    }
  }
  if (lostFocus) SendMessageW(lostFocus, WM_KILLFOCUS, 0, 0);
  if (lostCapture) SendMessageW(lostCapture, WM_CAPTURECHANGED, 0, 0);
  if (lostActive) ShellForegroundChanged();
}

// ---- neutral input ----

void DeliverPen(PenAction action, int x, int y) {
  Keys& k = K();
  HWND target = nullptr;
  HWND top = nullptr;
  bool activate = false;
  bool claim = false;
  POINT client{x, y};
  UINT message = WM_MOUSEMOVE;
  bool dblclks = false;
  DWORD owner = 0;
  {
    std::lock_guard guard(S().lock);
    target = S().capture;
    if (!target) target = WindowAtLocked(x, y);
    auto w = target ? FindLocked(target) : nullptr;
    if (w) {
      const RECT r = ScreenRectLocked(*w);
      client = POINT{x - r.left, y - r.top - CaptionOf(*w)};
      dblclks = (w->cls->style & CS_DBLCLKS) != 0;
      owner = w->threadId;
      top = TopLevelOfLocked(target);
      auto topWindow = top ? FindLocked(top) : nullptr;
      const bool activatable = action == PenAction::Down && topWindow && !S().capture &&
                               !(topWindow->exStyle & WS_EX_NOACTIVATE) && !NeverActivatedLocked(*topWindow);
      activate = activatable && top != S().active;
      // A touch on the active window brings its program in front of the
      // device's other programs, if it was not.
      claim = activatable && top == S().active;
      if (w->style & WS_DISABLED) target = nullptr;
    } else {
      target = nullptr;
    }
  }
  WPARAM keys = 0;
  const DWORD now = GetTickCount();  // before the key lock, which is taken last
  {
    std::lock_guard guard(k.lock);
    k.pen = POINT{x, y};
    switch (action) {
      case PenAction::Down: {
        message = WM_LBUTTONDOWN;
        if (dblclks && target == k.lastDownWindow && now - k.lastDownTime <= kDoubleClickMs &&
            std::abs(x - k.lastDownPoint.x) <= kDoubleClickSlop &&
            std::abs(y - k.lastDownPoint.y) <= kDoubleClickSlop) {
          message = WM_LBUTTONDBLCLK;
          k.lastDownWindow = nullptr;
        } else {
          k.lastDownWindow = target;
          k.lastDownTime = now;
          k.lastDownPoint = POINT{x, y};
        }
        k.penDown = true;
        if (!k.asyncDown[VK_LBUTTON]) k.asyncPressed[VK_LBUTTON] = true;
        k.asyncDown[VK_LBUTTON] = true;
        keys = MK_LBUTTON;
        break;
      }
      case PenAction::Move:
        if (!k.penDown) return;  // a pen touches or it is not there
        keys = MK_LBUTTON;
        break;
      case PenAction::Up:
        if (!k.penDown) return;
        message = WM_LBUTTONUP;
        k.penDown = false;
        k.asyncDown[VK_LBUTTON] = false;
        break;
    }
    if (k.asyncDown[VK_SHIFT]) keys |= MK_SHIFT;
    if (k.asyncDown[VK_CONTROL]) keys |= MK_CONTROL;
  }
  if (!target) return;
  if (activate) PushTask(owner, [top] { ActivateWindow(top); });
  if (claim) {
    ipc::NoteForeground(top);
    HearsItIsActiveAgain(top);
  }
  PostToWindow(target, message, keys, PointParam(client.x, client.y));
}

void DeliverKey(int virtualKey, bool down, bool ownWindow) {
  if (virtualKey <= 0 || virtualKey > 0xFFFF) return;
  const auto message = static_cast<UINT>(down ? WM_KEYDOWN : WM_KEYUP);
  const auto key = static_cast<WPARAM>(virtualKey);
  if (virtualKey <= 0xFF) {
    // A held key's repeats and release follow its press: to the program it
    // was handed to, or here when this program took it, whichever program
    // has come forward since.
    Keys& k = K();
    HWND elsewhere = nullptr;
    bool here = false;
    {
      std::lock_guard guard(k.lock);
      elsewhere = k.pressedElsewhere[virtualKey];
      here = k.asyncDown[virtualKey];
      if (!down) k.pressedElsewhere[virtualKey] = nullptr;
    }
    if (elsewhere) {
      ipc::ForwardInput(elsewhere, message, key, {});
      return;
    }
    if (here) {
      DeliverKeyHere(virtualKey, down);
      return;
    }
  }
  // Keys belong to the window in front on the device, which may be another
  // program's (one that came forward at this program's request); but not
  // those typed into this program's own desktop window.
  if (HWND front = ownWindow ? nullptr : ipc::ForegroundElsewhere();
      front && ipc::ForwardInput(front, message, key, {})) {
    if (down && virtualKey <= 0xFF) {
      std::lock_guard guard(K().lock);
      K().pressedElsewhere[virtualKey] = front;
    }
    return;
  }
  DeliverKeyHere(virtualKey, down);
}

namespace {

// The device's Home key brings the home screen in front, unless the program
// took the device's keys for itself (GXOpenInput, as games do). True when
// the key was used so.
bool BringHomeScreenForward() {
  if (ce::gdi::GameInputOpen()) return false;
  HWND home = FindWindowW(DESKTOP_WINDOW_CLASS, nullptr);
  if (!home) return false;
  // In the home screen's own program the key is the home screen's.
  if (!ipc::IsRemote(home)) return false;
  SetForegroundWindow(home);
  return true;
}

}  // namespace

void DeliverKeyHere(int virtualKey, bool down) {
  // Codes above 0xFF are device keys of their own (the suspend key): they
  // arrive as messages but have no place in the key state.
  if (virtualKey <= 0 || virtualKey > 0xFFFF) return;
  Keys& k = K();
  const bool tracked = virtualKey <= 0xFF;
  const auto vk = static_cast<std::size_t>(virtualKey & 0xFF);
  bool wasDown = false;
  if (tracked) {
    std::lock_guard guard(k.lock);
    wasDown = k.asyncDown[vk];
    if (down && !wasDown) k.asyncPressed[vk] = true;
    k.asyncDown[vk] = down;
  }
  const bool press = down && !wasDown;
  if (press && virtualKey == VK_THOME && BringHomeScreenForward()) {
    std::lock_guard guard(k.lock);
    k.taken[vk] = true;
    k.pressedIn[vk] = nullptr;
    return;
  }
  HWND target = nullptr;
  {
    std::lock_guard guard(S().lock);
    target = S().focus ? S().focus : S().active;
  }
  if (target) {
    if (const KeyRedirect redirect = g_keyRedirect.load()) {
      if (HWND other = redirect(target, virtualKey)) target = other;
    }
  }
  if (tracked) {
    HWND top = nullptr;
    if (target) {
      std::lock_guard guard(S().lock);
      top = TopLevelOfLocked(target);
    }
    // A press that a message box, a dialog or the shell took is not given
    // again to the window that has the keys now: neither its repeats nor
    // its release.
    std::lock_guard guard(k.lock);
    if (press) {
      k.taken[vk] = false;
      k.pressedIn[vk] = top;
    } else {
      const bool elsewhere = k.taken[vk] || (k.pressedIn[vk] && k.pressedIn[vk] != top);
      if (!down) {
        k.taken[vk] = false;
        k.pressedIn[vk] = nullptr;
      }
      if (elsewhere) {
        // The key is up as far as the program's messages go.
        if (!down) k.down[vk] = false;
        return;
      }
    }
  }
  if (!target) return;
  // Repeat count 1; bit 30 the previous state; bit 31 set when going up.
  LPARAM lParam = 1;
  if (wasDown) lParam |= LPARAM{1} << 30;
  if (!down) lParam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
  PostToWindow(target, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(virtualKey), lParam);
}

void NoteKeyTaken(int virtualKey, bool down) {
  if (virtualKey <= 0 || virtualKey > 0xFF) return;
  Keys& k = K();
  const auto vk = static_cast<std::size_t>(virtualKey);
  std::lock_guard guard(k.lock);
  if (down) {
    if (!k.asyncDown[vk]) k.asyncPressed[vk] = true;
    k.asyncDown[vk] = true;
    k.taken[vk] = true;
    k.pressedIn[vk] = nullptr;
  } else {
    // A key pressed before the box came is released in it: for the window
    // that had its press, it is up too.
    k.asyncDown[vk] = false;
    k.down[vk] = false;
    k.taken[vk] = false;
    k.pressedIn[vk] = nullptr;
  }
  k.pressedElsewhere[vk] = nullptr;
}

void DeliverText(std::wstring_view text) {
  if (HWND front = ipc::ForegroundElsewhere(); front && ipc::ForwardInput(front, WM_CHAR, 0, text)) return;
  DeliverTextHere(text);
}

void DeliverTextHere(std::wstring_view text) {
  HWND target = nullptr;
  {
    std::lock_guard guard(S().lock);
    target = S().focus ? S().focus : S().active;
  }
  if (!target) return;
  NoteCommittedText(target, text);
  for (wchar_t c : text) PostToWindow(target, WM_CHAR, static_cast<WPARAM>(c), 1);
}

void DeliverQuit(bool unattended) {
  if (unattended) g_unattendedEnd.store(true);
  // A dialog, a message box, a menu or a program's own loop running inside a
  // window procedure would take the close as its own and the program would
  // run on, or its window would go while code inside the loop still uses it:
  // the loops unwind first, as on WM_QUIT. So does a request that finds
  // messages of the person's earlier input still posted: a close posted
  // behind them would overtake what they post in turn (a popup those keys
  // open posts its command when it closes), so it is asked for once they
  // are all handled.
  if (IsInputThread()) {
    std::size_t posted = 0;
    {
      auto lock = kernel::LockScheduler();
      posted = kernel::CurrentThread().queue->PostedCountLocked();
    }
    if (ProcedureDepth() > 0 || posted > 0) {
      g_closeLooksLeft.store(static_cast<int>(std::min<std::size_t>(posted, 0x10000)) + kCloseLooksBeyondQueued);
      g_unwinding.store(true);
      PostQuitMessage(0);
      return;
    }
  }
  AskToClose();
}

bool Unwinding() { return g_unwinding.load(); }

bool EndingUnattended() { return g_unattendedEnd.load(); }

void ForgetEndingUnattended() { g_unattendedEnd.store(false); }

namespace {

// Whether the WM_QUIT posted for a request to end still waits in the input
// thread's queue; once the program took it, it is forgotten.
bool QuitOnItsWay() {
  if (!g_quitPosted.load()) return false;
  const DWORD main = g_inputThread.load();
  std::shared_ptr<kernel::ThreadRecord> thread;  // released after the lock
  bool holds = false;
  {
    auto lock = kernel::LockScheduler();
    thread = main != 0 ? kernel::FindThreadLocked(main) : nullptr;
    holds = thread && !thread->ended && thread->queue && thread->queue->HoldsLocked(WM_QUIT);
  }
  if (!holds) g_quitPosted.store(false);
  return holds;
}

}  // namespace

bool AskedToEnd() {
  if (g_unwinding.load()) return true;
  const HWND closing = g_closing.load();
  if (closing && IsWindow(closing)) return true;
  return QuitOnItsWay();
}

void NoteCloseDelivered(HWND hwnd) {
  HWND expected = hwnd;
  g_closing.compare_exchange_strong(expected, nullptr);
}

bool UnwindForClose(HWND hwnd) {
  if (hwnd == nullptr || g_closing.load() != hwnd || !IsInputThread() || ProcedureDepth() == 0) return false;
  g_unwinding.store(true);
  NoteCloseDelivered(hwnd);
  PostQuitMessage(0);
  return true;
}

void AskToClose() {
  HWND target = nullptr;
  {
    std::lock_guard guard(S().lock);
    // Only a window the person sees is asked: a hidden one (a program's
    // helper window, or a window that already took a close and hid while
    // its loop runs on) would be destroyed or ignore it, and the program
    // would go on without a window. With none shown, the program's loop is
    // told to end.
    const auto shown = [](HWND hwnd) {
      auto w = hwnd ? FindLocked(hwnd) : nullptr;
      return w && (w->style & WS_VISIBLE) && !w->destroying && !NeverActivatedLocked(*w);
    };
    if (shown(S().active)) target = S().active;
    for (auto top = S().topLevel.begin(); !target && top != S().topLevel.end(); ++top) {
      if (shown(*top)) target = *top;
    }
  }
  if (target) {
    // Noted first: the window's thread may take the close at once.
    g_closing.store(target);
    if (PostToWindow(target, WM_CLOSE, 0, 0)) return;
    NoteCloseDelivered(target);
  }
  // No window to close: the program's loop is told to end. Noted first, as
  // the close is: a box may open before the loop takes the quit.
  if (const DWORD main = g_inputThread.load()) {
    g_quitPosted.store(true);
    if (!PostThreadMessageW(main, WM_QUIT, 0, 0)) g_quitPosted.store(false);
  }
}

}  // namespace ce::user

// ---- focus, activation, capture ----

HWND SetFocus(HWND hwnd) {
  HWND before = GetFocus();
  if (hwnd) {
    if (!Find(hwnd)) return nullptr;
    HWND top = nullptr;
    bool needActivate = false;
    {
      std::lock_guard guard(S().lock);
      top = TopLevelOfLocked(hwnd);
      needActivate = S().active != top;
    }
    if (needActivate) ActivateWindow(top);
  }
  HWND old = nullptr;
  {
    std::lock_guard guard(S().lock);
    old = S().focus;
    if (old == hwnd) return before;
    S().focus = hwnd;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return before;
}

HWND GetFocus() {
  std::lock_guard guard(S().lock);
  return S().focus;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND before = GetActiveWindow();
  if (hwnd) {
    if (!Find(hwnd)) return nullptr;
    std::lock_guard guard(S().lock);
    hwnd = TopLevelOfLocked(hwnd);
  }
  // As the device does: a program behind another activates its window
  // without taking the front.
  ActivateWindow(hwnd, true);
  return before;
}

HWND GetActiveWindow() {
  std::lock_guard guard(S().lock);
  return S().active;
}

BOOL SetForegroundWindow(HWND hwnd) {
  // The device's "hwnd | 1" (bring the window's pop-ups forward too) names
  // the same window: handles never use their low bits.
  hwnd = ToHwnd(Value(hwnd) & ~std::uintptr_t{3});
  if (ipc::IsRemote(hwnd)) {
    if (!ipc::BringForward(hwnd)) return FALSE;
    ipc::NoteForeground(hwnd);
    return TRUE;
  }
  if (!Find(hwnd)) return FALSE;
  BringToFront(hwnd);
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetCapture(HWND hwnd) {
  if (hwnd && !Find(hwnd)) return nullptr;
  HWND old = nullptr;
  {
    std::lock_guard guard(S().lock);
    old = S().capture;
    S().capture = hwnd;
  }
  if (old && old != hwnd) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old = nullptr;
  {
    std::lock_guard guard(S().lock);
    old = S().capture;
    S().capture = nullptr;
  }
  if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard guard(S().lock);
  return S().capture;
}

// ---- key state ----

SHORT GetAsyncKeyState(int virtualKey) {
  if (virtualKey <= 0 || virtualKey > 0xFF) return 0;
  Keys& k = K();
  std::lock_guard guard(k.lock);
  const bool pressed = k.asyncPressed[virtualKey];
  k.asyncPressed[virtualKey] = false;
  return static_cast<SHORT>((k.asyncDown[virtualKey] ? 0x8000 : 0) | (pressed ? 1 : 0));
}

SHORT GetKeyState(int virtualKey) {
  if (virtualKey <= 0 || virtualKey > 0xFF) return 0;
  Keys& k = K();
  std::lock_guard guard(k.lock);
  return static_cast<SHORT>((k.down[virtualKey] ? 0x8000 : 0) | (k.toggled[virtualKey] ? 1 : 0));
}
