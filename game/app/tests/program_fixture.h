// Kestrune's window and application object made as the program makes them,
// on a device of the test's own and the virtual clock, and taken down again
// at the end of each test; a match started as the set-up screens start one,
// and the screen as shown.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ce/testing.h"
#include "ce/windows.h"
#include "device_settings.h"
#include "ks_main.h"
#include "play/control.h"
#include "program.h"
#include "pump.h"
#include "temp_device.h"
#include "ui/dlg_man.h"

namespace ks::app::test {

// The screen as shown, every pixel, row by row. Filled in place: the tests
// take it hundreds of times, and growing it a pixel at a time cost more
// than reading the pixels.
inline std::vector<COLORREF> Screen() {
  const int w = std::max(GetSystemMetrics(SM_CXSCREEN), 0), h = std::max(GetSystemMetrics(SM_CYSCREEN), 0);
  std::vector<COLORREF> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  COLORREF* at = pixels.data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) *at++ = ce::testing::ScreenPixel(x, y);
  return pixels;
}

// How many pixels differ between two screens inside `box` (or, with
// `inside` false, everywhere else).
inline std::size_t PixelsChanged(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b, const RECT& box,
                                 bool inside) {
  const std::size_t w = static_cast<std::size_t>(std::max(GetSystemMetrics(SM_CXSCREEN), 1));
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t changed = a.size() != b.size() ? 1 : 0;
  const COLORREF* pa = a.data();
  const COLORREF* pb = b.data();
  for (std::size_t row = 0; row * w < n; ++row) {
    const std::size_t end = std::min(w, n - row * w);
    const int y = static_cast<int>(row);
    const bool rowIn = y >= box.top && y < box.bottom;
    for (std::size_t col = 0; col < end; ++col, ++pa, ++pb) {
      const int x = static_cast<int>(col);
      const bool in = rowIn && x >= box.left && x < box.right;
      if (in == inside && *pa != *pb) ++changed;
    }
  }
  return changed;
}

class ProgramFixture : public ::testing::Test {
 protected:
  // No save or preference an earlier test left (a key map, a hand) changes
  // what this one sees.
  ce::test::TempDevice m_Device;
  // The settings the test found, which it leaves as they were.
  const ce::test::KeptDeviceSettings m_Kept;
  void SetUp() override {
    ::setenv("DEVICE_PROGRAM_FOLDER", KS_KESTRUNE_DATA, 1);
    ce::testing::ReloadDevice();
    ce::testing::UseVirtualClock(1000, 0);
    m_Instance = GetModuleHandleW(nullptr);
    RegisterWindowClass(m_Instance);
    Open();
  }
  void TearDown() override {
    Close();
    UnregisterClassW(L"KSN", m_Instance);
  }
  // The program ended and started again on the same device, as a person
  // would after it was killed; no match is saved on the way out.
  void Restart() {
    App().EndPlay();
    Close();
    Open();
  }
  // A match of 8-Ball against `second`; true once a person aims.
  bool StartMatch(SecondPlayer second) {
    App().MatchSetup() = MatchSetup{};
    App().MatchSetup().menuGame = static_cast<std::uint16_t>(MenuGame::kEightBall);
    App().MatchSetup().secondPlayer = static_cast<std::uint16_t>(second);
    App().LoadMatch(StartMode::kFresh, ReturnScreen::kMainMenu);
    return UntilAiming();
  }
  bool UntilAiming() {
    for (int i = 0; i < 1000; ++i) {
      if (App().State() == AppState::kPlay && App().PlayControl() &&
          App().PlayControl()->Active() == App().PlayControl()->Aim() && !App().PlayControl()->ShotRunning())
        return true;
      Pump(kTick);
    }
    return false;
  }
  // A key pressed and let go on the program's window, and a tick for it.
  void Key(WPARAM key) {
    PostMessageW(m_Window, WM_KEYDOWN, key, 0);
    PostMessageW(m_Window, WM_KEYUP, key, 0);
    Pump(kTick);
  }
  // The screen in front, when it is a T.
  template <typename T>
  T* Top() {
    return dynamic_cast<T*>(App().ScreenStack()->Top());
  }
  ksMain& App() { return *g_app; }
  HINSTANCE m_Instance = nullptr;
  HWND m_Window = nullptr;

  // The program started as its entry point starts it, and ended as its
  // window's close ends it (at any time, also twice).
  void Open() {
    ASSERT_TRUE(InitInstance(m_Instance, SW_SHOW));
    ASSERT_NE(g_app, nullptr);
    m_Window = KestruneWindow();
  }
  void Close() {
    if (m_Window != nullptr) DestroyWindow(m_Window);
    m_Window = nullptr;
    if (g_app != nullptr) {
      g_app->Shutdown();
      delete g_app;
      g_app = nullptr;
    }
  }
};

}  // namespace ks::app::test
