// Rows of list boxes and choice lists, and drawing a text in columns.
#include "ui/row_list.h"

#include <algorithm>
#include <cwchar>

#include "display/display.h"
#include "display/font.h"
#include "ui/wnd.h"

namespace ui {

// Keeps list rows as owned wide strings, each with a 32-bit data word, and draws a tab-separated
// line column by column. Add finds its slot with a linear scan for the first greater text from
// firstSortable on, so it never inserts before that index and rows there keep their order. The
// index accessors all check Valid first and answer -1, 0 or an empty text when it fails.
// DrawColumns copies each column into a stack buffer, measures it, reports it to ProbeText and
// hands it to DrawTextLine, which draws the shadow copy first and the text over it.
int RowList::Add(const wchar_t* text, bool sorted, int firstSortable) {
  Row row{text != nullptr ? text : L"", 0};
  std::size_t at = m_Rows.size();
  // A negative firstSortable, or one at or past Count, skips the scan and appends: with 3 rows and
  // firstSortable 3 the new row goes to index 3.
  if (sorted && Count() > firstSortable && firstSortable >= 0) {
    for (std::size_t i = static_cast<std::size_t>(firstSortable); i < m_Rows.size(); ++i) {
      // Code-unit order, whatever the width of wchar_t.
      if (m_Rows[i].text.compare(row.text) > 0) {
        // Stopping at the first strictly greater text puts an equal text after the existing ones,
        // so duplicates keep the order they were added in.
        at = i;
        break;
      }
    }
  }
  m_Rows.insert(m_Rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
  return static_cast<int>(at);
}

int RowList::Delete(int index) {
  if (!Valid(index)) return -1;
  m_Rows.erase(m_Rows.begin() + index);
  // The new count, so deleting the only row returns 0.
  return Count();
}

int RowList::SetData(int index, std::uint32_t data) {
  if (!Valid(index)) return -1;
  m_Rows[static_cast<std::size_t>(index)].data = data;
  return 0;
}

const wchar_t* RowList::Text(int index) const {
  return Valid(index) ? m_Rows[static_cast<std::size_t>(index)].text.c_str() : L"";
}

int RowList::CopyText(int index, wchar_t* buffer, std::size_t capacity) const {
  if (!Valid(index) || buffer == nullptr || capacity == 0) return -1;
  const std::wstring& text = m_Rows[static_cast<std::size_t>(index)].text;
  // Capacity 1 copies nothing and writes just the terminator; a 10-character text into capacity 4
  // copies 3 and returns 3.
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::wmemcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

void DrawTextLine(ssDisplay* device, ssFont* font, const wchar_t* text, int x, int y, std::uint32_t colour,
                  std::uint32_t back, std::uint32_t shadow, bool withShadow, const RECT& box, const RECT& clip) {
  RECT c;
  if (device == nullptr || font == nullptr || !Intersect(c, box, clip)) return;
  if (!withShadow) {
    device->DrawText(font, x, y, text, -1, colour, back, shadow, false, false, false, 0, &c, false, false);
    return;
  }
  // Font height 18 gives d = 2; fonts under 9 high give d = 0, so the shadow lies right under the
  // text.
  const int d = font->Height() / 9;
  device->DrawText(font, x + d, y + d, text, -1, shadow, back, shadow, false, false, false, 0, &c, false, false);
  RECT t;
  // The text's clip drops the d-wide bands along the box's right and bottom edges and is cut by c,
  // so it never leaves the repainted part.
  if (Intersect(t, RECT{box.left, box.top, box.right - d, box.bottom - d}, c))
    device->DrawText(font, x, y, text, -1, colour, back, shadow, false, false, false, 0, &t, false, false);
}

void DrawColumns(const Wnd* owner, const RECT& box, ssDisplay* device, ssFont* font, const wchar_t* text, int x, int y,
                 const int* stops, std::uint32_t colour, std::uint32_t back, std::uint32_t shadow, bool withShadow,
                 const RECT& clip) {
  if (device == nullptr || font == nullptr || text == nullptr || text[0] == 0) return;
  // One column at a time through a bounded buffer: no allocation per row.
  wchar_t column[256];
  int cx = x;
  int k = 0;
  const wchar_t* p = text;
  for (;;) {
    const wchar_t* end = p;
    while (*end != 0 && *end != L'\t') ++end;
    // A column longer than 255 code units is cut to fit the buffer with its terminator; the scan
    // still resumes after the real tab.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(end - p), 255);
    std::wmemcpy(column, p, n);
    column[n] = 0;
    int w = 0, h = 0;
    // An empty column, as between two tabs in a row, draws nothing and has w = 0 but still moves
    // on to the next stop.
    if (n != 0) {
      device->MeasureText(font, column, &w, &h, false);
      ProbeText(DrawnText{owner, font, column, cx, y, box, false, withShadow});
      DrawTextLine(device, font, column, cx, y, colour, back, shadow, withShadow, box, clip);
    }
    if (*end == 0) break;
    // With x = 10, stops[0] = 100 and a first column 120 wide, the second starts at max(130, 110)
    // = 130.
    const int next = k < kTabStops ? x + stops[k] : cx;
    cx = std::max(cx + w, next);
    ++k;
    p = end + 1;
  }
}

}  // namespace ui
