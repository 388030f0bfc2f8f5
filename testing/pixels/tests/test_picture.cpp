// The pixels tool: a screenshot the platform writes and a PPM file read
// back to their exact bytes, whole, cropped or shrunk; a truncated file and
// a rectangle outside the picture refused with a message and status 1.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "backend/headless/png_writer.h"
#include "temp_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Ran {
  int status = -1;
  Bytes out;
  std::string said;
};

Ran RunPixels(const std::string& args, const std::string& said) {
  Ran run;
  std::FILE* pipe = ::popen((std::string(PIXELS_PATH) + " " + args + " 2>" + said).c_str(), "r");
  if (pipe == nullptr) return run;
  std::uint8_t block[4096];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) run.out.insert(run.out.end(), block, block + got);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(said);
  std::getline(in, run.said);
  return run;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 5 x 3 picture whose every byte differs, and a rectangle of it.
Bytes Gradient() {
  Bytes rgb;
  for (int i = 0; i < 5 * 3 * 3; ++i) rgb.push_back(static_cast<std::uint8_t>(i * 5 + 1));
  return rgb;
}

Bytes Rectangle(const Bytes& rgb, int x, int y, int width, int height) {
  Bytes out;
  for (int row = y; row < y + height; ++row) {
    const auto start = rgb.begin() + (row * 5 + x) * 3;
    out.insert(out.end(), start, start + width * 3);
  }
  return out;
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Pixels, ReadsScreenshotsAndPpmFilesAndRefusesDamagedOnes) {
  const ce::test::TempFolder folder("pixels-test");
  const Bytes rgb = Gradient();
  const Bytes png = ce::backend::EncodePng(5, 3, rgb);
  Bytes ppm = {'P', '6', '\n', '#', ' ', 'n', 'o', 't', 'e', '\n', '5', ' ', '3', '\n', '2', '5', '5', '\n'};
  ppm.insert(ppm.end(), rgb.begin(), rgb.end());
  struct Case {
    const char* name;
    Bytes file;
    const char* crop;
    int status;
    Bytes out;
  } cases[] = {
      {"screenshot", png, "", 0, rgb},
      {"screenshot_cropped", png, "2x2+3+1", 0, Rectangle(rgb, 3, 1, 2, 2)},
      {"ppm_pixel", ppm, "1x1+4+2", 0, Rectangle(rgb, 4, 2, 1, 1)},
      {"ppm", ppm, "", 0, rgb},
      {"screenshot_truncated", Bytes(png.begin(), png.end() - 30), "", 1, {}},
      {"ppm_truncated", Bytes(ppm.begin(), ppm.end() - 1), "", 1, {}},
      {"crop_outside", png, "2x2+4+0", 1, {}},
      {"crop_below", ppm, "1x1+0+3", 1, {}},
      // A window showing the screen at twice its size: each 2 x 2 block's
      // middle pixel.
      {"window_shrunk", png, "4x2+1+1 2", 0, Join(Rectangle(rgb, 2, 2, 1, 1), Rectangle(rgb, 4, 2, 1, 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.str() + "/" + c.name;
    WriteFile(path, c.file);
    const Ran run = RunPixels(path + " " + c.crop, path + ".said");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    // A refusal says why; a read says nothing.
    EXPECT_EQ(run.said.empty(), c.status == 0) << run.said;
  }
}

// A 3 x 2 picture as PPM, its pixels given by letter, row after row: pixel
// 'a' + k is (10k + 1, 10k + 2, 10k + 3).
Bytes Letters(int width, int height, const std::string& letters) {
  const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes ppm(head.begin(), head.end());
  for (const char letter : letters) {
    for (int c = 1; c <= 3; ++c) ppm.push_back(static_cast<std::uint8_t>((letter - 'a') * 10 + c));
  }
  return ppm;
}

std::string Said(const Bytes& out) { return std::string(out.begin(), out.end()); }

TEST(Pixels, ComparesPicturesTurnedOrHalvedLineByLineAndTellsTheirSize) {
  const ce::test::TempFolder folder("pixels-test");
  const std::string dir = folder.str() + "/";
  // abc / def turned a quarter clockwise is da / eb / fc, half round fed /
  // cba, three quarters cf / be / ad; the top half of the first is da.
  WriteFile(dir + "upright", Letters(3, 2, "abcdef"));
  WriteFile(dir + "quarter", Letters(2, 3, "daebfc"));
  WriteFile(dir + "half", Letters(3, 2, "fedcba"));
  WriteFile(dir + "three", Letters(2, 3, "cfbead"));
  WriteFile(dir + "top", Letters(2, 1, "da"));
  Bytes off = Letters(3, 2, "abcdef");
  off[off.size() - 6] = static_cast<std::uint8_t>(off[off.size() - 6] + 17);  // e's red, past the tolerance
  off[off.size() - 1] = static_cast<std::uint8_t>(off[off.size() - 1] + 16);  // f's blue, within it
  WriteFile(dir + "off", off);
  Bytes all_off = Letters(3, 2, "abcdef");
  for (int c = 0; c < 3; ++c) all_off[all_off.size() - 18 + c] = 200;  // d wholly
  WriteFile(dir + "all_off", all_off);

  const Ran run =
      RunPixels("--differ 16 " + dir + "upright " + dir + "quarter 1 0 " + dir + "half " + dir + "upright 0 2 " + dir +
                    "upright " + dir + "three 3 0 " + dir + "top " + dir + "upright 0 1/top " + dir + "upright " + dir +
                    "off 0 0 " + dir + "upright " + dir + "all_off 0 0 " + dir + "upright " + dir + "quarter 0 0",
                dir + "said");
  EXPECT_EQ(run.status, 0) << run.said;
  EXPECT_EQ(Said(run.out), "0 0\n0 0\n0 0\n0 0\n1 1\n3 1\nsizes differ\n");
  EXPECT_EQ(Said(RunPixels("--size " + dir + "quarter", dir + "said").out), "2x3\n");

  // A picture that cannot be read, a view out of range and a group cut
  // short are refused.
  for (const std::string& args :
       {"--differ 16 " + dir + "upright " + dir + "missing 0 0", "--differ 16 " + dir + "upright " + dir + "half 4 0",
        "--differ 16 " + dir + "upright " + dir + "half 0", "--differ x " + dir + "a b 0 0"}) {
    SCOPED_TRACE(args);
    const Ran refused = RunPixels(args, dir + "said");
    EXPECT_NE(refused.status, 0);
    EXPECT_FALSE(refused.said.empty());
  }
}

}  // namespace
