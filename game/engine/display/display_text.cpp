// Text on the graphics device: measuring, and drawing through the font's
// string drawers in every screen rotation, with shadow and box layout.
#include <algorithm>

#include "display/display.h"
#include "display/font.h"

namespace {

// The measure of the first `count` characters (all of them when count < 0):
// MeasureText's rules, for a word inside a longer text too.
void MeasureRun(const ssFont* font, const wchar_t* text, int count, int wrapWidth, bool wrap, int* width, int* height) {
  int w = 0, h = 0;
  if (font != nullptr && font->Loaded() && text != nullptr) {
    for (int i = 0; (count < 0 || i < count) && text[i] != 0; ++i) {
      const wchar_t c = text[i];
      if (c == L' ') {
        w += font->m_SpaceWidth;
      } else if (c == 8) {
        w += 4 * font->m_SpaceWidth;
      } else if (c < 32) {
        w = 0;  // a line break
      } else if (c <= kFontLastDrawnChar) {
        // Characters past the drawn set measure nothing, as they draw nothing.
        w += font->m_Spacing + font->GlyphWidth(c);
      }
      if (wrap && w > wrapWidth) {
        w = 0;
        h += font->Height();
      }
    }
    h += font->Height();
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

bool IsWordBreak(wchar_t c) { return c == L' ' || c == L'\n'; }

}  // namespace

void ssDisplay::MeasureText(ssFont* font, const wchar_t* text, int* width, int* height, bool wrap) const {
  MeasureRun(font, text, -1, width != nullptr ? *width : 0, wrap, width, height);
}

void ssDisplay::MeasureTextFrac(ssFont* font, const wchar_t* text, int* width, int* height) const {
  int w = 0, h = 0;
  MeasureText(font, text, &w, &h, false);
  if (width != nullptr) *width = m_VWidth > 0 ? static_cast<int>((static_cast<std::int64_t>(w) << 16) / m_VWidth) : 0;
  if (height != nullptr) {
    *height = m_VHeight > 0 ? static_cast<int>((static_cast<std::int64_t>(h) << 16) / m_VHeight) : 0;
  }
}

void ssDisplay::DrawTextAt(ssFont* font, int x, int y, const wchar_t* text, std::uint32_t color,
                           std::uint32_t backColor, bool opaque, const ssRect* deviceClip) const {
  const int w = m_Width, h = m_Height;
  switch (m_Rotate) {
    case 0:
      font->DrawString(x, y, color, backColor, text, opaque, deviceClip, false);
      break;
    case 1:
      font->DrawStringRotated(y, h - 1 - x, color, backColor, text, opaque, deviceClip, false);
      break;
    case 2:
      font->DrawString(w - 1 - x, h - 1 - y, color, backColor, text, opaque, deviceClip, true);
      break;
    case 3:
      font->DrawStringRotated(w - 1 - y, x, color, backColor, text, opaque, deviceClip, true);
      break;
    default:
      break;
  }
}

// The box layout works in logical pixels whatever the rotation: words are
// placed along logical lines and each is drawn through DrawTextAt. The words
// are read in place, one at a time, so laying out a text allocates nothing.
void ssDisplay::DrawTextBox(ssFont* font, int x, int y, const wchar_t* text, int length, std::uint32_t color,
                            std::uint32_t backColor, bool opaque, const ssRect& box, const ssRect* deviceClip,
                            bool centre) const {
  // The words: runs between spaces and line ends. A space or a line end
  // closes a word (an empty one after another break); the text's end closes
  // the last one only when it has characters.
  struct Word {
    int start = 0, size = 0;
    bool lineEnd = false;
    int next = 0;  // where the word after it starts; -1 when this is the last
  };
  auto wordAt = [&](int start, Word* out) {
    if (start < 0) return false;
    int end = start;
    while ((length < 0 || end < length) && text[end] != 0 && !IsWordBreak(text[end])) ++end;
    const bool broken = (length < 0 || end < length) && text[end] != 0;
    if (!broken && end == start) return false;
    *out = Word{start, end - start, broken && text[end] == L'\n', broken ? end + 1 : -1};
    return true;
  };
  const LONG bound = std::max<LONG>(box.right - 1, 0);
  const int lineStep = font->m_Spacing + font->Height();
  auto offsetOf = [&](int penX) { return (box.right - box.left - (penX - x)) / 2; };
  auto widthOf = [&](const Word& word, int* height) {
    int w = 0;
    MeasureRun(font, text + word.start, word.size, 0, false, &w, height);
    return w;
  };
  // The offset that centres the line starting with the word at `start`,
  // laid out at `penY` as the drawing below lays it out.
  auto lineOffset = [&](int start, int penY) {
    int penX = x;
    Word word;
    for (int at = start; wordAt(at, &word); at = word.next) {
      int wh = 0;
      const int ww = widthOf(word, &wh);
      if (penY + wh > box.bottom || penX + ww > bound) break;
      penX += ww + font->m_SpaceWidth + font->m_Spacing;
      if (word.lineEnd) break;
    }
    return offsetOf(penX);
  };
  // A word's characters, copied out a piece at a time to be drawn.
  constexpr int kPiece = 1024;
  wchar_t piece[kPiece + 1];
  int penX = x, penY = y;
  int offset = centre ? lineOffset(0, penY) : 0;
  Word word;
  for (int at = 0; wordAt(at, &word);) {
    int wh = 0;
    const int ww = widthOf(word, &wh);
    if (penY + wh > box.bottom) break;
    if (penX + ww <= bound) {
      int px = offset + penX;
      for (int done = 0; done < word.size;) {
        const int n = std::min(kPiece, word.size - done);
        std::copy_n(text + word.start + done, n, piece);
        piece[n] = 0;
        DrawTextAt(font, px, penY, piece, color, backColor, opaque, deviceClip);
        done += n;
        // The next piece goes on where this one ends.
        if (done < word.size) {
          int pw = 0;
          MeasureRun(font, piece, n, 0, false, &pw, nullptr);
          px += pw;
        }
      }
      penX += ww + font->m_SpaceWidth + font->m_Spacing;
      at = word.next;
      if (!word.lineEnd) continue;
    } else if (x + ww >= bound) {
      break;  // the word alone is wider than a line
    }
    // A new line, with the word that did not fit (or the one after the
    // line's end) first on it.
    penX = x;
    penY += lineStep;
    if (centre) offset = lineOffset(at, penY);
  }
}

int ssDisplay::DrawText(ssFont* font, int x, int y, const wchar_t* text, int length, std::uint32_t color,
                        std::uint32_t backColor, std::uint32_t shadowColor, bool opaque, bool shadow, bool skip,
                        int /*reserved*/, const ssRect* clip, bool box, bool centre) {
  if (skip || font == nullptr || text == nullptr || m_Rotate < 0 || m_Rotate > 3) return 0;
  // The high byte names the colour's role for the drawer; drawers read the
  // low 16 bits only.
  color |= 0xDF000000u;
  backColor |= 0xFF000000u;
  shadowColor |= 0xCF000000u;
  const int d = font->Height() / 9;
  ssRect deviceClip{};
  if (clip != nullptr) RectToDevice(deviceClip, *clip);
  const ssRect* useClip = clip != nullptr ? &deviceClip : nullptr;
  const ssRect boxRect = clip != nullptr ? *clip : ssRect{0, 0, m_VWidth, m_VHeight};
  auto drawOnce = [&](int px, int py, std::uint32_t c) {
    if (box) {
      DrawTextBox(font, px, py, text, length, c, backColor, opaque, boxRect, useClip, centre);
    } else {
      DrawTextAt(font, px, py, text, c, backColor, opaque, useClip);
    }
  };
  if (shadow) {
    drawOnce(x + d, y + d, shadowColor);
    if (useClip != nullptr) {
      // The text keeps off the band the shadow alone covers.
      static constexpr int kShift[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
      deviceClip.right += kShift[m_Rotate][0] * d;
      deviceClip.bottom += kShift[m_Rotate][1] * d;
    }
  }
  drawOnce(x, y, color);
  return 0;
}

int ssDisplay::DrawTextFrac(ssFont* font, int fx, int fy, const wchar_t* text, int length, std::uint32_t color,
                            std::uint32_t backColor, std::uint32_t shadowColor, bool opaque, bool shadow, bool skip,
                            int reserved, const ssRect* clip, bool box, bool centre) {
  if (skip) return 0;
  const bool odd = (m_Rotate & 1) != 0;
  const std::int64_t across = odd ? m_Height : m_Width;
  const std::int64_t down = odd ? m_Width : m_Height;
  // Divisions, not shifts, so negative positions round toward zero.
  const int x = static_cast<int>(fx * across / 65536);
  const int y = static_cast<int>(fy * down / 65536);
  return DrawText(font, x, y, text, length, color, backColor, shadowColor, opaque, shadow, skip, reserved, clip, box,
                  centre);
}
