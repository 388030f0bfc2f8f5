// Kestrune ended every way a match can be left, with each file its close
// writes kept from being written: a person's close says on the screen what
// was not kept and why, and ends once they answer; an end signal or a
// script's quit logs it and ends at once; the old file stays whole every
// time. And the backlight's time-outs the game holds while it runs are the
// device's own again after a run that never reached its close.
//
// Each run is a program of its own (a child of the test program through
// the platform's entry, so an end signal and a script's quit come as they
// come to the program), driven from inside as the other tests drive it, on
// a device of its own. It reports to the test what it saw, one line at a
// time.
#include <gtest/gtest.h>
#include <ftw.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ce/strconv.h"
#include "ce/testing.h"
#include "ce/windows.h"
#include "ce/winmain.h"
#include "child_process.h"
#include "ks_main.h"
#include "play/control.h"
#include "program.h"
#include "program_fixture.h"
#include "pump.h"
#include "quick_play.h"
#include "saves/save_store.h"
#include "scoped_setting.h"
#include "screens/in_game_menu.h"
#include "ui/dlg_man.h"
#include "ui/message_dlg.h"

namespace {

using ks::app::test::kTick;
using ks::app::test::Screen;
using Clock = std::chrono::steady_clock;

// Far more than a close takes on a loaded machine under the sanitizers: a
// run still going after it has hung.
constexpr auto kEndLimit = std::chrono::seconds(60);
constexpr const char* kBacklightKey = "ControlPanel\\Backlight";
constexpr const char* kRegistryNewFile = "registry.dat.tmp";

std::uint64_t Fnv(const std::string& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// "<size> <hash>" of a host file, "none" when there is none.
std::string Fingerprint(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  if (!in) return "none";
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::to_string(bytes.size()) + " " + std::to_string(Fnv(bytes));
}

std::string DocumentsHost(const std::string& root) { return root + "/My Documents"; }

// ---- the child: Kestrune driven from inside --------------------------------------

struct Run {
  std::string scenario;  // "quick": a quick-play match on the table; "career": a career's; "kill": a match, then
                         // killed; "next": the main menu's Quick Play at the next start
  std::string cause;     // "none", "folder", "readonly", "readonlyfile", "full", "filesize"; "longsave": none, the
                         // match kept earlier one byte too long when it is resumed
  std::string target;    // the file whose new file a folder stands in for ("registry": the registry's), or
                         // that is made read-only
  std::string way;       // "person", "signal", "quit"; or the person's close after the match is left from the
                         // in-game menu: "hold", "resign" (to the match's goal), "quitmatch"
  bool earlier = true;   // a match kept before the one on the table (quick play)
};

// Standard error goes to the test line by line, whatever the device lets
// be written.
class ErrorsToTest {
 public:
  ErrorsToTest() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    ::dup2(fds[1], 2);
    ::close(fds[1]);
    m_Read = fds[0];
    m_Thread = std::thread([this] {
      std::string pending;
      char buffer[512];
      for (;;) {
        const ssize_t n = ::read(m_Read, buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
          ce::test::Report("stderr " + pending.substr(0, end));
      }
      if (!pending.empty()) ce::test::Report("stderr " + pending);
    });
  }
  ~ErrorsToTest() {
    if (m_Read < 0) return;
    ::close(2);
    m_Thread.join();
    ::close(m_Read);
  }

 private:
  int m_Read = -1;
  std::thread m_Thread;
};

Run g_run;

// A frame tick of the program's loop, on the virtual clock; true when the
// program asked to end.
bool Tick() {
  ce::testing::AdvanceClock(kTick);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return true;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return false;
}

// Ticks until `done` or the program ends; false when it ended first or the
// limit passed.
template <typename Done>
bool TickUntil(Done done, int ticks = 2000) {
  for (int i = 0; i < ticks; ++i) {
    if (done()) return true;
    if (Tick()) return false;
  }
  return done();
}

void Key(HWND window, WPARAM key) {
  PostMessageW(window, WM_KEYDOWN, key, 0);
  PostMessageW(window, WM_KEYUP, key, 0);
}

bool Aiming(ksMain& app) {
  return app.State() == AppState::kPlay && app.PlayControl() &&
         app.PlayControl()->Active() == app.PlayControl()->Aim() && !app.PlayControl()->ShotRunning();
}

// The boxes in front answered one by one; false when the program ended.
bool AnswerTheBoxes(ksMain& app, HWND window) {
  while (dynamic_cast<MessageDlg*>(app.ScreenStack()->Top()) != nullptr) {
    Key(window, 0x33);
    if (Tick()) return false;
  }
  return true;
}

// The main menu, the boxes it shows answered, and Quick Play pressed on
// it (Down to it, Enter).
bool QuickPlayFromTheMainMenu(ksMain& app) {
  app.ScreenStack()->PopAll();
  app.StartMenus();
  Tick();
  if (!AnswerTheBoxes(app, KestruneWindow())) return false;
  if (app.State() != AppState::kMenus || app.ScreenStack()->Count() != 1) return false;
  for (WPARAM key : {WPARAM{VK_DOWN}, WPARAM{VK_RETURN}}) {
    Key(KestruneWindow(), key);
    if (Tick()) return false;
  }
  return true;
}

// The match the run's scenario puts on the table.
bool PutAMatchOnTheTable(ksMain& app) {
  using namespace ks::app;
  if (g_run.scenario == "career") {
    app.SavePlayers();
    CareerRecord* career = app.AddCareer();
    if (career == nullptr) return false;
    std::snprintf(career->nickname.data(), career->nickname.size(), "kay");
    app.SelectCareer(0);
    app.SaveCareers();
    app.MatchSetup() = MatchSetup{};
    app.MatchSetup().menuGame = static_cast<std::uint16_t>(MenuGame::kEightBall);
    app.MatchSetup().secondPlayer = static_cast<std::uint16_t>(SecondPlayer::kComputer);
    app.MatchSetup().opponent = 1;
    app.MatchSetup().gameGoal = 3;
    app.LoadCareerMatch(StartMode::kFresh, ReturnScreen::kCareerMap);
    app.CloseScreens();
    return TickUntil([&] { return Aiming(app); });
  }
  app.MatchSetup() = MatchSetup{};
  app.MatchSetup().menuGame = static_cast<std::uint16_t>(MenuGame::kEightBall);
  app.MatchSetup().secondPlayer = static_cast<std::uint16_t>(SecondPlayer::kComputer);
  // As the set-up screens start a match: the screens go.
  app.LoadMatch(StartMode::kFresh, ReturnScreen::kMainMenu);
  app.CloseScreens();
  if (!TickUntil([&] { return Aiming(app); })) return false;
  // The players' records saved once, so their file is there to be kept.
  app.SavePlayers();
  if (!g_run.earlier) return true;
  // A match kept earlier, resumed from the main menu's Quick Play: its save
  // is the old file.
  if (!app.SaveQuickPlay()) return false;
  app.EndPlay();
  if (g_run.cause == "longsave")
    std::ofstream(DocumentsHost(ce::testing::DeviceRoot()) + "/ksQPSave.usr", std::ios::app) << '\n';
  // A save found damaged is told of over the table.
  return QuickPlayFromTheMainMenu(app) &&
         TickUntil([&] { return !AnswerTheBoxes(app, KestruneWindow()) || Aiming(app); }) && Aiming(app);
}

// The next start on the device: what the main menu's Quick Play shows, as
// the person sees it ("resumed": a match on the table, drawn whole;
// "set-up": the set-up screen; "menu": the main menu stays).
void ReportTheNextQuickPlay(ksMain& app) {
  if (!QuickPlayFromTheMainMenu(app)) {
    ce::test::Report("next quick play: no menu");
    return;
  }
  TickUntil([&] { return app.State() == AppState::kPlay || dynamic_cast<QuickPlayDlg*>(app.ScreenStack()->Top()); });
  std::string seen = "menu";
  if (app.State() == AppState::kPlay && app.PlayControl()) {
    TickUntil([&] { return Aiming(app) || app.PlayControl()->ComputerToPlay(); }, 400);
    const std::vector<COLORREF> shown = Screen();
    app.RedrawPlay();
    seen = shown == Screen() ? "resumed" : "resumed, not drawn whole";
  } else if (dynamic_cast<QuickPlayDlg*>(app.ScreenStack()->Top()) != nullptr) {
    seen = "set-up";
  }
  ce::test::Report("next quick play: " + seen);
}

void ReportFiles(const std::string& root) {
  for (const char* name : {"ksQPSave.usr", "ksCareers.dat", "ksPref.dat", "ksPlayers.dat"})
    ce::test::Report(std::string("file ") + name + " " + Fingerprint(DocumentsHost(root) + "/" + name));
  ce::test::Report("runtime " + ce::testing::DeviceRuntimeFolder());
  ce::test::Report("file registry " + Fingerprint(ce::testing::DeviceRuntimeFolder() + "/registry.dat"));
}

// Makes the files the close writes unwritable as the run's cause says; a
// line "skip" when this machine cannot.
bool Prevent(const std::string& root) {
  const std::string docs = DocumentsHost(root);
  if (g_run.cause == "folder") {
    const std::string at = g_run.target == "registry" ? ce::testing::DeviceRuntimeFolder() + "/" + kRegistryNewFile
                                                      : docs + "/" + g_run.target + ".new";
    return ::mkdir(at.c_str(), 0755) == 0;
  }
  if (g_run.cause == "readonly") {
    if (::geteuid() != 0) return ::chmod(docs.c_str(), 0555) == 0;
    // Root writes any folder: the folder is mounted read-only instead, in
    // this program's own view of the files.
    return ::mount(docs.c_str(), docs.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, docs.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  if (g_run.cause == "readonlyfile") return ::chmod((docs + "/" + g_run.target).c_str(), 0444) == 0;
  if (g_run.cause == "full") return ::setenv("DEVICE_FREE_BYTES", "0", 1) == 0;
  if (g_run.cause == "filesize") {
    // The host's own full disk: no file of the program's may grow past a
    // few bytes, the registry's neither.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, 16};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  return true;
}

void Allow(const std::string& root) {
  const std::string docs = DocumentsHost(root);
  if (g_run.cause == "readonly") {
    if (::geteuid() != 0) {
      ::chmod(docs.c_str(), 0755);
    } else {
      ::umount2(docs.c_str(), MNT_DETACH);
    }
  }
  if (g_run.cause == "readonlyfile") ::chmod((docs + "/" + g_run.target).c_str(), 0644);
  if (g_run.cause == "full") ::unsetenv("DEVICE_FREE_BYTES");
}

// The person's close: the boxes over the screen they were on, reported,
// then answered one by one.
bool PersonCloses(ksMain& app, HWND window) {
  const std::vector<COLORREF> before = Screen();
  const int screens = app.ScreenStack()->Count();
  PostMessageW(window, WM_CLOSE, 0, 0);
  if (Tick()) return true;
  const int boxes = app.Closing() ? app.ScreenStack()->Count() - screens : 0;
  ce::test::Report("boxes " + std::to_string(boxes));
  if (boxes > 0) {
    auto* box = dynamic_cast<MessageDlg*>(app.ScreenStack()->Top());
    if (box != nullptr) {
      // Inside the box the screen changed; everywhere else it is the
      // screen the person closed from.
      const std::vector<COLORREF> after = Screen();
      const std::size_t outside = ks::app::test::PixelsChanged(after, before, box->ScreenRect(), false);
      const std::size_t inside = ks::app::test::PixelsChanged(after, before, box->ScreenRect(), true);
      ce::test::Report("changed outside the box " + std::to_string(outside) + " inside " + std::to_string(inside));
    }
  }
  for (int i = 0; i < boxes; ++i) {
    auto* box = dynamic_cast<MessageDlg*>(app.ScreenStack()->Top());
    if (box == nullptr) break;
    ce::test::Report("box " + ce::Utf8FromWide(box->Title()) + ": " + ce::Utf8FromWide(box->Text()));
    Key(window, 0x33);
    if (Tick()) return true;
  }
  return false;
}

// The in-game menu opened with its key (the boxes over it answered), and
// the button `steps` below Resume (above it when negative) pressed. The match ends (its verdict
// shown, then the main menu), or goes on once the box that says it could
// not be put on hold is answered; the boxes that come on the way are
// answered too.
bool LeaveFromTheInGameMenu(ksMain& app, HWND window, int steps) {
  Key(window, app.Prefs().keys[ks::play::KeyMap::kInGameMenu]);
  if (Tick() || !AnswerTheBoxes(app, window) || dynamic_cast<InGameMenuDlg*>(app.ScreenStack()->Top()) == nullptr)
    return false;
  for (int i = 0; i < std::abs(steps); ++i) {
    Key(window, steps > 0 ? VK_DOWN : VK_UP);
    if (Tick()) return false;
  }
  Key(window, VK_RETURN);
  for (int i = 0; i < 2000; ++i) {
    if (Tick()) return false;
    if (auto* box = dynamic_cast<MessageDlg*>(app.ScreenStack()->Top())) {
      const bool goesOn = std::wstring(box->Title()) == L"Not Put On Hold";
      if (!AnswerTheBoxes(app, window)) return false;
      if (goesOn) return TickUntil([&] { return Aiming(app); });
    }
    if (app.State() == AppState::kMenus && app.PlayControl() == nullptr) {
      for (int k = 0; k < 3; ++k)
        if (Tick()) return false;
      return AnswerTheBoxes(app, window);
    }
  }
  return false;
}

int WINAPI DriveKestrune(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  const std::string root = ce::testing::DeviceRoot();
  RegisterWindowClass(instance);
  if (!InitInstance(instance, SW_SHOW) || g_app == nullptr) {
    ce::test::Report("not started");
    return 1;
  }
  HWND window = KestruneWindow();
  ksMain& app = *g_app;
  app.Prefs()[ks::app::pref::kShowWelcome] = 0;
  if (g_run.scenario == "next") {
    ReportTheNextQuickPlay(app);
    g_app->Shutdown();
    delete g_app;
    g_app = nullptr;
    return 0;
  }
  app.StartMenus();
  Tick();
  if (!PutAMatchOnTheTable(app)) {
    ce::test::Report("no match");
    return 1;
  }
  if (g_run.scenario == "kill") {
    // Playing until killed.
    ce::test::Report("playing");
    while (!Tick()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 1;
  }
  RegFlushKey(HKEY_CURRENT_USER);
  ReportFiles(root);
  if (!Prevent(root)) {
    ce::test::Report("skip: the files cannot be kept from being written here");
    Allow(root);
    return 0;
  }
  bool ended = false;
  const auto asked = Clock::now();
  auto since = asked;
  const int menuSteps = g_run.way == "hold" ? 1 : g_run.way == "resign" ? 2 : g_run.way == "quitmatch" ? -1 : 0;
  if (menuSteps != 0 && !LeaveFromTheInGameMenu(app, window, menuSteps)) {
    ce::test::Report("not left from the in-game menu");
    Allow(root);
    return 1;
  }
  if (g_run.way == "person" || menuSteps != 0) {
    ended = PersonCloses(app, window);
    since = Clock::now();
  } else if (g_run.way == "signal") {
    ::kill(::getpid(), SIGTERM);
  } else {
    // The script's quit comes once its long wait has passed.
    ce::testing::AdvanceClock(600000);
  }
  // An end signal comes through a thread of the platform's, in its own time.
  while (!ended && Clock::now() - since < kEndLimit) {
    ended = Tick();
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
  ce::test::Report(ended ? "ended after " + std::to_string(ms) + " ms" : "still running");
  g_app->Shutdown();
  delete g_app;
  g_app = nullptr;
  Allow(root);
  return 0;
}

// The device a child runs on: the folder named first among its arguments.
void UseDevice(const std::string& root) {
  ::setenv("DEVICE_ROOT", root.c_str(), 1);
  ce::testing::ReloadDevice();
}

// args: device scenario cause target way earlier(1/0)
CE_TEST_CHILD(Kestrune) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (args.size() != 6) return 2;
  UseDevice(args[0]);
  g_run = Run{args[1], args[2], args[3], args[4], args[5] == "1"};
  ErrorsToTest errors;
  ::setenv("DEVICE_MESSAGE_LOG", "on", 1);
  if (g_run.way == "quit") {
    const std::string script = ce::testing::DeviceRoot() + "/quit.script";
    std::ofstream(script) << "wait 600000\nquit\n";
    ::setenv("DEVICE_SCRIPT", script.c_str(), 1);
  }
  if (g_run.cause == "readonly" && ::geteuid() == 0 &&
      (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)) {
    ce::test::Report("skip: no view of the files of its own for a read-only folder");
    return 0;
  }
  char name[] = "Kestrune";
  char* argv[] = {name, nullptr};
  return ce::RunProgram(1, argv, DriveKestrune);
}

// args: device, then "read", or "set BATTERY AC" ("-": no value). Reports
// the values.
CE_TEST_CHILD(Backlight) {
  if (args.empty()) return 2;
  UseDevice(args[0]);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, ce::WideFromUtf8(kBacklightKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return 1;
  if (args.size() == 4 && args[1] == "set") {
    for (const auto& [name, value] : {std::pair{L"m_BatteryTimeout", args[2]}, std::pair{L"m_ACTimeout", args[3]}}) {
      if (value == "-") {
        RegDeleteValueW(key, name);
      } else {
        const DWORD v = static_cast<DWORD>(std::stoul(value));
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
      }
    }
    RegFlushKey(key);
  }
  std::string line = "backlight";
  for (const wchar_t* name : {L"m_BatteryTimeout", L"m_ACTimeout"}) {
    DWORD type = 0, value = 0, size = sizeof value;
    line += RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS
                ? " " + std::to_string(value)
                : " -";
  }
  RegCloseKey(key);
  ce::test::Report(line);
  return 0;
}

// ---- the test's side -------------------------------------------------------------

// What a run reported.
struct Reported {
  std::vector<std::string> lines;
  std::optional<int> status;
  bool Has(const std::string& start) const { return Find(start) != nullptr; }
  const std::string* Find(const std::string& start) const {
    for (const std::string& l : lines)
      if (l.compare(0, start.size(), start) == 0) return &l;
    return nullptr;
  }
  std::vector<std::string> All(const std::string& start) const {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (l.compare(0, start.size(), start) == 0) out.push_back(l);
    return out;
  }
  std::string Text() const {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }
};

Reported RunChild(const char* name, const std::vector<std::string>& args) {
  Reported r;
  ce::test::ChildProcess child;
  if (!child.Start(name, args)) return r;
  for (std::string line; (line = child.ReadLine()) != "<nothing>";) r.lines.push_back(line);
  r.status = child.Wait();
  return r;
}

// A device folder of a run's own (inside the test program's), removed with
// this (also when the run left its documents folder read-only).
class RunDevice {
 public:
  RunDevice() {
    std::string pattern = ce::testing::DeviceRoot() + "/close-run-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) m_Root = pattern;
  }
  ~RunDevice() {
    if (m_Root.empty()) return;
    ::chmod(DocumentsHost(m_Root).c_str(), 0755);
    ::nftw(
        m_Root.c_str(), [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  RunDevice(const RunDevice&) = delete;
  RunDevice& operator=(const RunDevice&) = delete;
  const std::string& root() const { return m_Root; }

 private:
  std::string m_Root;
};

// Calls work(i) for i below count, a few at a time: runs on devices of
// their own do not wait for each other.
template <typename Work>
void AFewAtATime(std::size_t count, Work work) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w)
    workers.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
    });
  for (std::thread& t : workers) t.join();
}

class KestruneClose : public ::testing::Test {
 protected:
  const ce::test::ScopedSetting m_Folder{"DEVICE_PROGRAM_FOLDER", KS_KESTRUNE_DATA};
};

// Every file Kestrune writes at its close, kept from being written every
// way, and the program ended every way: it ends, each file as it was, and
// what was not kept is told where a person closed it and logged otherwise.
TEST_F(KestruneClose, WhatTheCloseCannotKeepIsToldOrLoggedAndTheOldFilesStayWhole) {
  struct Row {
    const char* what;
    const char* scenario;
    const char* cause;
    const char* target;
    bool earlier;
    // The files not kept, each as the person is told of it.
    std::vector<std::pair<std::string, std::string>> lost;
  };
  const std::pair<std::string, std::string> qp{"ksQPSave.usr", "The match could not be kept. ksQPSave.usr"},
      careers{"ksCareers.dat", "The career's match could not be put on hold. ksCareers.dat"},
      prefs{"ksPref.dat", "The settings could not be kept. ksPref.dat"},
      players{"ksPlayers.dat", "The players could not be kept. ksPlayers.dat"},
      registry{"registry", "The backlight's time-outs could not be put back"};
  const Row rows[] = {
      {"a folder where the quick-play save's new file goes", "quick", "folder", "ksQPSave.usr", true, {qp}},
      {"the same with no match kept before", "quick", "folder", "ksQPSave.usr", false, {qp}},
      {"a folder where the careers' new file goes", "career", "folder", "ksCareers.dat", true, {careers}},
      {"a folder where the preferences' new file goes", "quick", "folder", "ksPref.dat", true, {prefs}},
      {"a folder where the players' new file goes", "quick", "folder", "ksPlayers.dat", true, {players}},
      {"a folder where the registry's new file goes", "quick", "folder", "registry", true, {registry}},
      {"a read-only documents folder in quick play", "quick", "readonly", "-", true, {qp, players, prefs}},
      {"a read-only documents folder in a career", "career", "readonly", "-", true, {careers, players, prefs}},
      {"a full device in quick play", "quick", "full", "-", true, {qp, players, prefs}},
      {"a full device in a career", "career", "full", "-", true, {careers, players, prefs}},
      {"a full host disk", "quick", "filesize", "-", true, {qp, players, prefs, registry}},
  };
  const char* const ways[] = {"person", "signal", "quit"};
  constexpr std::size_t kWays = std::size(ways);
  const std::size_t runs = std::size(rows) * kWays;
  std::vector<RunDevice> devices(runs);
  std::vector<Reported> reported(runs), next(runs);
  // The files as the run left them: "<name> <fingerprint>" a line.
  std::vector<std::string> left(runs);
  AFewAtATime(runs, [&](std::size_t i) {
    const Row& row = rows[i / kWays];
    reported[i] = RunChild(
        "Kestrune", {devices[i].root(), row.scenario, row.cause, row.target, ways[i % kWays], row.earlier ? "1" : "0"});
    const std::string* runtime = reported[i].Find("runtime ");
    for (const char* file : {"ksQPSave.usr", "ksCareers.dat", "ksPref.dat", "ksPlayers.dat", "registry"}) {
      const std::string host = std::string(file) == "registry"
                                   ? (runtime != nullptr ? runtime->substr(8) : std::string("-")) + "/registry.dat"
                                   : DocumentsHost(devices[i].root()) + "/" + file;
      left[i] += std::string(file) + " " + Fingerprint(host) + "\n";
    }
    // The next start on the same device, its files writable again.
    if (std::string(row.scenario) != "quick" || reported[i].Has("skip")) return;
    if (std::string(row.cause) == "folder") {
      ::rmdir((std::string(row.target) == "registry"
                   ? (runtime != nullptr ? runtime->substr(8) : std::string()) + "/" + kRegistryNewFile
                   : DocumentsHost(devices[i].root()) + "/" + row.target + ".new")
                  .c_str());
    }
    next[i] = RunChild("Kestrune", {devices[i].root(), "next", "none", "-", "person", "0"});
  });
  for (std::size_t i = 0; i < runs; ++i) {
    const Row& row = rows[i / kWays];
    const char* way = ways[i % kWays];
    const RunDevice& device = devices[i];
    const Reported& r = reported[i];
    SCOPED_TRACE(std::string(row.what) + ", ended by " + way);
    ASSERT_FALSE(device.root().empty());
    if (r.Has("skip")) {
      std::printf("%s, ended by %s: %s\n", row.what, way, r.Find("skip")->c_str());
      continue;
    }
    ASSERT_TRUE(r.status && WIFEXITED(*r.status) && WEXITSTATUS(*r.status) == 0) << r.Text();
    ASSERT_TRUE(r.Has("ended after")) << r.Text();
    // Every file not kept is as it was, byte for byte.
    for (const auto& [file, told] : row.lost) {
      const std::string* before = r.Find("file " + file + " ");
      ASSERT_NE(before, nullptr) << r.Text();
      ASSERT_NE(r.Find("runtime "), nullptr) << r.Text();
      EXPECT_NE(left[i].find(before->substr(5) + "\n"), std::string::npos) << file << " changed\n" << left[i];
    }
    // Logged in every case, naming the file.
    const std::vector<std::string> logged = r.All("stderr Not kept at the close: ");
    EXPECT_EQ(logged.size(), row.lost.size()) << r.Text();
    for (const auto& [file, told] : row.lost) {
      const std::string name = file == "registry" ? "Backlight" : "\\" + file + ":";
      bool found = false;
      for (const std::string& l : logged) found = found || l.find(name) != std::string::npos;
      EXPECT_TRUE(found) << file << " not logged\n" << r.Text();
    }
    const std::vector<std::string> boxes = r.All("box ");
    if (std::string(way) == "person") {
      // Told on the screen, over the table, one box a file, with why.
      ASSERT_TRUE(r.Has("boxes " + std::to_string(row.lost.size()))) << r.Text();
      EXPECT_TRUE(r.Has("changed outside the box 0 ")) << r.Text();
      EXPECT_FALSE(r.Has("changed outside the box 0 inside 0")) << "the box is not on the screen\n" << r.Text();
      ASSERT_EQ(boxes.size(), row.lost.size()) << r.Text();
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        const std::string& box = boxes[i];
        EXPECT_NE(box.find(row.lost[i].second), std::string::npos) << box;
        if (row.lost[i].first == "registry") continue;
        const bool full = std::string(row.cause) == "full" || std::string(row.cause) == "filesize";
        EXPECT_NE(box.find(full ? "could not be saved: the device is full." : "could not be saved: the device refused"),
                  std::string::npos)
            << box;
        const bool oldFile = row.lost[i].first != "ksQPSave.usr" || row.earlier;
        EXPECT_EQ(box.find("The file as it was before is kept.") != std::string::npos, oldFile) << box;
      }
    } else {
      EXPECT_TRUE(r.Has("boxes") ? r.Has("boxes 0") : true) << r.Text();
      EXPECT_TRUE(boxes.empty()) << r.Text();
    }
    // The mark of a held match follows the quick-play save the device
    // holds: the next Quick Play resumes the match in it (the one kept now,
    // or the one kept earlier where the close could not write over it),
    // and with no save opens the set-up screen.
    if (std::string(row.scenario) == "quick") {
      const bool saved = left[i].find("ksQPSave.usr none\n") == std::string::npos;
      EXPECT_EQ(saved, row.earlier || row.lost.empty() || row.lost.front().first != "ksQPSave.usr") << r.Text();
      EXPECT_TRUE(next[i].Has(saved ? "next quick play: resumed" : "next quick play: set-up"))
          << "the save " << (saved ? "on the device" : "missing") << "\n"
          << next[i].Text();
    }
  }
}

// A quick-play match left every way a person leaves one (closed, put on
// hold, resigned to its goal, quit), the match on the table new or resumed
// from one kept earlier, while the preferences or the save cannot be
// written, with the preferences damaged before the next start, or the save
// resumed damaged (and told of only once the match is left): the next
// start's Quick Play resumes a match exactly when a kept one is on the
// device, and never one that is over. Where the preferences still note the
// match that is over, but its save is gone, Quick Play stays on the main
// menu once.
TEST_F(KestruneClose, QuickPlayOffersAMatchExactlyWhenAKeptOneIsOnTheDevice) {
  struct Cause {
    const char* what;
    const char* cause;
    const char* target;
    bool savesMatch;  // the match's save can be written
    // The preferences cannot be written even once the save of a match
    // that is over is gone (on a full device its room takes them).
    bool noteStays;
    bool damaged;  // the preferences are damaged before the next start
  };
  const Cause causes[] = {
      {"a folder where the preferences' new file goes", "folder", "ksPref.dat", true, true, false},
      {"read-only preferences", "readonlyfile", "ksPref.dat", true, true, false},
      {"a full device", "full", "-", false, false, false},
      {"preferences damaged before the next start", "none", "-", true, false, true},
      {"a folder where the save's new file goes", "folder", "ksQPSave.usr", false, false, false},
      // With no match kept earlier, nothing is in the way.
      {"the save one byte too long when resumed", "longsave", "-", true, false, false},
  };
  const char* const ways[] = {"person", "hold", "resign", "quitmatch"};
  constexpr std::size_t kWays = std::size(ways);
  const std::size_t runs = std::size(causes) * 2 * kWays;
  const auto causeOf = [&](std::size_t i) -> const Cause& { return causes[i / (2 * kWays)]; };
  const auto earlierOf = [](std::size_t i) { return (i / kWays) % 2 == 1; };
  std::vector<RunDevice> devices(runs);
  std::vector<Reported> reported(runs), next(runs);
  std::vector<bool> saved(runs);
  AFewAtATime(runs, [&](std::size_t i) {
    const Cause& c = causeOf(i);
    const std::string docs = DocumentsHost(devices[i].root());
    reported[i] = RunChild("Kestrune",
                           {devices[i].root(), "quick", c.cause, c.target, ways[i % kWays], earlierOf(i) ? "1" : "0"});
    saved[i] = Fingerprint(docs + "/ksQPSave.usr") != "none";
    if (std::string(c.cause) == "folder") ::rmdir((docs + "/" + c.target + ".new").c_str());
    // Cut short before the note of a held match.
    if (c.damaged) ::truncate((docs + "/ksPref.dat").c_str(), 20);
    next[i] = RunChild("Kestrune", {devices[i].root(), "next", "none", "-", "person", "0"});
  });
  for (std::size_t i = 0; i < runs; ++i) {
    const Cause& c = causeOf(i);
    const std::string way = ways[i % kWays];
    const bool earlier = earlierOf(i);
    SCOPED_TRACE(std::string(c.what) + (earlier ? ", a match kept earlier resumed" : ", no match kept") + ", left by " +
                 way);
    const Reported& r = reported[i];
    if (r.Has("skip")) {
      std::printf("%s: %s\n", c.what, r.Find("skip")->c_str());
      continue;
    }
    ASSERT_TRUE(r.Has("ended after")) << r.Text();
    // Closed or held, the match is kept where its save can be written, and
    // the one kept earlier stays where it cannot; resigned or quit, the
    // match is over, and so is the one it was resumed from.
    const bool over = way == "resign" || way == "quitmatch";
    const bool kept = !over && (c.savesMatch || earlier);
    EXPECT_EQ(saved[i], kept) << "a save on the device\n" << r.Text();
    const bool noteLeft = over && earlier && c.noteStays;
    const std::string seen = kept ? "resumed" : noteLeft ? "menu" : "set-up";
    EXPECT_TRUE(next[i].Has("next quick play: " + seen)) << next[i].Text();
  }
}

// The backlight's time-outs, held at 1,200,000 while the game runs: a run
// killed in a match (SIGKILL, SIGQUIT) leaves them held, and the next
// start and close put back the device's own values, whatever they were.
// (The device fills a value that is missing with its default as a program
// starts, so each is always there.)
TEST_F(KestruneClose, AStartAfterAnUncleanEndPutsBackTheDevicesOwnBacklight) {
  struct Row {
    const char* battery;
    const char* ac;
  };
  const Row rows[] = {{"30000", "60000"}, {"60", "300"}, {"0", "1200001"}};
  const int signals[] = {SIGKILL, SIGQUIT};
  constexpr std::size_t kSignals = std::size(signals);
  const std::size_t runs = std::size(rows) * kSignals;
  struct Seen {
    std::string set, killed, held, closed, after;
  };
  std::vector<Seen> seen(runs);
  AFewAtATime(runs, [&](std::size_t i) {
    const Row& row = rows[i / kSignals];
    const RunDevice device;
    Seen& s = seen[i];
    s.set = RunChild("Backlight", {device.root(), "set", row.battery, row.ac}).Text();
    ce::test::ChildProcess child;
    if (!child.Start("Kestrune", {device.root(), "kill", "none", "-", "person", "0"})) return;
    std::string line;
    while ((line = child.ReadLine()) != "<nothing>" && line != "playing") {}
    if (line != "playing") return;
    ::kill(child.pid(), signals[i % kSignals]);
    const auto status = child.Wait();
    s.killed = status && WIFSIGNALED(*status) ? "killed" : "not killed";
    s.held = RunChild("Backlight", {device.root(), "read"}).Text();
    s.closed = RunChild("Kestrune", {device.root(), "quick", "none", "-", "person", "0"}).Text();
    s.after = RunChild("Backlight", {device.root(), "read"}).Text();
  });
  for (std::size_t i = 0; i < runs; ++i) {
    const Row& row = rows[i / kSignals];
    SCOPED_TRACE(std::string(row.battery) + " " + row.ac + ", " +
                 (signals[i % kSignals] == SIGKILL ? "SIGKILL" : "SIGQUIT"));
    const Seen& s = seen[i];
    const std::string own = std::string("backlight ") + row.battery + " " + row.ac + "\n";
    EXPECT_EQ(s.set, own);
    EXPECT_EQ(s.killed, "killed");
    EXPECT_EQ(s.held, "backlight 1200000 1200000\n") << "held as the run was killed";
    EXPECT_NE(s.closed.find("ended after"), std::string::npos) << s.closed;
    EXPECT_EQ(s.after, own) << s.closed;
  }
}

}  // namespace
