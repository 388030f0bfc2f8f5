#include "program/script.h"

#include <atomic>
#include <cctype>
#include <cwctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "backend/input.h"
#include "backend/screenshot.h"
#include "ce/strconv.h"
#include "ce/winbase.h"
#include "ce/winuser.h"
#include "gdi/screen.h"
#include "kernel/clock.h"
#include "kernel/debug_output.h"
#include "menus/menus.h"
#include "user/input.h"
#include "user/ipc.h"
#include "user/state.h"

namespace ce::program {

using backend::InputEvent;
using backend::InputKind;
using backend::InputSource;
using backend::QueueBoxAnswer;

namespace {

constexpr int kMaxCoordinate = 1 << 15;
constexpr long long kMaxWaitMs = 24ll * 3600 * 1000;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Trim(std::string_view text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(start, end - start));
}

bool ParseInteger(const std::string& text, long long low, long long high, long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (end != text.c_str() + text.size() || value < low || value > high) return false;
  *out = value;
  return true;
}

}  // namespace

int KeyFromName(std::string_view name) {
  static const struct {
    const char* name;
    int vk;
  } kNames[] = {
      {"enter", VK_RETURN},    {"return", VK_RETURN}, {"action", VK_RETURN},  {"escape", VK_ESCAPE},
      {"esc", VK_ESCAPE},      {"back", VK_ESCAPE},   {"backspace", VK_BACK}, {"tab", VK_TAB},
      {"space", VK_SPACE},     {"left", VK_LEFT},     {"right", VK_RIGHT},    {"up", VK_UP},
      {"down", VK_DOWN},       {"home", VK_HOME},     {"end", VK_END},        {"pageup", VK_PRIOR},
      {"pagedown", VK_NEXT},   {"insert", VK_INSERT}, {"delete", VK_DELETE},  {"shift", VK_SHIFT},
      {"control", VK_CONTROL}, {"ctrl", VK_CONTROL},  {"alt", VK_MENU},       {"softkey1", VK_TSOFT1},
      {"softkey2", VK_TSOFT2}, {"talk", VK_TTALK},    {"star", VK_TSTAR},     {"pound", VK_TPOUND},
      {"off", VK_OFF},
  };
  const std::string lower = Lower(name);
  for (const auto& n : kNames) {
    if (lower == n.name) return n.vk;
  }
  if (lower.size() == 1 && std::isalnum(static_cast<unsigned char>(lower[0]))) {
    return std::toupper(static_cast<unsigned char>(lower[0]));
  }
  if (lower.size() >= 2 && lower[0] == 'f' && std::isdigit(static_cast<unsigned char>(lower[1]))) {
    long long n = 0;
    if (ParseInteger(lower.substr(1), 1, 24, &n)) return VK_F1 + static_cast<int>(n) - 1;
  }
  long long code = 0;
  if (ParseInteger(lower, 1, 0xFFFF, &code)) return static_cast<int>(code);
  return 0;
}

namespace {

// A message box button's name as its IDOK... value; 0 when unknown.
int ButtonFromName(std::string_view name) {
  static const struct {
    const char* name;
    int id;
  } kButtons[] = {{"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
                  {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};
  const std::string lower = Lower(name);
  for (const auto& b : kButtons) {
    if (lower == b.name) return b.id;
  }
  return 0;
}

}  // namespace

std::optional<std::vector<ScriptCommand>> ParseScript(std::string_view text, std::string* error) {
  using Kind = ScriptCommand::Kind;
  static const struct {
    const char* name;
    Kind kind;
  } kCommands[] = {{"wait", Kind::Wait},       {"tap", Kind::Tap},
                   {"down", Kind::Down},       {"move", Kind::Move},
                   {"up", Kind::Up},           {"key", Kind::Key},
                   {"keydown", Kind::KeyDown}, {"keyup", Kind::KeyUp},
                   {"text", Kind::Text},       {"screenshot", Kind::Screenshot},
                   {"answer", Kind::Answer},   {"quit", Kind::Quit},
                   {"menu", Kind::Menu},       {"softkey", Kind::SoftKey},
                   {"select", Kind::Select},   {"type", Kind::Type},
                   {"click", Kind::Click},     {"check", Kind::Check},
                   {"sip", Kind::Sip},         {"hold", Kind::Hold},
                   {"front", Kind::Front},     {"settle", Kind::Settle}};
  std::vector<ScriptCommand> commands;
  std::istringstream in{std::string(text)};
  std::string raw;
  int lineNumber = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(in, raw)) {
    ++lineNumber;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find_first_of(" \t");
    const std::string word = Lower(line.substr(0, space));
    std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    ScriptCommand command;
    command.line = lineNumber;
    bool known = false;
    for (const auto& c : kCommands) {
      if (word == c.name) {
        command.kind = c.kind;
        known = true;
      }
    }
    if (!known) return fail("unknown command \"" + word + "\"");
    if (command.kind == Kind::Text || command.kind == Kind::Menu) {
      // The rest of the line as it stands: '#' is a character here.
      if (command.kind == Kind::Menu) rest = Trim(rest);
      if (rest.empty()) return fail(command.kind == Kind::Text ? "text needs characters" : "menu needs a caption");
      command.text = ce::WideFromUtf8(rest);
      commands.push_back(std::move(command));
      continue;
    }
    if (command.kind == Kind::Sip && Lower(rest.substr(0, rest.find_first_of(" \t"))) == "type") {
      // Keys of the panel for the rest of the line as it stands.
      const std::size_t gap = rest.find_first_of(" \t");
      command.key = 2;
      command.text = gap == std::string::npos ? std::wstring() : ce::WideFromUtf8(rest.substr(gap + 1));
      if (command.text.empty()) return fail("sip type needs characters");
      commands.push_back(std::move(command));
      continue;
    }
    if (command.kind == Kind::Select || command.kind == Kind::Type) {
      // A control id, then the rest of the line as it stands.
      const std::size_t gap = rest.find_first_of(" \t");
      long long id = 0;
      if (gap == std::string::npos || !ParseInteger(rest.substr(0, gap), 1, 0xFFFF, &id)) {
        return fail(word + " needs a control id and text");
      }
      command.key = static_cast<int>(id);
      command.text = ce::WideFromUtf8(rest.substr(gap + 1));
      if (command.text.empty()) return fail(word + " needs a control id and text");
      commands.push_back(std::move(command));
      continue;
    }
    // Elsewhere a '#' starts a comment.
    rest = Trim(rest.substr(0, rest.find('#')));
    std::istringstream args(rest);
    std::vector<std::string> words;
    for (std::string w; args >> w;) words.push_back(w);
    switch (command.kind) {
      case Kind::Wait:
        if (words.size() == 1 && Lower(words[0]) == "end") {
          command.ms = -1;
        } else if (words.size() != 1 || !ParseInteger(words[0], 0, kMaxWaitMs, &command.ms)) {
          return fail("wait needs milliseconds or \"end\"");
        }
        break;
      case Kind::Tap:
      case Kind::Hold:
      case Kind::Down:
      case Kind::Move:
      case Kind::Up: {
        long long x = 0;
        long long y = 0;
        if (words.size() != 2 || !ParseInteger(words[0], -kMaxCoordinate, kMaxCoordinate, &x) ||
            !ParseInteger(words[1], -kMaxCoordinate, kMaxCoordinate, &y)) {
          return fail(word + " needs two coordinates");
        }
        command.x = static_cast<int>(x);
        command.y = static_cast<int>(y);
        break;
      }
      case Kind::Key:
      case Kind::KeyDown:
      case Kind::KeyUp:
        if (words.size() != 1 || (command.key = KeyFromName(words[0])) == 0) {
          return fail(word + " needs a key name or code");
        }
        break;
      case Kind::Screenshot:
        if (words.size() != 1) return fail("screenshot needs a file name");
        command.path = words[0];
        break;
      case Kind::Answer:
        if (words.size() != 1 || (command.key = ButtonFromName(words[0])) == 0) {
          return fail("answer needs a button: ok, cancel, yes, no, abort, retry or ignore");
        }
        break;
      case Kind::Click:
      case Kind::Check: {
        long long id = 0;
        if (words.size() != 1 || !ParseInteger(words[0], 0, 0xFFFF, &id)) return fail(word + " needs a control id");
        command.key = static_cast<int>(id);
        break;
      }
      case Kind::Quit:
        if (!words.empty()) return fail("quit takes nothing");
        break;
      case Kind::Settle:
        if (!words.empty()) return fail("settle takes nothing");
        break;
      case Kind::SoftKey:
        if (words.size() == 1 && Lower(words[0]) == "left") {
          command.key = VK_TSOFT1;
        } else if (words.size() == 1 && Lower(words[0]) == "right") {
          command.key = VK_TSOFT2;
        } else {
          return fail("softkey needs left or right");
        }
        break;
      case Kind::Sip:
        if (words.size() == 1 && Lower(words[0]) == "on") {
          command.key = 1;
        } else if (words.size() == 1 && Lower(words[0]) == "off") {
          command.key = 0;
        } else {
          return fail("sip needs on, off or type");
        }
        break;
      case Kind::Front:
        if (words.size() != 1) return fail("front needs a window class");
        command.text = ce::WideFromUtf8(words[0]);
        break;
      case Kind::Text:
      case Kind::Menu:
      case Kind::Select:
      case Kind::Type:
        break;
    }
    commands.push_back(std::move(command));
  }
  return commands;
}

struct ScriptRunner::Shared {
  std::vector<ScriptCommand> commands;
  bool quitAtEnd = false;
  bool quitOnFailure = false;
  HANDLE stop = nullptr;  // manual-reset: set to end the script early
  std::atomic<int> failures{0};
};

namespace {

// Gives the program the event through the back end's input queue, as the
// user's own input comes.
void Feed(InputKind kind, const ScriptCommand& c) {
  InputEvent event;
  event.kind = kind;
  event.pen = POINT{c.x, c.y};
  event.key = static_cast<WORD>(c.key);
  // A script's quit has nobody behind it to answer what the close asks.
  event.unattended = kind == InputKind::Quit;
  InputSource::Current()->Inject(event);
}

void FeedText(const std::wstring& text) {
  for (const wchar_t c : text) {
    InputEvent event;
    event.kind = InputKind::Char;
    event.key = static_cast<WORD>(c);
    InputSource::Current()->Inject(event);
  }
}

// Looks every everyMs until `done`, for at most 60 s of the platform
// clock: false when the limit passed first. A stop ends the wait early
// (true: the script then ends as stopped).
template <typename Done>
bool WaitUntil(Done done, HANDLE stop, DWORD everyMs) {
  constexpr DWORD kLimitMs = 60000;
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start >= kLimitMs) return false;
    if (WaitForSingleObject(stop, everyMs) == WAIT_OBJECT_0) return true;
  }
  return true;
}

// Whether the program has handled what it was given since `start` (a look
// of its window thread that began after it found nothing to do). The thread
// is woken first, so one asleep (or in a message box) looks again.
std::uint64_t BeginSettle() {
  const std::uint64_t start = ce::user::InputLooks();
  ce::user::WakeInputThread();
  InputSource::Current()->Wake();
  return start;
}

// Lets the program handle what it was given: on the virtual clock until all
// other threads wait, without moving time.
void Settle(HANDLE stop) {
  if (ce::kernel::clock::IsVirtual()) {
    ce::kernel::clock::Advance(0);
  } else {
    WaitForSingleObject(stop, 20);
  }
}

// Before a line's input (a key, a tap, text): on the host's clock the
// program has also handled all it was given before, a look of its window
// thread that began after this one having found nothing to do, however busy
// the machine is. So a key after one that ended a modal loop reaches the
// window that has the focus once the loop is gone. The quit waits only until
// the program looks at its input again: what came before it is then taken
// in an earlier look (a key's character stands before the close), and a
// program busy in a long task that looks for the close as it goes (a clean
// of many files) is closed then, as a person closes it. A program that does
// not get so far within the limit of a wait (or has no window thread yet)
// is given the input anyway.
void SettleBeforeInput(HANDLE stop, bool quit) {
  Settle(stop);
  if (ce::kernel::clock::IsVirtual() || !ce::user::HasInputThread()) return;
  const ce::user::IdleWatch watch;
  const std::uint64_t start = BeginSettle();
  if (quit) {
    WaitUntil([start] { return ce::user::InputLooks() > start; }, stop, 5);
  } else {
    WaitUntil([start] { return ce::user::IdleAfter(start); }, stop, 5);
  }
}

// Whether the line gives the program input as a person's pen and keys do.
bool GivesInput(const ScriptCommand& c) {
  using Kind = ScriptCommand::Kind;
  switch (c.kind) {
    case Kind::Tap:
    case Kind::Down:
    case Kind::Move:
    case Kind::Up:
    case Kind::Key:
    case Kind::KeyDown:
    case Kind::KeyUp:
    case Kind::Text:
    case Kind::Quit:
    case Kind::SoftKey:
    case Kind::Hold:
      return true;
    default:
      return false;
  }
}

enum class Found { Yes, No, Stopped };

// Looks for what a line names in the program's windows (`look` says whether
// it is there): now, and when it is not there yet (a popup or a submenu on
// its way, a list its dialog fills after it opened), until the program has
// settled, when it is there or is not coming, however busy the machine is;
// for at most the limit of a wait. On the virtual clock the program settles
// first.
template <typename Look>
Found LookUntilSettled(Look look, HANDLE stop) {
  if (look()) return Found::Yes;
  if (ce::kernel::clock::IsVirtual()) {
    Settle(stop);
    return look() ? Found::Yes : Found::No;
  }
  const ce::user::IdleWatch watch;
  const std::uint64_t start = BeginSettle();
  bool settled = false;
  bool found = false;
  const bool inTime = WaitUntil(
      [&] {
        // Read before the look: a program settled before the look has what
        // it shows in place by then.
        settled = ce::user::IdleAfter(start);
        found = look();
        return found || settled;
      },
      stop, 10);
  if (found) return Found::Yes;
  return inTime && !settled ? Found::Stopped : Found::No;
}

// Chooses an entry of the open popup, once it is there.
bool ChooseMenu(const ScriptCommand& c, HANDLE stop) {
  const Found found = LookUntilSettled([&] { return ce::menus::ChooseOpenEntry(c.text); }, stop);
  if (found == Found::Stopped) return true;  // the script ends as stopped
  if (found == Found::Yes) {
    // The popup makes the choice after the keys and taps given before it;
    // what the script gives next comes after the choice.
    WaitUntil([] { return !ce::menus::ChoiceWaiting(); }, stop, 5);
    return true;
  }
  ce::kernel::Diagnostic("script: line %d: no entry \"%s\" in an open menu", c.line, ce::Utf8FromWide(c.text).c_str());
  return false;
}

// The visible control with the id in the tree under a window, depth first.
HWND FindControlUnder(HWND top, int id) {
  for (HWND child = GetWindow(top, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (IsWindowVisible(child) && GetWindowLongW(child, GWL_ID) == id) return child;
    if (HWND found = FindControlUnder(child, id)) return found;
  }
  return nullptr;
}

// The control with the id: in the active window first, then in the other
// top-level windows.
HWND FindControl(int id) {
  if (HWND active = GetActiveWindow()) {
    if (HWND found = FindControlUnder(active, id)) return found;
  }
  struct Search {
    int id;
    HWND found;
  } search{id, nullptr};
  EnumWindows(
      [](HWND top, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        s->found = FindControlUnder(top, s->id);
        return s->found ? FALSE : TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[32] = {};
  GetClassNameW(hwnd, name, 32);
  std::wstring upper(name);
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  return upper;
}

// Does `work` on the thread of `window`, as that thread's own code, and
// returns once it is done or once that thread waits for input inside it:
// work that opens a modal loop (a choice that opens a dialog, a window that
// answers the focus or the input panel with a message box) leaves the loop
// waiting for the script's next lines, as a key or a tap that opens one
// does, instead of holding the script until the loop ends. Only the input
// thread's looks are watched: on another thread the work is waited for.
// `done` (optional) tells whether it ran to its end. False (with a message)
// when the thread is gone or did neither within the limit of a wait.
bool DoOnWindowThread(HWND window, const ScriptCommand& c, HANDLE stop, std::function<void()> work,
                      bool* done = nullptr) {
  struct Progress {
    std::atomic<bool> started{false};
    std::atomic<bool> onInputThread{false};
    std::atomic<std::uint64_t> look{0};
    std::atomic<bool> done{false};
  };
  auto progress = std::make_shared<Progress>();
  const ce::user::IdleWatch watch;
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  auto task = [progress, work = std::move(work)] {
    progress->look.store(ce::user::InputLooks());
    progress->onInputThread.store(ce::user::IsInputThread());
    progress->started.store(true);
    work();
    progress->done.store(true);
  };
  const bool pushed = thread != 0 && ce::user::PushTask(thread, std::move(task));
  if (!pushed) {
    ce::kernel::Diagnostic("script: line %d: the window's thread has ended", c.line);
    return false;
  }
  const bool virtualClock = ce::kernel::clock::IsVirtual();
  if (!virtualClock) ce::user::WakeInputThread();
  const bool inTime = WaitUntil(
      [&] {
        // On the virtual clock every thread runs until it waits: work begun
        // and not done waits inside. A thread that sleeps elsewhere takes
        // the work once the clock brings it to its queue.
        if (virtualClock) Settle(stop);
        if (progress->done.load()) return true;
        if (!progress->started.load()) return false;
        return virtualClock || (progress->onInputThread.load() && ce::user::IdleAfter(progress->look.load()));
      },
      stop, 5);
  if (done) *done = progress->done.load();
  if (!inTime) ce::kernel::Diagnostic("script: line %d: the program did not settle", c.line);
  return inTime;
}

bool Select(const ScriptCommand& c, HANDLE stop) {
  HWND control = nullptr;
  bool list = false;
  LRESULT index = -1;
  const Found found = LookUntilSettled(
      [&] {
        control = FindControl(c.key);
        const std::wstring cls = control ? ClassOf(control) : std::wstring();
        list = cls == L"LISTBOX";
        if (!list && cls != L"COMBOBOX") {
          control = nullptr;
          return false;
        }
        index = SendMessageW(control, list ? LB_FINDSTRINGEXACT : CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(c.text.c_str()));
        return index >= 0;
      },
      stop);
  if (found == Found::Stopped) return true;
  if (found == Found::No && control == nullptr) {
    ce::kernel::Diagnostic("script: line %d: no list box or combo box with id %d", c.line, c.key);
    return false;
  }
  if (found == Found::No) {
    ce::kernel::Diagnostic("script: line %d: control %d has no item \"%s\"", c.line, c.key,
                           ce::Utf8FromWide(c.text).c_str());
    return false;
  }
  // The choice and its notice, as the control's own thread makes them when
  // a person chooses: what the owner does about it (open a dialog) waits
  // there for the lines after this one.
  const int id = c.key;
  return DoOnWindowThread(control, c, stop, [control, list, index, id] {
    const LRESULT before = SendMessageW(control, list ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
    SendMessageW(control, list ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    const bool tells = !list || (GetWindowLongW(control, GWL_STYLE) & LBS_NOTIFY);
    if (before == index || !tells) return;
    if (HWND parent = GetParent(control)) {
      const WORD code = list ? LBN_SELCHANGE : CBN_SELCHANGE;
      SendMessageW(parent, WM_COMMAND, MAKELONG(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(control));
    }
  });
}

bool Type(const ScriptCommand& c, HANDLE stop) {
  HWND control = nullptr;
  const Found found = LookUntilSettled([&] { return (control = FindControl(c.key)) != nullptr; }, stop);
  if (found == Found::Stopped) return true;
  if (found == Found::No) {
    ce::kernel::Diagnostic("script: line %d: no control with id %d", c.line, c.key);
    return false;
  }
  // The focus moves on the control's thread: a window that answers it by
  // opening a modal loop leaves the loop waiting, and the text goes there.
  const bool focused = DoOnWindowThread(control, c, stop, [control] {
    SetFocus(control);
    const int length = GetWindowTextLengthW(control);
    SendMessageW(control, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
  });
  if (!focused) return false;
  Settle(stop);
  FeedText(c.text);
  return true;
}

// Puts the input panel up or down on the thread of the program's active
// window, which the panel's change is told to: a window that answers it by
// opening a modal loop leaves the loop waiting for the lines after this one.
bool PutPanel(const ScriptCommand& c, HANDLE stop) {
  HWND active = GetActiveWindow();
  if (!active) return ce::menus::SetSip(c.key != 0);
  auto set = std::make_shared<std::atomic<bool>>(false);
  const bool on = c.key != 0;
  bool done = false;
  const auto put = [set, on] { set->store(ce::menus::SetSip(on)); };
  if (!DoOnWindowThread(active, c, stop, put, &done)) return false;
  // Still telling the windows: the panel itself was already put up or down.
  return !done || set->load();
}

// What the screen shows, from its memory: the same picture whether a desktop
// window or nothing shows the screen.
bool Screenshot(const std::string& path) {
  auto screen = ce::gdi::Screen::Current();
  bool written = false;
  {
    // A picture drawn half-way is not taken.
    std::lock_guard guard(ce::gdi::GdiLock());
    written = ce::backend::WriteScreenshot(screen->view(), screen->powerState() == VideoPowerOn, path);
  }
  if (!written) {
    ce::kernel::Diagnostic("script: cannot write the screenshot \"%s\"", path.c_str());
    return false;
  }
  return true;
}

// The program's topmost visible dialog, or null.
BOOL CALLBACK FindDialog(HWND hwnd, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  wchar_t name[16];
  if (process == GetCurrentProcessId() && IsWindowVisible(hwnd) && GetClassNameW(hwnd, name, 16) &&
      ce::EqualsNoCase(name, L"Dialog")) {
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
  }
  return TRUE;
}

// Presses a control of the topmost dialog (only when it is not checked yet,
// for `check`), on the dialog's own thread.
bool PressControl(int id, bool onlyToCheck, HANDLE stop) {
  HWND control = nullptr;
  const Found found = LookUntilSettled(
      [&] {
        HWND dialog = nullptr;
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&dialog));
        control = dialog ? GetDlgItem(dialog, id) : nullptr;
        return control != nullptr;
      },
      stop);
  if (found == Found::Stopped) return true;
  if (found == Found::No) {
    ce::kernel::Diagnostic("script: no control %d in a dialog", id);
    return false;
  }
  if (onlyToCheck && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED) return true;
  return PostMessageW(control, BM_CLICK, 0, 0) != FALSE;
}

// Types a command's text with taps on the input panel's keys.
bool TapPanel(const ScriptCommand& c, HANDLE stop) {
  const auto taps = ce::menus::SipTapsFor(c.text);
  if (!taps) {
    ce::kernel::Diagnostic("script: line %d: the input panel is down or lacks a key for \"%s\"", c.line,
                           ce::Utf8FromWide(c.text).c_str());
    return false;
  }
  for (const POINT& at : *taps) {
    ScriptCommand tap = c;
    tap.x = at.x;
    tap.y = at.y;
    Feed(InputKind::PenDown, tap);
    Settle(stop);
    Feed(InputKind::PenUp, tap);
    Settle(stop);
  }
  return true;
}

// Whether the program's active window is of the class and no other
// program's window stands in front of it: keys given now reach it.
bool InFront(const std::wstring& className) {
  HWND active = GetActiveWindow();
  wchar_t name[64] = {};
  return active && IsWindowVisible(active) && GetClassNameW(active, name, 64) && ce::EqualsNoCase(name, className) &&
         ce::user::ipc::ForegroundElsewhere() == nullptr;
}

// Waits for the program to bring a window of the class in front; false
// (with a message) when it does not within the limit.
bool WaitInFront(const ScriptCommand& c, HANDLE stop) {
  if (WaitUntil([&] { return InFront(c.text); }, stop, 20)) return true;
  ce::kernel::Diagnostic("script: line %d: no window of class \"%s\" came in front", c.line,
                         ce::Utf8FromWide(c.text).c_str());
  return false;
}

// Waits for the program to have handled what it was given: a look of its
// window thread that began after this wait began found nothing to do. The
// thread is woken first, so one asleep (or in a message box) looks again.
// On the virtual clock, settling is letting every thread run until it
// waits. False (with a message) when the program did not settle within
// the limit.
bool WaitSettled(const ScriptCommand& c, HANDLE stop) {
  if (ce::kernel::clock::IsVirtual()) {
    Settle(stop);
    return true;
  }
  const ce::user::IdleWatch watch;
  const std::uint64_t start = BeginSettle();
  if (WaitUntil([start] { return ce::user::IdleAfter(start); }, stop, 10)) return true;
  ce::kernel::Diagnostic("script: line %d: the program did not settle", c.line);
  return false;
}

// A command that failed ends the script (its message is out); the run is
// asked to end now, whatever the program has open.
DWORD Failed(ScriptRunner::Shared& shared) {
  shared.failures.fetch_add(1);
  if (shared.quitOnFailure) Feed(InputKind::Quit, ScriptCommand{});
  return 1;
}

DWORD WINAPI RunScript(LPVOID parameter) {
  auto* shared = static_cast<ScriptRunner::Shared*>(parameter);
  using Kind = ScriptCommand::Kind;
  for (const ScriptCommand& c : shared->commands) {
    if (WaitForSingleObject(shared->stop, 0) == WAIT_OBJECT_0) return 0;
    if (GivesInput(c)) {
      SettleBeforeInput(shared->stop, c.kind == Kind::Quit);
    } else {
      Settle(shared->stop);
    }
    switch (c.kind) {
      case Kind::Wait:
        // Until the end: only the stop as the program ends ends the wait,
        // and on the virtual clock nothing of the script's is due.
        if (WaitForSingleObject(shared->stop, c.ms < 0 ? INFINITE : static_cast<DWORD>(c.ms)) == WAIT_OBJECT_0) {
          return 0;
        }
        break;
      case Kind::Tap:
        Feed(InputKind::PenDown, c);
        Settle(shared->stop);
        Feed(InputKind::PenUp, c);
        break;
      case Kind::Down:
        Feed(InputKind::PenDown, c);
        break;
      case Kind::Move:
        Feed(InputKind::PenMove, c);
        break;
      case Kind::Up:
        Feed(InputKind::PenUp, c);
        break;
      case Kind::Key:
        Feed(InputKind::KeyDown, c);
        Settle(shared->stop);
        Feed(InputKind::KeyUp, c);
        break;
      case Kind::KeyDown:
        Feed(InputKind::KeyDown, c);
        break;
      case Kind::KeyUp:
        Feed(InputKind::KeyUp, c);
        break;
      case Kind::Text:
        FeedText(c.text);
        break;
      case Kind::Screenshot:
        if (!Screenshot(c.path)) return Failed(*shared);
        break;
      case Kind::Answer:
        QueueBoxAnswer(c.key);
        break;
      case Kind::Select:
        if (!Select(c, shared->stop)) return Failed(*shared);
        break;
      case Kind::Type:
        if (!Type(c, shared->stop)) return Failed(*shared);
        break;
      case Kind::Click:
      case Kind::Check:
        if (!PressControl(c.key, c.kind == Kind::Check, shared->stop)) return Failed(*shared);
        break;
      case Kind::Quit:
        Feed(InputKind::Quit, c);
        return 0;
      case Kind::Menu:
        if (!ChooseMenu(c, shared->stop)) return Failed(*shared);
        break;
      case Kind::SoftKey:
        Feed(InputKind::KeyDown, c);
        Settle(shared->stop);
        Feed(InputKind::KeyUp, c);
        break;
      case Kind::Sip:
        if (c.key == 2) {
          if (!TapPanel(c, shared->stop)) return Failed(*shared);
          break;
        }
        if (!PutPanel(c, shared->stop)) {
          ce::kernel::Diagnostic("script: line %d: the input panel could not be put %s", c.line, c.key ? "up" : "down");
          return Failed(*shared);
        }
        break;
      case Kind::Front:
        if (!WaitInFront(c, shared->stop)) return Failed(*shared);
        break;
      case Kind::Settle:
        if (!WaitSettled(c, shared->stop)) return Failed(*shared);
        break;
      case Kind::Hold:
        // Past the shell's hold time (500 ms), on the platform clock.
        Feed(InputKind::PenDown, c);
        if (WaitForSingleObject(shared->stop, 600) == WAIT_OBJECT_0) return 0;
        Feed(InputKind::PenUp, c);
        break;
    }
  }
  if (shared->quitAtEnd) {
    SettleBeforeInput(shared->stop, true);
    Feed(InputKind::Quit, ScriptCommand{});
  } else {
    Settle(shared->stop);
  }
  return 0;
}

}  // namespace

std::unique_ptr<ScriptRunner> ScriptRunner::Start(std::vector<ScriptCommand> commands, bool quitAtEnd) {
  return Start(std::move(commands), quitAtEnd, quitAtEnd);
}

std::unique_ptr<ScriptRunner> ScriptRunner::Start(std::vector<ScriptCommand> commands, bool quitAtEnd,
                                                  bool quitOnFailure) {
  std::unique_ptr<ScriptRunner> runner(new ScriptRunner());
  runner->shared_ = std::make_shared<Shared>();
  runner->shared_->commands = std::move(commands);
  runner->shared_->quitAtEnd = quitAtEnd;
  runner->shared_->quitOnFailure = quitOnFailure;
  runner->shared_->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  runner->thread_ = CreateThread(nullptr, 0, RunScript, runner->shared_.get(), 0, nullptr);
  if (!runner->thread_) return nullptr;
  return runner;
}

std::unique_ptr<ScriptRunner> ScriptRunner::StartFile(const std::string& hostPath, bool quitAtEnd, bool quitOnFailure) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    ce::kernel::Diagnostic("script: cannot read \"%s\"", hostPath.c_str());
    return nullptr;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  auto commands = ParseScript(text.str(), &error);
  if (!commands) {
    ce::kernel::Diagnostic("script: \"%s\" %s", hostPath.c_str(), error.c_str());
    return nullptr;
  }
  return Start(std::move(*commands), quitAtEnd, quitOnFailure);
}

ScriptRunner::~ScriptRunner() {
  Stop();
  if (shared_ && shared_->stop) CloseHandle(shared_->stop);
}

bool ScriptRunner::Wait(DWORD timeoutMs) {
  return !thread_ || WaitForSingleObject(thread_, timeoutMs) == WAIT_OBJECT_0;
}

void ScriptRunner::Stop() {
  if (!thread_) return;
  SetEvent(shared_->stop);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
}

int ScriptRunner::failures() const { return shared_ ? shared_->failures.load() : 0; }

}  // namespace ce::program
