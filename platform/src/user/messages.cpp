// Posting, sending and dispatching window messages, key translation and the
// default window procedure.
#include <algorithm>
#include <cstring>

#include "ce/winbase.h"
#include "ce/wingdi.h"
#include "user/hooks.h"
#include "user/input.h"
#include "user/ipc.h"
#include "user/state.h"

using namespace ce::user;

namespace ce::user {
// Used by DispatchMessageW to decide whether the procedure address in a WM_TIMER's lParam belongs
// to a live timer of that window and id.
bool TimerProcMatches(HWND hwnd, UINT_PTR id, TIMERPROC proc);
}

namespace {

// The character a key makes on the device's keyboard (US layout), or 0.
WCHAR CharacterOf(WPARAM vk, bool shift, bool caps, bool control) {
  // Control with a letter gives its control code, so Control+C gives 3. Otherwise shift and caps
  // cancel each other: with both on, 'A' comes out lowercase.
  if (vk >= 'A' && vk <= 'Z') {
    if (control) return static_cast<WCHAR>(vk - 'A' + 1);
    return static_cast<WCHAR>((shift != caps) ? vk : vk - 'A' + 'a');
  }
  // Control with any key that is not a letter makes no character.
  if (control) return 0;
  if (vk >= '0' && vk <= '9') {
    // Indexed by vk - '0', so Shift with '1' gives this string's second character.
    static constexpr wchar_t kShifted[] = L")!@#$%^&*(";
    return shift ? kShifted[vk - '0'] : static_cast<WCHAR>(vk);
  }
  // Keypad digits give their digit whatever the shift state.
  if (vk >= static_cast<WPARAM>(VK_NUMPAD0) && vk <= static_cast<WPARAM>(VK_NUMPAD0 + 9)) {
    return static_cast<WCHAR>(L'0' + (vk - VK_NUMPAD0));
  }
  struct Pair {
    int vk;
    wchar_t plain;
    wchar_t shifted;
  };
  static constexpr Pair kKeys[] = {
      {VK_SPACE, L' ', L' '},     {VK_RETURN, L'\r', L'\r'},  {VK_BACK, L'\b', L'\b'},     {VK_TAB, L'\t', L'\t'},
      {VK_ESCAPE, 0x1B, 0x1B},    {VK_MULTIPLY, L'*', L'*'},  {VK_ADD, L'+', L'+'},        {VK_SUBTRACT, L'-', L'-'},
      {VK_DECIMAL, L'.', L'.'},   {VK_DIVIDE, L'/', L'/'},    {VK_OEM_1, L';', L':'},      {VK_OEM_PLUS, L'=', L'+'},
      {VK_OEM_COMMA, L',', L'<'}, {VK_OEM_MINUS, L'-', L'_'}, {VK_OEM_PERIOD, L'.', L'>'}, {VK_OEM_2, L'/', L'?'},
      {VK_OEM_3, L'`', L'~'},     {VK_OEM_4, L'[', L'{'},     {VK_OEM_5, L'\\', L'|'},     {VK_OEM_6, L']', L'}'},
      {VK_OEM_7, L'\'', L'"'},
  };
  // A linear search where the first match wins. A key not listed gives 0, and TranslateMessage
  // then posts nothing.
  for (const Pair& p : kKeys) {
    if (static_cast<WPARAM>(p.vk) == vk) return shift ? p.shifted : p.plain;
  }
  return 0;
}

}  // namespace

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_COPYDATA is refused here with ERROR_MESSAGE_SYNC_ONLY, so it has to go through
  // SendMessageW.
  if (message == WM_COPYDATA) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  // A null window makes this a thread message on the caller's own queue.
  if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  // A remote failure returns FALSE without setting a last error here.
  if (ipc::IsRemote(hwnd)) return ipc::Post(hwnd, message, wParam, lParam) ? TRUE : FALSE;
  if (!PostToWindow(hwnd, message, wParam, lParam)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A remote send whose ipc::Send gives no value returns 0.
  if (hwnd && ipc::IsRemote(hwnd)) return ipc::Send(hwnd, message, wParam, lParam).value_or(0);
  auto window = Find(hwnd);
  if (!window) return 0;
  const DWORD target = window->threadId;
  const DWORD self = GetCurrentThreadId();
  // On the owning thread the procedure is called directly, bypassing any queue.
  if (target == self) return CallProc(hwnd, message, wParam, lParam);

  // Another thread of the program runs the procedure; meanwhile this thread
  // answers what is sent to it, so two threads sending to each other go on.
  struct Call {
    bool done = false;
    LRESULT result = 0;
  };
  // This is shared because the pushed task holds it too, and the task may still run after this
  // call has returned, for example once the target is seen ended.
  auto call = std::make_shared<Call>();
  std::shared_ptr<ThreadSignal> signal;
  {
    std::lock_guard guard(S().lock);
    // This is the sender's own signal; the task sets it so that this thread's wait ends.
    signal = ThreadLocked(self)->signal;
  }
  const bool pushed = PushTask(target, [=] {
    const LRESULT result = CallProc(hwnd, message, wParam, lParam);
    {
      std::lock_guard guard(S().lock);
      call->result = result;
      call->done = true;
    }
    // The signal is set under the scheduler lock, because WaitLocked waits under that lock.
    auto lock = ce::kernel::LockScheduler();
    signal->SetLocked();
  });
  if (!pushed) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  ce::kernel::ThreadRecord& me = ce::kernel::CurrentThread();
  for (;;) {
    RunTasks();
    {
      std::lock_guard guard(S().lock);
      // done is read under S().lock, which is where the task writes it.
      if (call->done) return call->result;
    }
    std::shared_ptr<ce::kernel::ThreadRecord> other;
    auto lock = ce::kernel::LockScheduler();
    other = ce::kernel::FindThreadLocked(target);
    // An ended target will never run the task, so the call gives up and returns 0.
    if (!other || other->ended) {
      lock.unlock();
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // The wait ends on either the signal or the target thread's record. Each wake loops back to
    // run tasks and check done again.
    ce::kernel::Waitable* objects[2] = {signal.get(), other.get()};
    ce::kernel::WaitLocked(lock, me, objects, 2, false, INFINITE);
  }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!proc) return DefWindowProcW(hwnd, message, wParam, lParam);
  return proc(hwnd, message, wParam, lParam);
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // Only a live timer's own procedure is called, never an address that
    // merely arrived in a posted message.
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    if (TimerProcMatches(msg->hwnd, msg->wParam, proc)) {
      // A procedure as a window's is: a loop it runs (a popup it opens) is
      // a modal loop, which a request to end unwinds.
      const ProcedureScope scope;
      // The fourth argument is the current tick count, not the message's time.
      proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    }
    return 0;
  }
  // Thread messages have no window to dispatch to and return 0.
  if (!msg->hwnd) return 0;
  NoteKeyMessage(*msg);
  if (msg->message == WM_CLOSE) {
    // If UnwindForClose takes the WM_CLOSE, the procedure never sees it.
    if (UnwindForClose(msg->hwnd)) return 0;
    NoteCloseDelivered(msg->hwnd);
  }
  // The window may have been destroyed after the message was posted.
  if (!Find(msg->hwnd)) return 0;
  return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  // WM_CHAR and the other messages in the range return TRUE but make no new character.
  if (msg->message < WM_KEYDOWN || msg->message > WM_SYSCHAR) return FALSE;
  NoteKeyMessage(*msg);
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return TRUE;
  // GetKeyState's high bit means the key is down, and its low bit is the caps lock toggle.
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
  const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const WCHAR ch = CharacterOf(msg->wParam, shift, caps, control);
  if (ch != 0) {
    const UINT charMessage = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    if (msg->hwnd) {
      // The character is posted, so it is retrieved after the key message now being handled.
      PostMessageW(msg->hwnd, charMessage, ch, msg->lParam);
    } else {
      PostThreadMessageW(GetCurrentThreadId(), charMessage, ch, msg->lParam);
    }
  }
  return TRUE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // BeginPaint and EndPaint validate the window. Without them PaintSource would keep returning
      // WM_PAINT for it.
      if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = nullptr;
      {
        std::lock_guard guard(S().lock);
        if (auto w = FindLocked(hwnd)) brush = w->cls->background;
      }
      RECT client{};
      if (!brush || !GetClientRect(hwnd, &client)) return 0;
      // The return is 1 only when the class brush was actually used to fill the client area.
      return FillRect(reinterpret_cast<HDC>(wParam), &client, brush) ? 1 : 0;
    }
    case WM_SETTEXT: {
      bool topLevel = false;
      {
        std::lock_guard guard(S().lock);
        auto w = FindLocked(hwnd);
        if (!w) return FALSE;
        // A null lParam clears the text.
        w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
        topLevel = w->parent == nullptr;
      }
      // A top-level window's new title is published outside the lock.
      if (topLevel) {
        PublishWindows();
        ShellForegroundChanged();
      }
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* out = reinterpret_cast<LPWSTR>(lParam);
      if (!out || wParam == 0) return 0;
      std::lock_guard guard(S().lock);
      auto w = FindLocked(hwnd);
      if (!w) return 0;
      // wParam counts characters including the terminator, so text "Hello" with wParam 4 copies
      // "Hel" and returns 3.
      const std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
      std::wmemcpy(out, w->text.data(), n);
      out[n] = L'\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard guard(S().lock);
      auto w = FindLocked(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        const HWND focus = GetFocus();
        // Focus moves to the window only when it is null or lies outside the window and its
        // children.
        if (!focus || (focus != hwnd && !IsChild(hwnd, focus))) SetFocus(hwnd);
      }
      return 0;
    case WM_SETCURSOR: {
      HCURSOR cursor = nullptr;
      {
        std::lock_guard guard(S().lock);
        if (auto w = FindLocked(hwnd)) cursor = w->cls->cursor;
      }
      // The class cursor is set only over the client area; otherwise the return is FALSE.
      if (!cursor || LOWORD(lParam) != HTCLIENT) return FALSE;
      SetCursor(cursor);
      return TRUE;
    }
    default:
      // Every other message is ignored and returns 0.
      return 0;
  }
}
