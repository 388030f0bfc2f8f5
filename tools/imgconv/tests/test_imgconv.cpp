// The imgconv command: PNG in, each kind of picture out, matching the
// writer library byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "image_writer.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector, so a missing
// output fails the comparison instead of throwing.
std::vector<std::uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Output is thrown away and the raw std::system status is returned; callers only compare it with
// 0, so any nonzero status counts as failure.
int RunTool(const std::string& args) {
  return std::system((std::string(IMGCONV_PATH) + " " + args + " > /dev/null 2>&1").c_str());
}

TEST(Imgconv, EachKindMatchesTheWriter) {
  const ce::test::TempFolder folder("imgconv-test");
  const fs::path& dir = folder.path();
  imgconv::Picture picture;
  picture.width = 5;
  picture.height = 3;
  // Builds the 5 x 3 = 15 RGBA pixels. Red steps by 16 (pixel 14 gets 224), and only pixel 3 is
  // fully transparent, so kinds that keep alpha differ from those that drop it.
  for (int i = 0; i < 15; ++i)
    picture.rgba.insert(picture.rgba.end(),
                        {static_cast<std::uint8_t>(i * 16), 40, 200, static_cast<std::uint8_t>(i == 3 ? 0 : 255)});
  std::vector<std::uint8_t> png = imgconv::EncodePng(picture);
  ASSERT_FALSE(png.empty());
  std::ofstream(dir / "in.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  std::string error;
  // Each expected output comes from the writer library, run on the same picture the tool will
  // decode from in.png; the tool must match it byte for byte.
  struct Case {
    const char* kind;
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {"tga24", imgconv::EncodeTga(picture, 24, false)},
      {"tga32-rle", imgconv::EncodeTga(picture, 32, true)},
      {"palette", imgconv::EncodePalettised(picture, &error)},
      {"raw16-alpha", imgconv::EncodeRaw(picture, 0xABCD0002u, true)},
      {"raw32c", imgconv::EncodeRaw(picture, 0xABCD0003u, false)},
      {"jpeg-packed", imgconv::EncodePackedJpeg(picture, 90, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    fs::path out = dir / (std::string(c.kind) + ".out");
    // The kind name is the tool's first argument, followed by the input and output paths.
    ASSERT_EQ(RunTool(std::string(c.kind) + " " + (dir / "in.png").string() + " " + out.string()), 0);
    EXPECT_EQ(ReadFile(out), c.expected);
  }
  // Three runs must fail: a missing input, the unknown kind "bmp" and a file that is not a PNG;
  // none of them may leave the output x behind.
  EXPECT_NE(RunTool("tga24 " + (dir / "missing.png").string() + " " + (dir / "x").string()), 0);
  EXPECT_NE(RunTool("bmp " + (dir / "in.png").string() + " " + (dir / "x").string()), 0);
  std::ofstream(dir / "not.png") << "not a png";
  EXPECT_NE(RunTool("tga24 " + (dir / "not.png").string() + " " + (dir / "x").string()), 0);
  EXPECT_FALSE(fs::exists(dir / "x"));
}

// A few bytes of PNG may declare a picture of a billion pixels: the size is
// refused from the header, before any memory for the pixels is taken.
TEST(Imgconv, HugeDeclaredSizeIsRefusedBeforeAllocating) {
  imgconv::Picture small;
  small.width = 1;
  small.height = 1;
  small.rgba = {1, 2, 3, 255};
  std::vector<std::uint8_t> png = imgconv::EncodePng(small);
  // 33 bytes is the 8-byte signature plus the whole header chunk (4 length, 4 type, 13 data, 4
  // CRC), which the patches below rewrite.
  ASSERT_GT(png.size(), 33u);
  // The header chunk: length, "IHDR", width, height, ..., CRC over type and data.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  // Standard reflected CRC-32. The term 0u - (c & 1u) is all ones only when the low bit is set, so
  // the polynomial is XORed in just then.
  auto crc = [&](std::size_t from, std::size_t to) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < to; ++i) {
      c ^= png[i];
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  struct Case {
    std::uint32_t width, height;
    bool ok;
  } cases[] = {{20000, 50000, false}, {4097, 1, false}, {1, 4097, false}, {1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // Width sits at 16 and height at 20; the CRC at 29 covers bytes 12 to 28, the "IHDR" type and
    // its 13 data bytes, so the decoder reaches the size check and does not stop at a CRC error.
    put32(16, c.width);
    put32(20, c.height);
    put32(29, crc(12, 29));
    imgconv::Picture picture;
    std::string error;
    EXPECT_EQ(imgconv::DecodePng(png, &picture, &error), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find("4096"), std::string::npos) << error;
      // Below 1 MiB of capacity shows no buffer was reserved for the declared size; 20000 x 50000
      // would be a billion pixels.
      EXPECT_LT(picture.rgba.capacity(), 1u << 20);
    }
  }
}

}  // namespace
