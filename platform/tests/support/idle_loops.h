// The loops a program waits in with nothing to do, each opened on the
// calling thread (the program's input thread) for a while of the host's
// clock and ended by what ends it there: a waiting window and a dialog by
// their timers, a popup menu by its owner's Back key, a message box on the
// desktop back end (its library's dummy video driver) by a person's Escape.
// For the idle tests and the idle benchmark.
#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "backend/input.h"
#include "backend/sdl/key_map.h"
#include "backend/sdl/sdl_backend.h"
#include "ce/winuser.h"
#include "kernel/clock.h"
#include "scoped_setting.h"
#include "screen_config.h"

namespace ce::test {

enum class IdleLoop { Window, Dialog, PopupMenu, MessageBox };
inline constexpr IdleLoop kIdleLoops[] = {IdleLoop::Window, IdleLoop::Dialog, IdleLoop::PopupMenu,
                                          IdleLoop::MessageBox};

inline const char* IdleLoopName(IdleLoop loop) {
  switch (loop) {
    case IdleLoop::Window:
      return "window";
    case IdleLoop::Dialog:
      return "dialog";
    case IdleLoop::PopupMenu:
      return "popup menu";
    case IdleLoop::MessageBox:
      return "message box";
  }
  return "?";
}

struct IdleRun {
  bool ended = false;  // as it should, by what ends it
  double wall = 0;     // seconds from before what ends it was set going
};

namespace idle_detail {

inline std::atomic<DWORD> g_openMs{0};

// A dialog box from a template with no controls, ended by its own timer.
inline INT_PTR CALLBACK TimedDialog(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetTimer(dialog, 1, g_openMs.load(), nullptr);
    return TRUE;
  }
  if (message == WM_TIMER) {
    EndDialog(dialog, 7);
    return TRUE;
  }
  return FALSE;
}

inline std::vector<WORD> EmptyDialogTemplate() {
  DLGTEMPLATE head{};
  head.style = WS_POPUP | WS_VISIBLE | WS_CAPTION;
  head.cx = 100;
  head.cy = 80;
  std::vector<WORD> words(sizeof head / sizeof(WORD));
  std::memcpy(words.data(), &head, sizeof head);
  for (const WORD w : {WORD{0}, WORD{0}, WORD{L'D'}, WORD{0}}) words.push_back(w);  // menu, class, title
  return words;
}

// A window that closes the popup menu it owns with the Back key once its
// timer comes.
inline LRESULT CALLBACK PopupOwner(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    KillTimer(hwnd, 1);
    PostMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 1);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace idle_detail

// Opens the loop for openMs of the host's clock: `opened` runs right
// before it starts waiting, `closed` right after it ended.
inline IdleRun RunIdleLoop(IdleLoop loop, DWORD openMs, const std::function<void()>& opened,
                           const std::function<void()>& closed) {
  using Clock = std::chrono::steady_clock;
  namespace detail = idle_detail;
  ce::kernel::clock::UseRealClock();
  detail::g_openMs = openMs;
  IdleRun run;
  // Timed from before what ends the loop is set going: a thread held up by
  // a busy machine between the two would otherwise see the end come early.
  Clock::time_point start;
  const auto seconds = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  switch (loop) {
    case IdleLoop::Window: {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = L"IdleWindow";
      RegisterClassW(&wc);
      HWND hwnd = CreateWindowExW(0, L"IdleWindow", L"", WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
      start = Clock::now();
      SetTimer(hwnd, 1, openMs, nullptr);
      opened();
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == hwnd) {
          run.ended = true;
          break;
        }
        DispatchMessageW(&msg);
      }
      closed();
      run.wall = seconds();
      KillTimer(hwnd, 1);
      DestroyWindow(hwnd);
      UnregisterClassW(L"IdleWindow", nullptr);
      break;
    }
    case IdleLoop::Dialog: {
      const std::vector<WORD> bytes = detail::EmptyDialogTemplate();
      start = Clock::now();
      opened();
      const INT_PTR result = DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()),
                                                     nullptr, detail::TimedDialog, 0);
      closed();
      run.wall = seconds();
      run.ended = result == 7;
      break;
    }
    case IdleLoop::PopupMenu: {
      WNDCLASSW wc{};
      wc.lpfnWndProc = detail::PopupOwner;
      wc.lpszClassName = L"IdlePopupOwner";
      RegisterClassW(&wc);
      HWND owner =
          CreateWindowExW(0, L"IdlePopupOwner", L"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
      HMENU menu = CreatePopupMenu();
      AppendMenuW(menu, MF_STRING, 101, L"One");
      AppendMenuW(menu, MF_STRING, 102, L"Two");
      start = Clock::now();
      SetTimer(owner, 1, openMs, nullptr);
      opened();
      const BOOL chosen = TrackPopupMenuEx(menu, TPM_RETURNCMD, 20, 20, owner, nullptr);
      closed();
      run.wall = seconds();
      run.ended = chosen == 0;
      DestroyMenu(menu);
      DestroyWindow(owner);
      UnregisterClassW(L"IdlePopupOwner", nullptr);
      break;
    }
    case IdleLoop::MessageBox: {
      ce::test::ScopedSetting driver("SDL_VIDEODRIVER", "dummy");
      {
        ce::test::ScreenConfig desktop{{"DEVICE_BACKEND", "sdl"}};
        ce::backend::InputSource::Reset();
        HDC screen = GetDC(nullptr);  // opens the window
        std::atomic<bool> done{false};
        start = Clock::now();
        std::thread person([&done, openMs] {
          // The person answers after a while (Escape: the box's Back).
          for (DWORD waited = 0; waited < openMs && !done.load(); waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
          namespace sdl = ce::backend::sdl;
          sdl::SimulateKey(true, *sdl::ScancodeFromName("Escape"), 0);
          sdl::SimulateKey(false, *sdl::ScancodeFromName("Escape"), 0);
        });
        opened();
        const int answered = MessageBoxW(nullptr, L"Go on?", L"Question", MB_OKCANCEL);
        closed();
        run.wall = seconds();
        run.ended = answered == IDCANCEL;
        done = true;
        person.join();
        ReleaseDC(nullptr, screen);
      }
      ce::backend::InputSource::Reset();
      break;
    }
  }
  return run;
}

}  // namespace ce::test
