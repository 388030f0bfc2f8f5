// The desktop window on a real desktop with a window manager: a virtual X
// server with a light window manager, as the CTest runs it
// (tests/on_a_window_manager.sh). Elsewhere these tests skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/input.h"
#include "backend/sdl/sdl_backend.h"
#include "gdi/surface.h"
#include "scoped_setting.h"
#include "temp_device.h"

namespace {

using namespace ce::backend::sdl;

constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr std::uint16_t kWhite = 0xFFFF;
constexpr std::uint16_t kRed = 0xF800;   // the screen's top row
constexpr std::uint16_t kBlue = 0x001F;  // its bottom row, where the soft keys are

struct Shot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// The whole X screen as the person sees it, windows and frames included.
Shot ScreenOfTheDesktop(const std::string& folder, int width, int height) {
  const std::string path = folder + "/desktop.rgb";
  const std::string command = "import -window root -depth 8 'rgb:" + path + "' 2>/dev/null";
  Shot shot;
  if (std::system(command.c_str()) != 0) return shot;
  std::ifstream in(path, std::ios::binary);
  shot.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (shot.rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    shot.rgb.clear();
    return shot;
  }
  shot.width = width;
  shot.height = height;
  return shot;
}

// Where pixels of one pure colour lie in the shot: their bounding box and
// their number.
struct Found {
  RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  long count = 0;
};
Found FindColour(const Shot& shot, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Found found;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const std::uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
      if (p[0] != r || p[1] != g || p[2] != b) continue;
      ++found.count;
      found.box.left = std::min<LONG>(found.box.left, x);
      found.box.top = std::min<LONG>(found.box.top, y);
      found.box.right = std::max<LONG>(found.box.right, x + 1);
      found.box.bottom = std::max<LONG>(found.box.bottom, y + 1);
    }
  }
  return found;
}

// The window opens, frame and all, inside the desktop's usable area, and the
// desktop's screenshot shows the device screen whole, its soft-key row
// included: alone (centred), and started from a program whose window stands
// low on the desktop (cascaded over it).
TEST(DesktopWindow, TheWholeWindowLiesInsideTheUsableDesktop) {
  if (std::getenv("CE_TEST_WINDOW_MANAGER") == nullptr) GTEST_SKIP() << "runs under a window manager only";
  const char* size = std::getenv("CE_TEST_SCREEN_SIZE");  // "WxH", the X screen
  int screenW = 0, screenH = 0;
  ASSERT_TRUE(size && std::sscanf(size, "%dx%d", &screenW, &screenH) == 2);
  ce::test::TempDevice device;
  std::vector<std::uint16_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, kWhite);
  for (int x = 0; x < kWidth; ++x) {
    pixels[static_cast<std::size_t>(x)] = kRed;
    pixels[static_cast<std::size_t>(kHeight - 1) * kWidth + x] = kBlue;
  }
  const auto format = ce::gdi::PixelFormat::Rgb565();
  ce::gdi::Surface frame;
  frame.origin = reinterpret_cast<BYTE*>(pixels.data());
  frame.colStep = 2;
  frame.rowStep = kWidth * 2;
  frame.width = kWidth;
  frame.height = kHeight;
  frame.format = format.get();

  struct Case {
    const char* what;
    const char* opener;  // the opener's window, "left,top,width,height"
  };
  const Case cases[] = {{"alone", nullptr}, {"cascaded over a window low on the desktop", "300,92,720,960"}};
  // One session for both windows, kept to the end of the process as a
  // program keeps it: the desktop library stays up between them, and the
  // system libraries it loaded are not unloaded under what they hold.
  static const auto* const kept = new std::shared_ptr<ce::backend::InputSource>(CreateInput());
  const auto& input = *kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<ce::test::ScopedSetting> opener;
    if (c.opener) opener.emplace("CE_OPENER_WINDOW", c.opener);
    auto display = CreateDisplay(frame);
    ASSERT_NE(display, nullptr);
    // The window manager frames and places the window; the window draws.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
      ce::backend::InputEvent event;
      while (input->Poll(event)) {}
      input->Wait(20);
    }
    const auto state = CurrentWindowState();
    ASSERT_TRUE(state);
    const RECT usable = state->usable;
    const Frame f = state->frame;
    EXPECT_GT(f.top, 0) << "no window manager framed the window";
    ASSERT_GT(usable.right, usable.left);

    const Shot shot = ScreenOfTheDesktop(device.root(), screenW, screenH);
    ASSERT_FALSE(shot.rgb.empty()) << "no screenshot of the desktop";
    const Found top = FindColour(shot, 255, 0, 0);
    const Found bottom = FindColour(shot, 0, 0, 255);
    const LONG scale = (state->viewport.picture.right - state->viewport.picture.left) / kWidth;
    ASSERT_GE(scale, 1);
    // Each row shows whole, at the window's scale: nothing of it is cut off.
    EXPECT_EQ(top.count, kWidth * scale * scale);
    EXPECT_EQ(bottom.count, kWidth * scale * scale);
    ASSERT_TRUE(top.count > 0 && bottom.count > 0) << "the screen's top or bottom row is out of sight";
    EXPECT_EQ(bottom.box.bottom - top.box.top, kHeight * scale);
    // The picture, and around it the frame, lie inside the usable desktop.
    EXPECT_GE(top.box.left - f.left, usable.left);
    EXPECT_GE(top.box.top - f.top, usable.top);
    EXPECT_LE(bottom.box.right + f.right, usable.right);
    EXPECT_LE(bottom.box.bottom + f.bottom, usable.bottom);
    display.reset();
  }
}

}  // namespace
