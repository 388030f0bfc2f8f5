// The gallery's own script fitted to a screen: pen positions scaled with
// the skin and moved with the side of the form their control keeps to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gallery_script.h"

namespace {

struct FitCase {
  std::string line;
  int scale;
  skinner::Point position, size;  // the work area
  std::string fitted;
};

TEST(FitScript, PenPositionsFollowTheirControlOtherLinesStay) {
  const skinner::Point qvga_at{0, 26}, vga_at{0, 52};
  const std::vector<FitCase> cases = {
      // The skin's own 240x320 screen: nothing moves.
      {"tap 40 64", 1, qvga_at, {240, 268}, "tap 40 64"},
      {"tap 200 228  # bottom right", 1, qvga_at, {240, 268}, "tap 200 228  # bottom right"},
      // 240x400: the bottom row keeps to the work area's foot, a centred
      // form comes down by half the extra height.
      {"tap 40 64", 1, qvga_at, {240, 348}, "tap 40 64"},
      {"tap 121 220  # bottom", 1, qvga_at, {240, 348}, "tap 121 300  # bottom"},
      {"tap 120 194  # middle", 1, qvga_at, {240, 348}, "tap 120 234  # middle"},
      // 480x800 at 192 dpi: twice the size below a bar twice as high.
      {"tap 40 64", 2, vga_at, {480, 696}, "tap 80 128"},
      {"down 158 239  # bottom", 2, vga_at, {480, 696}, "down 316 638  # bottom"},
      {"hold 120 194 # middle", 2, vga_at, {480, 696}, "hold 240 468  # middle"},
      // A wider work area: "right" moves across, an odd extra rounds down.
      {"up 200 228  # bottom right", 1, qvga_at, {300, 300}, "up 260 260  # bottom right"},
      {"move 120 194  # middle", 1, qvga_at, {241, 269}, "move 120 194  # middle"},
      // Lines that are no pen position stay as they are.
      {"# bottom", 2, vga_at, {480, 696}, "# bottom"},
      {"key end", 2, vga_at, {480, 696}, "key end"},
      {"text  tap 1 2", 2, vga_at, {480, 696}, "text  tap 1 2"},
      {"menu Quit", 2, vga_at, {480, 696}, "menu Quit"},
      {"tap 12 x  # bottom", 2, vga_at, {480, 696}, "tap 12 x  # bottom"},
      {"tap 1 2 3", 2, vga_at, {480, 696}, "tap 1 2 3"},
      // A position that would leave the int range is left for the script's
      // own reading to refuse.
      {"tap 2000000000 64", 4, vga_at, {960, 1392}, "tap 2000000000 64"},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(gallery::fit_script(c.line + "\n", c.scale, c.position, c.size), c.fitted + "\n") << c.line;
  }
}

TEST(FitScript, EveryLineIsKeptInItsPlace) {
  const std::string script = "wait 200\n\ntap 121 220  # bottom\nscreenshot gallery1.png\n";
  EXPECT_EQ(gallery::fit_script(script, 1, {0, 26}, {240, 348}),
            "wait 200\n\ntap 121 300  # bottom\nscreenshot gallery1.png\n");
}

}  // namespace
