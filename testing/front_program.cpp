// A program of the device for the tests of programs that wait for one
// another: a white window of class "FrontProgram" that comes in front as it
// starts and, while the FIFO its argument names is there, holds its window
// thread in a wait only the FIFO's writer ends (a read nobody answers, as a
// program held in code not its own waits), using no processor time; it
// makes HOLD_FIFO.held as it begins to wait.
//   front_program HOLD_FIFO
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "ce/strconv.h"
#include "ce/windows.h"
#include "ce/winmain.h"

namespace {

std::string g_hold;
constexpr UINT_PTR kLook = 1;

// While the FIFO is there: says so beside it, and is held until a writer
// opens the FIFO and closes it again.
void HoldWhileAsked() {
  if (::access(g_hold.c_str(), F_OK) != 0) return;
  const int said = ::open((g_hold + ".held").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (said >= 0) ::close(said);
  const int fd = ::open(g_hold.c_str(), O_RDONLY | O_CLOEXEC);
  char byte = 0;
  while (fd >= 0 && ::read(fd, &byte, 1) > 0) {}
  if (fd >= 0) ::close(fd);
}

LRESULT CALLBACK FrontProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) HoldWhileAsked();
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, wParam, lParam);
}

int WINAPI FrontMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int show) {
  g_hold = ce::Utf8FromWide(commandLine);
  WNDCLASSW wc{};
  wc.lpfnWndProc = FrontProc;
  wc.hInstance = instance;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = L"FrontProgram";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, L"FrontProgram", L"Front program", WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);
  SetForegroundWindow(window);
  SetTimer(window, kLook, 20, nullptr);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace

CE_PROGRAM_ENTRY(FrontMain)
