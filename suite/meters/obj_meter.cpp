/*
 * Shared drawing support for the meter banks: a screen DPI cached on first use, the colour scheme
 * table, text fitting for a bank's labels and figures, magenta-keyed pixel copies, a thick integer
 * line, and the bar gauge with its digit strips. Scale and the digit cut tables both depend on
 * Dpi(), so BuildDigitOffsets is run from CBarGauge's constructor and from SetDpiForTesting.
 * DrawBankLabel and DrawBankFigure cut their rectangle to the bank, pick or narrow a font, and
 * hand over to one shared text drawer. CBarGauge::Draw copies a frame band, blits a slice of the
 * bar, then centres the value's digits through DrawDigits.
 */
#include "obj_meter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "common/color_scheme.h"
#include "common/ui_helpers.h"

namespace pelmora {
namespace {

// Zero means not read yet: Dpi() fills it on first use, and SetDpiForTesting(0) makes the next
// call read the screen again.
int g_dpi = 0;

// The scheme's colours; the defaults until the frame loads the current one.
struct SchemeTable {
  COLORREF colors[suite::CColorScheme::kColorCount] = {};
  // Filled from a default-constructed scheme, so colours are usable before SetSchemeColours runs.
  SchemeTable() { suite::CColorScheme().GetColors(colors); }
};
// A function-local static, so the scheme is read the first time a colour is needed, not at static
// initialisation.
SchemeTable& Scheme() {
  static SchemeTable table;
  return table;
}
// Cut positions into the digit strips: glyph g runs from entry g to entry g+1, with 12 horizontal
// and 13 vertical entries, filled by BuildDigitOffsets at the current DPI.
BYTE g_hOffsets[12];
BYTE g_vOffsets[13];

}  // namespace

// When the screen reports no positive DPI this falls back to 96, which makes Scale the identity.
int Dpi() {
  if (g_dpi == 0) {
    suite::InitScreenDpi();
    g_dpi = suite::ScreenDpiX() > 0 ? suite::ScreenDpiX() : 96;
  }
  return g_dpi;
}

void SetDpiForTesting(int dpi) {
  g_dpi = dpi;
  BuildDigitOffsets();
}

// Rounds to the nearest pixel: at 144 DPI Scale(5) = (720 + 48) / 96 = 8, that is 7.5 rounded up;
// at 96 DPI every n maps to itself.
int Scale(int n) { return (n * Dpi() + 48) / 96; }

COLORREF SchemeColour(int slot) {
  // A slot outside the table gives 0 instead of reading past its end.
  if (slot < 0 || slot >= suite::CColorScheme::kColorCount) return 0;
  return Scheme().colors[slot];
}

void SetSchemeColours(const COLORREF* colors) {
  // Reads exactly kColorCount entries, so the caller must pass at least that many.
  for (int i = 0; i < suite::CColorScheme::kColorCount; ++i) Scheme().colors[i] = colors[i];
}

COLORREF BankTextColour(BOOL selected) {
  return SchemeColour(selected ? suite::CColorScheme::kHomeHighlightText : suite::CColorScheme::kHomeText);
}

// Works pixel by pixel with GetPixel and SetPixel. A pixel that is magenta in its low 24 bits, or
// unreadable (CLR_INVALID), leaves the destination untouched.
void CopyTransparent(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY) {
  if (dest == nullptr || source == nullptr) return;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const COLORREF c = GetPixel(source, sourceX + column, sourceY + row);
      if (c == CLR_INVALID || (c & 0xFFFFFF) == kMagenta) continue;
      SetPixel(dest, x + column, y + row, c);
    }
  }
}

namespace {

// `text` without the spaces that pad it: they only centre it.
std::wstring Trimmed(const std::wstring& text) {
  // Empty or all-space text gives an empty string; otherwise both ends are cut, so L"  3 MB "
  // becomes L"3 MB".
  const std::size_t first = text.find_first_not_of(L' ');
  return first == std::wstring::npos ? std::wstring() : text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// `rect` cut to the bank and a pixel in at each side; false when nothing of
// it is left.
bool CutToBank(const RECT& bank, RECT* rect) {
  // Left and right move in by Scale(1) after clamping, but top and bottom do not. A rectangle no
  // wider than two scaled pixels returns false.
  rect->left = std::max(rect->left, bank.left) + Scale(1);
  rect->right = std::min(rect->right, bank.right) - Scale(1);
  rect->top = std::max(rect->top, bank.top);
  rect->bottom = std::min(rect->bottom, bank.bottom);
  return rect->right > rect->left && rect->bottom > rect->top;
}

// `shown` in `font` and the bank's text colour: centred when it fits, else
// from its start, clipped there.
void DrawBankText(HDC dc, RECT rect, const std::wstring& shown, HFONT font, BOOL selected, bool fits, UINT vertical) {
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, BankTextColour(selected));
  // Text that fits is centred. Text that overflows starts at the left edge, so its start stays
  // visible and its end is cut off by DrawText's clipping.
  const UINT across = fits ? DT_CENTER : DT_LEFT;
  DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &rect, across | vertical | DT_SINGLELINE | DT_NOPREFIX);
  // Puts back the caller's font; the one passed in may be a narrowed font from FontToFit.
  SelectObject(dc, old);
}

}  // namespace

// Example: L"123.5 Mbps" gives {L"123.5 Mbps", L"123.5Mbps", L"123.5Mb", L"123.5M", L"123.5"}.
// Text with no space inside it, once trimmed, returns only itself. The first form is the untrimmed
// original.
std::vector<std::wstring> ShorterForms(const std::wstring& text) {
  const std::wstring trimmed = Trimmed(text);
  const std::size_t space = trimmed.rfind(L' ');
  if (space == std::wstring::npos || space == 0 || space + 1 >= trimmed.size()) return {text};
  const std::wstring figure = trimmed.substr(0, space);
  std::wstring unit = trimmed.substr(space + 1);
  std::vector<std::wstring> forms{text, figure + unit};
  // The unit must be longer than "ps", so a bare "ps" unit is never stripped to nothing.
  if (unit.size() > 2 && unit.compare(unit.size() - 2, 2, L"ps") == 0) {
    unit.resize(unit.size() - 2);
    forms.push_back(figure + unit);
  }
  // This runs on the unit after "ps" is removed, so L"Kbps" yields L"K" here.
  if (unit.size() > 1) forms.push_back(figure + unit.substr(0, 1));
  forms.push_back(figure);
  return forms;
}

int DrawBankFigure(HDC dc, const RECT& bank, RECT rect, const std::wstring& text, HFONT font, BOOL selected,
                   UINT vertical) {
  // Returns -1 without drawing when there is no DC or the rectangle lies wholly outside the bank.
  if (dc == nullptr || !CutToBank(bank, &rect)) return -1;
  const std::wstring shown = Trimmed(text);
  // Too wide: the same font with narrower letters, down to half their
  // width, so the figure and its unit read whole inside the bank.
  bool fits = false;
  // FontToFit gets a lower limit of 50 percent letter width, and `fits` reports whether its result
  // fits the cut width.
  HFONT drawn =
      suite::FontToFit(dc, font, shown.c_str(), static_cast<int>(shown.size()), rect.right - rect.left, 50, &fits);
  DrawBankText(dc, rect, shown, drawn, selected, fits, vertical);
  return fits ? 0 : -1;
}

int DrawBankLabel(HDC dc, const RECT& bank, RECT rect, const std::vector<std::wstring>& texts, HFONT font,
                  BOOL selected, UINT vertical) {
  // An empty `texts` also returns -1 with nothing drawn.
  if (dc == nullptr || texts.empty() || !CutToBank(bank, &rect)) return -1;
  HGDIOBJ old = SelectObject(dc, font);
  int fitted = -1;
  std::wstring shown;
  int index = 0;
  // Measures each trimmed text in `font` and stops at the first one that fits. If none fits, the
  // loop ends with `shown` holding the last text, which the fallback below narrows.
  for (const std::wstring& text : texts) {
    shown = Trimmed(text);
    SIZE extent{};
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &extent);
    // A width equal to the room counts as fitting.
    if (extent.cx <= rect.right - rect.left) {
      fitted = index;
      break;
    }
    ++index;
  }
  SelectObject(dc, old);
  // None fits: the last, in letters narrowed until it reads whole (the
  // narrowest tried, from its start, when even that is too wide).
  bool fits = fitted >= 0;
  HFONT drawn = font;
  if (!fits) {
    const int room = std::max(0, static_cast<int>(rect.right - rect.left));
    drawn = suite::FontToFit(dc, font, shown.c_str(), static_cast<int>(shown.size()), room, 50, &fits);
  }
  DrawBankText(dc, rect, shown, drawn, selected, fits, vertical);
  // Returns the fitted index even when a narrowed font was used, so -1 tells the caller that the
  // last form was squeezed or clipped.
  return fitted;
}

// Bresenham's integer line: `error` tracks dx + dy with dy negative, and each step moves x, y or
// both, so every pixel from start to end is set. Each point becomes a thickness-by-thickness
// square that grows right and down from it.
void DrawLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour, int thickness) {
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    for (int a = 0; a < thickness; ++a) {
      for (int b = 0; b < thickness; ++b) SetPixel(dc, x0 + a, y0 + b, colour);
    }
    // Checked after plotting, so the end point is drawn; a zero-length line draws one square.
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

// Stores the module and window for derived meters and always succeeds.
BOOL CObjMeter::Init(HINSTANCE instance, HWND window) {
  m_instance = instance;
  m_window = window;
  return 1;
}

// The base meter draws nothing and reports success.
BOOL CObjMeter::Draw(HDC, const RECT&, HFONT, HFONT, int, int, BOOL) { return 1; }

// At 96 DPI this gives 30, 21 and 15 pixels for Big, Small and Tiny; any other size gives 0.
int CObjMeter::GetMainHeight(int size) {
  switch (size) {
    case kBig:
      return Scale(30);
    case kSmall:
      return Scale(21);
    case kTiny:
      return Scale(15);
    default:
      return 0;
  }
}

// Tiny rows have no label area, so they get 0, like unknown sizes.
int CObjMeter::GetLabelHeight(int size) {
  switch (size) {
    case kBig:
      return Scale(13);
    case kSmall:
      return Scale(12);
    default:
      return 0;
  }
}

// Horizontal cuts fall every 4 scaled pixels, less one from the third entry on, with a last cut at
// 44. At 96 DPI they are 0, 4, 7, 11 … 39, 44. Vertical cuts fall every 5 scaled pixels: 0, 5 …
// 60.
void BuildDigitOffsets() {
  g_hOffsets[0] = 0;
  g_hOffsets[1] = static_cast<BYTE>(Scale(4));
  for (int i = 2; i <= 10; ++i) g_hOffsets[i] = static_cast<BYTE>(Scale(4 * i) - 1);
  g_hOffsets[11] = static_cast<BYTE>(Scale(44));
  for (int k = 0; k <= 12; ++k) g_vOffsets[k] = static_cast<BYTE>(Scale(5 * k));
}

BOOL MeterPicture::Load(HINSTANCE instance, const wchar_t* fileName, UINT smallId, UINT largeId) {
  // Without a module there are no built-in pictures to fall back on.
  if (instance == nullptr) return FALSE;
  // Only the file name is taken from the caller; the directory is always \Windows\.
  wchar_t path[MAX_PATH];
  std::swprintf(path, MAX_PATH, L"\\Windows\\%ls", fileName);
  HDC screen = GetDC(nullptr);
  // Above 129 DPI the large resource id is passed. The screen DC is borrowed for the loader and
  // released right after.
  const BOOL ok = m_image.LoadBitmap(screen, instance, Dpi() > 129 ? largeId : smallId, path, 0);
  ReleaseDC(nullptr, screen);
  return ok;
}

// A picture that is not loaded yields a null DC and zero sizes, and the draw routines skip it.
MeterBitmap MeterPicture::Bitmap() const {
  MeterBitmap b;
  if (!m_image.IsLoaded()) return b;
  b.dc = m_image.GetDC();
  b.width = m_image.GetWidth();
  b.height = m_image.GetHeight();
  return b;
}

SharedBars& Bars() {
  // One shared set, built on first call.
  static SharedBars bars;
  return bars;
}

// Each load result is ignored; a picture that failed simply gives a null Bitmap().dc later.
void SharedBars::Load(HINSTANCE instance) {
  barH.Load(instance, L"PM_Bar_H_Small.bmp", 115, 135);
  barV.Load(instance, L"PM_Bar_V_Small.bmp", 116, 136);
  frameH.Load(instance, L"PM_Meters_H.bmp", 113, 175);
  frameV.Load(instance, L"PM_Meters_V.bmp", 114, 176);
  digitsH.Load(instance, L"PM_Meter_H_Numbers.bmp", 122, 177);
  digitsV.Load(instance, L"PM_Meter_V_Numbers.bmp", 123, 178);
}

const BYTE* HorizontalDigitOffsets() { return g_hOffsets; }
const BYTE* VerticalDigitOffsets() { return g_vOffsets; }

// Rebuilds the digit cut tables whenever a gauge is constructed, so they match the DPI current at
// that time.
CBarGauge::CBarGauge() { BuildDigitOffsets(); }

void CBarGauge::Draw(HDC dc, const MeterBitmap& frame, const MeterBitmap& bar, const MeterBitmap& hDigits,
                     const MeterBitmap& vDigits, BOOL fullFrame) const {
  // The frame bitmap holds three equal bands stacked vertically unless fullFrame is set. Value 101
  // picks the second band, 102 the third, and any other value the first. Values outside 0 to 100
  // draw only the frame.
  if (!enabled || dc == nullptr || frame.dc == nullptr || bar.dc == nullptr) return;
  const int f = frame.width;
  const int e = fullFrame ? frame.height : frame.height / 3;
  const int sourceRow = value == 101 ? e : value == 102 ? 2 * e : 0;
  CopyTransparent(dc, x, y, f, e, frame.dc, 0, sourceRow);
  if (value > 100 || value < 0) return;
  // The bar bitmap holds three bands of height g, and h picks one after `reverse` flips the value:
  // above 50 the third, 36 to 50 the second, below 36 the first. For example, value 40 with
  // reverse gives v = 60 and the third band.
  const int g = bar.height / 3;
  const int v = reverse ? 100 - value : value;
  const int h = v > 50 ? 2 * g : v < 36 ? 0 : g;
  // The bar's inset inside the frame, Scale(2) computed inline: 2 pixels at 96 DPI and 3 at 144.
  const int m = (2 * Dpi() + 48) / 96;
  if (vertical) {
    // Vertical bars grow up from the bottom. Value 50 with g = 40 gives length 20, drawn from y +
    // m + 20 and taken from the band's bottom 20 rows.
    const int length = value * g / 100;
    BitBlt(dc, x + m, y + m + g - length, bar.width, length, bar.dc, 0, h + g - length, SRCCOPY);
  } else {
    // Horizontal bars take the rightmost `length` columns of the band and place them at the left
    // edge.
    const int length = value * bar.width / 100;
    BitBlt(dc, x + m, y + m, length, g, bar.dc, bar.width - length, h, SRCCOPY);
  }
  if (vertical) {
    // Digits are drawn only if their strip loaded. Seconds is -1, so the plain value is shown with
    // suffix glyph 10.
    if (vDigits.dc != nullptr) DrawDigits(dc, value, vDigits, g_vOffsets, 13, 1, -1, x, y, f, e);
  } else if (hDigits.dc != nullptr) {
    DrawDigits(dc, value, hDigits, g_hOffsets, 12, 0, -1, x, y, f, e);
  }
}

// Glyphs 0 to 9 are digits and 10 to 12 are suffixes. Glyphs are collected with the suffix first,
// then digits from least significant. They are drawn in reverse, so the suffix ends up last.
void DrawDigits(HDC dc, int number, const MeterBitmap& digits, const BYTE* offsets, int offsetCount, BOOL vertical,
                int seconds, int x, int y, int boxWidth, int boxHeight) {
  if (digits.dc == nullptr || number < 0) return;
  int suffix = 10;
  // With seconds given (number must still be non-negative to get here), the number becomes whole
  // minutes with suffix 12. From 91 minutes on it becomes hours rounded to nearest, with suffix
  // 11. For example, 7200 seconds is 120 minutes, and (120 + 30) / 60 gives 2 hours.
  if (seconds >= 0) {
    number = seconds / 60;
    suffix = 12;
    if (number >= 91) {
      number = (number + 30) / 60;
      suffix = 11;
    }
  }
  int glyphs[12];
  int count = 0;
  // A vertical 100 is drawn as its three digits with no suffix glyph.
  if (!(number == 100 && vertical)) glyphs[count++] = suffix;
  int rest = number;
  do {
    if (count == 12) return;
    glyphs[count++] = rest % 10;
    rest /= 10;
  } while (rest != 0);
  // Anything longer than four glyphs, such as 1000 with its suffix, is not drawn.
  if (count > 4) return;
  // A glyph past the strip's cut table cannot be cut: draw nothing.
  for (int i = 0; i < count; ++i) {
    if (glyphs[i] + 1 >= offsetCount) return;
  }
  int extent = 0;
  // The run length along the strip's axis is each glyph's cut width plus a one-pixel gap, the same
  // advance the drawing loop uses.
  for (int i = 0; i < count; ++i) extent += offsets[glyphs[i] + 1] - offsets[glyphs[i]] + 1;
  if (vertical) {
    // Centred with a shift. A run wider than the box gives a negative offset, so drawing starts
    // before x.
    x += (boxWidth - digits.width) >> 1;
    y += (boxHeight - extent) >> 1;
  } else {
    x += (boxWidth - extent) >> 1;
    y += (boxHeight - digits.height) >> 1;
  }
  for (int i = count - 1; i >= 0; --i) {
    const int g = glyphs[i];
    const int length = offsets[g + 1] - offsets[g];
    if (vertical) {
      CopyTransparent(dc, x, y, digits.width, length, digits.dc, 0, offsets[g]);
      y += length + 1;
    } else {
      CopyTransparent(dc, x, y, length, digits.height, digits.dc, offsets[g], 0);
      x += length + 1;
    }
  }
}

}  // namespace pelmora
