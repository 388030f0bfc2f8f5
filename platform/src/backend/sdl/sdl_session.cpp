#include "backend/sdl/sdl_session.h"

#include "backend/sdl/desktop_glue.h"
#include "backend/sdl/window_manager.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "gdi/rows.h"
#include "kernel/debug_output.h"
#include "kernel/device.h"
#include "kernel/process.h"
#include "kernel/wait.h"

namespace ce::backend::sdl {
namespace {

// Drawing through the screen presents every change; the window is redrawn
// at most this often, and whatever is left over when the program next looks
// for input.
constexpr auto kRenderInterval = std::chrono::milliseconds(8);
// A size the person is still dragging is written once it has rested this long.
constexpr auto kSaveDelay = std::chrono::milliseconds(500);
// A window whose program never says its screen is whole (one that draws
// through the back end alone, or never looks for input with nothing left to
// do) shows once its window thread has waited this long in all: time the
// program spends busy starting does not count.
constexpr auto kShowAfterWaiting = std::chrono::milliseconds(1000);
// How often a hidden window's thread, waiting, looks whether the program
// has something else going on.
constexpr auto kIdleLook = std::chrono::milliseconds(100);
// How long the showing waits for the server to map the window before the
// window thread goes back to its events; the window shows when the map comes.
constexpr auto kMapWait = std::chrono::milliseconds(250);

// The key codes below are the USB usage numbers the key map is written in.
static_assert(SDL_SCANCODE_A == 4 && SDL_SCANCODE_1 == 30 && SDL_SCANCODE_0 == 39);
static_assert(SDL_SCANCODE_RETURN == 40 && SDL_SCANCODE_ESCAPE == 41 && SDL_SCANCODE_F1 == 58);
static_assert(SDL_SCANCODE_F11 == kScancodeF11 && SDL_SCANCODE_UP == 82 && SDL_SCANCODE_KP_ENTER == 88);
static_assert(SDL_SCANCODE_KP_0 == 98 && SDL_SCANCODE_APPLICATION == 101 && SDL_SCANCODE_RGUI == 231);
static_assert(SDL_NUM_SCANCODES == kScancodeCount);

struct Registry {
  std::mutex lock;
  std::weak_ptr<Session> session;
};

Registry& TheRegistry() {
  static auto* registry = new Registry;  // never destroyed: windows may close during static destruction
  return *registry;
}

std::string ProgramTitle() {
  if (auto name = ce::device::Setting("program_name"); name && !name->empty()) return *name;
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "Device";
  std::string exe(path, static_cast<std::size_t>(n));
  exe = exe.substr(exe.rfind('/') + 1);
  if (const auto dot = exe.rfind('.'); dot != std::string::npos && dot > 0) exe.resize(dot);
  return exe.empty() ? "Device" : exe;
}

void LogDriversOnce(SDL_Renderer* renderer) {
  static std::atomic<bool> logged{false};
  if (logged.exchange(true)) return;
  SDL_RendererInfo info{};
  const char* rendererName = renderer && SDL_GetRendererInfo(renderer, &info) == 0 ? info.name : "none";
  const char* audio = SDL_WasInit(SDL_INIT_AUDIO) ? SDL_GetCurrentAudioDriver() : nullptr;
  ce::kernel::Diagnostic("platform: SDL video driver \"%s\" (renderer \"%s\"), audio driver \"%s\"",
                         SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none", rendererName,
                         audio ? audio : "not started");
}

// Whether the desktop library found a display. With none it settles on a
// driver that draws into memory; that is only right when asked for by name
// (SDL_VIDEODRIVER), as the tests do.
bool OnADisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  const std::string_view name = driver;
  if (name != "offscreen" && name != "dummy") return true;
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return asked != nullptr && *asked != 0;
}

bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RECT Union(const RECT& a, const RECT& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// The variable that tells a started program where the window of the program
// that started it is: "left,top,width,height" in window units.
constexpr std::string_view kOpenerVariable = "CE_OPENER_WINDOW";

std::vector<std::string> OpenerVariables() {
  const auto session = Session::Running();
  const auto place = session ? session->Place() : std::nullopt;
  if (!place) return {};
  return {std::string(kOpenerVariable) + "=" + std::to_string(place->left) + "," + std::to_string(place->top) + "," +
          std::to_string(place->right - place->left) + "," + std::to_string(place->bottom - place->top)};
}

std::optional<RECT> OpenerWindow() {
  const char* text = std::getenv(std::string(kOpenerVariable).c_str());
  if (text == nullptr) return std::nullopt;
  int x = 0, y = 0, w = 0, h = 0;
  char extra = 0;
  if (std::sscanf(text, "%d,%d,%d,%d%c", &x, &y, &w, &h, &extra) != 4 || w <= 0 || h <= 0 || w > kMaxRememberedSize ||
      h > kMaxRememberedSize || std::abs(x) > kMaxRememberedSize || std::abs(y) > kMaxRememberedSize) {
    return std::nullopt;
  }
  return RECT{x, y, x + w, y + h};
}

// The usable part of a display (without the desktop's panels), in desktop
// coordinates; empty when the desktop does not say.
RECT UsableDesktop(int display) {
  SDL_Rect bounds{};
  if (SDL_GetDisplayUsableBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return RECT{};
  return RECT{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
}

int MillisecondsUntil(std::chrono::steady_clock::time_point when) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// The desktop library, handling the server's events, asks the server more
// (the keyboard's modifiers as the window takes the focus) and uses the
// answer unchecked: one that never came, the connection broken meanwhile,
// crashes it. Its reading of events is left where the break is found
// (UnlessLost).

// One event from the desktop library; false when there is none or the
// connection broke while it read them.
bool PollUnlessLost(SDL_Event& event) {
  struct Poll {
    SDL_Event* event;
    int got;
  } poll{&event, 0};
  const auto call = [](void* data) {
    auto* p = static_cast<Poll*>(data);
    p->got = SDL_PollEvent(p->event);
  };
  return UnlessLost(call, &poll) && poll.got != 0;
}

void PumpUnlessLost() {
  UnlessLost([](void* /*data*/) { SDL_PumpEvents(); }, nullptr);
}

}  // namespace

std::shared_ptr<Session> Session::Get() {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  if (auto session = registry.session.lock()) return session;
  // Ctrl+C in the terminal ends the program as it always does; the desktop
  // library would otherwise turn it into a quit request.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The X server's end or a refused request, from the library's start on,
  // never ends the program by the X client library's own handlers.
  SurviveXErrors();
  const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (started) SurviveXErrors();
  if (!started || !OnADisplay()) {
    // A program asked to show a window with no desktop to show it on would
    // run unseen and never end: it stops here, saying why.
    if (started) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      ce::kernel::Diagnostic(
          "platform: no display found (neither DISPLAY nor WAYLAND_DISPLAY names one that answers). "
          "Set DEVICE_BACKEND=headless to run without a window.");
    } else {
      ce::kernel::Diagnostic("platform: no display found: %s. Set DEVICE_BACKEND=headless to run without a window.",
                             SDL_GetError());
    }
    std::fflush(nullptr);
    // Nothing of the program has run yet; no exit handler is to run with
    // the platform's locks held.
    std::_Exit(1);
  }
  // The window is drawn without the GL library: the device's small screen
  // needs none, and the GL library's calls crash the process when the X
  // server goes away under them. Set where it is unset, so that a person
  // can still ask for another renderer (SDL_RENDER_DRIVER).
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver != nullptr && std::string_view(driver) == "x11") {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  auto session = std::make_shared<Session>();
  registry.session = session;
  return session;
}

std::shared_ptr<Session> Session::Running() {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  return registry.session.lock();
}

namespace {

// Whether the video driver takes events from a desktop (not the dummy or
// offscreen drivers, which only see what is pushed).
bool DriverHasHostEvents() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  const std::string_view name = driver;
  return name != "offscreen" && name != "dummy";
}

}  // namespace

Session::Session() : owner_(std::this_thread::get_id()), hostEvents_(DriverHasHostEvents()) {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    ce::kernel::Diagnostic("platform: cannot make the window thread's wake-up (%s); it looks every few milliseconds",
                           std::strerror(errno));
  }
  wakeEvent_ = SDL_RegisterEvents(1);
  if (hostEvents_) WatchHostKeys();
  const std::string scale = ce::device::SettingOr("window_scale", "auto");
  if (const auto mode = ParseScaleMode(scale)) {
    mode_ = *mode;
  } else {
    ce::kernel::Diagnostic("platform: device setting window_scale = \"%s\" is not auto, 1 to 4 or fit; using auto",
                           scale.c_str());
  }
  const std::string filter = ce::device::SettingOr("window_filter", "");
  smooth_ = !mode_.automatic && mode_.scale == 0;
  if (filter == "smooth") {
    smooth_ = true;
  } else if (filter == "nearest") {
    smooth_ = false;
  } else if (!filter.empty()) {
    ce::kernel::Diagnostic("platform: device setting window_filter = \"%s\" is not nearest or smooth", filter.c_str());
  }
  for (const std::string& problem : keys_.Apply(ce::device::SettingOr("keymap", ""))) {
    ce::kernel::Diagnostic("platform: %s; the entry is ignored", problem.c_str());
  }
}

Session::~Session() {
  if (window_) CloseWindow(windowOwner_);
  if (x_) StopWatching(*x_);
  // Closing a broken connection would break the library's other one too,
  // which ends the process.
  if (!Lost()) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool Session::OpenWindow(const gdi::Surface& frame, const void* owner) {
  if (!OnOwnerThread()) {
    ce::kernel::Diagnostic("platform: the desktop window must be opened on the program's window thread");
    return false;
  }
  if (frame.width <= 0 || frame.height <= 0 || !frame.format) return false;
  if (!window_) {
    usable_ = UsableDesktop(0);
    remembered_ = RememberedWindow{ScaleModeName(mode_), 0, 0, false};
    std::optional<SIZE> saved;
    if (auto file = ReadRememberedWindow(RememberedWindowPath()); file && file->scale == remembered_.scale) {
      remembered_.fullScreen = file->fullScreen;
      saved = SIZE{file->width, file->height};
    }
    // Started from another program: over its window, as a program started
    // on the device takes the screen where the last one was. The desktop
    // tells the frame it puts around the window only once the window shows:
    // until then a usual frame stands in for it.
    placing_ = Placing{frame.width, frame.height, saved, OpenerWindow()};
    frameSeen_ = kGuessedFrame;
    WindowPlace place =
        ChooseWindowPlace(frame.width, frame.height, usable_, frameSeen_, mode_, saved, placing_.opener);
    // Hidden until the program has drawn its first picture: a window shown
    // at once stands black through the program's start.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (remembered_.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const int x = place.centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : place.at.x;
    const int y = place.centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : place.at.y;
    window_ = SDL_CreateWindow(ProgramTitle().c_str(), x, y, place.size.cx, place.size.cy, flags);
    if (window_) {
      renderer_ = SDL_CreateRenderer(window_, -1, 0);
      if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!window_ || !renderer_) {
      ce::kernel::Diagnostic("platform: cannot open the desktop window: %s", SDL_GetError());
      if (window_) SDL_DestroyWindow(window_);
      window_ = nullptr;
      return false;
    }
    hidden_ = true;
    mapAsked_ = false;
    mapped_ = false;
    background_ = false;
    awaitingWhole_ = true;
    presented_ = false;
    whole_ = false;
    waitedHidden_ = {};
    if (!x_ && (x_ = XConnectionOf(window_))) {
      // From here the window thread sleeps on the connection's socket, and
      // the connection's loss ends the program through its close.
      KeepGoingWhenLost(*x_, window_, &Session::NoteLost, &Session::NoteGone, this);
      xKnown_ = true;
    }
    SDL_SetWindowMinimumSize(window_, std::max(frame.width / 2, 1), std::max(frame.height / 2, 1));
    // A desktop without a window manager puts no frame around the window:
    // it is placed for none before it shows, and nothing waits for a frame.
    framed_ = WindowManagerRuns(window_).value_or(true);
    if (!framed_) PlaceForFrame(Frame{}, place);
    FinishPlace(place);
    ce::kernel::process::SetChildVariables(&OpenerVariables);
    // Keys are read by scancode; composed text would only hold keys back.
    SDL_StopTextInput();
    LogDriversOnce(renderer_);
    // A program usually ends without closing its screen; a size changed in
    // its last moments is still written.
    static std::once_flag atExit;
    std::call_once(atExit, [] {
      std::atexit([] {
        if (auto session = Running()) session->SavePending();
      });
    });
  }
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
  if (!texture_) {
    ce::kernel::Diagnostic("platform: cannot make the desktop window's picture: %s", SDL_GetError());
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
    return false;
  }
  SDL_SetTextureScaleMode(texture_, smooth_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  {
    std::lock_guard guard(frameLock_);
    frame_ = frame;
    converter_ = FrameConverter(*frame.format);
    const std::size_t pixels = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    taken_.assign(pixels, 0);
    row_.assign(static_cast<std::size_t>(frame.width), 0);
    staging_.assign(pixels, 0);
    dirty_ = RECT{};
    Take(RECT{0, 0, frame.width, frame.height}, true);
  }
  windowOwner_ = owner;
  Flush(true);
  return true;
}

void Session::CloseWindow(const void* owner) {
  if (!window_ || owner != windowOwner_ || !OnOwnerThread()) return;
  if (saveAt_) SaveSettings();
  ReleaseEverything();
  // With the display gone the window went with it; the library's objects
  // are left as they are, unreachable.
  if (!Lost()) {
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
  }
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  windowOwner_ = nullptr;
  hidden_ = false;
  mapAsked_ = false;
  mapped_ = false;
  background_ = false;
  awaitingWhole_ = false;
  presented_ = false;
  placeW_ = 0;
  renderPending_ = false;
  std::lock_guard guard(frameLock_);
  frame_ = gdi::Surface{};
  taken_.clear();
  row_.clear();
  staging_.clear();
  dirty_ = RECT{};
}

bool Session::Take(const RECT& area, bool all) {
  if (staging_.empty()) return false;
  const RECT r{std::max<LONG>(area.left, 0), std::max<LONG>(area.top, 0), std::min<LONG>(area.right, frame_.width),
               std::min<LONG>(area.bottom, frame_.height)};
  if (Empty(r)) return false;
  const auto count = static_cast<std::size_t>(r.right - r.left);
  RECT changed{};
  for (LONG y = r.top; y < r.bottom; ++y) {
    const std::size_t at =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(frame_.width) + static_cast<std::size_t>(r.left);
    DWORD* read = row_.data();
    DWORD* taken = taken_.data() + at;
    gdi::ReadSpan(frame_, r.left, y, count, read);
    // Only the run from the first to the last pixel that changed is
    // converted and sent on; a row that did not change costs one compare.
    std::size_t first = 0;
    std::size_t end = count;
    if (!all) {
      while (first < end && read[first] == taken[first]) ++first;
      if (first == end) continue;
      while (read[end - 1] == taken[end - 1]) --end;
    }
    std::copy(read + first, read + end, taken + first);
    converter_.Convert(read + first, end - first);
    std::copy(read + first, read + end, staging_.data() + at + first);
    changed = Union(changed, RECT{r.left + static_cast<LONG>(first), y, r.left + static_cast<LONG>(end), y + 1});
  }
  if (Empty(changed)) return false;
  dirty_ = Union(dirty_, changed);
  return true;
}

void Session::Present(const RECT& area) {
  if (Lost()) return;  // nowhere to show it
  const bool first = !presented_.exchange(true);
  {
    std::lock_guard guard(frameLock_);
    // A frame presented again unchanged costs the window nothing.
    if (!Take(area, false) && !first) return;
  }
  if (OnOwnerThread()) {
    Flush(false);
  } else {
    Wake();
  }
}

void Session::SetPowerState(ULONG state) {
  {
    std::lock_guard guard(frameLock_);
    powerState_ = state;
    powerChanged_ = true;
  }
  if (OnOwnerThread()) {
    Flush(true);
  } else {
    Wake();
  }
}

void Session::Raise() {
  raisePending_ = true;
  if (OnOwnerThread()) {
    Pump();
  } else {
    Wake();
  }
}

void Session::Flush(bool force) {
  if (!OnOwnerThread() || !texture_ || Lost()) return;
  {
    std::lock_guard guard(frameLock_);
    if (!Empty(dirty_)) {
      const SDL_Rect rect{dirty_.left, dirty_.top, dirty_.right - dirty_.left, dirty_.bottom - dirty_.top};
      const Uint32* first =
          staging_.data() + static_cast<std::size_t>(dirty_.top) * static_cast<std::size_t>(frame_.width) + dirty_.left;
      SDL_UpdateTexture(texture_, &rect, first, frame_.width * static_cast<int>(sizeof(Uint32)));
      dirty_ = RECT{};
      renderPending_ = true;
    }
    if (powerChanged_) {
      powerChanged_ = false;
      renderPending_ = true;
    }
  }
  if (hidden_) {
    // The window shows with the program's first whole screen, once the
    // server has mapped it.
    if (mapAsked_ || ShowDue()) ShowOnce();
    return;
  }
  if (renderPending_ && (force || Clock::now() - lastRender_ >= kRenderInterval)) Render();
}

bool Session::ShowDue() const { return (whole_.load() && presented_.load()) || waitedHidden_ >= kShowAfterWaiting; }

void Session::ScreenIsWhole() {
  whole_ = true;
  if (OnOwnerThread()) {
    Flush(true);
  } else {
    Wake();
  }
}

std::vector<Uint32> Session::PictureAtWindowSize(int& width, int& height) {
  const Viewport viewport = CurrentViewport();
  width = viewport.drawableWidth;
  height = viewport.drawableHeight;
  if (width <= 0 || height <= 0) return {};
  std::vector<Uint32> picture(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  std::lock_guard guard(frameLock_);
  const RECT p{std::max<LONG>(viewport.picture.left, 0), std::max<LONG>(viewport.picture.top, 0),
               std::min<LONG>(viewport.picture.right, width), std::min<LONG>(viewport.picture.bottom, height)};
  const LONG across = viewport.picture.right - viewport.picture.left;
  const LONG down = viewport.picture.bottom - viewport.picture.top;
  if (powerState_ != VideoPowerOn || staging_.empty() || across <= 0 || down <= 0) return picture;
  // Each window pixel takes the frame's pixel under its centre, as the
  // window's nearest-pixel drawing does.
  for (LONG y = p.top; y < p.bottom; ++y) {
    const LONG fromY =
        std::min<LONG>((2 * (y - viewport.picture.top) + 1) * frame_.height / (2 * down), frame_.height - 1);
    const Uint32* from = staging_.data() + static_cast<std::size_t>(fromY) * static_cast<std::size_t>(frame_.width);
    Uint32* to = picture.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (LONG x = p.left; x < p.right; ++x) {
      to[x] =
          from[std::min<LONG>((2 * (x - viewport.picture.left) + 1) * frame_.width / (2 * across), frame_.width - 1)];
    }
  }
  return picture;
}

void Session::ShowOnce() {
  if (!hidden_ || Lost()) return;
  if (!x_) {
    // The desktop library's showing, where the desktop is not X's.
    SDL_ShowWindow(window_);
    FinishShowing(false);
    return;
  }
  if (!mapAsked_) {
    mapAsked_ = true;
    awaitingWhole_ = false;
    // The X server paints a window's background as it maps it, before the
    // program's picture is drawn there: the picture is made the background,
    // so the first thing the server shows of the window is the picture.
    int width = 0, height = 0;
    const std::vector<Uint32> picture = PictureAtWindowSize(width, height);
    background_ = !picture.empty() && SetBackgroundPicture(*x_, window_, picture.data(), width, height);
    // The map is asked for here and waited for a moment; a window manager
    // that does not answer (stopped, hung, or slow under load) leaves the
    // window thread to its events, the end signals and the window's
    // destruction among them, and the window shows when the map comes.
    struct Ask {
      XConnection connection;
      SDL_Window* window;
      bool mapped;
    } ask{*x_, window_, false};
    if (Lost() || !UnlessLost(
                      [](void* data) {
                        auto* a = static_cast<Ask*>(data);
                        a->mapped = AskToMap(a->connection, a->window, static_cast<int>(kMapWait.count()));
                      },
                      &ask)) {
      return;
    }
    if (ask.mapped) mapped_ = true;
  }
  if (Lost() || (!mapped_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) == 0)) return;
  // Mapped, the desktop library's showing finds the window mapped and waits
  // for nothing; it notes the window shown.
  if (!UnlessLost([](void* window) { SDL_ShowWindow(static_cast<SDL_Window*>(window)); }, window_) || Lost()) return;
  FinishShowing(!framed_);
}

void Session::FinishShowing(bool takeFocus) {
  hidden_ = false;
  awaitingWhole_ = false;
  // A raise asked for meanwhile is the showing's: it comes to the front now
  // and takes the keyboard, not later over whatever the person did since.
  // Without a window manager nobody gives the window the keyboard as it
  // shows: it takes it itself.
  if (raisePending_.exchange(false) || takeFocus) SDL_SetWindowInputFocus(window_);
  Render();
  // Drawn, the window needs its background no more: a later resize shows
  // no stale picture tiled over it.
  if (std::exchange(background_, false) && !Lost()) ClearBackground(*x_, window_);
  if (!framed_ || remembered_.fullScreen || Lost()) return;
  // Shown, the window has its real frame: its size and place are chosen
  // again with it, so that the whole window, title bar and soft keys
  // included, lies inside the usable desktop.
  if (const std::optional<Frame> real = AwaitFrame(); real && *real != frameSeen_ && !Lost()) {
    WindowPlace place;
    PlaceForFrame(*real, place);
    FinishPlace(place);
    renderPending_ = true;
  }
}

void Session::PlaceForFrame(const Frame& frame, WindowPlace& place) {
  frameSeen_ = frame;
  const WindowPlace again =
      ChooseWindowPlace(placing_.width, placing_.height, usable_, frameSeen_, mode_, placing_.saved, placing_.opener);
  if (!remembered_.fullScreen) {
    // The desktop library waits a moment for a move or a resize to be
    // seen: one that changes nothing is not asked for.
    int width = 0, height = 0, x = 0, y = 0;
    SDL_GetWindowSize(window_, &width, &height);
    SDL_GetWindowPosition(window_, &x, &y);
    const bool resized = again.size.cx != width || again.size.cy != height;
    if (resized) SDL_SetWindowSize(window_, again.size.cx, again.size.cy);
    if (!again.centred) {
      if (again.at.x != x || again.at.y != y) SDL_SetWindowPosition(window_, again.at.x, again.at.y);
    } else if (resized) {
      SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }
  place = again;
}

void Session::FinishPlace(const WindowPlace& place) {
  remembered_.width = place.size.cx;
  remembered_.height = place.size.cy;
  written_ = placing_.saved && placing_.saved->cx == place.size.cx && placing_.saved->cy == place.size.cy;
  NotePlace();
  if (remembered_.fullScreen) {
    windowedAt_ =
        place.centred ? SDL_Point{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED} : SDL_Point{place.at.x, place.at.y};
  } else {
    SDL_GetWindowPosition(window_, &windowedAt_.x, &windowedAt_.y);
  }
}

Viewport Session::CurrentViewport() const {
  int windowWidth = 0, windowHeight = 0, drawableWidth = 0, drawableHeight = 0;
  SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
  if (SDL_GetRendererOutputSize(renderer_, &drawableWidth, &drawableHeight) != 0) {
    drawableWidth = windowWidth;
    drawableHeight = windowHeight;
  }
  return Layout(frame_.width, frame_.height, windowWidth, windowHeight, drawableWidth, drawableHeight, mode_);
}

void Session::Render() {
  renderPending_ = false;
  if (Lost()) return;
  ++renders_;
  lastRender_ = Clock::now();
  Draw();
  // The picture goes to the server here, which answers: a server gone
  // meanwhile leaves the call (UnlessLost) rather than the client library
  // going on with an answer that never came.
  UnlessLost([](void* renderer) { SDL_RenderPresent(static_cast<SDL_Renderer*>(renderer)); }, renderer_);
}

void Session::Draw() {
  const Viewport viewport = CurrentViewport();
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  bool on = false;
  {
    std::lock_guard guard(frameLock_);
    on = powerState_ == VideoPowerOn;
  }
  if (on) {
    const RECT& p = viewport.picture;
    const SDL_Rect target{p.left, p.top, p.right - p.left, p.bottom - p.top};
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  }
}

void Session::TellLost() {
  if (!Lost() || lostTold_) return;
  lostTold_ = true;
  if (lost_.load()) {
    ce::kernel::Diagnostic(
        "platform: the connection to the desktop's display broke; the program ends as its close ends it");
  } else {
    ce::kernel::Diagnostic(
        "platform: another program destroyed the window; the program ends as the window's close ends it");
  }
  // Nobody sees the window any more: the program ends through its own
  // close, and what that close would ask nobody can answer.
  InputEvent quit;
  quit.kind = InputKind::Quit;
  quit.unattended = true;
  Emit(quit);
}

void Session::Pump() {
  TellLost();
  if (Lost()) {
    // The window's size still waiting to settle is written as it would be.
    if (saveAt_ && Clock::now() >= *saveAt_) SaveSettings();
    return;
  }
  ApplyCursorShape();
  if (window_ && !hidden_ && raisePending_.exchange(false)) {
    SDL_RaiseWindow(window_);
    // The keyboard comes with it: a desktop without a window manager (or
    // one that keeps the focus where it was) would leave the keys with the
    // window of the program that asked.
    SDL_SetWindowInputFocus(window_);
  }
  SDL_Event event;
  while (PollUnlessLost(event)) Handle(event);
  Flush(false);
  if (saveAt_ && Clock::now() >= *saveAt_) SaveSettings();
  TellLost();
}

bool Session::Poll(InputEvent& event) {
  // Host events belong to the window thread; no other thread sees them.
  if (!OnOwnerThread()) return false;
  Pump();
  if (events_.empty()) return false;
  event = events_.front();
  events_.pop_front();
  return true;
}

bool Session::Wait(DWORD timeoutMs) {
  if (!OnOwnerThread()) {
    // Host events can only be taken on the window thread; elsewhere there is
    // nothing to wait for but time.
    if (timeoutMs != kWaitForever) SDL_Delay(timeoutMs);
    return false;
  }
  const bool forever = timeoutMs == kWaitForever;
  const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
  for (;;) {
    Pump();
    if (!events_.empty() || woken_.exchange(false)) return true;
    int slice = forever ? -1 : MillisecondsUntil(deadline);
    if (!forever && slice == 0) return false;
    // A hidden window draws nothing until it shows.
    if (renderPending_ && !hidden_ && !Lost()) {
      const int due = MillisecondsUntil(lastRender_ + kRenderInterval);
      slice = slice < 0 ? due : std::min(slice, due);
    }
    if (saveAt_) {
      const int due = MillisecondsUntil(*saveAt_);
      slice = slice < 0 ? due : std::min(slice, due);
    }
    if (hidden_ && !mapAsked_ && !Lost()) {
      // Not yet shown: the window thread's waiting is counted while the
      // program has nothing else going on (another thread of its own
      // making its start, however slowly, is no time to show a screen not
      // yet drawn), and the window shows once it is long enough.
      const Clock::duration left = kShowAfterWaiting - waitedHidden_;
      const int due = static_cast<int>(
          std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(left, kIdleLook)).count());
      slice = slice < 0 ? std::max(due, 1) : std::min(slice, std::max(due, 1));
      const bool idle = !ce::kernel::OthersAtWork();
      const auto before = Clock::now();
      Sleep(slice);
      if (idle && !ce::kernel::OthersAtWork()) waitedHidden_ += Clock::now() - before;
      if (ShowDue()) ShowOnce();
      continue;
    }
    Sleep(slice);
  }
}

void Session::Sleep(int slice) {
  if (hostEvents_ && !x_ && !Lost()) {
    // A desktop that is not X's: the library's own wait, which its own
    // wake-up event ends (Wake).
    SDL_Event event;
    const int got = slice < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, std::max(slice, 1));
    if (got) Handle(event);
    return;
  }
  // What woke an earlier sleep is taken; what comes from here on ends this
  // one. Each waker notes what it brings before it writes.
  std::uint64_t count = 0;
  if (wakeFd_ >= 0 && ::read(wakeFd_, &count, sizeof count) < 0) {
    // Nothing was written since: the sleep below waits for the next write.
  }
  if (woken_.load() || (Lost() && !lostTold_)) return;
  pollfd ready[2] = {{wakeFd_, POLLIN, 0}, {-1, POLLIN, 0}};
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;  // pushed, or made by the window's own calls
  if (x_ && !Lost()) {
    // The server's events read already, while the window drew or asked the
    // server something, wait in the client library: the socket would not
    // tell of them.
    if (EventsWaiting(*x_) > 0 || Lost()) return;
    ready[1].fd = x_->socket;
  }
  if (wakeFd_ < 0) slice = slice < 0 ? 10 : std::min(slice, 10);
  ::poll(ready, 2, slice);
}

void Session::Kick() {
  if (wakeFd_ < 0) return;
  const std::uint64_t one = 1;
  if (::write(wakeFd_, &one, sizeof one) < 0) {
    // The count is at its largest: the window thread wakes anyway.
  }
}

void Session::NoteLost(void* session) {
  auto* self = static_cast<Session*>(session);
  self->lost_.store(true);
  self->Kick();
}

void Session::NoteGone(void* session) {
  auto* self = static_cast<Session*>(session);
  self->gone_.store(true);
  self->Kick();
}

void Session::Wake() {
  woken_.store(true);
  Kick();
  // Where the window thread sleeps in the desktop library's own wait (not
  // an X desktop), the library's own wake-up event ends it.
  if (!hostEvents_ || xKnown_.load() || wakeEvent_ == static_cast<Uint32>(-1) || wakePosted_.exchange(true)) return;
  SDL_Event event{};
  event.type = wakeEvent_;
  if (SDL_PushEvent(&event) != 1) wakePosted_ = false;
}

BYTE Session::Modifiers(unsigned mod) {
  BYTE bits = 0;
  if (mod & KMOD_SHIFT) bits |= kModifierShift;
  if (mod & KMOD_CTRL) bits |= kModifierControl;
  if (mod & KMOD_ALT) bits |= kModifierAlt;
  return bits;
}

void Session::Handle(const SDL_Event& event) {
  if (event.type == wakeEvent_) {
    wakePosted_ = false;
    woken_ = true;
    return;
  }
  // The server's key code belongs to the key event right after its own
  // event, and to no later one.
  const int hostKeycode = std::exchange(hostKeycode_, -1);
  switch (event.type) {
    case SDL_SYSWMEVENT:
      if (window_ && TellsDestroyed(event, window_)) {
        NoteGone(this);
        break;
      }
      if (window_ && TellsMapped(event, window_)) mapped_ = true;
      HandleHostEvent(event);
      break;
    case SDL_QUIT:
      if (saveAt_) SaveSettings();
      Emit(InputEvent{});
      break;
    case SDL_WINDOWEVENT:
      if (window_ && event.window.windowID == SDL_GetWindowID(window_)) HandleWindow(event.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (window_ && event.key.windowID == SDL_GetWindowID(window_)) {
        // A key the server held down as the focus came was pressed in
        // another window: its repeats come here as presses, the desktop
        // library knowing nothing of it.
        const int scancode = event.key.keysym.scancode;
        if (event.type == SDL_KEYDOWN && hostKeycode >= 0 &&
            hostDownAtFocus_.test(static_cast<std::size_t>(hostKeycode)) && heldScancodes_.count(scancode) == 0) {
          heldElsewhere_.insert(scancode);
        }
        HandleKey(event.key);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (window_ && event.button.windowID == SDL_GetWindowID(window_) && event.button.button == SDL_BUTTON_LEFT) {
        PenButton(event.type == SDL_MOUSEBUTTONDOWN, event.button.x, event.button.y);
      }
      break;
    case SDL_MOUSEMOTION:
      if (window_ && event.motion.windowID == SDL_GetWindowID(window_)) PenMotion(event.motion.x, event.motion.y);
      break;
    default:
      break;
  }
}

void Session::HandleWindow(const SDL_WindowEvent& window) {
  switch (window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      RememberSize();
      NotePlace();
      renderPending_ = true;
      break;
    case SDL_WINDOWEVENT_MOVED:
      NotePlace();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      renderPending_ = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      ReleaseEverything();
      hostDownAtFocus_.reset();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: {
      // A key already down was pressed while another window had the focus:
      // the desktop goes on repeating it here, but it was never pressed on
      // this device, and its repeats and release are not this window's.
      heldElsewhere_.clear();
      // Where the server tells, its key map as the focus came decides, key
      // event by key event. The desktop library's keyboard state is newer
      // than this event: a key pressed here right after the focus came,
      // still queued behind it, already shows as down.
      if (!serverTellsKeys_) {
        int count = 0;
        const Uint8* state = SDL_GetKeyboardState(&count);
        for (int scancode = 0; state && scancode < count; ++scancode) {
          if (state[scancode] && heldScancodes_.count(scancode) == 0) heldElsewhere_.insert(scancode);
        }
      }
      for (const int scancode : std::exchange(simulatedHeld_, {})) heldElsewhere_.insert(scancode);
      // The window the person now sees in front takes the device's keys.
      InputEvent event;
      event.kind = InputKind::Focus;
      Emit(event);
      break;
    }
    default:
      break;
  }
}

void Session::HandleHostEvent(const SDL_Event& event) {
  const HostKeyNote note = ReadHostKeyNote(event);
  if (note.fromServer) serverTellsKeys_ = true;
  switch (note.kind) {
    case HostKeyNote::Kind::kKeymap:
      // Told as the window gets the focus: what is down now went down
      // elsewhere, or here before (then this window holds it already).
      hostDownAtFocus_ = note.down;
      break;
    case HostKeyNote::Kind::kPress:
      hostKeycode_ = static_cast<int>(note.keycode);
      break;
    case HostKeyNote::Kind::kRelease:
      hostKeycode_ = static_cast<int>(note.keycode);
      // Up, the key's next press is a press of this window's.
      hostDownAtFocus_.reset(note.keycode);
      break;
    case HostKeyNote::Kind::kNone:
      break;
  }
}

void Session::HandleKey(const SDL_KeyboardEvent& key) {
  const int scancode = key.keysym.scancode;
  const bool down = key.type == SDL_KEYDOWN;
  if (heldElsewhere_.count(scancode) != 0) {
    // Pressed while another window had the focus: nothing of it is this
    // window's until it has gone up.
    if (!down) heldElsewhere_.erase(scancode);
    return;
  }
  // A repeat whose press this window did not take (it lost the focus since,
  // and released the key then) is no key of the device's.
  if (down && key.repeat != 0 && heldScancodes_.count(scancode) == 0) return;
  const bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
  // F11 and Alt+Enter belong to the window. The Enter of an Alt+Enter never
  // went down on the device, so its release is dropped with it below.
  if (scancode == kScancodeF11 || (down && enter && (key.keysym.mod & KMOD_ALT))) {
    if (down && !key.repeat) ToggleFullScreen();
    return;
  }
  const WORD code = keys_.Lookup(scancode);
  if (code == 0) return;
  InputEvent event;
  event.key = code;
  event.modifiers = Modifiers(key.keysym.mod);
  event.ownWindow = true;
  if (down) {
    event.kind = InputKind::KeyDown;
    // A second press without a release between is the held key repeating.
    event.repeat = key.repeat != 0 || heldScancodes_.count(scancode) != 0;
    heldScancodes_.insert(scancode);
  } else {
    if (heldScancodes_.erase(scancode) == 0) return;  // its press was not ours
    event.kind = InputKind::KeyUp;
  }
  Emit(event);
}

void Session::PenButton(bool down, int x, int y) {
  const PenPosition at = WindowToDevice(CurrentViewport(), x, y);
  InputEvent event;
  event.pen = at.point;
  event.modifiers = Modifiers(SDL_GetModState());
  if (down) {
    if (penDown_ || !at.inside) return;  // taps on the black bars are not on the screen
    penDown_ = true;
    SDL_CaptureMouse(SDL_TRUE);
    event.kind = InputKind::PenDown;
  } else {
    if (!penDown_) return;
    penDown_ = false;
    SDL_CaptureMouse(SDL_FALSE);
    event.kind = InputKind::PenUp;
  }
  lastPen_ = at.point;
  Emit(event);
}

void Session::PenMotion(int x, int y) {
  if (!penDown_) return;  // a pen that does not touch the screen is not seen
  const PenPosition at = WindowToDevice(CurrentViewport(), x, y);
  if (at.point.x == lastPen_.x && at.point.y == lastPen_.y) return;
  lastPen_ = at.point;
  InputEvent event;
  event.kind = InputKind::PenMove;
  event.pen = at.point;
  event.modifiers = Modifiers(SDL_GetModState());
  Emit(event);
}

void Session::ReleaseEverything() {
  // Whatever was held when the window lost the keyboard and mouse is let go,
  // so no key or pen stays down on the device.
  if (penDown_) {
    penDown_ = false;
    SDL_CaptureMouse(SDL_FALSE);
    InputEvent event;
    event.kind = InputKind::PenUp;
    event.pen = lastPen_;
    Emit(event);
  }
  for (const int scancode : heldScancodes_) {
    InputEvent event;
    event.kind = InputKind::KeyUp;
    event.key = keys_.Lookup(scancode);
    event.ownWindow = true;
    Emit(event);
  }
  heldScancodes_.clear();
  heldElsewhere_.clear();
}

std::optional<Frame> Session::ShownFrame() const {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (!window_ || SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) return std::nullopt;
  // No frame is this thick; a value past it is not believed.
  const auto held = [](int side) { return std::clamp(side, 0, 512); };
  return Frame{held(top), held(left), held(bottom), held(right)};
}

std::optional<Frame> Session::AwaitFrame() {
  // A window manager tells the frame it put around the window a moment
  // after the window shows; a desktop without one never gives it a frame.
  constexpr auto kLongest = std::chrono::milliseconds(250);
  const auto until = Clock::now() + kLongest;
  for (;;) {
    if (Lost()) return std::nullopt;
    PumpUnlessLost();
    if (Lost()) return std::nullopt;
    const std::optional<Frame> frame = ShownFrame();
    if (!frame || *frame != Frame{} || Clock::now() >= until) return frame;
    SDL_Delay(5);
  }
}

void Session::ToggleFullScreen() {
  if (Lost()) return;
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) == 0;
  if (full) {
    ReadWindowedSize();  // what to come back to
    SDL_GetWindowPosition(window_, &windowedAt_.x, &windowedAt_.y);
    // Without a window manager nobody answers the library's request to fill
    // the screen: the window would keep its place and size while the
    // picture is laid out for the whole screen. The window covers the
    // display first, which a window manager then takes over.
    SDL_Rect display{};
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &display) == 0) {
      SDL_SetWindowPosition(window_, display.x, display.y);
      SDL_SetWindowSize(window_, display.w, display.h);
    }
  }
  if (SDL_SetWindowFullscreen(window_, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    ce::kernel::Diagnostic("platform: cannot switch full screen: %s", SDL_GetError());
    if (full) {
      SDL_SetWindowSize(window_, remembered_.width, remembered_.height);
      SDL_SetWindowPosition(window_, windowedAt_.x, windowedAt_.y);
    }
    return;
  }
  if (!full) {
    // Without a window manager nothing gives the window its own size and
    // place back: it would keep the desktop's and be cut off at the
    // screen's edge. The place it comes back to lies inside the usable
    // desktop, frame included. A window manager frames the window again as
    // it leaves full screen; until the desktop library has heard of that
    // frame it takes the place asked for as the frame's, and the window
    // would come back lower and further right by the frame's width.
    if (frameSeen_ != Frame{}) AwaitFrame();
    SDL_SetWindowSize(window_, remembered_.width, remembered_.height);
    const POINT at = HoldInside(POINT{windowedAt_.x, windowedAt_.y}, SIZE{remembered_.width, remembered_.height},
                                usable_, frameSeen_);
    SDL_SetWindowPosition(window_, at.x, at.y);
  }
  remembered_.fullScreen = full;
  renderPending_ = true;
  written_ = WriteRememberedWindow(RememberedWindowPath(), remembered_);
  // Coming back, the desktop reports passing sizes for a while; the size is
  // read again once the window has settled.
  if (full) {
    saveAt_.reset();
  } else {
    saveAt_ = Clock::now() + kSaveDelay;
  }
}

void Session::ReadWindowedSize() {
  if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED)) return;
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  if (width <= 0 || height <= 0 || width > kMaxRememberedSize || height > kMaxRememberedSize) return;
  remembered_.width = width;
  remembered_.height = height;
}

void Session::RememberSize() {
  // Sizes pass by quickly while a person drags the window's edge, and while
  // it goes in and out of full screen: the size is read when it has rested.
  if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED)) return;
  saveAt_ = Clock::now() + kSaveDelay;
}

void Session::NotePlace() {
  if (!window_) return;
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  SDL_GetWindowSize(window_, &width, &height);
  placeX_ = x;
  placeY_ = y;
  placeH_ = height;
  placeW_ = width;
}

std::optional<RECT> Session::Place() const {
  const int width = placeW_.load();
  if (width <= 0) return std::nullopt;
  const int x = placeX_.load();
  const int y = placeY_.load();
  return RECT{x, y, x + width, y + placeH_.load()};
}

void Session::SavePending() {
  if (saveAt_) SaveSettings();
}

void Session::SaveSettings() {
  saveAt_.reset();
  if (!window_) return;
  const RememberedWindow before = remembered_;
  ReadWindowedSize();
  if (remembered_.width == before.width && remembered_.height == before.height && written_) return;
  written_ = WriteRememberedWindow(RememberedWindowPath(), remembered_);
}

std::optional<WindowState> Session::State() {
  if (!window_) return std::nullopt;
  NotePlace();
  return WindowState{CurrentViewport(), (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0,
                     smooth_,           usable_,
                     frameSeen_,        Place().value_or(RECT{})};
}

COLORREF Session::ShownPixel(int x, int y) {
  if (!window_ || !OnOwnerThread() || Lost()) return CLR_INVALID;
  ShowOnce();
  Flush(true);
  const Viewport viewport = CurrentViewport();
  if (x < 0 || y < 0 || x >= viewport.drawableWidth || y >= viewport.drawableHeight) return CLR_INVALID;
  // What a shown frame held is gone once it is shown; draw it again, read
  // it, then show it.
  Draw();
  Uint32 pixel = 0;
  const SDL_Rect one{x, y, 1, 1};
  const bool read = SDL_RenderReadPixels(renderer_, &one, SDL_PIXELFORMAT_XRGB8888, &pixel, sizeof pixel) == 0;
  SDL_RenderPresent(renderer_);
  if (!read) return CLR_INVALID;
  return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

void Session::Inject(SDL_Event& event) {
  SDL_PushEvent(&event);
  Kick();
}

}  // namespace ce::backend::sdl
