/*
 * Puts two small indicator windows, one for the battery level and one for memory or storage-card
 * use, into the shell's title bar and paints them. LoadPictures must run before ShowBattery or
 * ShowMemory, because it loads the pictures and registers the window classes that Create needs.
 * ApplySettings shows or hides each window according to CMeterSettings. Each window has a 5-second
 * timer, and its window procedure repaints only when the value differs from the last one painted,
 * which is kept in g_lastBattery and g_lastMemory. Each paint fills the window with a colour read
 * from the title bar itself, so the indicator blends into the bar.
 */
#include "title_bar_meters.h"

#include <algorithm>

#include "common/module_state.h"
#include "meter_dialog.h"
#include "meter_settings.h"
#include "obj_battery.h"
#include "obj_memory.h"
#include "obj_meter.h"

namespace pelmora {
namespace {

// The values last drawn, to repaint only on a change.
int g_lastBattery = -1;
// Holds the percent for the memory view, or percent + 1000 × (card + 1) for a card view. Switching
// views therefore counts as a change even when both show the same percent.
int g_lastMemory = -1;

int BatteryLevel() {
  const SYSTEM_POWER_STATUS_EX2& status = Battery().Status();
  return BatteryValue(status.BatteryLifePercent, status.BatteryFlag);
}

struct TitleBarSearch {
  int width;
  int height;
  HWND found;
};

// Runs once for each top-level window. It returns FALSE at the first window that exactly covers
// (0, 0) to (width, height), which stops EnumWindows there, so only the first match is kept.
BOOL CALLBACK MatchTitleBar(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<TitleBarSearch*>(lParam);
  RECT r{};
  if (GetWindowRect(hwnd, &r) && r.left == 0 && r.top == 0 && r.right == search->width && r.bottom == search->height) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

void DrawTitleBarBar(HDC dc, int x, int y, HDC bars, int barsWidth, int barsHeight, int value, int fullRow, int cutRow,
                     int sourceY) {
  // The bar picture holds three rows stacked, each barsHeight / 3 high. For example, with
  // barsWidth 30 and value 45, the full row is drawn 30 wide and the cut row 30 × 45 / 100 = 13
  // wide over it. Integer division truncates the width.
  if (dc == nullptr || bars == nullptr) return;
  const int row = barsHeight / 3;
  if (value > 100) {
    CopyTransparent(dc, x, y, barsWidth, row, bars, 0, sourceY + row * 2);
    return;
  }
  // A negative value is clamped, so the cut row is drawn with width zero and only the full row
  // shows.
  if (value < 0) value = 0;
  CopyTransparent(dc, x, y, barsWidth, row, bars, 0, sourceY + row * fullRow);
  CopyTransparent(dc, x, y, barsWidth * value / 100, row, bars, 0, sourceY + row * cutRow);
}

// Allocated on the first call; this function does not free the pointer.
CTitleBarMeters& CTitleBarMeters::Get() {
  static CTitleBarMeters* meters = new CTitleBarMeters;
  return *meters;
}

CTitleBarMeters::CTitleBarMeters() {
  static const int kGlyphs[14] = {0, 4, 7, 11, 15, 19, 23, 27, 31, 35, 39, 44, 48, 53};
  // The table is scaled once for the screen DPI and narrowed to bytes; the digit drawing calls use
  // it as given.
  for (int i = 0; i < 14; ++i) m_glyphs[i] = static_cast<BYTE>(Scale(kGlyphs[i]));
}

CTitleBarMeters::~CTitleBarMeters() { Release(); }

void CTitleBarMeters::Release() {
  // The windows are closed before the classes are unregistered, because a class cannot be
  // unregistered while windows of it still exist.
  HideBattery();
  HideMemory();
  if (m_brush != nullptr) DeleteObject(m_brush);
  m_brush = nullptr;
  m_brushColour = CLR_INVALID;
  if (m_batteryAtom != 0) UnregisterClassW(L"TWBattWnd", DialogModule());
  if (m_memoryAtom != 0) UnregisterClassW(L"TWMemWnd", DialogModule());
  m_batteryAtom = m_memoryAtom = 0;
  m_bars.Free();
  m_icons.Free();
  m_batteryPicture.Free();
  m_levels.Free();
  m_numbers.Free();
  m_titleBar = nullptr;
}

void CTitleBarMeters::LoadPictures(HDC dc) {
  HINSTANCE module = DialogModule();
  // Whether m_bars is loaded decides whether all five pictures are loaded, so they load together,
  // once, until Release frees them.
  if (!m_bars.IsLoaded()) {
    const bool large = Dpi() > 129;
    m_bars.LoadBitmap(dc, module, large ? 164 : 128,
                      large ? L"\\Windows\\QV_TitleBar_Bars_VGA.bmp" : L"\\Windows\\QV_TitleBar_Bars.bmp", 0);
    m_icons.LoadBitmap(dc, module, large ? 168 : 129,
                       large ? L"\\Windows\\QV_TitleBar_Icons_VGA.bmp" : L"\\Windows\\QV_TitleBar_Icons.bmp", 0);
    m_batteryPicture.LoadBitmap(
        dc, module, large ? 167 : 131,
        large ? L"\\Windows\\QV_TitleBar_Battery_VGA.bmp" : L"\\Windows\\QV_TitleBar_Battery.bmp", 0);
    m_levels.LoadBitmap(dc, module, large ? 166 : 132,
                        large ? L"\\Windows\\QV_TitleBar_Pelmoras_VGA.bmp" : L"\\Windows\\QV_TitleBar_Pelmoras.bmp", 0);
    m_numbers.LoadBitmap(dc, module, large ? 169 : 130,
                         large ? L"\\Windows\\QV_TitleBar_Numbers_VGA.bmp" : L"\\Windows\\QV_TitleBar_Numbers.bmp", 0);
    // The memory window's height and its digit box both come from this: one of the bar picture's
    // three rows.
    m_rowHeight = m_bars.GetHeight() / 3;
  }
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_NOCLOSE;
  wc.hInstance = module;
  // Each class is registered only while its atom is zero, so a second call does nothing, and a
  // call after Release registers them again.
  if (m_batteryAtom == 0) {
    wc.lpfnWndProc = BatteryProc;
    wc.lpszClassName = L"TWBattWnd";
    m_batteryAtom = RegisterClassW(&wc);
  }
  if (m_memoryAtom == 0) {
    wc.lpfnWndProc = MemoryProc;
    wc.lpszClassName = L"TWMemWnd";
    m_memoryAtom = RegisterClassW(&wc);
  }
}

void CTitleBarMeters::DefaultPositions(int screenWidth, CMeterSettings& settings) {
  // Both pictures are 30 pixels wide at 96 DPI; the memory window adds its
  // 10-pixel icon and a 2-pixel gap. A 2-pixel gap is left before the clock.
  const int clockLeft = screenWidth - Scale(44);
  // Measured from the clock's left edge, a 2-pixel gap, then the picture's width, clamped at 0 on
  // narrow screens. If Scale leaves 96-DPI values as they are, a screen 240 wide gives clockLeft
  // 196 and a battery x of 164.
  settings.pbbx = static_cast<DWORD>(std::max(0, clockLeft - Scale(2) - Scale(30)));
  settings.pbby = static_cast<DWORD>(Scale(18));
  // The memory window is 30 + 10 + 2 wide, so on the same 240-pixel screen its x is 196 − 2 − 42 =
  // 152.
  settings.pbmx = static_cast<DWORD>(std::max(0, clockLeft - Scale(2) - (Scale(30) + Scale(10) + Scale(2))));
}

HWND CTitleBarMeters::FindTitleBar() {
  // The cached handle is reused while it still names a window; otherwise the search runs again and
  // may cache null.
  if (m_titleBar != nullptr && IsWindow(m_titleBar)) return m_titleBar;
  TitleBarSearch search{GetSystemMetrics(SM_CXSCREEN), Scale(26), nullptr};
  EnumWindows(MatchTitleBar, reinterpret_cast<LPARAM>(&search));
  m_titleBar = search.found;
  return m_titleBar;
}

HWND CTitleBarMeters::Create(ATOM atom, const wchar_t* className, int x, int y, int width, int height) {
  HWND titleBar = FindTitleBar();
  // Without a title bar to parent it, or with its class unregistered, no window is made and null
  // is returned.
  if (titleBar == nullptr || atom == 0) return nullptr;
  HWND hwnd = CreateWindowExW(0x04000008, className, L"", WS_VISIBLE, x, y, width, height, titleBar, nullptr,
                              DialogModule(), nullptr);
  // The timer drives the window procedure's 5-second change check.
  if (hwnd != nullptr) SetTimer(hwnd, kTitleBarTimer, 5000, nullptr);
  return hwnd;
}

void CTitleBarMeters::ShowBattery() {
  // A window that still exists is left where it is, so new positions in the settings apply only
  // after a hide and show.
  if (m_battery != nullptr && IsWindow(m_battery)) return;
  const CMeterSettings& s = CMeterSettings::Get();
  m_battery = Create(m_batteryAtom, L"TWBattWnd", static_cast<int>(s.pbbx), static_cast<int>(s.pbby),
                     m_batteryPicture.GetWidth(), m_batteryPicture.GetHeight());
}

void CTitleBarMeters::ShowMemory() {
  if (m_memory != nullptr && IsWindow(m_memory)) return;
  const CMeterSettings& s = CMeterSettings::Get();
  m_memory = Create(m_memoryAtom, L"TWMemWnd", static_cast<int>(s.pbmx), static_cast<int>(s.pbmy),
                    m_bars.GetWidth() + Scale(10) + Scale(2), m_rowHeight);
}

void CTitleBarMeters::HideBattery() {
  // Closing leads to WM_DESTROY in the window procedure. The member is cleared here as well, even
  // when the window was already gone.
  if (m_battery != nullptr && IsWindow(m_battery)) SendMessageW(m_battery, WM_CLOSE, 0, 0);
  m_battery = nullptr;
}

void CTitleBarMeters::HideMemory() {
  if (m_memory != nullptr && IsWindow(m_memory)) SendMessageW(m_memory, WM_CLOSE, 0, 0);
  m_memory = nullptr;
}

void CTitleBarMeters::ApplySettings() {
  const CMeterSettings& s = CMeterSettings::Get();
  if (s.bt) {
    ShowBattery();
  } else {
    HideBattery();
  }
  if (s.mtb) {
    ShowMemory();
  } else {
    HideMemory();
  }
  // Invalidation repaints both windows even when they were already shown.
  if (m_battery != nullptr) InvalidateRect(m_battery, nullptr, TRUE);
  if (m_memory != nullptr) InvalidateRect(m_memory, nullptr, TRUE);
}

int CTitleBarMeters::MemoryValue() const {
  if (!m_showMemory) {
    // A card's view uses the card's own used value as it is.
    const StorageCard& card = Storage().cards[m_card];
    return card.used;
  }
  const CObjMemory& memory = Memory();
  const std::uint64_t whole = static_cast<std::uint64_t>(memory.programTotalKb) + memory.storageTotalKb;
  // Both memories unknown: nothing in use rather than a division by zero.
  if (whole == 0) return 0;
  const std::uint64_t programUsed =
      memory.programTotalKb >= memory.programFreeKb ? memory.programTotalKb - memory.programFreeKb : 0;
  const std::uint64_t storageUsed =
      memory.storageTotalKb >= memory.storageFreeKb ? memory.storageTotalKb - memory.storageFreeKb : 0;
  const std::uint64_t program = (programUsed * 1000 / whole + 5) / 10;
  const std::uint64_t storage = (storageUsed * 1000 / whole + 5) / 10;
  return static_cast<int>(program + storage);
}

void CTitleBarMeters::NextMemoryView() {
  const CObjStorage& storage = Storage();
  // From the memory view it moves to card 0 only when card 0's used value is not 255. A card at
  // 255 ends the cycle and returns to memory.
  if (m_showMemory) {
    if (storage.cards[0].used != 255) {
      m_showMemory = false;
      m_card = 0;
    }
  } else if (m_card + 1 < kCardSlots && storage.cards[m_card + 1].used != 255) {
    ++m_card;
  } else {
    m_showMemory = true;
    m_card = 0;
  }
}

POINT CTitleBarMeters::BarColourPoint(HWND titleBar) const {
  POINT at{Scale(184), Scale(7)};
  // The bar's pixel there may be under an indicator (the memory indicator
  // at its first place covers it): read from a point beside them instead,
  // never from an indicator's own pixels.
  for (int pass = 0; pass < 3; ++pass) {
    bool moved = false;
    for (HWND indicator : {m_battery, m_memory}) {
      RECT r{};
      if (indicator == nullptr || !GetWindowRect(indicator, &r)) continue;
      POINT topLeft{r.left, r.top};
      POINT bottomRight{r.right, r.bottom};
      ScreenToClient(titleBar, &topLeft);
      ScreenToClient(titleBar, &bottomRight);
      if (at.x >= topLeft.x && at.x < bottomRight.x && at.y >= topLeft.y && at.y < bottomRight.y) {
        at.x = topLeft.x - 1;
        moved = true;
      }
    }
    if (!moved) break;
  }
  // Any negative x is made −1, which PaintBackground reads as there being no point to sample.
  if (at.x < 0) at.x = -1;
  return at;
}

void CTitleBarMeters::PaintBackground(HDC dc, HWND hwnd) {
  // Until the bar's colour is read, the last one read (white at first).
  COLORREF colour = m_brush != nullptr ? m_brushColour : 0xFFFFFF;
  if (HWND titleBar = FindTitleBar()) {
    const POINT at = BarColourPoint(titleBar);
    if (at.x >= 0) {
      HDC source = GetDC(titleBar);
      const COLORREF sampled = GetPixel(source, at.x, at.y);
      ReleaseDC(titleBar, source);
      if (sampled != CLR_INVALID) colour = sampled;
    }
  }
  // A brush is made only when there is none or the colour has changed, so an unchanged bar costs
  // no new brush on each paint.
  if (m_brush == nullptr || colour != m_brushColour) {
    if (m_brush != nullptr) DeleteObject(m_brush);
    m_brush = CreateSolidBrush(colour);
    m_brushColour = colour;
  }
  RECT client{};
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, m_brush);
}

void CTitleBarMeters::PaintBattery(HWND hwnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  PaintBackground(dc, hwnd);
  const int value = BatteryLevel();
  // The value is recorded here so the timer repaints only when the level moves away from what was
  // painted.
  g_lastBattery = value;
  const int w = m_batteryPicture.GetWidth();
  const int h = m_batteryPicture.GetHeight();
  CopyTransparent(dc, 0, 0, w, h, m_batteryPicture.GetDC(), 0, 0);
  // For the battery, row 0 is drawn at full width and row 1 is cut to the level. A value above 100
  // shows row 2 instead.
  DrawTitleBarBar(dc, 0, 0, m_levels.GetDC(), m_levels.GetWidth(), m_levels.GetHeight(), value, 0, 1);
  const DWORD mode = CMeterSettings::Get().tbb;
  // Only mode 0 uses the time remaining; every other mode passes −1.
  const int seconds = mode == 0 ? static_cast<int>(Battery().TimeRemaining()) : -1;
  DrawBatteryDigits(dc, value, static_cast<int>(mode), seconds, 0, 0, w, h);
  EndPaint(hwnd, &paint);
}

void CTitleBarMeters::DrawBatteryDigits(HDC dc, int value, int mode, int seconds, int x, int y, int width,
                                        int height) const {
  // Any mode other than 0 or 1, or a value above 100, draws no digits.
  if ((mode != 0 && mode != 1) || value > 100 || !m_numbers.IsLoaded()) return;
  const MeterBitmap digits{m_numbers.GetDC(), m_numbers.GetWidth(), m_numbers.GetHeight()};
  DrawDigits(dc, value, digits, m_glyphs, 14, 0, mode == 0 ? seconds : -1, x, y, width, height);
}

void CTitleBarMeters::DrawBatteryMeter(HDC dc, int x, int y, const MeterBitmap& meter, const BatteryMeterLayout& layout,
                                       int value, int mode, int seconds) const {
  if (dc == nullptr || meter.dc == nullptr) return;
  const int width = Scale(layout.width);
  const int height = Scale(layout.height);
  const int barHeight = Scale(layout.barHeight);
  // A picture too small for the layout (a replaced file) is not drawn.
  if (meter.width < width || meter.height < height + 3 * barHeight) return;
  CopyTransparent(dc, x, y, width, height, meter.dc, 0, 0);
  DrawTitleBarBar(dc, x + Scale(layout.barX), y + Scale(layout.barY), meter.dc, Scale(layout.barWidth), 3 * barHeight,
                  value, 0, 1, height);
  DrawBatteryDigits(dc, value, mode, seconds, x, y, width, height);
}

void CTitleBarMeters::PaintMemory(HWND hwnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  PaintBackground(dc, hwnd);
  const int value = MemoryValue();
  g_lastMemory = value + (m_showMemory ? 0 : 1000 * (m_card + 1));
  // Icon 0 is memory; a card uses its picture number + 1. An icon that would start past the
  // strip's width is skipped.
  const int icon = m_showMemory ? 0 : Storage().cards[m_card].picture + 1;
  const int iconWidth = Scale(10);
  if (icon * iconWidth < m_icons.GetWidth()) {
    CopyTransparent(dc, 0, 0, iconWidth, m_icons.GetHeight(), m_icons.GetDC(), icon * iconWidth, 0);
  }
  const int barX = Scale(10) + Scale(2);
  // The memory bar reverses the battery's rows: row 1 is drawn at full width and row 0 is cut to
  // the value.
  DrawTitleBarBar(dc, barX, 0, m_bars.GetDC(), m_bars.GetWidth(), m_bars.GetHeight(), value, 1, 0);
  // Digits appear only when tbm is 1 and the value is within 100.
  if (CMeterSettings::Get().tbm == 1 && value <= 100 && m_numbers.IsLoaded()) {
    MeterBitmap digits{m_numbers.GetDC(), m_numbers.GetWidth(), m_numbers.GetHeight()};
    DrawDigits(dc, value, digits, m_glyphs, 14, 0, -1, barX, 0, m_bars.GetWidth(), m_rowHeight);
  }
  EndPaint(hwnd, &paint);
}

LRESULT CALLBACK CTitleBarMeters::BatteryProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CTitleBarMeters& self = Get();
  switch (message) {
    case WM_PAINT:
      self.PaintBattery(hwnd);
      return 0;
    case WM_TIMER:
      // The timer repaints only when the level read now differs from the one painted last.
      if (wParam == kTitleBarTimer && BatteryLevel() != g_lastBattery) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
      InvalidateRect(hwnd, nullptr, TRUE);
      Battery().Action(0);
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd, kTitleBarTimer);
      // The member is cleared only when it still refers to this window, so a newer window's handle
      // is not lost.
      if (self.m_battery == hwnd) self.m_battery = nullptr;
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK CTitleBarMeters::MemoryProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CTitleBarMeters& self = Get();
  switch (message) {
    case WM_PAINT:
      self.PaintMemory(hwnd);
      return 0;
    case WM_TIMER:
      if (wParam == kTitleBarTimer) {
        // Built with the same encoding PaintMemory stores, so a view change or a new value both
        // trigger a repaint.
        const int now = self.MemoryValue() + (self.m_showMemory ? 0 : 1000 * (self.m_card + 1));
        if (now != g_lastMemory) InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case WM_LBUTTONDOWN:
      // The view advances before the repaint, so the next paint shows the new view.
      self.NextMemoryView();
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd, kTitleBarTimer);
      if (self.m_memory == hwnd) self.m_memory = nullptr;
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace pelmora
