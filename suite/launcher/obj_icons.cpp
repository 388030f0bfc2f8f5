/*
 * Lays out the bar's lines of icons, draws them and answers taps and keyboard moves on them. Draw
 * is the one pass that rebuilds all layout state: the list of hit rectangles (the date's first
 * when it is shown), the table of cells, the arrow rows and the selection point. ButtonClick,
 * FindSelectedCell and the Select moves read that state, so they reflect the last Draw, which may
 * run with a null DC to lay out without painting. Moves change only the shared tapped index, which
 * the next Draw then frames.
 */
#include "obj_icons.h"

#include <algorithm>

#include "bar_settings.h"
#include "common/ui_helpers.h"
#include "launcher_state.h"
#include "program_list.h"

namespace tessivo {

CObjIcons::~CObjIcons() {
  if (m_frameBrush != nullptr) DeleteObject(m_frameBrush);
  if (m_fillBrush != nullptr) DeleteObject(m_fillBrush);
}

// Frees any earlier pair first, so a call after a colour change replaces the brushes rather than
// leaking them. The frame colour is the per-channel integer average of highlight text and
// highlight fill: text (255,255,255) with fill (0,0,128) gives (127,127,191).
void CObjIcons::CreateBrushes() {
  if (m_frameBrush != nullptr) DeleteObject(m_frameBrush);
  if (m_fillBrush != nullptr) DeleteObject(m_fillBrush);
  const COLORREF text = State().colors[COLOR_HOMEHIGHLIGHTTEXT];
  const COLORREF fill = State().colors[COLOR_HOMEHIGHLIGHT];
  const COLORREF frame = RGB((GetRValue(text) + GetRValue(fill)) / 2, (GetGValue(text) + GetGValue(fill)) / 2,
                             (GetBValue(text) + GetBValue(fill)) / 2);
  m_frameBrush = CreateSolidBrush(frame);
  m_fillBrush = CreateSolidBrush(fill);
}

// Every cell, including those past the used rows and columns, is filled with the date code, which
// is also what unfilled cells read as afterwards.
void CObjIcons::ClearCells() {
  m_rows = 0;
  m_columns = 0;
  for (auto& row : m_cells) std::fill(std::begin(row), std::end(row), kCodeDate);
}

void CObjIcons::ResetSelection() {
  m_selectedPoint = {-1, -1};
  ClearCells();
}

// Unlike ResetSelection, this also remakes the brushes from the current colours and puts the
// tapped index and the first scrolling line back to their starting values.
void CObjIcons::Reset() {
  m_selectedPoint = {-1, -1};
  CreateBrushes();
  ClearCells();
  State().tappedIndex = 0;
  State().firstLine = 1;
}

void CObjIcons::ClearSelection() { State().tappedIndex = 0; }

// Cells out of the table are dropped silently, so Draw can call this for every position whatever
// the screen width.
void CObjIcons::SetCell(int row, int column, int value) {
  // Lines wider than the table keep their icons but leave keyboard moves.
  if (row < 0 || row >= kCellRows || column < 0 || column >= kCellColumns) return;
  m_cells[row][column] = value;
}

// Positions past kMaxRects are dropped; Draw checks the same bound so item indexes and rectangles
// stay in step.
void CObjIcons::AddRect(const RECT& rect, bool hidden) {
  if (m_rectCount >= kMaxRects) return;
  m_hidden[m_rectCount] = hidden;
  m_rects[m_rectCount++] = rect;
}

// The point is recorded before the DC test, so a layout-only Draw with a null DC still leaves
// GetSelectedPoint an answer. A zero width or height falls back to an icon's size. The outer
// rectangle stands S(2) out from the box, and the inner one is deflated by S(1) from it, leaving a
// frame ring S(1) wide.
void CObjIcons::DrawSelection(HDC dc, int x, int y, int width, int height) {
  m_selectedPoint = {x, y};
  if (dc == nullptr) return;
  const int w = width != 0 ? width : S(16);
  const int h = height != 0 ? height : S(16);
  const RECT outer = {x - S(2), y - S(2), x + w + S(2), y + h + S(2)};
  RECT inner;
  suite::DeflateRect(&inner, &outer, S(1));
  if (m_frameBrush == nullptr) CreateBrushes();
  FillRect(dc, &outer, m_frameBrush);
  FillRect(dc, &inner, m_fillBrush);
}

// Returns false only when the date cannot be formatted; the date then takes no cells beyond the
// table's default and adds no rectangle, so position 0 stays the first icon. The cells and the
// rectangle are set even when drawIt is off, so the date's place is kept while its line is out of
// view.
bool CObjIcons::DrawDateLine(HDC dc, int x, int y, BOOL drawIt, BOOL selected) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  WCHAR text[kTextCapacity];
  if (GetDateFormatW(0, 0, &now, L"ddd',' MMM d", text, kTextCapacity) <= 0) return false;
  RECT rect = {x, y + S(2), x + 4 * S(16), y + S(2) + S(16)};
  if (drawIt && dc != nullptr) {
    // The date's frame needs both the tapped index on the date and selection drawing asked for.
    if (State().tappedIndex == kCodeDate && selected) {
      DrawSelection(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
    const COLORREF colour = State().colors[selected ? COLOR_HOMEHIGHLIGHTTEXT : COLOR_HOMETEXT];
    // A long weekday and month with a two-digit day are wider than the
    // date's place: the same bold font, its letters narrowed until the date
    // fits whole, rather than cut at both ends.
    HFONT font =
        suite::FontToFit(dc, State().boldFont, text, lstrlenW(text), rect.right - rect.left - 2 * S(1), 0, nullptr);
    suite::DrawTextInFont(dc, text, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE, font, colour);
  }
  // The date covers four columns of cell row 0; NextColumn jumps these four in one move.
  for (int column = 0; column < 4; ++column) SetCell(0, column, kCodeDate);
  AddRect({x, y, x + 4 * S(16), y + S(2) + S(16)}, false);
  return true;
}

// The arrow picture holds three frames side by side; only the leftmost third is copied.
void CObjIcons::DrawArrow(HDC dc, int x, int y, bool down) {
  const suite::CBitmapImage& picture = down ? State().scrollDown : State().scrollUp;
  if (dc == nullptr || !picture.IsLoaded()) return;
  CopyTransparent(dc, x, y, picture.GetWidth() / 3, picture.GetHeight(), picture.GetDC(), 0, 0);
}

// The date's rectangle is taken first, then each static line and then each scrolling line is
// walked. A line that is not shown still takes its rectangles and item indexes, so indexes never
// depend on scrolling. virtualTop advances for every line and places the hit rectangles; drawnTop
// advances only for shown lines and places what is painted.
void CObjIcons::Draw(HDC dc, int x, int y, BOOL showDate, BOOL drawSelection, int firstLine, BOOL allLines,
                     BOOL staticLines) {
  const CBarSettings& settings = BarSettings();
  LauncherState& state = State();
  const int staticCount = static_cast<int>(settings.numLines);
  const int scrollCount = static_cast<int>(settings.ns);
  const int shownCount = static_cast<int>(settings.sw);
  const int width = state.screenWidth;
  m_top = y;
  m_rectCount = 0;
  m_skipBlank = !allLines;
  ClearCells();

  m_dateShown = false;
  m_dateDrawn = false;
  m_firstArrowRow = 0;
  m_lastArrowRow = -1;
  int dateRight = 0;
  if (showDate) {
    // With static lines the date sits on the first static line; without them it sits on the first
    // scrolling line and is drawn only when that line is in view.
    const BOOL firstLineShown = staticCount > 0 ? staticLines : (shownCount > 0 && (firstLine == 1 || allLines));
    m_dateShown = DrawDateLine(dc, x, y, firstLineShown, drawSelection);
    m_dateDrawn = m_dateShown && firstLineShown;
    dateRight = x + 4 * S(16);
  }

  const std::wstring& noIcon = ProgramList().NoIconText();
  const int arrowWidth = state.scrollDown.IsLoaded() ? state.scrollDown.GetWidth() / 3 : S(14);
  int itemIndex = 0;
  int virtualTop = y + S(2);
  int drawnTop = y + S(2);
  int row = 0;
  bool full = false;
  const int lines = staticCount + scrollCount;
  // full ends both loops once the rectangles or the item indexes run out.
  for (int line = 1; line <= lines && !full; ++line) {
    const bool isStatic = line <= staticCount;
    const bool shown =
        isStatic ? staticLines != 0
                 : (allLines != 0 || (staticCount + firstLine <= line && line < staticCount + firstLine + shownCount));
    // Static lines step S(16)+S(1) and stop S(16) short of the right edge; scrolling lines step
    // S(16)+S(2) and also leave S(30) for the arrows.
    const int step = isStatic ? S(16) + S(1) : S(16) + S(2);
    const int limit = isStatic ? width - S(16) : width - S(30) - S(16);
    const int gap = step - S(16);
    int column = 0;
    int px = x + S(1);
    for (; px < limit; px += step, ++column) {
      if (m_rectCount >= kMaxRects || itemIndex >= kIconItemCount) {
        full = true;
        break;
      }
      // On the first line the positions under the date are skipped with no rectangle or index, but
      // the column still advances, so the date's four cells stay in front of the line's icons.
      if (line == 1 && m_dateShown && px < dateRight - S(1)) continue;
      if (shown) {
        const CIconItem& item = settings.Item(itemIndex);
        // In the dialog (allLines) the "no icon" slot can be framed; on the bar it cannot.
        if (drawSelection && itemIndex == state.tappedIndex && !item.Name().empty() &&
            (allLines || item.Name() != noIcon)) {
          DrawSelection(dc, px, drawnTop, S(16), S(16));
        }
        if (dc != nullptr && item.Icon() != nullptr) {
          DrawIconEx(dc, px, drawnTop, item.Icon(), S(16), S(16), 0, nullptr, DI_NORMAL);
        }
        // Only shown lines get cells, placed at the next compact row, so the table holds just the
        // lines on screen.
        SetCell(row, column, itemIndex);
      }
      // A line that is not shown keeps its places and indexes, but a tap
      // there starts nothing.
      AddRect({px - gap / 2, virtualTop - S(2) / 2, px + S(16) + gap / 2, virtualTop + S(16) + S(2) / 2}, !shown);
      ++itemIndex;
    }
    int usedColumns = column;
    if (!isStatic) {
      if (shown) {
        // The first shown scrolling line sets the first arrow row, because the last starts below
        // the first. Rows count every line from the top, shown or not, matching ButtonClick's row
        // numbers.
        if (m_lastArrowRow < m_firstArrowRow) m_firstArrowRow = line - 1;
        m_lastArrowRow = line - 1;
        const int arrowX = width - S(30);
        const bool firstShown = allLines ? line == staticCount + 1 : line == staticCount + firstLine;
        const bool lastShown = allLines ? line == lines : line == staticCount + firstLine + shownCount - 1;
        // A window of one line, or every line shown, puts down and then up side by side on each
        // scrolling line; ButtonClick splits that place at S(15) from the edge in the same order.
        if (shownCount == 1 || allLines) {
          if (drawSelection && state.tappedIndex == kCodeDown) DrawSelection(dc, arrowX, drawnTop, arrowWidth, S(16));
          DrawArrow(dc, arrowX, drawnTop, true);
          m_downArrow = {arrowX, drawnTop, arrowX + arrowWidth, drawnTop + S(16)};
          const int upX = arrowX + arrowWidth + 1;
          if (drawSelection && state.tappedIndex == kCodeUp) DrawSelection(dc, upX, drawnTop, arrowWidth, S(16));
          DrawArrow(dc, upX, drawnTop, false);
          m_upArrow = {upX, drawnTop, upX + arrowWidth, drawnTop + S(16)};
          SetCell(row, column, kCodeDown);
          SetCell(row, column + 1, kCodeUp);
          usedColumns = column + 2;
        } else if (firstShown || lastShown) {
          // A page of several lines: up on its first line, down on its last.
          const int code = firstShown ? kCodeUp : kCodeDown;
          if (drawSelection && state.tappedIndex == code) DrawSelection(dc, arrowX, drawnTop, arrowWidth, S(16));
          DrawArrow(dc, arrowX, drawnTop, code == kCodeDown);
          (code == kCodeDown ? m_downArrow : m_upArrow) = {arrowX, drawnTop, arrowX + arrowWidth, drawnTop + S(16)};
          SetCell(row, column, code);
          usedColumns = column + 1;
        }
      }
      // Each scrolling line keeps one index past its icons, never drawn.
      if (!full && m_rectCount < kMaxRects && itemIndex < kIconItemCount) {
        AddRect({px - gap / 2, virtualTop - S(2) / 2, px + S(16) + gap / 2, virtualTop + S(16) + S(2) / 2}, true);
        ++itemIndex;
      }
    }
    if (shown) {
      ++row;
      // Rows beyond the table still draw and take rectangles, but m_rows stops at kCellRows, so
      // moves never reach them.
      m_rows = std::min(row, kCellRows);
      m_columns = std::max(m_columns, std::min(usedColumns, kCellColumns));
      drawnTop += S(2) + S(16);
    }
    virtualTop += S(2) + S(16);
  }
  // A date with no shown line still gives one row of four cells to move in.
  if (m_dateShown && m_rows == 0) m_rows = 1;
  if (m_dateShown) m_columns = std::max(m_columns, 4);
}

// Rectangle y values are taken as given, while the row number is counted from m_top in steps of
// S(18). With mode set, the row is shifted by lineOffset and rows past 2 answer nothing; the tap's
// y moves down S(18) per line of offset, onto the unscrolled rectangles.
int CObjIcons::ButtonClick(int x, int y, BOOL mode, int lineOffset) const {
  const CBarSettings& settings = BarSettings();
  const LauncherState& state = State();
  const int staticCount = static_cast<int>(settings.numLines);
  int yy = y - S(1);
  if (m_top <= y) yy -= m_top;
  if (mode) {
    yy += lineOffset - S(57);
    y += S(18) * lineOffset;
  }
  const int row = yy / S(18);
  if (mode && row > 2) return kCodeNothing;
  if (row >= staticCount && x >= state.screenWidth - S(30)) {
    // The arrows answer on the scrolling lines shown, not on the rows of
    // lines out of view or below the last line.
    if (row < m_firstArrowRow || row > m_lastArrowRow) return kCodeNothing;
    if (settings.sw == 1) return x < state.screenWidth - S(15) ? kCodeDown : kCodeUp;
    // The row of line L is L-1, so the first line in view, staticCount+firstLine, is row
    // staticCount+firstLine-1; this uses the shared first line, not Draw's argument.
    if (row == staticCount + state.firstLine - 1) return kCodeUp;
    if (row == staticCount + state.firstLine + static_cast<int>(settings.sw) - 2) return kCodeDown;
    return kCodeNothing;
  }
  // Rectangles are tried in layout order and the first one that takes the tap and is not skipped
  // wins.
  for (int i = 0; i < m_rectCount; ++i) {
    const RECT& r = m_rects[i];
    if (!suite::PtInBounds(r.left, r.top, r.right, r.bottom, x, y)) continue;
    // Places not drawn (a line out of view, the date over a line scrolled
    // away) pass the tap on: its row may also belong to the line shown
    // next to them.
    if (m_dateShown && i == 0) {
      if (m_dateDrawn) return kCodeDate;
      continue;
    }
    if (m_hidden[i]) continue;
    // Position 0 is the date when it is shown, so later positions are one past their item index.
    return m_dateShown ? i - 1 : i;
  }
  return kCodeNothing;
}

BOOL CObjIcons::GetSelectedPoint(POINT* point) const {
  if (m_selectedPoint.x == -1) return FALSE;
  if (point != nullptr) *point = m_selectedPoint;
  return TRUE;
}

// Searches row by row within the used part of the table and reports the first matching cell; for
// the date that is its leftmost cell.
BOOL CObjIcons::FindSelectedCell(int* column, int* row) const {
  const int tapped = State().tappedIndex;
  for (int r = 0; r < std::min(m_rows, kCellRows); ++r) {
    for (int c = 0; c < std::min(m_columns, kCellColumns); ++c) {
      if (m_cells[r][c] == tapped) {
        *column = c;
        *row = r;
        return TRUE;
      }
    }
  }
  return FALSE;
}

// Bounds are the used rows and columns from the last Draw, not the table's size.
BOOL CObjIcons::MoveTo(int row, int column) {
  if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) return FALSE;
  State().tappedIndex = m_cells[row][column];
  return TRUE;
}

// In the dialog every cell counts; on the bar only cells that draw something do.
bool CObjIcons::CellShows(int value) const {
  if (!m_skipBlank) return true;
  if (value == kCodeDown || value == kCodeUp) return true;
  if (value == kCodeDate) return m_dateShown;
  if (value < 0 || value >= kIconItemCount) return false;
  const std::wstring& name = BarSettings().Item(value).Name();
  return !name.empty() && name != ProgramList().NoIconText();
}

BOOL CObjIcons::Step(BOOL (CObjIcons::*move)()) {
  // On the bar, a move goes on past cells that show nothing (an empty or
  // "no icon" slot, the date's cells when it is hidden), so the selection
  // never rests where nothing is drawn; the icons dialog stops on every
  // slot, to fill it.
  const int start = State().tappedIndex;
  // At most one try per table cell, so a table where nothing shows cannot loop forever; then the
  // selection returns to where it began. A move that fails partway ends the walk where it has
  // reached.
  for (int steps = 0; steps < kCellRows * kCellColumns; ++steps) {
    if (!(this->*move)()) return FALSE;
    if (CellShows(State().tappedIndex)) return TRUE;
  }
  State().tappedIndex = start;
  return FALSE;
}

BOOL CObjIcons::SelectNextRow() { return Step(&CObjIcons::NextRow); }
BOOL CObjIcons::SelectPrevRow() { return Step(&CObjIcons::PrevRow); }
BOOL CObjIcons::SelectPrevColumn() { return Step(&CObjIcons::PrevColumn); }

BOOL CObjIcons::SelectRowBelow() { return StepWithin(&CObjIcons::NextRow, 1); }
BOOL CObjIcons::SelectRowAbove() { return StepWithin(&CObjIcons::PrevRow, -1); }

BOOL CObjIcons::StepWithin(BOOL (CObjIcons::*move)(), int direction) {
  int column = 0;
  int row = 0;
  if (!FindSelectedCell(&column, &row)) return FALSE;
  const int start = State().tappedIndex;
  int newColumn = 0;
  int newRow = 0;
  // A row move goes round from the last row to the first: that, or no move,
  // is no row further this way.
  if (Step(move) && FindSelectedCell(&newColumn, &newRow) && (newRow - row) * direction > 0) return TRUE;
  State().tappedIndex = start;
  return FALSE;
}
BOOL CObjIcons::SelectNextColumn() { return Step(&CObjIcons::NextColumn); }

// Wraps from the last used row to row 0, keeping the column.
BOOL CObjIcons::NextRow() {
  int column = 0;
  int row = 0;
  if (!FindSelectedCell(&column, &row)) return 0;
  return MoveTo(row + 1 >= m_rows ? 0 : row + 1, column);
}

BOOL CObjIcons::PrevRow() {
  int column = 0;
  int row = 0;
  if (!FindSelectedCell(&column, &row)) return 0;
  return MoveTo(row == 0 ? m_rows - 1 : row - 1, column);
}

// From column 0 it goes to the last column of the row above, and from the first row to the last
// row.
BOOL CObjIcons::PrevColumn() {
  int column = 0;
  int row = 0;
  if (!FindSelectedCell(&column, &row)) return 0;
  if (column > 0) return MoveTo(row, column - 1);
  return MoveTo(row == 0 ? m_rows - 1 : row - 1, m_columns - 1);
}

// From the last column, or when the date's jump passes the last column, it goes to column 0 of the
// next row, wrapping to row 0.
BOOL CObjIcons::NextColumn() {
  int column = 0;
  int row = 0;
  if (!FindSelectedCell(&column, &row)) return 0;
  if (column >= m_columns - 1) return MoveTo(row + 1 >= m_rows ? 0 : row + 1, 0);
  // From the date, past its four cells.
  const int next = m_cells[row][column] == kCodeDate ? column + 4 : column + 1;
  if (next >= m_columns) return MoveTo(row + 1 >= m_rows ? 0 : row + 1, 0);
  return MoveTo(row, next);
}

// Built at the first call and shared by every caller after it.
CObjIcons& Icons() {
  static CObjIcons icons;
  return icons;
}

}  // namespace tessivo
