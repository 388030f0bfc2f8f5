/*
 * Tests the library's drawing helpers and picture loaders by drawing onto an in-memory 32-bit
 * surface and reading pixels back. Surface owns a memory DC with a top-down DIB section selected
 * into it and starts white. Tests refill it between cases so each probe sees only the latest
 * drawing. Near compares colours channel by channel where truncation or a lower decode depth rules
 * out exact equality. The Pictures tests start from a temporary device, load from the module's
 * resources, then write files onto the device to show a readable file replacing the resource and
 * an unreadable one falling back to it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/bitmap_image.h"
#include "common/iss_utility.h"
#include "common/ui_helpers.h"
#include "pictures/bmp_writer.h"
#include "suite_test_files.h"
#include "temp_device.h"

namespace {

using suite::IssUtility;

// A 32-bit surface to draw on and read back.
class Surface {
 public:
  // The DIB section is created with a null section handle, so GDI allocates the pixel memory; the
  // returned bits pointer is not used afterwards.
  Surface(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row y read by At is the y-th row from the top,
    // matching the drawing coordinates.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The DC's original bitmap is kept so the destructor can select it back; a bitmap still
    // selected into a DC must not be deleted.
    m_old = SelectObject(m_dc, m_bitmap);
    Fill(RGB(255, 255, 255));
  }
  // Order matters: deselect the bitmap, delete it, then delete the DC.
  ~Surface() {
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  // Copies would release the same GDI handles twice.
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  HDC dc() const { return m_dc; }
  COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }
  void Fill(COLORREF colour) {
    BITMAP facts{};
    GetObjectW(m_bitmap, sizeof facts, &facts);
    // The bottom edge is the absolute value of bmHeight whichever sign GetObject reports, so a
    // 120x10 surface always fills {0, 0, 120, 10}.
    RECT all{0, 0, facts.bmWidth, -facts.bmHeight < 0 ? facts.bmHeight : -facts.bmHeight};
    // FillRect takes the brush directly, so it is never selected into the DC and can be deleted
    // straight after.
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(m_dc, &all, brush);
    DeleteObject(brush);
  }

 private:
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_old = nullptr;
};

// GetRValue and its siblings yield bytes that promote to int, so the differences can go negative
// before std::abs; for example (199, 255, 7) is near (200, 255, 7) with a tolerance of 1.
bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// The expectations pin each column to from + (to - from) * (x - left) / (right - left), truncated,
// with right and bottom exclusive: at x = 60, 200 * 50 / 100 = 100 and 100 * 50 / 100 = 50; at x =
// 109, 200 * 99 / 100 = 198.
TEST(Drawing, GradientsFollowTheirFormula) {
  IssUtility& utility = *IssUtility::GetInstance();
  Surface surface(120, 10);
  utility.DrawGradient(surface.dc(), 10, 2, 110, 6, RGB(0, 0, 0), RGB(200, 100, 0));
  EXPECT_EQ(surface.At(10, 2), RGB(0, 0, 0));
  EXPECT_EQ(surface.At(60, 2), RGB(100, 50, 0)) << "half way";
  EXPECT_EQ(surface.At(109, 5), RGB(198, 99, 0)) << "the last column stops short of the right colour";
  EXPECT_EQ(surface.At(60, 5), surface.At(60, 2)) << "every row is the first row";
  EXPECT_EQ(surface.At(60, 6), RGB(255, 255, 255));
  EXPECT_EQ(surface.At(9, 2), RGB(255, 255, 255));

  // Equal colours give a band within one step of the colour (two truncated
  // products); a width of 1 is the left colour; nothing for no width.
  utility.DrawGradient(surface.dc(), 0, 0, 120, 1, RGB(200, 255, 7), RGB(200, 255, 7));
  for (int x = 0; x < 120; ++x) EXPECT_TRUE(Near(surface.At(x, 0), RGB(200, 255, 7), 1)) << x;
  // Covers the one-column case, x 5 to 6 over rows 8 and 9, probed at (5, 9).
  utility.DrawGradient(surface.dc(), 5, 8, 6, 10, RGB(1, 2, 3), RGB(250, 250, 250));
  EXPECT_EQ(surface.At(5, 9), RGB(1, 2, 3));
  // The surface is refilled so the following probe sees only what the next two calls draw.
  surface.Fill(RGB(255, 255, 255));
  // A zero width (left equals right) and an inverted span (right below left) must both draw
  // nothing; (45, 5) lies inside the inverted call's span 40 to 50.
  utility.DrawGradient(surface.dc(), 50, 0, 50, 10, RGB(0, 0, 0), RGB(0, 0, 0));
  utility.DrawGradient(surface.dc(), 50, 0, 40, 10, RGB(0, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(surface.At(45, 5), RGB(255, 255, 255));
}

// The expected values fit (tint * strength + old * (255 - strength)) / 256, truncated, with
// strength clamped to 0..255: red at 255 over white gives 255 * 255 / 256 = 254 for red and 0 for
// green.
TEST(Drawing, TintBlendsAndClampsItsStrength) {
  Surface surface(20, 10);
  RECT area{2, 2, 8, 6};
  suite::TintRect(surface.dc(), &area, RGB(255, 0, 0), 300);
  EXPECT_EQ(surface.At(2, 2), RGB(254, 0, 0)) << "300 acts as 255";
  EXPECT_EQ(surface.At(7, 5), RGB(254, 0, 0));
  // Right and bottom edges of the rectangle are exclusive.
  EXPECT_EQ(surface.At(8, 5), RGB(255, 255, 255));
  EXPECT_EQ(surface.At(7, 6), RGB(255, 255, 255));

  surface.Fill(RGB(255, 255, 255));
  suite::TintRect(surface.dc(), &area, RGB(255, 0, 0), -40);
  // At strength 0 the old white survives only as 255 * 255 / 256 = 254 in each channel.
  EXPECT_EQ(surface.At(3, 3), RGB(254, 254, 254)) << "a negative strength acts as 0";
  surface.Fill(RGB(200, 100, 0));
  suite::TintRect(surface.dc(), &area, RGB(0, 0, 200), 128);
  // Strength 128 over (200, 100, 0) with blue 200: red 200 * 127 / 256 = 99, green 100 * 127 / 256
  // = 49, blue 200 * 128 / 256 = 100.
  EXPECT_EQ(surface.At(3, 3), RGB(99, 49, 100));

  // A zero-width rectangle, an inverted one, a null DC and a null rectangle must each leave the
  // surface untouched.
  RECT empty{5, 5, 5, 9};
  RECT inverted{8, 8, 2, 2};
  surface.Fill(RGB(255, 255, 255));
  suite::TintRect(surface.dc(), &empty, RGB(0, 0, 0), 255);
  suite::TintRect(surface.dc(), &inverted, RGB(0, 0, 0), 255);
  suite::TintRect(nullptr, &area, RGB(0, 0, 0), 255);
  suite::TintRect(surface.dc(), nullptr, RGB(0, 0, 0), 255);
  EXPECT_EQ(surface.At(5, 5), RGB(255, 255, 255));
}

// A probe colour of 0 is black, the stock outline pen; the shadow pen is red, the fill brush blue.
TEST(Drawing, FrameOutlinesFillsTilesAndCastsAShadow) {
  IssUtility& utility = *IssUtility::GetInstance();
  constexpr COLORREF kWhite = RGB(255, 255, 255);
  constexpr COLORREF kRed = RGB(255, 0, 0);
  constexpr COLORREF kGreen = RGB(0, 255, 0);
  constexpr COLORREF kBlue = RGB(0, 0, 255);
  // The shadow pen and fill brush are created here and deleted at the end; the stock black pen is
  // never deleted.
  HPEN shadow = CreatePen(PS_SOLID, 1, kRed);
  HPEN outline = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  HBRUSH fill = CreateSolidBrush(kBlue);

  // Without a tile: outline over (3, 1)-(16, 10), blue inside, the shadow
  // along row 11 and column 17 up to (but not into) the top row.
  Surface plain(20, 14);
  // A known pen and brush are selected first so the test can show DrawFrame puts them back.
  HGDIOBJ pen = SelectObject(plain.dc(), GetStockObject(WHITE_PEN));
  HGDIOBJ brush = SelectObject(plain.dc(), GetStockObject(NULL_BRUSH));
  utility.DrawFrame(plain.dc(), 0, 0, 20, 14, outline, shadow, fill, nullptr);
  struct Probe {
    int x, y;
    COLORREF colour;
  };
  const Probe probes[] = {{3, 1, 0},       {16, 1, 0},     {3, 10, 0},      {16, 10, 0},     {4, 2, kBlue},
                          {15, 9, kBlue},  {3, 11, kRed},  {16, 11, kRed},  {17, 11, kRed},  {17, 1, kRed},
                          {17, 0, kWhite}, {2, 5, kWhite}, {18, 5, kWhite}, {3, 12, kWhite}, {10, 0, kWhite}};
  for (const Probe& p : probes) EXPECT_EQ(plain.At(p.x, p.y), p.colour) << p.x << "," << p.y;
  // The DC keeps the pen and brush it had.
  EXPECT_EQ(SelectObject(plain.dc(), pen), GetStockObject(WHITE_PEN));
  EXPECT_EQ(SelectObject(plain.dc(), brush), GetStockObject(NULL_BRUSH));

  // With a tile: it covers the inside, cut at the outline.
  HDC scratch = CreateCompatibleDC(nullptr);
  // The bitmap is made compatible with the surface's DC, not with scratch, because a fresh memory
  // DC holds a monochrome bitmap and would give a monochrome tile.
  HBITMAP tileBitmap = CreateCompatibleBitmap(plain.dc(), 5, 3);  // 32 bits, like the surface
  HGDIOBJ oldScratch = SelectObject(scratch, tileBitmap);
  const RECT tileArea{0, 0, 5, 3};
  HBRUSH green = CreateSolidBrush(kGreen);
  FillRect(scratch, &tileArea, green);
  DeleteObject(green);
  // The red pixel marks each copy's origin: the first copy at (4, 2), the next at (4 + 5, 2 + 3) =
  // (9, 5).
  SetPixel(scratch, 0, 0, kRed);
  // The tile is deselected before DrawFrame uses it, since a bitmap can be selected into only one
  // DC at a time.
  SelectObject(scratch, oldScratch);
  DeleteDC(scratch);
  Surface tiled(20, 14);
  utility.DrawFrame(tiled.dc(), 0, 0, 20, 14, outline, shadow, fill, tileBitmap);
  EXPECT_EQ(tiled.At(4, 2), kRed) << "the tile starts inside the outline";
  EXPECT_EQ(tiled.At(9, 5), kRed) << "and repeats";
  EXPECT_EQ(tiled.At(15, 9), kGreen);
  EXPECT_EQ(tiled.At(16, 9), RGB(0, 0, 0)) << "the outline stays";
  EXPECT_EQ(tiled.At(17, 5), kRed);

  // A null DC must be ignored without drawing or failing.
  utility.DrawFrame(nullptr, 0, 0, 20, 14, outline, shadow, fill, nullptr);
  Surface untouched(20, 14);
  // Without an outline pen nothing is drawn, not even the outline corner at (3, 1).
  utility.DrawFrame(untouched.dc(), 0, 0, 20, 14, nullptr, shadow, fill, nullptr);
  EXPECT_EQ(untouched.At(3, 1), kWhite);
  DeleteObject(tileBitmap);
  DeleteObject(fill);
  DeleteObject(shadow);
}

TEST(Drawing, TilesAndTextStayInsideTheirArea) {
  IssUtility& utility = *IssUtility::GetInstance();
  Surface tile(4, 3);
  tile.Fill(RGB(0, 0, 255));
  SetPixel(tile.dc(), 0, 0, RGB(255, 0, 0));
  Surface surface(30, 20);
  // The area from (1, 1) to (11, 8) is 10x7, so 4x3 tiles start at x 1, 5, 9 and y 1, 4, 7; the
  // last column and row of tiles are cut to 2 and 1 pixels.
  utility.TileBitmap(surface.dc(), 1, 1, 11, 8, tile.dc(), 4, 3);
  EXPECT_EQ(surface.At(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(surface.At(5, 4), RGB(255, 0, 0)) << "the second tile in each direction";
  EXPECT_EQ(surface.At(10, 7), RGB(0, 0, 255)) << "the last tiles are cut";
  EXPECT_EQ(surface.At(11, 7), RGB(255, 255, 255));
  EXPECT_EQ(surface.At(10, 8), RGB(255, 255, 255));

  Surface text(120, 40);
  utility.DrawTextWithFont(text.dc(), 60, 10, 16, FW_BOLD, L"Tahoma", L"Wide", RGB(0, 0, 0), 1, 0);
  // The bounds start inverted so any non-white pixel moves both; if nothing is drawn, left stays
  // above right and the assertion below fails.
  int left = 120;
  int right = -1;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 120; ++x) {
      if (text.At(x, y) != RGB(255, 255, 255)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  ASSERT_LE(left, right) << "something was drawn";
  // Ink on both sides of x = 60 shows the text is centred on x rather than starting there.
  EXPECT_LT(left, 60);
  EXPECT_GT(right, 60) << "centred on x";
}

TEST(Pictures, AFileInWindowsOverridesTheResource) {
  ce::test::TempDevice device;  // no picture file in its way yet, each time
  HMODULE self = GetModuleHandleW(nullptr);
  Surface screen(10, 10);
  suite::CBitmapImage image;
  // The 77 passed here is the value GetValue returns afterwards.
  ASSERT_TRUE(image.LoadBitmap(screen.dc(), self, 110, L"\\Windows\\ScrollUp.bmp", 77));
  EXPECT_EQ(image.GetWidth(), 6);
  EXPECT_EQ(image.GetHeight(), 3);
  EXPECT_EQ(image.GetValue(), 77u);
  EXPECT_EQ(GetPixel(image.GetDC(), 1, 1), RGB(10, 200, 30)) << "the resource";

  // Writes a 5x2 bitmap filled with (200, 10, 30) at the path the loader checks before the
  // resource.
  ASSERT_TRUE(suite_test::WriteDeviceFile(L"\\Windows\\ScrollUp.bmp", suite_test::MakeBmp(5, 2, 200, 10, 30)));
  // Loading again replaces the earlier picture and its value.
  ASSERT_TRUE(image.LoadBitmap(screen.dc(), self, 110, L"\\Windows\\ScrollUp.bmp", 0));
  EXPECT_EQ(image.GetWidth(), 5);
  EXPECT_EQ(GetPixel(image.GetDC(), 1, 1), RGB(200, 10, 30)) << "the file";

  // A file that is not a picture falls back to the resource.
  ASSERT_TRUE(suite_test::WriteDeviceFile(L"\\Windows\\Broken.bmp", "BM not really"));
  ASSERT_TRUE(image.LoadBitmap(screen.dc(), self, 110, L"\\Windows\\Broken.bmp", 0));
  EXPECT_EQ(image.GetWidth(), 6);
  // With neither resource 999 nor the file present, the load fails and the picture loaded before
  // it is dropped.
  EXPECT_FALSE(image.LoadBitmap(screen.dc(), self, 999, L"\\Windows\\None.bmp", 0));
  EXPECT_FALSE(image.IsLoaded());
}

TEST(Pictures, DecodedImagesFromFilesOrResources) {
  ce::test::TempDevice device;  // no picture file in its way yet, each time
  HMODULE self = GetModuleHandleW(nullptr);
  Surface screen(40, 40);
  suite::CBitmapImage image;
  // A BMP written under a .gif name is decoded as well, so the loader does not go by the
  // extension.
  ASSERT_TRUE(image.LoadImage(screen.dc(), self, 120, L"IMAGE", L"\\Windows\\Header.gif"));
  EXPECT_EQ(image.GetWidth(), 6);
  // Decoded at the depth of the DC (16 bits here), so near the colour.
  EXPECT_TRUE(Near(GetPixel(image.GetDC(), 0, 0), RGB(10, 200, 30), 8));
  ASSERT_TRUE(suite_test::WriteDeviceFile(L"\\Windows\\Header.gif", suite_test::MakeBmp(3, 4, 1, 2, 250)));
  ASSERT_TRUE(image.LoadImage(screen.dc(), self, 120, L"IMAGE", L"\\Windows\\Header.gif"));
  EXPECT_EQ(image.GetHeight(), 4);
  EXPECT_FALSE(image.LoadImage(screen.dc(), self, 121, L"IMAGE", L"\\Windows\\None.gif"))
      << "a resource id that does not exist";

  suite::CImageDecoder decoder;
  ASSERT_TRUE(decoder.DecodeResource(screen.dc(), 120, L"IMAGE", self));
  // A size of -1 by -1 draws the image at its natural 6-pixel width.
  decoder.Draw(screen.dc(), 0, 0, -1, -1);
  EXPECT_TRUE(Near(screen.At(5, 2), RGB(10, 200, 30), 8));
  EXPECT_EQ(screen.At(6, 2), RGB(255, 255, 255)) << "natural size";
  screen.Fill(RGB(255, 255, 255));
  decoder.Draw(screen.dc(), 0, 0, 20, 20);
  EXPECT_TRUE(Near(screen.At(19, 19), RGB(10, 200, 30), 8)) << "stretched";
  // A failed decode also clears the image decoded before it.
  EXPECT_FALSE(decoder.DecodeResource(screen.dc(), 121, L"IMAGE", self));
  EXPECT_FALSE(decoder.IsLoaded());
}

}  // namespace
