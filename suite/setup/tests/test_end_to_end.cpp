// The setup program and the home screen as two programs of one device,
// each started as the host starts it (as "./setup.sh run" does), with an
// input script of its own: the home screen runs, the setup program is
// started with a script for each step, and the test checks the layout file,
// the "Scheme" setting, the home screen's plug-ins and what reached the
// plug-ins' windows. What the setup program told its user is read from its
// standard error, where the headless device writes each message box.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ce/kernel/file.h"
#include "ce/strconv.h"
#include "ce/testing.h"
#include "ce/winbase.h"
#include "ce/winreg.h"
#include "ce/winuser.h"
#include "image_writer.h"
#include "scoped_setting.h"
#include "suite_test_files.h"
#include "temp_device.h"

extern char** environ;

namespace {

using ce::test::ScopedSetting;
using suite_test::ReadDeviceFile;
using suite_test::WriteDeviceFile;

// How long a wait for another program's state may last: far more than any
// step takes on a busy machine, and reached only when something is broken.
constexpr DWORD kPatienceMs = 60000;
constexpr wchar_t kFolder[] = L"\\Storage\\Application Data\\Home";
constexpr wchar_t kStart[] = L"\\Storage\\Application Data\\Home\\start.home.xml";
constexpr wchar_t kFirst[] = L"\\Storage\\Application Data\\Home\\QV.home.xml";
constexpr wchar_t kSecond[] = L"\\Storage\\Application Data\\Home\\QV1.home.xml";

const std::string K = "{837FC251-FE69-43ad-84E0-EBCEDEBA0884}";
const std::string L = "{9053E85C-7F84-4dbe-A3B7-C20FFE6BA90D}";
const std::string M = "{F3BE7FFF-7812-4002-B584-3C0950C6BEA3}";
const std::string E = "{79EFB752-CB70-446d-B317-499723482B3D}";

const char kAdded[] = "New Home Screen layout has been successfully updated";
const char kFailed[] = "Unable to Add Quorvist to current Home Screen.";

// The CLSIDs of a layout file's plug-ins, in order.
std::vector<std::string> Plugins(const std::wstring& path) {
  const std::string text = ReadDeviceFile(path);
  std::vector<std::string> out;
  const std::string open = "<plugin clsid=\"";
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    at += open.size();
    const size_t end = text.find('"', at);
    if (end == std::string::npos) break;
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

// How many threads a process of the host runs.
std::size_t Threads(DWORD pid) {
  std::size_t count = 0;
  DIR* tasks = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  if (tasks == nullptr) return 0;
  while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.' ? 1 : 0;
  ::closedir(tasks);
  return count;
}

std::string Layout(const std::vector<std::string>& plugins) {
  std::string xml = "<?xml version=\"1.0\"?><home><scheme><color name=\"COLOR_GRADLEFT\" value=\"#204080\"/></scheme>";
  for (const std::string& clsid : plugins) xml += "<plugin clsid=\"" + clsid + "\"/>";
  return xml + "</home>";
}

// A text value under HKEY_CURRENT_USER; nothing when it is not there.
std::optional<std::wstring> UserValue(const wchar_t* path, const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  wchar_t text[400] = {};
  DWORD size = 2 * 399;  // the device's bytes, two a character
  DWORD type = 0;
  const LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return std::wstring(text);
}

std::wstring HomeValue(const wchar_t* name) { return UserValue(L"ControlPanel\\Home", name).value_or(L""); }

void SetValue(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring* text, DWORD number) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  if (text != nullptr) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                   static_cast<DWORD>((text->size() + 1) * 2));
  } else {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  }
  RegCloseKey(key);
}

constexpr wchar_t kLauncherKey[] = L"SOFTWARE\\Tarnwell\\Tessivo";

// A text value of the launcher bar's settings; nothing when it is not there.
std::optional<std::wstring> LauncherValue(const wchar_t* name) { return UserValue(kLauncherKey, name); }

// A screenshot a program's script wrote: its pixels, none when the file is
// no picture.
struct Screenshot {
  explicit Screenshot(const std::string& png) {
    std::ifstream in(png, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!imgconv::DecodePng(bytes, &picture, nullptr)) picture = {};
  }
  // The pixel's red, green and blue; black outside the picture.
  std::array<int, 3> At(int x, int y) const {
    if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= picture.width ||
        static_cast<std::uint32_t>(y) >= picture.height) {
      return {0, 0, 0};
    }
    const std::uint8_t* p = &picture.rgba[4 * (static_cast<std::size_t>(y) * picture.width + x)];
    return {p[0], p[1], p[2]};
  }
  // How many pixels of the rows [top, bottom) are dark, as text is.
  int DarkPixels(int top, int bottom) const {
    int dark = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < static_cast<int>(picture.width); ++x) {
        const auto [r, g, b] = At(x, y);
        dark += r + g + b < 3 * 96 ? 1 : 0;
      }
    }
    return dark;
  }
  imgconv::Picture picture;
};

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Stand-ins for the plug-ins' hidden windows: what they were posted.
struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Received> g_received;
LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= 1300 && message < 1500) {
    g_received.push_back({message, wParam, lParam});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void Pump() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_QUIT) DispatchMessageW(&msg);
  }
}

// A program of the device started from its host folder with its own input
// script, its standard error going to a file.
class Program {
 public:
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
      ce::test::ForgetChild(m_pid);
    }
  }

  // `settings` are more VARIABLE=VALUE entries, over the test's own.
  bool Start(const std::string& name, const std::string& script, const std::string& errors,
             const std::vector<std::string>& settings = {}) {
    const std::string path = std::string(SETUP_PROGRAM_FOLDER) + "/" + name;
    const auto overridden = [&settings](std::string_view entry) {
      if (entry.rfind("DEVICE_SCRIPT=", 0) == 0) return true;
      for (const std::string& setting : settings) {
        if (entry.rfind(setting.substr(0, setting.find('=') + 1), 0) == 0) return true;
      }
      return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      if (!overridden(*e)) env.emplace_back(*e);
    }
    env.push_back("DEVICE_SCRIPT=" + script);
    env.insert(env.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int status = ::posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) m_pid = 0;
    // Ended with the test program should that be stopped.
    if (m_pid > 0) ce::test::KillIfStopped(m_pid);
    return status == 0;
  }

  // Waits up to `ms` for the program to end, calling `each` every 10 ms
  // meanwhile; false when it still runs.
  bool Wait(DWORD ms, const std::function<void()>& each = {}) {
    const DWORD until = GetTickCount() + ms;
    while (m_pid > 0) {
      int status = 0;
      const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
      if (done == m_pid) {
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ce::test::ForgetChild(m_pid);
        m_pid = 0;
        return true;
      }
      if (GetTickCount() > until) return false;
      if (each) each();
      Sleep(10);
    }
    return true;
  }

  DWORD pid() const { return static_cast<DWORD>(m_pid); }
  int exitCode() const { return m_exitCode; }

 private:
  pid_t m_pid = 0;
  int m_exitCode = -1;
};

struct SetupRun {
  int exitCode = -1;
  std::string shown;      // the setup program's standard error
  HWND window = nullptr;  // its main window, as seen while it ran
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* folder : {L"\\Storage", L"\\Storage\\Application Data", kFolder}) {
      CreateDirectoryW(folder, nullptr);
    }
    ASSERT_TRUE(WriteDeviceFile(kStart, Layout({K, E})));
    const std::wstring start = kStart;
    const std::wstring none;
    SetValue(HKEY_CURRENT_USER, L"ControlPanel\\Home", L"Scheme", &start, 0);
    SetValue(HKEY_CURRENT_USER, L"ControlPanel\\Home", L"ColorScheme", &none, 0);
    // Not the first use: no welcome box.
    SetValue(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\QVX", L"FirstUse", nullptr, 1);
    WNDCLASSW wc{};
    wc.lpfnWndProc = StandInProc;
    for (const wchar_t* name : {L"PelmoraWnd", L"TessivoWnd"}) {
      wc.lpszClassName = name;
      RegisterClassW(&wc);
    }
    g_received.clear();
  }

  void TearDown() override {
    for (HWND w : m_standIns) DestroyWindow(w);
    if (m_home.pid() != 0) {
      if (HWND desktop = GetDesktopWindow()) PostMessageW(desktop, WM_CLOSE, 0, 0);
      EXPECT_TRUE(m_home.Wait(kPatienceMs)) << "the home screen did not end";
    }
  }

  std::string Script(const std::string& name, const std::string& text) {
    const std::string path = ce::testing::DeviceRoot() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }

  // The home screen runs its script (by default it only waits).
  void StartHome(const std::string& script = "wait 600000\n") {
    ASSERT_TRUE(m_home.Start("Home", Script("home.script", script), ce::testing::DeviceRoot() + "/home.err"));
    for (DWORD tries = 0; tries < kPatienceMs / 10 && GetDesktopWindow() == nullptr; ++tries) {
      ASSERT_FALSE(m_home.Wait(10)) << "Home ended";
    }
    ASSERT_NE(GetDesktopWindow(), nullptr);
  }

  // The visible top-level windows of the home screen's program.
  std::vector<HWND> HomeWindows() const {
    struct Search {
      DWORD process;
      std::vector<HWND> found;
    } search{m_home.pid(), {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          DWORD process = 0;
          GetWindowThreadProcessId(window, &process);
          if (process == s->process && IsWindowVisible(window)) s->found.push_back(window);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  // Remembers the home screen's windows as they are now; the ones that
  // appear after are collected in m_newHomeWindows.
  void WatchHomeWindows() {
    m_knownHomeWindows = HomeWindows();
    m_newHomeWindows.clear();
  }
  // Waits up to `ms` for a new window of the home screen's program.
  bool WaitForNewHomeWindow(DWORD ms) {
    const DWORD until = GetTickCount() + ms;
    for (NoteNewHomeWindows(); m_newHomeWindows.empty() && GetTickCount() < until; NoteNewHomeWindows()) Sleep(20);
    return !m_newHomeWindows.empty();
  }
  void NoteNewHomeWindows() {
    for (HWND window : HomeWindows()) {
      if (std::find(m_knownHomeWindows.begin(), m_knownHomeWindows.end(), window) == m_knownHomeWindows.end()) {
        m_knownHomeWindows.push_back(window);
        m_newHomeWindows.push_back(window);
      }
    }
  }
  // Closes the dialogs that appeared in the home screen and waits for them
  // to go.
  void CloseNewHomeWindows() {
    for (HWND window : m_newHomeWindows) PostMessageW(window, WM_CLOSE, 0, 0);
    for (DWORD tries = 0; tries < kPatienceMs / 10; ++tries) {
      bool open = false;
      for (HWND window : m_newHomeWindows) open = open || IsWindow(window);
      if (!open) return;
      Sleep(10);
    }
    ADD_FAILURE() << "a dialog in the home screen did not close";
  }

  // Waits until the home screen has done what it was handed so far: a
  // setup program that ended handed it the foreground, a dialog that closed
  // gave it the activation back. Its answer to a message comes after those,
  // so the next setup program's keys are not taken by a home screen that
  // comes forward late.
  void HomeCatchesUp() {
    HWND desktop = GetDesktopWindow();
    if (m_home.pid() == 0 || desktop == nullptr) return;
    SetLastError(0);
    SendMessageW(desktop, WM_NULL, 0, 0);
    EXPECT_EQ(GetLastError(), 0u) << "the home screen did not answer";
  }

  // What the home screen wrote to its error output once it holds `text`,
  // or after kPatienceMs: the home screen writes it in its own time, after
  // the program that asked for it has ended.
  std::string WaitForHomeToTell(const std::string& text) {
    std::string told;
    for (DWORD waited = 0; waited < kPatienceMs; waited += 10) {
      told = ReadHostFile(ce::testing::DeviceRoot() + "/home.err");
      if (told.find(text) != std::string::npos) break;
      Pump();
      Sleep(10);
    }
    return told;
  }

  void StandIn(const wchar_t* className) {
    m_standIns.push_back(CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr));
  }

  // Runs the setup program on the script until it ends, serving this
  // test's windows meanwhile.
  // With `untilAnswered` the script only waits at its end: once the
  // add/remove dialog has told its outcome, the test closes the program (a
  // home screen that is slow to reload keeps its dialog up for a while).
  // `settings` are given to the setup program (Program::Start). It must end
  // (kPatienceMs only tells an end from a hang).
  SetupRun RunSetup(const std::string& script, const std::function<void(HWND)>& onceShown = {},
                    bool untilAnswered = false, const std::vector<std::string>& settings = {}) {
    HomeCatchesUp();
    SetupRun run;
    DWORD answeredAt = 0;
    const std::string errors = ce::testing::DeviceRoot() + "/setup.err";
    Program setup;
    EXPECT_TRUE(setup.Start("Quorvist", Script("setup.script", script), errors, settings));
    const bool ended = setup.Wait(kPatienceMs, [&] {
      Pump();
      if (run.window == nullptr) {
        run.window = FindWindowW(L"QVXOPTIONS", L"Quorvist");
        if (run.window != nullptr && onceShown) onceShown(run.window);
      }
      if (m_home.pid() != 0) NoteNewHomeWindows();
      if (m_whileSetupRuns) m_whileSetupRuns();
      if (untilAnswered && run.window != nullptr) {
        if (answeredAt == 0) {
          const std::string shown = ReadHostFile(errors);
          if (shown.find(kAdded) != std::string::npos || shown.find(kFailed) != std::string::npos) {
            answeredAt = GetTickCount();
          }
        } else if (GetTickCount() - answeredAt > 300) {
          // The dialogs have ended; the list window closes the program.
          PostMessageW(run.window, WM_CLOSE, 0, 0);
          answeredAt = GetTickCount();
        }
      }
    });
    EXPECT_TRUE(ended) << "the setup program did not end";
    Pump();
    run.exitCode = setup.exitCode();
    run.shown = ReadHostFile(errors);
    return run;
  }

  ScopedSetting m_clock{"DEVICE_CLOCK", "real"};
  // The programs answer each other in time however busy the machine is.
  ScopedSetting m_sendTimeout{"DEVICE_SEND_TIMEOUT_MS", std::to_string(kPatienceMs)};
  ScopedSetting m_width{"DEVICE_SCREEN_WIDTH", "240"};
  ScopedSetting m_height{"DEVICE_SCREEN_HEIGHT", "320"};
  Program m_home;
  // Called every 10 ms while the setup program runs.
  std::function<void()> m_whileSetupRuns;
  std::vector<HWND> m_knownHomeWindows;
  std::vector<HWND> m_newHomeWindows;
  std::vector<HWND> m_standIns;
};

// The setup program's scripts follow the program, not the clock: each key
// waits for the window it is meant for to come in front ("front"), however
// long a busy machine takes to start the program or open the dialog.
constexpr char kList[] = "front QVXOPTIONS\n";

// The first item's dialog: "Add" or "Remove" for both plug-ins, then time
// for the home screen to reload.
constexpr char kAddBoth[] = "front QVXOPTIONS\nkey 1\nfront Dialog\nsoftkey left\nwait 120000\n";
constexpr char kRemoveBoth[] = "front QVXOPTIONS\nkey 1\nfront Dialog\ncheck 1005\nsoftkey right\nwait 120000\n";

TEST_F(EndToEnd, AddsBothPlugInsOpensTheirDialogsAndRemovesThem) {
  StartHome();
  ASSERT_EQ(FindWindowW(L"PelmoraWnd", nullptr), nullptr) << "the meters are not on the home screen yet";

  const SetupRun added = RunSetup(kAddBoth, {}, true);
  EXPECT_EQ(added.exitCode, 0);
  EXPECT_NE(added.shown.find(kAdded), std::string::npos) << added.shown;
  EXPECT_EQ(HomeValue(L"Scheme"), kFirst);
  EXPECT_EQ(Plugins(kFirst), (std::vector<std::string>{K, L, M, E}));
  EXPECT_EQ(Plugins(kStart), (std::vector<std::string>{K, E})) << "the old layout is left as it was";
  // The home screen read the new layout: the meters plug-in runs in it.
  EXPECT_NE(FindWindowW(L"PelmoraWnd", nullptr), nullptr);

  // The meters' help goes to the plug-in in the home screen, which opens
  // the help file; the launcher bar's options go to its window: the
  // plug-in's in the home screen, which opens its dialog there, or a
  // stand-in here when the launcher bar is not built.
  const bool launcherBuilt = FindWindowW(L"TessivoWnd", nullptr) != nullptr;
  if (!launcherBuilt) StandIn(L"TessivoWnd");
  // The meters plug-in installed its help document, and the help item has
  // the home screen's shell show it: a headless device has no viewer, so a
  // message says where the file is.
  const std::string help = ReadDeviceFile(L"\\Storage\\Application Data\\Home\\qveng.htp");
  EXPECT_NE(help.find("<h3>Pelmora</h3>"), std::string::npos) << help;
  WatchHomeWindows();
  const SetupRun dialogs = RunSetup(std::string(kList) + "key 9\n" + kList + "key 2\nwait 1000\n");
  EXPECT_EQ(dialogs.exitCode, 0);
  EXPECT_EQ(dialogs.shown.find("Unable to find"), std::string::npos) << dialogs.shown;
  // The plug-in in the home screen asks for the help once it gets round to
  // it, after the setup program has ended.
  const std::string told = "Documents: This device has no viewer for \"\\Storage\\Application Data\\Home\\qveng.htp\"";
  const std::string homeTold = WaitForHomeToTell(told);
  EXPECT_NE(homeTold.find(told), std::string::npos) << homeTold;
  const std::string requests = ReadHostFile(ce::testing::DeviceRuntimeFolder() + "/shell-requests.log");
  EXPECT_NE(requests.find("Application Data\\Home\\qveng.htp"), std::string::npos) << requests;
  if (launcherBuilt) {
    EXPECT_TRUE(WaitForNewHomeWindow(kPatienceMs)) << "the launcher bar's options open in the home screen";
    CloseNewHomeWindows();
  } else {
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].message, 1424u);
    EXPECT_EQ(reinterpret_cast<HWND>(g_received[0].wParam), dialogs.window);
    EXPECT_EQ(g_received[0].lParam, 0);
  }
  // The launcher bar's icons, the meters' options and Drainlog and the
  // launcher's tools open in the home screen, one after the other.
  for (const char* key : {"3", "4", "5", "6", "7", "8"}) {
    if (!launcherBuilt && (*key == '3' || *key > '5')) continue;
    WatchHomeWindows();
    const SetupRun opened = RunSetup(std::string(kList) + "key " + key + "\nwait 1000\n");
    EXPECT_EQ(opened.exitCode, 0);
    EXPECT_TRUE(WaitForNewHomeWindow(kPatienceMs)) << "item " << key << " opens its dialog in the home screen";
    CloseNewHomeWindows();
  }

  // The threads the home screen runs with the plug-ins (and whatever the
  // dialogs above started in the platform): the meters' worker among them.
  const std::size_t threadsWithPlugIns = Threads(m_home.pid());
  const SetupRun removed = RunSetup(kRemoveBoth, {}, true);
  EXPECT_EQ(removed.exitCode, 0);
  EXPECT_NE(removed.shown.find(kAdded), std::string::npos) << removed.shown;
  EXPECT_EQ(HomeValue(L"Scheme"), kSecond) << "the two layout files take turns";
  EXPECT_EQ(Plugins(kSecond), (std::vector<std::string>{K, E}));
  EXPECT_EQ(Plugins(kFirst), (std::vector<std::string>{K, L, M, E}));

  // Nothing of the removed plug-ins stays in the home screen: neither
  // their windows nor their threads, and their items say they are gone.
  for (HWND w : m_standIns) DestroyWindow(w);
  m_standIns.clear();
  EXPECT_EQ(FindWindowW(L"PelmoraWnd", nullptr), nullptr);
  EXPECT_EQ(FindWindowW(L"TessivoWnd", nullptr), nullptr);
  for (DWORD tries = 0; tries < kPatienceMs / 10 && Threads(m_home.pid()) >= threadsWithPlugIns; ++tries) Sleep(10);
  EXPECT_LT(Threads(m_home.pid()), threadsWithPlugIns) << "the meters' worker ended";
  const SetupRun gone = RunSetup(std::string(kList) + "key 4\n" + kList + "key 2\nwait 300\n");
  EXPECT_NE(gone.shown.find(": Unable to find Pelmora or one of it's components"), std::string::npos) << gone.shown;
  EXPECT_NE(gone.shown.find(": Unable to find Tessivo or one of it's components"), std::string::npos) << gone.shown;
}

// The meters' help, asked of the home screen by the setup program's Help,
// on a desktop whose opener finds nothing to show it with (it ends with a
// failure, as the desktop's opener does without a browser): the home screen
// says in a message box which document could not be shown and where its
// file is.
TEST_F(EndToEnd, HelpTheDesktopCannotShowIsToldInTheHomeScreen) {
  const std::string opener = ce::testing::DeviceRoot() + "/opener.sh";
  {
    std::ofstream script(opener);
    script << "#!/bin/sh\nexit 3\n";
  }
  ::chmod(opener.c_str(), 0755);
  ScopedSetting viewer("DEVICE_VIEWER", opener);
  StartHome();
  const SetupRun added = RunSetup(kAddBoth, {}, true);
  ASSERT_EQ(added.exitCode, 0);
  ASSERT_NE(FindWindowW(L"PelmoraWnd", nullptr), nullptr);
  const SetupRun help = RunSetup(std::string(kList) + "key 9\n" + kList + "key 2\nwait 1000\n");
  EXPECT_EQ(help.exitCode, 0);
  const std::string told = "Documents: This device has no viewer for \"\\Storage\\Application Data\\Home\\qveng.htp\"";
  const std::string homeTold = WaitForHomeToTell(told);
  EXPECT_NE(homeTold.find(told), std::string::npos) << homeTold;
}

// The launcher bar's icons dialog, opened in the home screen by the setup
// program's item 3: the person looks at it for over two seconds, then picks
// the custom link entry of the program list, whose dialog opens over it,
// types a path there and leaves it with Done or Cancel. The icons dialog
// stays open, its slot the custom link with the path typed (or none), and
// its own Done stores the slot, its Cancel nothing. The home screen's
// script drives both dialogs, as the person's keys in front.
TEST_F(EndToEnd, TheIconsDialogStaysOpenThroughItsCustomLinkDialog) {
  const std::wstring path = L"\\Program Files\\Tool\\tool.exe";
  const struct {
    const char* name;
    const char* leave;  // the soft key that leaves both dialogs
    bool stored;
  } rows[] = {{"done", "left", true}, {"cancel", "right", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RegDeleteKeyW(HKEY_CURRENT_USER, kLauncherKey);
    ASSERT_TRUE(WriteDeviceFile(kStart, Layout({K, L, M, E})));
    const std::string shot = ce::testing::DeviceRoot() + "/icons_" + row.name + ".png";
    StartHome(std::string("front Dialog\n") +
              // The person looks at the dialog for over two seconds first.
              "wait 2200\n"
              // The entry after "* No Icon *" is the custom link.
              "select 1000 * No Icon *\n"
              "key down\n"
              "settle\n"
              "text " +
              ce::Utf8FromWide(path) +
              "\n"
              "softkey " +
              row.leave +
              "\n"
              "settle\n"
              "screenshot " +
              shot +
              "\n"
              "softkey " +
              row.leave +
              "\n"
              "settle\n"
              "quit\n");
    // The setup program stays behind the dialogs until the home screen's
    // script has ended.
    bool homeEnded = false;
    m_whileSetupRuns = [&] {
      if (homeEnded || !m_home.Wait(0)) return;
      homeEnded = true;
      PostMessageW(FindWindowW(L"QVXOPTIONS", L"Quorvist"), WM_CLOSE, 0, 0);
    };
    const SetupRun run = RunSetup(std::string(kList) + "key 3\nwait 600000\n");
    m_whileSetupRuns = nullptr;
    ASSERT_TRUE(homeEnded || m_home.Wait(kPatienceMs)) << "the home screen's script did not end";
    EXPECT_EQ(m_home.exitCode(), 0) << ReadHostFile(ce::testing::DeviceRoot() + "/home.err");
    EXPECT_EQ(run.exitCode, 0);
    // At 240 x 320: the icons dialog's dark blue heading (the custom link
    // dialog is white there, the home screen light), then under the icons
    // the slot's name (rows 125 to 145) and its path (145 to 165).
    const Screenshot icons(shot);
    ASSERT_EQ(icons.picture.width, 240u) << shot;
    const auto [r, g, b] = icons.At(5, 40);
    EXPECT_TRUE(b > 100 && b > 2 * r && r + g + b < 3 * 128)
        << "the icons dialog's heading: " << r << "," << g << "," << b;
    EXPECT_GT(icons.DarkPixels(125, 145), 40) << "the slot names the custom link";
    if (row.stored) {
      EXPECT_GT(icons.DarkPixels(145, 165), 40) << "the slot shows the path";
      EXPECT_EQ(LauncherValue(L"F0"), path);
      EXPECT_EQ(LauncherValue(L"N0"), std::wstring(L"* Custom Program Link *"));
    } else {
      EXPECT_EQ(icons.DarkPixels(145, 165), 0) << "the slot has no path";
      EXPECT_EQ(LauncherValue(L"F0"), std::nullopt) << "nothing is stored";
    }
  }
}

// Drainlog, opened in the home screen by the setup program's item 5, closes
// when the person brings the setup program to the front more than a second
// after it opened, and the home screen, behind, takes no front back.
TEST_F(EndToEnd, DrainlogClosesWhenTheSetupProgramTakesTheFront) {
  ASSERT_TRUE(WriteDeviceFile(kStart, Layout({K, L, M, E})));
  StartHome();
  WatchHomeWindows();
  HWND drainlog = nullptr;
  DWORD openedAt = 0;
  DWORD broughtAt = 0;
  HWND setupWindow = nullptr;
  bool closed = false;
  HWND frontAfter = nullptr;
  m_whileSetupRuns = [&] {
    if (drainlog == nullptr) {
      // The dialog among the home screen's new windows (its desktop may
      // show only now).
      for (HWND window : m_newHomeWindows) {
        wchar_t name[16] = {};
        if (GetClassNameW(window, name, 16) && std::wstring(name) == L"Dialog") drainlog = window;
      }
      if (drainlog == nullptr) return;
      openedAt = GetTickCount();
    } else if (broughtAt == 0) {
      if (GetTickCount() - openedAt < 1500) return;
      setupWindow = FindWindowW(L"QVXOPTIONS", L"Quorvist");
      EXPECT_TRUE(SetForegroundWindow(setupWindow));
      broughtAt = GetTickCount();
    } else if (!closed) {
      closed = !IsWindow(drainlog);
      if (!closed && GetTickCount() - broughtAt < kPatienceMs / 2) return;
      HomeCatchesUp();
      frontAfter = ce::testing::DeviceForeground();
      PostMessageW(setupWindow, WM_CLOSE, 0, 0);
      closed = true;
    }
  };
  const SetupRun run = RunSetup(std::string(kList) + "key 5\nwait 600000\n");
  m_whileSetupRuns = nullptr;
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_NE(drainlog, nullptr) << "Drainlog did not open";
  ASSERT_NE(setupWindow, nullptr);
  EXPECT_FALSE(IsWindow(drainlog)) << "Drainlog stayed open behind the setup program";
  EXPECT_EQ(frontAfter, setupWindow) << "the setup program kept the front";
}

TEST_F(EndToEnd, ALayoutThatCannotBeWrittenLeavesTheOldOneAndSaysSo) {
  StartHome();
  ASSERT_TRUE(WriteDeviceFile(kFirst, Layout({K})));
  ASSERT_TRUE(SetFileAttributesW(kFirst, FILE_ATTRIBUTE_READONLY));
  const SetupRun run = RunSetup(kAddBoth, {}, true);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.shown.find(kFailed), std::string::npos) << run.shown;
  EXPECT_EQ(run.shown.find(kAdded), std::string::npos) << run.shown;
  EXPECT_EQ(HomeValue(L"Scheme"), kStart);
  EXPECT_EQ(ReadDeviceFile(kFirst), Layout({K}));
  EXPECT_EQ(FindWindowW(L"PelmoraWnd", nullptr), nullptr) << "the home screen kept its layout";
  SetFileAttributesW(kFirst, FILE_ATTRIBUTE_NORMAL);
}

// The first start welcomes the user once the list is painted, in a box
// with an empty caption. The key that answers the box is the box's: its
// release, which on a desktop comes after the box has gone, runs no item.
// Headless the box answers at once, and the script gives the lone release;
// in a desktop window (the desktop library's dummy video driver) the box
// waits, and Enter answers it. Either way the list is in front after.
TEST_F(EndToEnd, TheWelcomesEnterOpensNothingElse) {
  const struct {
    const char* name;
    std::vector<std::string> settings;
    const char* enter;
  } rows[] = {{"headless", {}, "keyup return"}, {"window", ce::testing::WindowWithoutADisplay(), "key return"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\QVX", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegDeleteValueW(key, L"FirstUse");
    RegCloseKey(key);
    bool dialogSeen = false;
    m_whileSetupRuns = [&] { dialogSeen = dialogSeen || FindWindowW(nullptr, L"Add/Remove plug-ins") != nullptr; };
    const SetupRun run = RunSetup(std::string(kList) + "settle\n" + row.enter + "\nsettle\n" + kList + "quit\n", {},
                                  false, row.settings);
    m_whileSetupRuns = nullptr;
    EXPECT_EQ(run.exitCode, 0) << run.shown;
    const std::size_t welcome = run.shown.find(": Welcome to Quorvist.");
    ASSERT_NE(welcome, std::string::npos) << run.shown;
    EXPECT_TRUE(welcome == 0 || run.shown[welcome - 1] == '\n') << run.shown << " (with an empty caption)";
    EXPECT_FALSE(dialogSeen) << run.shown;
  }
}

// In a desktop window (the desktop library's dummy video driver here) the
// welcome waits for its answer; a quit that comes before it opens answers
// it too, and the program ends, however soon after the start the quit
// comes (a quit the welcome swallowed would leave it waiting for good).
TEST_F(EndToEnd, AQuitBeforeTheWelcomeEndsTheProgramInAWindow) {
  for (const char* wait : {"0", "15", "50"}) {
    SCOPED_TRACE(std::string("wait ") + wait);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\QVX", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegDeleteValueW(key, L"FirstUse");
    RegCloseKey(key);
    const SetupRun run =
        RunSetup(std::string("wait ") + wait + "\nquit\n", {}, false, ce::testing::WindowWithoutADisplay());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.shown.find(": Welcome to Quorvist."), std::string::npos) << run.shown;
  }
}

// The device's Home key (F12 at a desktop) brings the home screen in front
// of the program that has the keys, the recorder here, which runs on
// behind it.
TEST_F(EndToEnd, TheHomeKeyInTheRecorderBringsTheHomeScreenInFront) {
  StartHome();
  // The recorder's screenshot after the key says it has handled the key.
  const std::string keyed = ce::testing::DeviceRoot() + "/keyed.png";
  std::remove(keyed.c_str());
  Program recorder;
  ASSERT_TRUE(recorder.Start(
      "Vocamo",
      Script("vocamo.script", "front SkinnerClass_Vocamo\nkey 0x5B\nsettle\nscreenshot " + keyed + "\nwait 600000\n"),
      ce::testing::DeviceRoot() + "/vocamo.err"));
  bool keyHandled = false;
  for (DWORD waited = 0; waited < kPatienceMs && !keyHandled; waited += 10) {
    ASSERT_FALSE(recorder.Wait(10)) << "the recorder ended: "
                                    << ReadHostFile(ce::testing::DeviceRoot() + "/vocamo.err");
    keyHandled = ::access(keyed.c_str(), F_OK) == 0;
  }
  ASSERT_TRUE(keyHandled) << "the recorder did not come in front or take the key";
  HomeCatchesUp();
  EXPECT_EQ(ce::testing::DeviceForeground(), GetDesktopWindow()) << "the home screen is in front";
  EXPECT_FALSE(recorder.Wait(0)) << "the recorder runs on behind it";
  PostMessageW(FindWindowW(L"SkinnerClass_Vocamo", nullptr), WM_CLOSE, 0, 0);
  EXPECT_TRUE(recorder.Wait(kPatienceMs)) << "the recorder did not end";
  EXPECT_EQ(recorder.exitCode(), 0) << ReadHostFile(ce::testing::DeviceRoot() + "/vocamo.err");
}

TEST_F(EndToEnd, EachItemReachesItsPlugInsWindowAndASecondStartEnds) {
  StandIn(L"PelmoraWnd");
  StandIn(L"TessivoWnd");
  // The first program waits for its close, which comes once the second
  // start has ended and every item's message has come, however long a busy
  // machine takes for either.
  std::string script = std::string(kList) + "wait 1500\n";
  for (char key = '2'; key <= '9'; ++key) script += std::string("key ") + key + "\nwait 150\n";
  script += "wait 600000\n";
  constexpr std::size_t kItems = 8;
  int secondExit = -1;
  bool firstStillThere = false;
  bool closed = false;
  m_whileSetupRuns = [&] {
    HWND list = FindWindowW(L"QVXOPTIONS", L"Quorvist");
    if (closed || secondExit == -1 || g_received.size() < kItems || list == nullptr) return;
    PostMessageW(list, WM_CLOSE, 0, 0);
    closed = true;
  };
  const SetupRun run = RunSetup(script, [&](HWND) {
    // A second start while the first runs only brings the first forward.
    Program second;
    ASSERT_TRUE(second.Start("Quorvist", Script("second.script", "wait 100\n"), ce::testing::DeviceRoot() + "/2.err"));
    EXPECT_TRUE(second.Wait(kPatienceMs));
    secondExit = second.exitCode();
    firstStillThere = FindWindowW(L"QVXOPTIONS", L"Quorvist") != nullptr;
  });
  m_whileSetupRuns = nullptr;
  EXPECT_EQ(secondExit, 0);
  EXPECT_TRUE(firstStillThere);
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_NE(run.window, nullptr);
  const UINT expected[] = {1424, 1425, 1324, 1326, 1426, 1427, 1428, 1325};
  static_assert(std::size(expected) == kItems);
  ASSERT_EQ(g_received.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(g_received[i].message, expected[i]) << i;
    EXPECT_EQ(reinterpret_cast<HWND>(g_received[i].wParam), run.window) << i;
    EXPECT_EQ(g_received[i].lParam, 0) << i;
  }
}

}  // namespace
