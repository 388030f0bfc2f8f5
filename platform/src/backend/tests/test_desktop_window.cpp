// The desktop window on a real desktop with a window manager: a virtual X
// server with a light window manager, as the CTest runs it
// (tests/on_a_window_manager.sh). Elsewhere these tests skip.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/display.h"
#include "backend/input.h"
#include "backend/sdl/sdl_backend.h"
#include "ce/winbase.h"
#include "ce/winuser.h"
#include "child_process.h"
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
// How long a wait for the window, the server or the other program goes on:
// it only tells a hang, so it is many times what a step takes under the
// sanitizers on a machine loaded many times over (which was seen to be
// more than half a minute).
constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(180);

struct Shot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// The device screen of a test: white, its top row red and its bottom row
// blue.
struct TestScreen {
  std::vector<std::uint16_t> pixels;
  std::shared_ptr<const ce::gdi::PixelFormat> format = ce::gdi::PixelFormat::Rgb565();
  ce::gdi::Surface frame;

  TestScreen() : pixels(static_cast<std::size_t>(kWidth) * kHeight, kWhite) {
    for (int x = 0; x < kWidth; ++x) {
      pixels[static_cast<std::size_t>(x)] = kRed;
      pixels[static_cast<std::size_t>(kHeight - 1) * kWidth + x] = kBlue;
    }
    frame.origin = reinterpret_cast<BYTE*>(pixels.data());
    frame.colStep = 2;
    frame.rowStep = kWidth * 2;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.format = format.get();
  }
};

// The session's input, one for the whole test program, kept to the end of
// the process as a program keeps it: the desktop library stays up between
// windows, and the system libraries it loaded are not unloaded under what
// they hold.
ce::backend::InputSource& TheInput() {
  static const auto* const kept = new std::shared_ptr<ce::backend::InputSource>(CreateInput());
  return **kept;
}

std::string Describe(const ce::backend::InputEvent& event) {
  char text[64];
  switch (event.kind) {
    case ce::backend::InputKind::KeyDown:
      std::snprintf(text, sizeof text, "key down 0x%02x%s", event.key, event.repeat ? " repeat" : "");
      return text;
    case ce::backend::InputKind::KeyUp:
      std::snprintf(text, sizeof text, "key up 0x%02x", event.key);
      return text;
    case ce::backend::InputKind::Focus:
      return "focus";
    default:
      return "other";
  }
}

// Takes the window's events until `done` holds of those taken so far, or
// the limit passes.
void PumpUntil(ce::backend::InputSource& input, std::vector<std::string>& seen, const std::function<bool()>& done,
               std::chrono::milliseconds limit = kPatience) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < until) {
    ce::backend::InputEvent event;
    while (input.Poll(event)) seen.push_back(Describe(event));
    if (!done()) input.Wait(20);
  }
}

// Takes the window's events for a while.
void PumpFor(ce::backend::InputSource& input, std::vector<std::string>& seen, std::chrono::milliseconds time) {
  const auto never = [] { return false; };
  PumpUntil(input, seen, never, time);
}

// Runs a shell command (xdotool's) while the window goes on taking its
// events, as a program's does while a person acts; its output.
std::string RunWhilePumping(const std::string& command, ce::backend::InputSource& input,
                            std::vector<std::string>& seen) {
  std::atomic<bool> ended{false};
  std::string output;
  std::thread runner([&] {
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
      ::pclose(pipe);
    }
    ended = true;
    input.Wake();
  });
  PumpUntil(
      input, seen, [&] { return ended.load(); }, std::chrono::minutes(2));
  runner.join();
  return output;
}

// The X window of a program's desktop window, once it shows; empty when
// none shows. Asked again until it shows: a search fails as a whole when a
// window it walks past goes away meanwhile.
std::string WindowOfProcess(pid_t pid, ce::backend::InputSource& input, std::vector<std::string>& seen) {
  const std::string command = "xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null | head -n 1";
  const auto until = std::chrono::steady_clock::now() + kPatience;
  std::string found;
  while (found.empty() && std::chrono::steady_clock::now() < until) {
    found = RunWhilePumping(command, input, seen);
    while (!found.empty() && (found.back() == '\n' || found.back() == ' ')) found.pop_back();
    if (found.empty()) PumpFor(input, seen, std::chrono::milliseconds(100));
  }
  return found;
}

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

// The desktop window's tests under a window manager; elsewhere they skip.
class DesktopWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("CE_TEST_WINDOW_MANAGER") == nullptr) GTEST_SKIP() << "runs under a window manager only";
  }

  // Opens this program's window, then starts the test child `child`, which
  // opens a window of its own and says "ready"; fails the test unless both
  // windows show.
  void OpenBesideAnother(const char* child) {
    ce::backend::InputSource& input = TheInput();
    display = CreateDisplay(screen.frame);
    ASSERT_NE(display, nullptr);
    own = WindowOfProcess(::getpid(), input, seen);
    ASSERT_FALSE(own.empty()) << "this program's window does not show";
    ASSERT_TRUE(other.Start(child));
    ASSERT_EQ(other.ReadLine(), "ready");
    theirs = WindowOfProcess(other.pid(), input, seen);
    ASSERT_FALSE(theirs.empty()) << "the other program's window does not show";
  }

  TestScreen screen;
  std::unique_ptr<ce::backend::Display> display;  // this program's window, on screen
  std::vector<std::string> seen;                  // its events, as Describe gives them
  std::string own;                                // its X window
  ce::test::ChildProcess other;                   // the other program
  std::string theirs;                             // its X window
};

// The window opens, frame and all, inside the desktop's usable area, and the
// desktop's screenshot shows the device screen whole, its soft-key row
// included: alone (centred), and started from a program whose window stands
// low on the desktop (cascaded over it).
TEST_F(DesktopWindow, TheWholeWindowLiesInsideTheUsableDesktop) {
  const char* size = std::getenv("CE_TEST_SCREEN_SIZE");  // "WxH", the X screen
  int screenW = 0, screenH = 0;
  ASSERT_TRUE(size && std::sscanf(size, "%dx%d", &screenW, &screenH) == 2);
  ce::test::TempDevice device;
  TestScreen screen;

  struct Case {
    const char* what;
    const char* opener;  // the opener's window, "left,top,width,height"
  };
  const Case cases[] = {{"alone", nullptr}, {"cascaded over a window low on the desktop", "300,92,720,960"}};
  ce::backend::InputSource& input = TheInput();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<ce::test::ScopedSetting> opener;
    if (c.opener) opener.emplace("CE_OPENER_WINDOW", c.opener);
    auto display = CreateDisplay(screen.frame);
    ASSERT_NE(display, nullptr);
    // The window manager frames and places the window, and the window draws:
    // its rows show whole on the desktop once both are done, however long a
    // busy machine takes (a window cut off never shows them whole).
    std::optional<ce::backend::sdl::WindowState> state;
    Shot shot;
    Found top, bottom;
    LONG scale = 0;
    const auto until = std::chrono::steady_clock::now() + kPatience;
    do {
      PumpFor(input, seen, std::chrono::milliseconds(200));
      state = CurrentWindowState();
      if (!state || state->frame.top <= 0) continue;
      scale = (state->viewport.picture.right - state->viewport.picture.left) / kWidth;
      shot = ScreenOfTheDesktop(device.root(), screenW, screenH);
      top = FindColour(shot, 255, 0, 0);
      bottom = FindColour(shot, 0, 0, 255);
    } while ((top.count != kWidth * scale * scale || bottom.count != kWidth * scale * scale) &&
             std::chrono::steady_clock::now() < until);
    ASSERT_TRUE(state);
    const RECT usable = state->usable;
    const Frame f = state->frame;
    EXPECT_GT(f.top, 0) << "no window manager framed the window";
    ASSERT_GT(usable.right, usable.left);
    ASSERT_FALSE(shot.rgb.empty()) << "no screenshot of the desktop";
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

std::string PumpSignal() { return std::string(std::getenv("DEVICE_ROOT")) + "/pump"; }

// Another program with a desktop window of its own: its first picture
// drawn and its screen whole, the window shows and takes its place, as a
// program's does once it has drawn its first screen; then, after a busy
// while with `busy` (it takes none of the window's events until told to,
// PumpSignal), it reports the keys its window takes, pressed and released.
int AnotherProgram(bool busy) {
  TestScreen screen;
  ce::backend::InputSource& input = TheInput();
  auto display = CreateDisplay(screen.frame);
  if (!display) return 2;
  display->Present(RECT{0, 0, kWidth, kHeight});
  input.ScreenIsWhole();
  ce::test::Report("ready");
  while (busy && ::access(PumpSignal().c_str(), F_OK) != 0) ::usleep(10000);
  for (;;) {
    ce::backend::InputEvent event;
    while (input.Poll(event)) {
      if ((event.kind == ce::backend::InputKind::KeyDown && !event.repeat) ||
          event.kind == ce::backend::InputKind::KeyUp) {
        ce::test::Report(Describe(event));
      }
    }
    input.Wait(ce::backend::kWaitForever);
  }
}

CE_TEST_CHILD(AnotherProgramsWindow) { return AnotherProgram(false); }
CE_TEST_CHILD(BusyProgramsWindow) { return AnotherProgram(true); }

// A key held down in another program's window while the person moves the
// focus here is not this window's: the display server goes on repeating it
// here, but none of its repeats nor its release reach the device. Once it
// is up, its next press here does.
TEST_F(DesktopWindow, AKeyHeldWhileTheFocusComesIsNotThisWindows) {
  ASSERT_NO_FATAL_FAILURE(OpenBesideAnother("AnotherProgramsWindow"));
  ce::backend::InputSource& input = TheInput();
  // Left goes down in the other window, and stays down.
  RunWhilePumping("xdotool windowactivate --sync " + theirs + " keydown Left", input, seen);
  ASSERT_EQ(other.ReadLine(), "key down 0x25") << "the other window did not take the key";
  // The focus comes here with Left still held: the server's repeats follow
  // it for a while.
  seen.clear();
  RunWhilePumping("xdotool windowactivate --sync " + own, input, seen);
  PumpUntil(input, seen, [&] { return std::count(seen.begin(), seen.end(), "focus") > 0; });
  ASSERT_GT(std::count(seen.begin(), seen.end(), "focus"), 0) << "the focus did not come here";
  PumpFor(input, seen, std::chrono::milliseconds(1500));
  // Released, then pressed here.
  RunWhilePumping("xdotool keyup Left key Left", input, seen);
  PumpUntil(input, seen, [&] { return std::count(seen.begin(), seen.end(), "key up 0x25") > 0; });
  std::erase(seen, "focus");
  EXPECT_EQ(seen, (std::vector<std::string>{"key down 0x25", "key up 0x25"}));
  display.reset();
}

// A key the person presses in a window right after giving it the focus is
// the window's, however late its program takes the two: the desktop
// library's keyboard state, read as the focus is taken, already shows the
// key down then, as if it had been pressed in another window.
TEST_F(DesktopWindow, AKeyPressedAsTheFocusComesIsThisWindowsThoughItsProgramIsBusy) {
  ASSERT_NO_FATAL_FAILURE(OpenBesideAnother("BusyProgramsWindow"));
  ce::backend::InputSource& input = TheInput();
  RunWhilePumping("xdotool windowactivate --sync " + own, input, seen);
  RunWhilePumping("xdotool windowactivate --sync " + theirs + " keydown Left", input, seen);
  std::ofstream(PumpSignal()).put('\n');
  const std::string down = other.ReadLine();
  RunWhilePumping("xdotool keyup Left", input, seen);
  EXPECT_EQ(down, "key down 0x25") << "the key pressed as the focus came was lost";
  EXPECT_EQ(other.ReadLine(), "key up 0x25");
  std::remove(PumpSignal().c_str());
}

// Where a window stands on the X screen, frame excluded, as the server
// says: "x,y"; empty when it cannot tell.
std::string PlaceOnTheScreen(const std::string& window, ce::backend::InputSource& input,
                             std::vector<std::string>& seen) {
  std::string place = RunWhilePumping(
      "xdotool getwindowgeometry --shell " + window + " | sed -n 's/^[XY]=//p' | paste -sd, -", input, seen);
  while (!place.empty() && (place.back() == '\n' || place.back() == ' ')) place.pop_back();
  return place;
}

// Out of full screen and back, by F11 and by Alt+Enter, the window comes
// back where it stood, its frame around it as before: round trip after
// round trip.
TEST_F(DesktopWindow, FullScreenRoundTripsLeaveTheWindowWhereItWas) {
  ce::test::TempDevice device;
  TestScreen screen;
  ce::backend::InputSource& input = TheInput();
  auto display = CreateDisplay(screen.frame);
  ASSERT_NE(display, nullptr);
  std::vector<std::string> seen;
  const std::string own = WindowOfProcess(::getpid(), input, seen);
  ASSERT_FALSE(own.empty()) << "the window does not show";
  RunWhilePumping("xdotool windowactivate --sync " + own, input, seen);
  const std::string before = PlaceOnTheScreen(own, input, seen);
  ASSERT_FALSE(before.empty());
  const auto fullScreen = [] { return CurrentWindowState() && CurrentWindowState()->fullScreen; };
  // The server's word on the place, asked until it gives `wanted`.
  const auto settlesAt = [&](const std::string& wanted) {
    std::string place;
    const auto until = std::chrono::steady_clock::now() + kPatience;
    do {
      PumpFor(input, seen, std::chrono::milliseconds(100));
      place = PlaceOnTheScreen(own, input, seen);
    } while (place != wanted && std::chrono::steady_clock::now() < until);
    return place;
  };
  for (int trip = 1; trip <= 5; ++trip) {
    SCOPED_TRACE("round trip " + std::to_string(trip));
    const std::string key = trip % 2 != 0 ? "F11" : "alt+Return";
    RunWhilePumping("xdotool key " + key, input, seen);
    PumpUntil(input, seen, fullScreen);
    ASSERT_TRUE(fullScreen()) << key << " did not fill the screen";
    RunWhilePumping("xdotool key " + key, input, seen);
    PumpUntil(input, seen, [&] { return !fullScreen(); });
    ASSERT_FALSE(fullScreen()) << key << " did not leave full screen";
    ASSERT_EQ(settlesAt(before), before);
  }
  display.reset();
}

// The file whose making tells the program with a box to show it.
std::string BoxSignal() { return std::string(std::getenv("DEVICE_ROOT")) + "/show-the-box"; }

LRESULT CALLBACK BoxProgramProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && ::access(BoxSignal().c_str(), F_OK) == 0) {
    KillTimer(hwnd, 1);
    MessageBoxW(hwnd, L"Nothing shows this document.", L"Documents", MB_OK);
    ce::test::Report("answered");
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A program on the desktop back end with a window of its own, that shows a
// message box once told to (BoxSignal), as a plug-in of the home screen
// does when another program asks it for its help.
CE_TEST_CHILD(ProgramWithABox) {
  ::setenv("DEVICE_BACKEND", "sdl", 1);  // test programs run headless otherwise
  WNDCLASSW wc{};
  wc.lpfnWndProc = BoxProgramProc;
  wc.lpszClassName = L"BoxProgram";
  if (!RegisterClassW(&wc)) return 2;
  HWND window = CreateWindowExW(0, L"BoxProgram", L"Box program", WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                nullptr, nullptr);
  if (window == nullptr) return 3;
  SetTimer(window, 1, 50, nullptr);
  ce::test::Report("ready");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  DestroyWindow(window);
  return 0;
}

// A message box of a program whose window stands behind another's comes to
// the front, with the keyboard: the person sees it and answers it there.
TEST_F(DesktopWindow, AMessageBoxComesToTheFrontOfTheDesktop) {
  ASSERT_NO_FATAL_FAILURE(OpenBesideAnother("ProgramWithABox"));
  ce::backend::InputSource& input = TheInput();
  // This window in front, the other program's behind it.
  RunWhilePumping("xdotool windowactivate --sync " + own, input, seen);
  // The window in front, as the window manager says; asked again when it
  // has none to say for a moment (while windows change).
  const auto active = [&] {
    std::string window;
    for (int ask = 0; ask < 50 && window.empty(); ++ask) {
      window = RunWhilePumping("xdotool getactivewindow 2>/dev/null", input, seen);
      while (!window.empty() && window.back() == '\n') window.pop_back();
    }
    return window;
  };
  ASSERT_EQ(active(), own);

  std::ofstream(BoxSignal()).put('\n');
  std::string front = active();
  for (const auto until = std::chrono::steady_clock::now() + kPatience;
       front != theirs && std::chrono::steady_clock::now() < until; front = active()) {
    PumpFor(input, seen, std::chrono::milliseconds(100));
  }
  ASSERT_EQ(front, theirs) << "the box stays behind this window";
  // Enter, where the person is now, answers the box.
  RunWhilePumping("xdotool key Return", input, seen);
  EXPECT_EQ(other.ReadLine(), "answered");
  std::remove(BoxSignal().c_str());
  display.reset();
}

std::string DrawSignal() { return std::string(std::getenv("DEVICE_ROOT")) + "/draw"; }

// Takes the window's events for good, as a program waiting for what comes.
[[noreturn]] void WaitForGood(ce::backend::InputSource& input) {
  for (;;) {
    ce::backend::InputEvent event;
    while (input.Poll(event)) {}
    input.Wait(ce::backend::kWaitForever);
  }
}

// The tests on a desktop without a window manager (a white one,
// CE_TEST_NO_WINDOW_MANAGER giving its size); elsewhere they skip.
class DesktopWindowAlone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* size = std::getenv("CE_TEST_NO_WINDOW_MANAGER");  // "WxH", the X screen
    if (size == nullptr) GTEST_SKIP() << "runs on a desktop without a window manager only";
    ASSERT_EQ(std::sscanf(size, "%dx%d", &screenW, &screenH), 2);
  }

  int screenW = 0;
  int screenH = 0;
};

// How long a start goes on before the test looks at the desktop: longer
// than a window waits for its program's first picture while the program
// has nothing else to do.
constexpr auto kStartShown = std::chrono::seconds(2);

// The screen of a program whose start takes a while: nothing drawn yet, its
// first picture (TestScreen's) drawn once told to (DrawSignal).
struct StartingScreen {
  StartingScreen() {
    std::swap(picture, screen.pixels);
    screen.frame.origin = reinterpret_cast<BYTE*>(screen.pixels.data());
  }
  // Says the window opened; the start goes on from here.
  void Opened() {
    ce::test::Report("opened");
    shown = std::chrono::steady_clock::now() + kStartShown;
  }
  // Says, once, that the start has gone on for kStartShown.
  void SayWhenAWhile() {
    if (told || std::chrono::steady_clock::now() < shown) return;
    ce::test::Report("a while");
    told = true;
  }
  // Draws the first picture and says so.
  void Draw(ce::backend::Display& display) {
    screen.pixels = picture;
    display.Present(RECT{0, 0, kWidth, kHeight});
    ce::test::Report("drawn");
  }

  TestScreen screen;
  std::vector<std::uint16_t> picture = std::vector<std::uint16_t>(screen.pixels.size(), 0);
  std::chrono::steady_clock::time_point shown;
  bool told = false;
};

// A program whose start takes a while, busy on its window thread: nothing
// of the window's is taken meanwhile. It draws its first picture once told
// to, then waits for what comes.
CE_TEST_CHILD(ProgramStartingSlowly) {
  StartingScreen starting;
  ce::backend::InputSource& input = TheInput();
  auto display = CreateDisplay(starting.screen.frame);
  if (!display) return 2;
  starting.Opened();
  while (::access(DrawSignal().c_str(), F_OK) != 0) {
    starting.SayWhenAWhile();
    ::usleep(10000);
  }
  starting.Draw(*display);
  WaitForGood(input);
}

// The same start made by another thread of the program while the window
// thread waits for it, taking the window's events meanwhile.
CE_TEST_CHILD(ProgramStartingOnAnotherThread) {
  StartingScreen starting;
  ce::backend::InputSource& input = TheInput();
  auto display = CreateDisplay(starting.screen.frame);
  if (!display) return 2;
  starting.Opened();
  std::atomic<bool> started{false};
  const LPTHREAD_START_ROUTINE start = [](LPVOID done) -> DWORD {
    while (::access(DrawSignal().c_str(), F_OK) != 0) ::usleep(10000);
    static_cast<std::atomic<bool>*>(done)->store(true);
    return 0;
  };
  HANDLE thread = CreateThread(nullptr, 0, start, &started, 0, nullptr);
  if (thread == nullptr) return 3;
  while (!started.load()) {
    starting.SayWhenAWhile();
    input.Wait(20);
  }
  CloseHandle(thread);
  starting.Draw(*display);
  WaitForGood(input);
}

// A program's window stays out of sight until the program has drawn its
// first picture, then shows that picture: the person never sees a black
// window waiting for the program to start, however long the start takes,
// made on the window thread or on another while the window thread waits.
TEST_F(DesktopWindowAlone, NothingShowsBeforeTheFirstPictureWhichThenShows) {
  for (const char* child : {"ProgramStartingSlowly", "ProgramStartingOnAnotherThread"}) {
    SCOPED_TRACE(child);
    ce::test::TempDevice device;
    ce::test::ChildProcess program;
    ASSERT_TRUE(program.Start(child));
    ASSERT_EQ(program.ReadLine(), "opened");
    ASSERT_EQ(program.ReadLine(), "a while");
    Shot shot = ScreenOfTheDesktop(device.root(), screenW, screenH);
    ASSERT_FALSE(shot.rgb.empty()) << "no screenshot of the desktop";
    EXPECT_EQ(FindColour(shot, 0, 0, 0).count, 0) << "a black window shows before the program drew";

    std::ofstream(DrawSignal()).put('\n');
    ASSERT_EQ(program.ReadLine(), "drawn");
    // Shown by the program's next turn with the desktop; looked at until then.
    Found top, bottom;
    for (const auto until = std::chrono::steady_clock::now() + kPatience;
         (top.count == 0 || bottom.count == 0) && std::chrono::steady_clock::now() < until;) {
      shot = ScreenOfTheDesktop(device.root(), screenW, screenH);
      top = FindColour(shot, 255, 0, 0);
      bottom = FindColour(shot, 0, 0, 255);
    }
    ASSERT_GT(top.count, 0) << "the program's picture does not show";
    ASSERT_GT(bottom.count, 0) << "the program's picture does not show whole";
    // Nothing else of the window: no band kept for a frame that never came.
    const Found black = FindColour(shot, 0, 0, 0);
    EXPECT_EQ(black.count, 0) << "black bands beside the picture";
    std::remove(DrawSignal().c_str());
  }
}

// A program that opens its screen and never draws on it, waiting for what
// comes: it never says its screen is whole.
CE_TEST_CHILD(ProgramNeverDrawing) {
  TestScreen screen;
  std::fill(screen.pixels.begin(), screen.pixels.end(), 0);
  ce::backend::InputSource& input = TheInput();
  auto display = CreateDisplay(screen.frame);
  if (!display) return 2;
  ce::test::Report("opened");
  WaitForGood(input);
}

// A window waits hidden for its program's first whole screen, but not for
// good: one whose program never draws (nor says its screen is whole) shows
// once the program has waited a while, its black screen on the white desktop.
TEST_F(DesktopWindowAlone, AProgramThatNeverDrawsStillGetsItsWindowShown) {
  ce::test::TempDevice device;
  ce::test::ChildProcess program;
  ASSERT_TRUE(program.Start("ProgramNeverDrawing"));
  ASSERT_EQ(program.ReadLine(), "opened");
  Found black;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       black.count < kWidth * kHeight && std::chrono::steady_clock::now() < until;) {
    black = FindColour(ScreenOfTheDesktop(device.root(), screenW, screenH), 0, 0, 0);
  }
  EXPECT_GE(black.count, kWidth * kHeight) << "the window of a program that never draws does not show";
}

// A program started in a window on a device whose registry file is damaged
// says so on the screen, in a box the person answers, before it goes on:
// standard error is out of a person's sight at a desktop.
TEST_F(DesktopWindow, ADamagedRegistryIsSaidOnTheScreen) {
  const char* size = std::getenv("CE_TEST_SCREEN_SIZE");
  int screenW = 0, screenH = 0;
  ASSERT_TRUE(size && std::sscanf(size, "%dx%d", &screenW, &screenH) == 2);
  ce::backend::InputSource& input = TheInput();
  std::vector<std::string> seen;
  for (const bool asFifo : {false, true}) {
    SCOPED_TRACE(asFifo ? "a FIFO for the registry file" : "garbage in the registry file");
    ce::test::TempDevice device;
    ASSERT_EQ(::mkdir((device.root() + "/.runtime").c_str(), 0755), 0);
    const std::string file = device.root() + "/.runtime/registry.dat";
    if (asFifo) {
      ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    } else {
      std::ofstream(file) << "not a registry at all\n";
    }

    // The device's test program, in a window of its own; its first line is
    // its process id.
    const std::string command =
        "echo $$; DEVICE_BACKEND=sdl exec '" CE_CHILD_PROGRAM_FOLDER "/Child' window Program 2>&1";
    FILE* program = ::popen(command.c_str(), "r");
    ASSERT_NE(program, nullptr);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, program), nullptr);
    const pid_t pid = static_cast<pid_t>(std::atol(line));
    ASSERT_GT(pid, 0);
    const std::string window = WindowOfProcess(pid, input, seen);
    EXPECT_FALSE(window.empty()) << "the program's window does not show";

    // The box's caption bar shows in the window.
    long caption = 0;
    for (const auto until = std::chrono::steady_clock::now() + kPatience;
         !window.empty() && caption == 0 && std::chrono::steady_clock::now() < until;) {
      PumpFor(input, seen, std::chrono::milliseconds(200));
      // Navy, as the device screen's 16 bits give it back.
      caption = FindColour(ScreenOfTheDesktop(device.root(), screenW, screenH), 0, 0, 132).count;
    }
    EXPECT_GT(caption, 0) << "no box on the screen";
    ::kill(pid, SIGKILL);
    std::string said;
    while (std::fgets(line, sizeof line, program)) said += line;
    ::pclose(program);
    EXPECT_NE(said.find("Registry: The device's registry file is damaged"), std::string::npos) << said;
  }
}

}  // namespace
