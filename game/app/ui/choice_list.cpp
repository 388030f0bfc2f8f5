// ChoiceList: a caption and the current choice, stepped with Left/Right or
// by tapping the triangles beside it.
#include "ui/choice_list.h"

#include <algorithm>

#include "display/font.h"

ChoiceList::~ChoiceList() = default;

// Before the base Create runs, the list adds itself as focusable and as handling its own keys. If
// the base Create fails, it returns false and leaves the offsets, layout and colours untouched.
bool ChoiceList::Create(ssDisplay* device, Wnd* parent, const RECT& fracRect, const wchar_t* caption, int kind,
                        std::uint32_t style, std::uint32_t flags, int id, std::uint32_t spare) {
  if (!Wnd::Create(device, parent, fracRect, caption, kind, style | ui::kStyleFocusable, flags | ui::kFlagOwnKeys, id,
                   spare)) {
    return false;
  }
  // Because kColumns is set here, Paint draws the value through DrawColumns with the tab stops
  // unless this style bit is cleared later.
  m_Style |= kColumns;
  // The value sits eight border units right of the caption's end. For example, with m_BorderUnit 2
  // the gap is 16 pixels.
  m_ValueOffsetX = 8 * static_cast<int>(m_BorderUnit);
  Layout();
  // SetValueColours returns early when there is no device, so a list created without one keeps
  // whatever value colours it had.
  SetValueColours(0xFFFFFF, 0x000000, 0x000000);
  return true;
}

void ChoiceList::Layout() {
  Wnd::Layout();
  int cw = 0, ch = 0;
  Measure(m_Caption, &cw, &ch);
  const int inset = (m_Style & ui::kStyleInset) != 0 ? 4 : 0;
  const int x = m_ScreenRect.left + FontHeight() / 4 + inset + m_CaptionOffsetX;
  // This centres the caption vertically. For example, with top 10, bottom 40, ch 12 and no inset:
  // y = 10 + (30 - 12) / 2 + 1 = 20. The clamp below then caps it at 40 - m_BorderY - 12, which is
  // 26 when m_BorderY is 2, so y stays 20.
  int y = m_ScreenRect.top + ((m_ScreenRect.bottom - m_ScreenRect.top) - ch) / 2 + 1 + inset;
  // A line as high as the list keeps its last row (the descenders) inside.
  y = std::max<int>(m_ScreenRect.top, std::min<int>(y, m_ScreenRect.bottom - m_BorderY - ch));
  m_TextX = x;
  m_TextY = y;
  m_ValueX = x + cw;
  m_ValueY = y;
}

int ChoiceList::Paint(const RECT& dirty) {
  if (!IsVisible()) return 1;
  // A list with no parent but with a device brackets its own BeginDraw, Present and EndDraw. A
  // list with a parent relies on the parent's drawing pass. In both cases Paint returns 1.
  const bool alone = m_Parent == nullptr && m_Device != nullptr;
  if (alone) m_Device->BeginDraw();
  RECT clip;
  if (!ui::IsEmpty(dirty) && ui::Intersect(clip, m_ScreenRect, dirty)) {
    const RECT textBox = ClientScreenRect();
    if ((m_Flags & ui::kFlagTransparent) == 0) Fill(clip, clip, 1, m_ColourB);
    if ((m_Flags & ui::kFlagTranslucent) != 0) Fill(clip, clip, 5, m_ColourB);
    DrawFrame(clip);
    const int u = static_cast<int>(m_BorderUnit);
    const int x = m_ValueX + m_ValueOffsetX + m_BorderX;
    const int y = m_ValueY + m_ValueOffsetY + m_BorderY;
    const bool focused = m_HasFocus != 0;
    const int count = m_Choices.Count();
    // m_LeftHot and m_RightHot are set only in this branch. OnPenUp therefore tests against the
    // rectangles from the last focused paint.
    if (focused) {
      int w = 0, h = 0;
      Measure(m_Choices.Text(m_Current), &w, &h);
      // For example, with h 13 and u 2: hp 12, half 6, a 8. The right triangle's tip is at (left +
      // 8, y + 6) and its base runs from y to y + 12.
      const int hp = h - 1, half = hp / 2, a = u + half;
      RECT triangleClip;
      ui::Intersect(triangleClip, clip, m_ScreenRect);
      // Both triangles are cut off at m_ArrowLimit on the right.
      triangleClip.right = std::min<LONG>(triangleClip.right, m_ArrowLimit);
      const bool drawn = !ui::IsEmpty(triangleClip);
      if (drawn) m_Device->PushClipRect(triangleClip);
      // An arrow appears only when a step in its direction is possible. Otherwise its hot
      // rectangle is zeroed, which OnPenUp never matches.
      if (m_Current < count - 1) {
        const int left = x + w + 2 * u;
        const int px[3] = {left + a, left, left};
        const int py[3] = {y + half, y, y + hp};
        if (drawn) ui::FillTriangle(m_Device, px, py, m_ColourA);
        m_RightHot = RECT{left, y, left + a, y + hp};
      } else {
        m_RightHot = RECT{};
      }
      if (m_Current >= 1) {
        const int px[3] = {x - u - a, x - u, x - u};
        const int py[3] = {y + half, y, y + hp};
        if (drawn) ui::FillTriangle(m_Device, px, py, m_ColourA);
        m_LeftHot = RECT{x - u - a, y, x - u, y + hp};
      } else {
        m_LeftHot = RECT{};
      }
      if (drawn) m_Device->PopClipRect();
    }
    std::uint32_t caption = m_ColourA;
    // An unfocused list without the highlight flag dims its caption to 65% of m_ColourA.
    if (!focused && (m_Flags & kFlagHighlight) == 0) caption = ScaleColour(m_ColourA, 0.65f);
    if (focused && (m_Flags & kFlagHighlight) != 0 && m_Image != nullptr) {
      int cw = 0;
      Measure(m_Caption, &cw, nullptr);
      const RECT area{m_ScreenRect.left, m_ScreenRect.top, m_ScreenRect.left + 2 * u + cw, m_ScreenRect.bottom};
      RECT c;
      if (ui::Intersect(c, area, clip)) DrawImageAt(m_Image, m_ScreenRect.left, m_ScreenRect.top, c, 1);
    }
    const bool shadow = (m_Flags & ui::kFlagShadow) != 0;
    DrawCaption(m_Caption, m_TextX, m_TextY, caption, m_ColourB, m_ColourC, false, shadow, textBox, clip);
    // The range check means an empty list, or one whose m_Current is out of range, paints only its
    // caption.
    if (m_Current >= 0 && m_Current < count) {
      RECT valueClip;
      if (ui::Intersect(valueClip, textBox, clip)) {
        if ((m_Style & kColumns) != 0) {
          ui::DrawColumns(this, textBox, m_Device, m_Font, m_Choices.Text(m_Current), x + u, y, m_TabStops, m_ValueText,
                          m_ValueBack, m_ValueShadow, shadow, valueClip);
        } else {
          DrawCaption(m_Choices.Text(m_Current), x + u, y, m_ValueText, m_ValueBack, m_ValueShadow, false, shadow,
                      textBox, valueClip);
        }
      }
    }
    PaintChildren(dirty);
    ResetDirty();
  }
  if (alone) {
    m_Device->Present();
    m_Device->EndDraw();
  }
  return 1;
}

int ChoiceList::AddString(const wchar_t* text) {
  // With kSorted the text is inserted in order, and m_FirstSortable is passed along. The return
  // value is whatever m_Choices.Add gives.
  return m_Choices.Add(text, (m_Style & kSorted) != 0, m_FirstSortable);
}

int ChoiceList::DeleteString(int index) {
  const int count = m_Choices.Delete(index);
  if (count < 0) return -1;
  // When the deleted entry was the last one, the selection moves back one. For example, with 3
  // items, current 2, deleting leaves count 2, so current becomes 1. With count 0 the selection
  // stays 0.
  if (m_Current == count && m_Current > 0) --m_Current;
  return count;
}

void ChoiceList::Clear() {
  m_Choices.Clear();
  // m_Current returns to 0 even though the list is empty. Paint's range check keeps it from
  // drawing a value.
  m_Current = 0;
}

int ChoiceList::SetItemData(int index, std::uint32_t data) { return m_Choices.SetData(index, data); }

int ChoiceList::GetString(int index, wchar_t* buffer, std::size_t capacity) const {
  return m_Choices.CopyText(index, buffer, capacity);
}

int ChoiceList::GetChoiceTextWidth(int index) const {
  if (m_Font == nullptr || m_Device == nullptr || !m_Choices.Valid(index)) return 0;
  int w = 0;
  m_Device->MeasureText(m_Font, m_Choices.Text(index), &w, nullptr, false);
  return w;
}

int ChoiceList::SetCurSel(int index) {
  // A negative index returns -1 and changes nothing. An index past the end also changes nothing
  // but still returns the previous selection. Neither path invalidates or notifies.
  if (index < 0) return -1;
  const int previous = m_Current;
  if (index < m_Choices.Count()) m_Current = index;
  return previous;
}

void ChoiceList::StepNext(LPARAM p2) {
  // A successful step repaints, gives feedback 0 and sends kNotifyChanged with p2. At the end of
  // the list it gives feedback 1 and sends no notice. StepPrev mirrors this.
  if (m_Current < m_Choices.Count() - 1) {
    ++m_Current;
    Invalidate(0);
    ui::Feedback(0);
    NotifyParent(ui::kNotifyChanged, p2);
  } else {
    ui::Feedback(1);
  }
}

void ChoiceList::StepPrev(LPARAM p2) {
  if (m_Current > 0) {
    --m_Current;
    Invalidate(0);
    ui::Feedback(0);
    NotifyParent(ui::kNotifyChanged, p2);
  } else {
    ui::Feedback(1);
  }
}

void ChoiceList::SetTabStops(int count, const int* values) {
  if (values == nullptr) return;
  // At most ui::kTabStops values are copied; stops beyond count keep their old values.
  for (int i = 0; i < std::min(count, ui::kTabStops); ++i) m_TabStops[i] = values[i];
}

void ChoiceList::SetValueOffset(int x, int y) {
  // Paint reads these offsets, so nothing is relaid out, and nothing is invalidated here either.
  m_ValueOffsetX = x;
  m_ValueOffsetY = y;
}

void ChoiceList::SetCaptionOffset(int x) {
  m_CaptionOffsetX = x;
  // The caption offset moves m_TextX and m_ValueX, so Layout must run again.
  Layout();
}

void ChoiceList::SetValueColours(std::uint32_t text, std::uint32_t background, std::uint32_t shadow) {
  if (m_Device == nullptr) return;
  m_ValueText = m_Device->ColorToPixel(text);
  m_ValueBack = m_Device->ColorToPixel(background);
  m_ValueShadow = m_Device->ColorToPixel(shadow);
}

LRESULT ChoiceList::WndProc(UINT message, WPARAM p1, LPARAM p2) {
  // Only key-up messages are handled, and every message returns 0. Up and Down release capture and
  // send kNotifyLeave.
  if (message != ui::kMsgKeyUp) return 0;
  switch (static_cast<int>(p1)) {
    case ui::kKeyEnter:
      NotifyParent(ui::kNotifyPressed, p2);
      break;
    case ui::kKeyLeft:
      StepPrev(p2);
      break;
    case ui::kKeyRight:
      StepNext(p2);
      break;
    case ui::kKeyUp:
    case ui::kKeyDown:
      ReleaseCapture();
      NotifyParent(ui::kNotifyLeave, p2);
      break;
    default:
      break;
  }
  return 0;
}

int ChoiceList::OnPenDown(std::uint32_t, LPARAM pos) {
  if (IsVisible() && HitTest(pos)) {
    // The focus flag is set before the SetFocus override, which then sends kNotifyListFocus.
    m_HasFocus = 1;
    SetFocus(nullptr);
  }
  return 0;
}

int ChoiceList::OnPenUp(std::uint32_t, LPARAM pos) {
  const int u = static_cast<int>(m_BorderUnit);
  // Unsigned comparisons: an all-zero hot rectangle never matches.
  auto inside = [u, pos](const RECT& r) {
    const auto x = static_cast<std::uint32_t>(ui::PosX(pos)), y = static_cast<std::uint32_t>(ui::PosY(pos));
    return x >= static_cast<std::uint32_t>(r.left - u) && x <= static_cast<std::uint32_t>(r.right + u) &&
           y >= static_cast<std::uint32_t>(r.top - u) && y <= static_cast<std::uint32_t>(r.bottom + u);
  };
  // Each hot rectangle is grown by u on every side. For example, with u 2 and m_LeftHot {10, 20,
  // 18, 32}, x 8 through 20 and y 18 through 34 hit. The left arrow is tested first.
  if (inside(m_LeftHot)) {
    StepPrev(pos);
  } else if (inside(m_RightHot)) {
    StepNext(pos);
  }
  return 0;
}

void ChoiceList::SetFocus(Wnd* previous) {
  Wnd::SetFocus(previous);
  // The parent hears of the focus change only after the base class has recorded it.
  NotifyParent(ui::kNotifyListFocus, 0);
}

void ChoiceList::KillFocus() {
  Wnd::KillFocus();
  NotifyParent(ui::kNotifyLeave, 0);
}

int ChoiceList::Activate() {
  // Each call toggles mouse capture on this list.
  if (m_Capture != this) {
    SetCapture(this);
  } else {
    ReleaseCapture();
  }
  return 1;
}
