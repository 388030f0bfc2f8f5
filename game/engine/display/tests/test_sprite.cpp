/*
 * Checks sprite blits and the device's texture cache on a 16-bit device that draws into its own
 * vector and loads files from an in-memory archive. RawPicture builds a 6 x 4 raw image in which
 * texel value 0 is transparent. SpriteDevice reads back each logical pixel however the screen is
 * turned, so one expected picture serves all four rotations. The tests cover rectangle choice and
 * clipping in Blit, sharing and reference counts in the cache, refused files, rescaling on a
 * turned screen, and a sprite whose texture did not load.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/display_s16.h"
#include "display/sprite.h"
#include "engine/image.h"
#include "engine/testing/memory_file.h"

namespace {

// Texel of the 6 x 4 test picture; 0 is transparent.
std::uint16_t Texel(int x, int y) { return (x + 2 * y) % 4 == 0 ? 0 : static_cast<std::uint16_t>(0x1000 + 16 * y + x); }

// The picture as a raw 16-bit image file (stored as is, device format).
std::vector<std::uint8_t> RawPicture() {
  // Header bytes stay zero except the magic at offset 0, the width at offset 8 and the height at
  // offset 12; pixels follow row by row, low byte first.
  std::vector<std::uint8_t> f(kImageRawHeaderSize, 0);
  const std::uint32_t magic = kImageMagicRaw16, w = 6, h = 4;
  std::memcpy(f.data(), &magic, 4);
  std::memcpy(f.data() + 8, &w, 4);
  std::memcpy(f.data() + 12, &h, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const std::uint16_t t = Texel(x, y);
      f.push_back(static_cast<std::uint8_t>(t));
      f.push_back(static_cast<std::uint8_t>(t >> 8));
    }
  }
  return f;
}

struct SpriteDevice : ssDisplayS16 {
  std::vector<std::uint16_t> pixels;
  SpriteDevice(int w, int h, int rotate) {
    m_Width = m_RenderWidth = w;
    m_Height = m_RenderHeight = h;
    m_Rotate = rotate;
    m_Depth = 16;
    m_RenderPitch = w * 2;
    m_RenderBits = 16;
    // 0x0841 is the background every expectation compares against: a pixel that still holds it was
    // not written.
    pixels.assign(static_cast<std::size_t>(w) * h, 0x0841);
    m_RenderBuffer = pixels.data();
    m_ClipStack[0] = ssRect{0, 0, w, h};
    auto archive = std::make_unique<ssMemoryArchive>();
    archive->AddFile(L"\\UI\\pic.raw", RawPicture());
    archive->SetBaseFolder(L"\\", 0);
    SetArchive(std::move(archive));
  }
  // The buffer belongs to `pixels`, so the pointer to it is cleared before the base destructor
  // runs.
  ~SpriteDevice() override { m_RenderBuffer = nullptr; }
  std::uint16_t Logical(int x, int y) const {
    int bx = x, by = y;
    // At rotation 1, on the 8 x 12 buffer of a 12 x 8 logical screen, logical (0, 0) is buffer (0,
    // 11).
    if (m_Rotate == 1) bx = y, by = m_Height - 1 - x;
    if (m_Rotate == 2) bx = m_Width - 1 - x, by = m_Height - 1 - y;
    if (m_Rotate == 3) bx = m_Width - 1 - y, by = x;
    return pixels[static_cast<std::size_t>(by) * m_Width + bx];
  }
};

TEST(Sprite, BlitsTheSamePixelsInEveryRotation) {
  const int lw = 12, lh = 8;
  for (int rotate = 0; rotate < 4; ++rotate) {
    // Odd rotations get a buffer with its sides swapped, so the logical screen is 12 x 8 every
    // time.
    SpriteDevice d(rotate & 1 ? lh : lw, rotate & 1 ? lw : lh, rotate);
    ssSprite sprite;
    ASSERT_TRUE(sprite.Load(&d, L"pic.raw", L"UI", nullptr, false)) << rotate;
    sprite.AddRect(ssRect{1, 1, 5, 3});  // 4 columns, 2 rows
    sprite.AddRect(ssRect{0, 0, 6, 4});
    // Rectangle 0 at (2, 3) covers logical x 2..5 and y 3..4 and shows source texel (x - 1, y -
    // 2); transparent texels leave the background.
    sprite.Blit(0, 2, 3);
    // Clipped by the clip rectangle; past the screen's edge nothing is written.
    d.PushClipRect(ssRect{0, 0, 11, 8});
    // The whole picture at (8, 6) would reach x 13 and y 9; the clip stops it at x 11 and the
    // 8-row screen stops it at y 8, leaving a 3 x 2 patch.
    sprite.Blit(1, 8, 6);
    d.PopClipRect();
    // Indices past either end draw nothing: the expectations below allow only the two patches.
    sprite.Blit(7, 0, 0);  // no such rectangle
    sprite.Blit(-1, 0, 0);
    for (int y = 0; y < lh; ++y) {
      for (int x = 0; x < lw; ++x) {
        std::uint16_t want = 0x0841;
        if (x >= 2 && x < 6 && y >= 3 && y < 5 && Texel(x - 2 + 1, y - 3 + 1) != 0) want = Texel(x - 1, y - 2);
        if (x >= 8 && x < 11 && y >= 6 && Texel(x - 8, y - 6) != 0) want = Texel(x - 8, y - 6);
        EXPECT_EQ(d.Logical(x, y), want) << "rotation " << rotate << " at " << x << "," << y;
      }
    }
    sprite.Release();
    // No texture is left cached after Release, so the sprite held the only reference.
    EXPECT_EQ(d.TextureCount(), 0);
  }
}

TEST(TextureCache, SharesByNameIgnoringCaseAndRefusesBadImages) {
  SpriteDevice d(8, 8, 0);
  // This replaces the constructor's archive with one that also holds a file that cannot be
  // decoded.
  auto archive = std::make_unique<ssMemoryArchive>();
  archive->AddFile(L"\\UI\\pic.raw", RawPicture());
  archive->AddFile(L"\\UI\\junk.tga", std::vector<std::uint8_t>(40, 0x33));
  archive->SetBaseFolder(L"\\", 0);
  d.SetArchive(std::move(archive));
  ssImage* a = d.GetTexture(L"pic.raw", L"UI", nullptr, 0, false, false);
  ASSERT_NE(a, nullptr);
  // Name and folder are matched without regard to case, so this call returns the same image and
  // raises its count to 2.
  EXPECT_EQ(d.GetTexture(L"PIC.RAW", L"ui", nullptr, 0, true, false), a);
  EXPECT_EQ(a->References(), 2u);
  EXPECT_EQ(a->Format(), kPixelDisplay);
  // An image that opens but does not decode is not cached.
  EXPECT_EQ(d.GetTexture(L"junk.tga", L"UI", nullptr, 0, false, false), nullptr);
  EXPECT_EQ(d.m_LastTextureStatus, kImageBadData);
  // A missing file fails with a status different from that of a file that opens but does not
  // decode.
  EXPECT_EQ(d.GetTexture(L"none.tga", L"UI", nullptr, 0, false, false), nullptr);
  EXPECT_EQ(d.m_LastTextureStatus, 0x80000005u);
  EXPECT_EQ(d.TextureCount(), 1);
  // The first release only drops a reference, and the image stays cached; the second release
  // empties the cache.
  d.ReleaseTexture(a);
  EXPECT_EQ(d.TextureCount(), 1);
  d.ReleaseTexture(a);
  EXPECT_EQ(d.TextureCount(), 0);
}

TEST(TextureCache, RescaleSwapsDesignSidesOnTurnedScreens) {
  SpriteDevice d(12, 24, 1);  // a 24 x 12 logical screen, turned
  d.m_DesignWidth = 12;
  d.m_DesignHeight = 6;
  d.m_XScale = d.m_YScale = 2.0f;
  ssImage* a = d.GetTexture(L"pic.raw", L"UI", nullptr, 0, true, true);
  ASSERT_NE(a, nullptr);
  // 6 x 4 turned is 4 x 6, then doubled.
  EXPECT_EQ(a->Width(), 8);
  EXPECT_EQ(a->Height(), 12);
}

TEST(Sprite, MissingTextureDrawsNothing) {
  SpriteDevice d(8, 8, 0);
  ssSprite sprite;
  // Load reports failure, yet AddRect and Blit can still be called, and no buffer pixel changes.
  EXPECT_FALSE(sprite.Load(&d, L"none.raw", L"UI", nullptr, false));
  sprite.AddRect(ssRect{0, 0, 2, 2});
  sprite.Blit(0, 0, 0);
  for (std::uint16_t p : d.pixels) EXPECT_EQ(p, 0x0841);
}

}  // namespace
