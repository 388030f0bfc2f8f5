// The skin gallery: a form with every control of the skinned UI, built on a
// skin that skinc compiles from resources/skingallery at build time (art
// from skinart). The message button runs a second form modally over it.
// Pocket PC or Smartphone comes from the device configuration
// ("platform_type"). At a desktop it opens a window; with no display it runs
// unattended from a script (DEVICE_SCRIPT, else its own script from the data
// folder, fitted to the screen) and leaves screenshots.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ce/device.h"
#include "ce/windows.h"
#include "ce/winmain.h"
#include "gallery_form.h"
#include "gallery_script.h"
#include "runtime/program_harness.h"
#include "skinner/device_caps.h"

namespace {

constexpr const wchar_t* kDeviceSkin = L"\\skingallery.zip";

// Puts the built skin where the device's file calls find it.
bool InstallSkin() {
  const auto bytes = harness::ReadHostFile(harness::DataFolder() + "/skingallery/skingallery.zip");
  if (bytes.empty()) {
    std::fprintf(stderr, "skingallery: missing data: skingallery/skingallery.zip\n");
    return false;
  }
  HANDLE file = CreateFileW(kDeviceSkin, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "skingallery: could not write the skin to the device\n");
    return false;
  }
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// With no display and no script, the gallery starts again on its own script
// (the phone's on a Smartphone), its pen positions fitted to this screen
// and the skin's scale on it.
void RunFittedScript(skinner::Properties& skin) {
  const char* name = skinner::is_smartphone() ? "skingallery_phone.script" : "skingallery.script";
  const std::string path = harness::DataFolder() + "/skingallery/" + name;
  const std::vector<std::uint8_t> bytes = harness::ReadHostFile(path);
  if (bytes.empty()) {
    std::fprintf(stderr, "skingallery: missing data: skingallery/%s\n", name);
    return;
  }
  skinner::Point position, size;
  skinner::get_workarea(position, size, false);
  const int scale = static_cast<int>(skin.get()->get_scale());
  harness::RunOwnScriptText("skingallery", name,
                            gallery::fit_script(std::string(bytes.begin(), bytes.end()), scale, position, size), "");
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  if (!InstallSkin()) return 1;
  skinner::install_device_info();
  skinner::Properties skin;
  skin.reset(skinner::Properties::create_for_device(kDeviceSkin, skinner::get_screen_size()));
  if (!skinner::Properties::is_valid(skin)) {
    std::fprintf(stderr, "skingallery: the skin could not be read\n");
    return 1;
  }
  if (harness::WithoutDisplay() && !ce::device::Setting("script")) {
    RunFittedScript(skin);
    return 1;
  }
  // On a screen whose work area none of a form's variants fits there would
  // be nothing to show but an empty work area: the person is told, as the
  // recorder tells of a skin it cannot use, and the gallery ends.
  if (!gallery::skin_fits_screen(skin)) {
    const skinner::Point screen = skinner::get_screen_size();
    const std::wstring text = L"No form of the skin fits this " + std::to_wstring(screen.x) + L"x" +
                              std::to_wstring(screen.y) + L" screen: the skin gallery needs a larger one.";
    MessageBoxW(nullptr, text.c_str(), L"Warning", MB_OK);
    return 0;
  }
  gallery::GalleryForm form(&skin);
  form.run();
  return 0;
}

// The gallery takes no arguments; --help describes it without starting the device.
int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: skingallery\n"
      "  a form with every control of the skinned UI and a message form over it;\n"
      "  DEVICE_PLATFORM_TYPE=Smartphone shows the phone's soft keys. With\n"
      "  DEVICE_BACKEND=headless it runs unattended: its own script, fitted to\n"
      "  the screen, or DEVICE_SCRIPT=FILE.\n";
  if (const std::optional<int> answered = harness::AnswerCommandLine(argc, argv, kUsage, harness::Takes::kNothing))
    return *answered;
  return ce::RunProgram(argc, argv, WinMain);
}
