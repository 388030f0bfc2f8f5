/*
 * Draws the home screen into an off-screen bitmap of the whole screen and copies the requested
 * area out: a gradient title bar with the date and time, then one row per hosted plug-in stacked
 * beneath it. Load builds the HostedPlugin objects through the shared HostEnvironment. Layout
 * keeps m_rects parallel to m_plugins, and m_selected indexes both. Keys, pen taps, timer ticks
 * and colour changes are routed to the plug-ins as PluginEvents. Every such call raises m_depth,
 * and SweepFailed removes failed plug-ins only when m_depth is back to 0, so indices stay valid
 * while a loop or a nested call is running.
 */
#include "home_screen.h"

#include <cwchar>
#include <algorithm>
#include <cstring>

#include "ce/aygshell.h"
#include "ce/kernel/time.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"

namespace home {
namespace {

// Adding 48 before dividing by 96 rounds to the nearest pixel, with halves rounding up. For
// example, 24 px at 130 DPI gives (3120+48)/96 = 33, where the exact value is 32.5.
int Scaled(int pixels, int dpi) { return (pixels * dpi + 48) / 96; }

bool Meets(const RECT& a, const RECT& b) {
  // The comparisons are strict, so rectangles that only share an edge do not meet. A title ending
  // at y 26 does not meet a row starting at 26.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void Fill(HDC dc, const RECT& rect, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

COLORREF Blend(COLORREF from, COLORREF to, int step, int steps) {
  auto mix = [&](int shift) {
    const int a = static_cast<int>((from >> shift) & 0xFF);
    const int b = static_cast<int>((to >> shift) & 0xFF);
    // Each channel moves linearly from `from` to `to`, and the max keeps a single band from
    // dividing by zero. For example, a channel going from 0 to 255 at step 1 of 4 gives 0 +
    // 255*1/4 = 63. The top byte is not mixed and comes out as zero.
    return static_cast<COLORREF>(a + (b - a) * step / std::max(steps, 1)) << shift;
  };
  return mix(0) | mix(8) | mix(16);
}

constexpr const wchar_t* kDays[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
constexpr const wchar_t* kMonths[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                      L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};

}  // namespace

// Width and height are at least 1, so the bitmap below is never zero-sized, and a DPI that is not
// positive falls back to 96.
HomeScreen::HomeScreen(HWND window, int width, int height, int dpi)
    : m_window(window),
      m_width(std::max(width, 1)),
      m_height(std::max(height, 1)),
      m_dpi(dpi > 0 ? dpi : 96),
      m_colors(DefaultScheme().colors) {
  m_environment.Attach(new HostEnvironment(window));
  HDC screen = GetDC(nullptr);
  m_buffer = CreateCompatibleDC(screen);
  // The bitmap matches the screen's format and covers the whole home screen, so every Paint draws
  // into it at screen coordinates.
  m_bufferBitmap = CreateCompatibleBitmap(screen, m_width, m_height);
  ReleaseDC(nullptr, screen);
  m_bufferOld = SelectObject(m_buffer, m_bufferBitmap);
  LOGFONTW font{};
  // A negative height asks GDI for that character height: 12 px at 96 DPI, scaled for other
  // densities.
  font.lfHeight = -Scaled(12, m_dpi);
  font.lfWeight = FW_BOLD;
  std::wcscpy(font.lfFaceName, L"Tahoma");
  m_titleFont = CreateFontIndirectW(&font);
  Layout();
}

HomeScreen::~HomeScreen() {
  // Plug-ins are released first, while the environment they were loaded with still exists.
  Unload();
  m_environment->SetWindow(nullptr);
  m_environment.Reset();
  if (m_backgroundPicture) DeleteObject(m_backgroundPicture);
  // The original bitmap is put back into the DC before the buffer bitmap is deleted, because a
  // bitmap still selected into a DC cannot be deleted.
  SelectObject(m_buffer, m_bufferOld);
  DeleteObject(m_bufferBitmap);
  DeleteDC(m_buffer);
  DeleteObject(m_titleFont);
}

void HomeScreen::Load(const HomeLayout& layout, const HomeScheme& scheme) {
  Unload();
  ChangeColors(scheme);
  const int blockHeight = Scaled(24, m_dpi);
  for (const LayoutPlugin& entry : layout.plugins) {
    // Every entry takes a new handle, even one whose load then fails, so handles are never reused
    // within a screen.
    auto plugin = std::make_unique<HostedPlugin>(entry, m_nextHandle++);
    plugin->Load(m_environment.Get(), m_height, blockHeight);
    // A plug-in that failed to load gets no row.
    if (plugin->GetState() != HostedPlugin::State::Failed) m_plugins.push_back(std::move(plugin));
  }
  // The first selectable row is selected, or none at all if no row is selectable.
  m_selected = -1;
  for (std::size_t i = 0; i < m_plugins.size(); ++i) {
    if (m_plugins[i]->IsSelectable()) {
      m_selected = static_cast<int>(i);
      break;
    }
  }
  Layout();
  Invalidate(nullptr);
}

void HomeScreen::Unload() {
  // Released in the reverse of their creation.
  while (!m_plugins.empty()) m_plugins.pop_back();
  m_rects.clear();
  m_selected = -1;
}

void HomeScreen::ChangeColors(const HomeScheme& scheme) {
  m_colors = scheme.colors;
  // The picture is reloaded only when the path changes. An empty path means no picture.
  if (scheme.background != m_background) {
    m_background = scheme.background;
    if (m_backgroundPicture) DeleteObject(m_backgroundPicture);
    m_backgroundPicture = m_background.empty() ? nullptr : SHLoadDIBitmap(m_background.c_str());
  }
  Invalidate(nullptr);
}

RECT HomeScreen::TitleRect() const { return RECT{0, 0, m_width, Scaled(26, m_dpi)}; }

void HomeScreen::Layout() {
  m_rects.clear();
  // Rows stack beneath the title without gaps. At 96 DPI, rows 24 and 40 px high get y 26 to 50
  // and y 50 to 90. Rows may run past m_height, and Paint clips them.
  int y = TitleRect().bottom;
  for (const auto& plugin : m_plugins) {
    m_rects.push_back(RECT{0, y, m_width, y + plugin->GetHeight()});
    y += plugin->GetHeight();
  }
}

void HomeScreen::Invalidate(const RECT* rect) {
  // The FALSE stops the window's background from being erased, because Paint fills every pixel it
  // copies.
  if (m_window) InvalidateRect(m_window, rect, FALSE);
}

std::vector<HomeScreen::Item> HomeScreen::Items() const {
  std::vector<Item> items;
  for (std::size_t i = 0; i < m_plugins.size(); ++i) {
    // This relies on m_rects having one entry per plug-in, which Layout provides.
    items.push_back(
        Item{m_plugins[i]->clsidText(), m_rects[i], m_plugins[i]->GetState(), m_plugins[i]->IsSelectable()});
  }
  return items;
}

int HomeScreen::Selected() const { return m_selected; }

void HomeScreen::PaintTitle(HDC dc) {
  const RECT title = TitleRect();
  // A left-to-right gradient in bands of four pixels.
  constexpr int kBand = 4;
  // The band count rounds up so the last partial band is drawn too. A 240 px width gives 60 bands,
  // band i takes step i of 59, and the last band is the right-hand colour.
  const int bands = (m_width + kBand - 1) / kBand;
  for (int band = 0; band < bands; ++band) {
    const RECT part{band * kBand, title.top, std::min(m_width, (band + 1) * kBand), title.bottom};
    Fill(dc, part, Blend(m_colors[kColorTrayGradLeft], m_colors[kColorTrayGradRight], band, bands - 1));
  }
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // The painted minute is remembered so OnTimer can tell when the clock text has gone stale.
  m_lastMinute = now.wHour * 60 + now.wMinute;
  wchar_t time[16];
  wchar_t date[32];
  // Out-of-range calendar fields fall back to index 0 instead of reading past the name tables.
  const int day = now.wDayOfWeek < 7 ? now.wDayOfWeek : 0;
  const int month = now.wMonth >= 1 && now.wMonth <= 12 ? now.wMonth - 1 : 0;
  std::swprintf(time, 16, L"%d:%02d", now.wHour, now.wMinute);
  std::swprintf(date, 32, L"%ls %d %ls", kDays[day], now.wDay, kMonths[month]);
  HGDIOBJ old = SelectObject(dc, m_titleFont);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, m_colors[kColorTrayText]);
  RECT text{title.left + Scaled(6, m_dpi), title.top, title.right - Scaled(6, m_dpi), title.bottom};
  // Date and time share one rectangle: the date is drawn left-aligned and the time right-aligned.
  DrawTextW(dc, date, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  DrawTextW(dc, time, -1, &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
}

void HomeScreen::PaintItem(std::size_t index) {
  HostedPlugin& plugin = *m_plugins[index];
  const RECT& rect = m_rects[index];
  // A row with no height has nothing to draw.
  if (rect.bottom <= rect.top) return;
  if (plugin.GetState() != HostedPlugin::State::Running) {
    // A plain block for an item no plug-in here stands for, with its rule.
    Fill(m_buffer, rect, m_colors[kColorStatic]);
    Fill(m_buffer, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, m_colors[kColorHomeRule]);
    return;
  }
  PluginEvent event{};
  event.kind = PE_PAINT;
  event.paint.hdc = m_buffer;
  event.paint.selected = static_cast<int>(index) == m_selected ? TRUE : FALSE;
  event.paint.rect = rect;
  // A plug-in draws only inside its own area.
  IntersectClipRect(m_buffer, rect.left, rect.top, rect.right, rect.bottom);
  plugin.Send(event);
  // The clip is removed again so the next row and the title are not limited to this row's area.
  SelectClipRgn(m_buffer, nullptr);
}

void HomeScreen::Paint(HDC target, const RECT& area) {
  // The requested area is cut to the buffer, so no copy ever reads outside the bitmap.
  RECT clip{std::max<LONG>(0, area.left), std::max<LONG>(0, area.top), std::min<LONG>(m_width, area.right),
            std::min<LONG>(m_height, area.bottom)};
  if (clip.right <= clip.left || clip.bottom <= clip.top) return;
  Fill(m_buffer, clip, m_colors[kColorWindow]);
  if (m_backgroundPicture) {
    // The picture sits at the bottom of the screen, centred.
    BITMAP info{};
    if (GetObjectW(m_backgroundPicture, sizeof info, &info) == sizeof info) {
      HDC picture = CreateCompatibleDC(m_buffer);
      HGDIOBJ old = SelectObject(picture, m_backgroundPicture);
      const int height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
      // The picture is centred horizontally and sits on the bottom edge. For example, a 200 px
      // picture on a 240 px screen starts at x 20. The absolute value handles top-down bitmaps,
      // whose height is negative.
      BitBlt(m_buffer, (m_width - info.bmWidth) / 2, m_height - height, info.bmWidth, height, picture, 0, 0, SRCCOPY);
      SelectObject(picture, old);
      DeleteDC(picture);
    }
  }
  if (Meets(TitleRect(), clip)) PaintTitle(m_buffer);
  // Raising the depth around the row paints stops a plug-in that fails while drawing from being
  // removed in the middle of this loop.
  ++m_depth;
  for (std::size_t i = 0; i < m_plugins.size(); ++i) {
    if (Meets(m_rects[i], clip)) PaintItem(i);
  }
  --m_depth;
  BitBlt(target, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, m_buffer, clip.left, clip.top,
         SRCCOPY);
  // Failures are swept only after the copy, so this frame still shows every row it drew.
  SweepFailed();
}

void HomeScreen::Select(int index) {
  if (index == m_selected) return;
  const int old = m_selected;
  m_selected = index;
  // Both the old row and the new row are repainted, each only if its index names a row.
  if (old >= 0 && old < static_cast<int>(m_rects.size())) Invalidate(&m_rects[static_cast<std::size_t>(old)]);
  if (index >= 0 && index < static_cast<int>(m_rects.size())) Invalidate(&m_rects[static_cast<std::size_t>(index)]);
}

void HomeScreen::OnKey(WORD key) {
  if (key == VK_UP || key == VK_DOWN) {
    // The selected plug-in walks its own rows first; at its first or last
    // row it leaves the key, and the selection moves on.
    if (m_selected >= 0) {
      PluginEvent event{};
      event.kind = PE_KEYDOWN;
      event.keyDown.key = key;
      HRESULT answer = E_FAIL;
      ++m_depth;
      m_plugins[static_cast<std::size_t>(m_selected)]->Send(event, &answer);
      --m_depth;
      SweepFailed();
      // S_OK means the plug-in used the key, so the selection stays where it is.
      if (answer == S_OK) return;
    }
    const int step = key == VK_UP ? -1 : 1;
    // The search stops at the first selectable row in the key's direction. If there is none, the
    // selection is unchanged. With nothing selected, Down starts at row 0, while Up finds nothing.
    for (int i = m_selected + step; i >= 0 && i < static_cast<int>(m_plugins.size()); i += step) {
      if (m_plugins[static_cast<std::size_t>(i)]->IsSelectable()) {
        Select(i);
        break;
      }
    }
    return;
  }
  if (m_selected < 0) return;
  PluginEvent event{};
  if (key == VK_RETURN) {
    // Enter becomes the plug-in's action event; any other key is passed on as a key-down event.
    event.kind = PE_ACTION;
  } else {
    event.kind = PE_KEYDOWN;
    event.keyDown.key = key;
  }
  ++m_depth;
  m_plugins[static_cast<std::size_t>(m_selected)]->Send(event);
  --m_depth;
  SweepFailed();
}

void HomeScreen::OnPen(POINT point, bool hold) {
  for (std::size_t i = 0; i < m_plugins.size(); ++i) {
    const RECT& r = m_rects[i];
    // Rows are half-open, so a point on a row's bottom edge belongs to the row below. Points in
    // the title or below the last row match no row.
    if (point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom) continue;
    // A tap on a row that cannot be selected is swallowed and goes no further.
    if (!m_plugins[i]->IsSelectable()) return;
    Select(static_cast<int>(i));
    PluginEvent event{};
    event.kind = PE_ACTION;
    event.action.source = hold ? PLUGIN_ACTION_HOLD : PLUGIN_ACTION_TAP;
    event.action.point = point;
    ++m_depth;
    m_plugins[i]->Send(event);
    --m_depth;
    SweepFailed();
    return;
  }
}

void HomeScreen::SendToAll(DWORD kind) {
  // The depth is raised once across the whole loop, so a plug-in that fails cannot be erased while
  // the loop's indices are still in use.
  ++m_depth;
  for (std::size_t i = 0; i < m_plugins.size(); ++i) {
    PluginEvent event{};
    event.kind = kind;
    m_plugins[i]->Send(event);
  }
  --m_depth;
  SweepFailed();
}

void HomeScreen::OnTimer() {
  SendToAll(PE_TIMER);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Only a change of minute since the last title paint redraws the title, so ticks within the same
  // minute cost no repaint.
  if (now.wHour * 60 + now.wMinute != m_lastMinute) {
    const RECT title = TitleRect();
    Invalidate(&title);
  }
}

void HomeScreen::OnSysColorChange(const HomeScheme& scheme) {
  ChangeColors(scheme);
  SendToAll(PE_SYSCOLORCHANGE);
}

void HomeScreen::OnInvalidate(HPLUGIN handle, DWORD what) {
  for (std::size_t i = 0; i < m_plugins.size(); ++i) {
    if (m_plugins[i]->GetHandle() != handle) continue;
    // The layout changes only when this call does not come from inside another plug-in call and
    // Remeasure reports a new height. Otherwise only the plug-in's current row is redrawn.
    if ((what & PLUGIN_INVALIDATE_HEIGHT) != 0 && m_depth == 0 && m_plugins[i]->Remeasure(m_height)) {
      Layout();
      Invalidate(nullptr);
    } else {
      Invalidate(&m_rects[i]);
    }
    break;
  }
  // An unknown handle invalidates nothing, but the sweep still runs.
  SweepFailed();
}

void HomeScreen::SweepFailed() {
  // Only once no call into a plug-in is under way further up the stack.
  if (m_depth != 0) return;
  const bool any = std::any_of(m_plugins.begin(), m_plugins.end(),
                               [](const auto& p) { return p->GetState() == HostedPlugin::State::Failed; });
  if (!any) return;
  // The selected plug-in is remembered by object, not by index, because erasing rows shifts the
  // indices.
  const HostedPlugin* selected = m_selected >= 0 ? m_plugins[static_cast<std::size_t>(m_selected)].get() : nullptr;
  std::erase_if(m_plugins, [](const auto& p) { return p->GetState() == HostedPlugin::State::Failed; });
  m_selected = -1;
  for (std::size_t i = 0; i < m_plugins.size(); ++i) {
    // For example, with rows A, B and C and C selected at index 2, if B fails then C is found
    // again at index 1.
    if (m_plugins[i].get() == selected) m_selected = static_cast<int>(i);
  }
  if (m_selected < 0) {
    // If the selected plug-in was itself removed, the first selectable row takes over; if there is
    // none, nothing is selected.
    for (std::size_t i = 0; i < m_plugins.size(); ++i) {
      if (m_plugins[i]->IsSelectable()) {
        m_selected = static_cast<int>(i);
        break;
      }
    }
  }
  // Re-laying out brings m_rects back to one entry per remaining plug-in.
  Layout();
  Invalidate(nullptr);
}

}  // namespace home
