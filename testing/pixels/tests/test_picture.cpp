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

}  // namespace
