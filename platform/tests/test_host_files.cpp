// The files the platform opens or makes by a name below the device root:
// the device's settings, the registry, and the records, lists, logs, locks
// and sockets of the runtime folder. A FIFO, a socket, a folder or a link
// in any of their places is never waited on and never followed: the program
// goes on at once, says what is wrong where it matters, makes nothing
// outside the device root, and holds up no program after it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "backend/sdl/window_settings.h"
#include "ce/mmsystem.h"
#include "ce/notify.h"
#include "ce/strconv.h"
#include "ce/pm.h"
#include "ce/shellapi.h"
#include "ce/winbase.h"
#include "ce/winreg.h"
#include "ce/winuser.h"
#include "child_process.h"
#include "headless_device.h"
#include "kernel/device.h"
#include "kernel/work_files.h"
#include "scoped_setting.h"
#include "temp_device.h"
#include "unix_socket.h"

namespace {

namespace fs = std::filesystem;

// Writes a value to the registry and flushes it: what it got.
std::string TouchRegistry() {
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Probe", 0, nullptr, 0, 0, nullptr, &key, &disposition);
  if (result != ERROR_SUCCESS) return "create " + std::to_string(result);
  const DWORD value = 7;
  result = RegSetValueExW(key, L"Seen", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  if (result == ERROR_SUCCESS) result = RegFlushKey(key);
  RegCloseKey(key);
  return "flush " + std::to_string(result);
}

// Plays a tenth of a second on the headless speaker to its end.
std::string PlaySound() {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 8000;
  format.wBitsPerSample = 8;
  format.nBlockAlign = 1;
  format.nAvgBytesPerSec = 8000;
  HWAVEOUT device = nullptr;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return "no device";
  std::vector<char> samples(800, static_cast<char>(0x80));
  WAVEHDR header{};
  header.lpData = samples.data();
  header.dwBufferLength = static_cast<DWORD>(samples.size());
  waveOutPrepareHeader(device, &header, sizeof header);
  waveOutWrite(device, &header, sizeof header);
  for (int i = 0; i < 1000 && (header.dwFlags & WHDR_DONE) == 0; ++i) Sleep(10);
  const bool done = (header.dwFlags & WHDR_DONE) != 0;
  waveOutReset(device);
  waveOutUnprepareHeader(device, &header, sizeof header);
  waveOutClose(device);
  return done ? "played" : "not played";
}

// A shown top-level window, brought to the front: the program takes a
// window slot (its lock and socket), and the window list and the
// foreground are written.
std::string ShowWindow() {
  WNDCLASSW type{};
  type.lpfnWndProc = DefWindowProcW;
  type.lpszClassName = L"HostFileProbe";
  RegisterClassW(&type);
  HWND window =
      CreateWindowExW(0, L"HostFileProbe", L"Probe", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) return "none";
  SetForegroundWindow(window);
  ce::test::PumpUntilIdle();
  const bool front = GetForegroundWindow() == window;
  DestroyWindow(window);
  return front ? "shown" : "not in front";
}

std::string MakeMutex() {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Probe");
  if (mutex == nullptr) return "refused";
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return "made";
}

// A copy is made under a work file's name beside its target (the folder is
// noted in the record of work folders); an attribute goes to the file table.
std::string UseFiles() {
  HANDLE file = CreateFileW(L"\\My Documents\\probe.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "no file";
  CloseHandle(file);
  std::string got =
      CopyFileW(L"\\My Documents\\probe.txt", L"\\My Documents\\copy.txt", FALSE) ? "copied" : "not copied";
  got += SetFileAttributesW(L"\\My Documents\\copy.txt", FILE_ATTRIBUTE_HIDDEN) ? " hidden" : " not hidden";
  return got;
}

std::string SetNotification() {
  CE_NOTIFICATION_TRIGGER trigger{};
  trigger.dwSize = sizeof trigger;
  trigger.dwType = CNT_TIME;
  trigger.lpszApplication = const_cast<wchar_t*>(L"\\Windows\\Probe.exe");
  trigger.stStartTime = SYSTEMTIME{2030, 3, 0, 14, 9, 30, 0, 0};
  HANDLE notification = CeSetUserNotificationEx(nullptr, &trigger, nullptr);
  if (notification == nullptr) return "refused";
  CeClearUserNotification(notification);
  return "set";
}

std::string RequirePower() {
  HANDLE requirement = SetPowerRequirement(const_cast<wchar_t*>(L"BKL1:"), D0, POWER_NAME, nullptr, 0);
  if (requirement == nullptr) return "refused";
  ReleasePowerRequirement(requirement);
  return "noted";
}

// A web page asked of the browser is recorded for the host's viewer (here
// none: a message tells where it is).
std::string AskShell() {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.lpVerb = L"open";
  info.lpFile = L"iexplore.exe";
  info.lpParameters = L"http://example.invalid/";
  return ShellExecuteExW(&info) ? "recorded" : "refused";
}

// The desktop window's size, remembered and read back.
std::string Remember() {
  using namespace ce::backend::sdl;
  const std::string path = RememberedWindowPath();
  (void)ReadRememberedWindow(path);
  WriteRememberedWindow(path, RememberedWindow{"fit", 240, 320, false});
  return ReadRememberedWindow(path) ? "kept" : "lost";
}

// A program of the device: what it does first at its start, then a use of
// each of the platform's files, each with what it got.
CE_TEST_CHILD(UsesEveryPlatformFile) {
  // What the platform says goes to a file the test reads.
  if (std::freopen(args.at(0).c_str(), "w", stderr) == nullptr) return 1;
  ce::test::ScopedSetting viewer("DEVICE_VIEWER", "none");
  ce::kernel::fs::RemoveLeftoverWorkFiles();
  std::string got = "settings " + ce::device::SettingOr("probe", "none");
  got += ", registry " + TouchRegistry();
  got += ", mutex " + MakeMutex();
  got += ", window " + ShowWindow();
  got += ", files " + UseFiles();
  got += ", notification " + SetNotification();
  got += ", power " + RequirePower();
  got += ", shell " + AskShell();
  got += ", window size " + Remember();
  ce::test::Report(got);
  return 0;
}

const char kEverythingWorks[] =
    "settings none, registry flush 0, mutex made, window shown, files copied hidden, notification set, power noted, "
    "shell recorded, window size kept";

enum Kind { kFifo, kSocket, kFolder, kLink };
constexpr const char* kKindNames[] = {"FIFO", "socket", "folder", "link"};
// How the platform names each kind in a message.
constexpr const char* kKindFaults[] = {"not a regular file", "not a regular file", "is a folder, not a file",
                                       "is a link, not a file"};

// Puts an entry of the kind at `place`; a link points at `target`, which
// does not exist.
bool MakeEntry(Kind kind, const std::string& place, const std::string& target) {
  fs::create_directories(fs::path(place).parent_path());
  switch (kind) {
    case kFifo:
      return ::mkfifo(place.c_str(), 0644) == 0;
    case kSocket: {
      // Bound through its folder, so that a long TMPDIR does not matter.
      const int fd = ce::test::BindSocketAt(place);
      if (fd >= 0) ::close(fd);  // the socket's entry stays, with nobody listening
      return fd >= 0;
    }
    case kFolder:
      return ::mkdir(place.c_str(), 0755) == 0;
    case kLink:
      return ::symlink(target.c_str(), place.c_str()) == 0;
  }
  return false;
}

// What a program gets with something in one of the platform's places: for
// each kind, what differs from everything working (a part of the report,
// replaced whole) and whether a message naming the place and the kind of
// entry is due.
struct Outcome {
  std::map<std::string, std::string> differs;
  bool told = false;
};

struct Place {
  const char* name;  // below the device root
  Outcome outcomes[4];
};

// The report with the parts that differ replaced: "registry flush 0" with
// {"registry", "create 1015"} becomes "registry create 1015".
std::string Expected(const Outcome& outcome) {
  std::string text = kEverythingWorks;
  for (const auto& [part, got] : outcome.differs) {
    const std::size_t at = text.find(part + " ");
    if (at == std::string::npos) return "no part " + part;
    const std::size_t end = text.find(", ", at);
    text.replace(at + part.size() + 1, (end == std::string::npos ? text.size() : end) - at - part.size() - 1, got);
  }
  return text;
}

// Far longer than any program here takes to start and do its work (well
// under a second), even on a loaded machine under the sanitizers; a program
// stuck in an open or on a lock never ends.
constexpr std::chrono::seconds kGoesOnWithin{20};

TEST(HostFiles, NoEntryInAPlatformFilesPlaceHoldsAProgramOrLeadsOutOfTheDevice) {
  const Outcome works{};
  const Outcome told{{}, true};
  // The registry's file: damaged, every registry call fails until it is
  // repaired or removed.
  const Outcome registryDamaged{{{"registry", "create 1015"}}, true};
  // A file the work cannot go on without: the call fails.
  const Outcome registryUnwritten{{{"registry", "flush 1016"}}, true};
  const Outcome filesUnkept{{{"files", "copied not hidden"}}, true};
  const Outcome mutexRefused{{{"mutex", "refused"}}, true};
  const Outcome shellRefused{{{"shell", "refused"}}, true};
  const Outcome notificationRefused{{{"notification", "refused"}}, true};
  const Outcome sizeLost{{{"window size", "lost"}}, true};
  const Place places[] = {
      {"device.conf", {told, told, told, told}},
      {".runtime/registry.dat", {registryDamaged, registryDamaged, registryDamaged, registryDamaged}},
      {".runtime/registry.lock", {registryUnwritten, registryUnwritten, registryUnwritten, registryUnwritten}},
      // A temporary file left in the way goes; a folder stays.
      {".runtime/registry.dat.tmp", {works, works, registryUnwritten, works}},
      {".runtime/work-folders.txt", {told, told, told, told}},
      {".runtime/work-folders.lock", {told, told, told, told}},
      {".runtime/work-folders.txt.new", {works, works, works, works}},
      {".runtime/file-meta", {told, told, filesUnkept, told}},
      {".runtime/file-meta.lock", {filesUnkept, filesUnkept, filesUnkept, filesUnkept}},
      {".runtime/file-meta.new", {works, works, filesUnkept, works}},
      {".runtime/mutex-Probe.open", {mutexRefused, mutexRefused, mutexRefused, mutexRefused}},
      {".runtime/mutex-Probe.lock", {mutexRefused, mutexRefused, mutexRefused, mutexRefused}},
      {".runtime/notifications.txt", {told, told, notificationRefused, told}},
      {".runtime/notifications.lock", {told, told, told, told}},
      {".runtime/notifications.txt.new", {works, works, notificationRefused, works}},
      {".runtime/power-requests.log", {told, told, told, told}},
      {".runtime/shell-requests.log", {shellRefused, shellRefused, shellRefused, shellRefused}},
      {".runtime/window.conf", {told, told, sizeLost, told}},
      // A program whose slot's lock or socket cannot be had takes the next
      // slot; a list is written anew over anything but a folder.
      {".runtime/windows/slot-1.lock", {works, works, works, works}},
      {".runtime/windows/slot-1.sock", {works, works, works, works}},
      {".runtime/windows/slot-1.windows", {works, works, told, works}},
      {".runtime/windows/slot-1.windows.new", {works, works, told, works}},
      {".runtime/windows/foreground", {works, works, told, works}},
      {".runtime/windows/foreground.lock", {told, told, told, told}},
      {".runtime/windows/foreground.new", {works, works, told, works}},
  };
  ce::test::TempDevice test;
  for (const Place& place : places) {
    // One device for each kind of entry, the programs on them side by side.
    struct Run {
      std::string root;
      std::string outside;
      ce::test::ChildProcess first;
      ce::test::ChildProcess next;
    } runs[4];
    for (int kind = kFifo; kind <= kLink; ++kind) {
      Run& run = runs[kind];
      run.root = test.HostPath(kKindNames[kind]);
      run.outside = test.HostPath(std::string("outside-") + kKindNames[kind]);
      fs::create_directories(run.root);
      fs::create_directories(run.outside);
      ASSERT_TRUE(MakeEntry(static_cast<Kind>(kind), run.root + "/" + place.name, run.outside + "/target"))
          << place.name << " " << kKindNames[kind];
      ce::test::ScopedSetting root("DEVICE_ROOT", run.root);
      ASSERT_TRUE(run.first.Start("UsesEveryPlatformFile", {run.root + "/first.err"}));
    }
    for (int kind = kFifo; kind <= kLink; ++kind) {
      Run& run = runs[kind];
      const Outcome& outcome = place.outcomes[kind];
      const std::string what = std::string(place.name) + " as a " + kKindNames[kind];
      EXPECT_EQ(run.first.ReadLine(kGoesOnWithin), Expected(outcome)) << what;
      std::string told;
      {
        std::ifstream in(run.root + "/first.err");
        told.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      const std::string fault = fs::path(place.name).filename().string() + ": " + kKindFaults[kind];
      if (outcome.told) {
        EXPECT_NE(told.find(fault), std::string::npos) << what << " is not told:\n" << told;
      } else {
        EXPECT_EQ(told.find(kKindFaults[kind]), std::string::npos) << what << " is told:\n" << told;
      }
      // The entry goes; the next program on the device is held by nothing
      // the first one may still hold, and everything works for it.
      std::error_code ignored;
      fs::remove(run.root + "/" + place.name, ignored);
      ce::test::ScopedSetting root("DEVICE_ROOT", run.root);
      ASSERT_TRUE(run.next.Start("UsesEveryPlatformFile", {run.root + "/next.err"}));
    }
    for (int kind = kFifo; kind <= kLink; ++kind) {
      Run& run = runs[kind];
      const std::string what = std::string(place.name) + " as a " + kKindNames[kind];
      EXPECT_EQ(run.next.ReadLine(kGoesOnWithin), kEverythingWorks) << what << ": the next program";
      EXPECT_TRUE(run.first.Wait(kGoesOnWithin).has_value()) << what << ": the first program did not end";
      EXPECT_TRUE(run.next.Wait(kGoesOnWithin).has_value()) << what << ": the next program did not end";
      EXPECT_TRUE(fs::is_empty(run.outside)) << what << ": something was made outside the device root";
      fs::remove_all(run.root);
      fs::remove_all(run.outside);
    }
  }
}

// The folders of the device a program writes into, below the root.
constexpr const char* kDeviceFolders[] = {
    "Windows", "My Documents", "My Documents/My Vocamo", "Program Files", "Application Data", "Storage Card", "Temp"};

// A program of the device that uses the platform's files (its registry,
// window slot and lists, records and locks) and then makes, copies and
// marks a file in each of the device's folders, its own program folder
// among them: what it got for each folder ("kept" or the error), and the
// registry's and window's outcome.
CE_TEST_CHILD(WritesEveryDeviceFolder) {
  if (std::freopen(args.at(0).c_str(), "w", stderr) == nullptr) return 1;
  ce::test::ScopedSetting viewer("DEVICE_VIEWER", "none");
  ce::kernel::fs::RemoveLeftoverWorkFiles();
  std::string got = "registry " + TouchRegistry() + ", mutex " + MakeMutex() + ", window " + ShowWindow() +
                    ", notification " + SetNotification() + ", power " + RequirePower();
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring own(program);
  own.resize(own.rfind(L'\\'));
  std::vector<std::wstring> folders{own};
  for (const char* folder : kDeviceFolders) folders.push_back(L"\\" + ce::WideFromUtf8(folder));
  for (std::wstring folder : folders) {
    std::replace(folder.begin(), folder.end(), L'/', L'\\');
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"\\probe.txt";
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (handle != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      if (!WriteFile(handle, "probe", 5, &written, nullptr)) error = GetLastError();
      CloseHandle(handle);
    }
    if (error == 0 && !CopyFileW(file.c_str(), (folder + L"\\copy.txt").c_str(), FALSE)) error = GetLastError();
    if (error == 0 && !MoveFileW((folder + L"\\copy.txt").c_str(), (folder + L"\\moved.txt").c_str())) {
      error = GetLastError();
    }
    got += ", " + ce::Utf8FromWide(folder) + (error == 0 ? " kept" : " refused " + std::to_string(error));
    // Made read-only on the host; the attribute's record is the runtime
    // folder's.
    if (error == 0 && !SetFileAttributesW((folder + L"\\moved.txt").c_str(), FILE_ATTRIBUTE_READONLY)) {
      got += " unmarked";
    }
  }
  ce::test::Report(got);
  return 0;
}

// What a folder holds, all the way down (names, kinds, sizes and times);
// for the host's root only the names of its own entries, whose times other
// programs change all along.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  if (folder == "/") {
    for (const auto& entry : fs::directory_iterator(folder, error)) entries[entry.path().string()];
    return entries;
  }
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    entries[entry.path().string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                                     std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return entries;
}

TEST(HostFiles, NoLinkInAFoldersPlaceLeadsAnythingOutOfTheDevice) {
  const std::string program = fs::read_symlink("/proc/self/exe").filename().string();
  std::vector<std::string> places = {".runtime", ".runtime/windows", "Program Files/" + program};
  places.insert(places.end(), std::begin(kDeviceFolders), std::end(kDeviceFolders));
  enum Target { kOutside, kHostRoot, kDeviceRoot };
  constexpr const char* kTargetNames[] = {"a folder outside", "the host's root", "the device root"};
  ce::test::TempDevice test;
  ce::test::ScopedSetting cards("DEVICE_STORAGE_CARDS", "Storage Card");
  for (const std::string& place : places) {
    // One device for each target, the programs on them side by side.
    struct Run {
      std::string root;
      std::string target;
      std::string told;
      std::map<std::string, std::string> before;
      ce::test::ChildProcess child;
    } runs[3];
    for (int target = kOutside; target <= kDeviceRoot; ++target) {
      Run& run = runs[target];
      run.root = test.HostPath("device-" + std::to_string(target));
      run.told = test.HostPath("told-" + std::to_string(target));
      const std::string outside = test.HostPath("outside-" + std::to_string(target));
      run.target = target == kOutside ? outside : target == kHostRoot ? "/" : run.root;
      // The device as a program leaves it, the folders made, then the link
      // in the place; what lies outside is there already and must stay so.
      for (const char* folder :
           {".runtime/windows", "Windows", "My Documents", "Program Files", "Application Data", "Storage Card"}) {
        fs::create_directories(run.root + "/" + folder);
      }
      fs::create_directories(outside + "/inner");
      std::ofstream(outside + "/inner/kept.txt") << "kept";
      std::ofstream(outside + "/registry.dat") << "not the device's\n";
      fs::create_directories(fs::path(run.root + "/" + place).parent_path());
      fs::remove_all(run.root + "/" + place);
      ASSERT_EQ(::symlink(run.target.c_str(), (run.root + "/" + place).c_str()), 0) << place;
      run.before = Snapshot(run.target);
      ce::test::ScopedSetting root("DEVICE_ROOT", run.root);
      ASSERT_TRUE(run.child.Start("WritesEveryDeviceFolder", {run.told}));
    }
    for (int target = kOutside; target <= kDeviceRoot; ++target) {
      Run& run = runs[target];
      const std::string what = place + " as a link to " + kTargetNames[target];
      const std::string got = run.child.ReadLine(kGoesOnWithin);
      const std::optional<int> status = run.child.Wait(kGoesOnWithin);
      ASSERT_TRUE(status.has_value()) << what << ": the program did not end";
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << what << ": status " << *status;
      std::string told;
      {
        std::ifstream in(run.told);
        told.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      // The link is said, by its host path.
      const std::string link = run.root + "/" + place;
      EXPECT_NE(told.find(link + " is a link"), std::string::npos) << what << " is not told:\n" << told;
      // Nothing is written through the link: the registry and the window
      // lists have no folder, the device folder takes nothing, and the
      // other folders take everything.
      if (place == ".runtime") {
        EXPECT_NE(got.find("registry create 1016"), std::string::npos) << what << ": " << got;
      } else {
        EXPECT_NE(got.find("registry flush 0"), std::string::npos) << what << ": " << got;
      }
      for (std::string folder : places) {
        if (folder.starts_with(".runtime")) continue;
        const std::string device = "\\" + folder;
        const bool below = folder == place || folder.starts_with(place + "/");
        std::replace(folder.begin(), folder.end(), '/', '\\');
        const std::string part = ", \\" + folder + (below ? " refused" : " kept");
        EXPECT_NE(got.find(part), std::string::npos) << what << ": no \"" << part << "\" in " << got;
      }
      if (target != kDeviceRoot) {
        EXPECT_EQ(Snapshot(run.target), run.before) << what << ": something changed outside the device";
      } else {
        for (const char* made : {"probe.txt", "registry.dat", "slot-1.lock", program.c_str()}) {
          EXPECT_FALSE(fs::exists(run.root + "/" + made)) << what << ": " << made << " was made in the root";
        }
      }
      fs::remove_all(run.root);
      fs::remove_all(test.HostPath("outside-" + std::to_string(target)));
    }
  }
}

// A file a person names (here the speaker's) is theirs to place anywhere:
// a link to it is followed, but a FIFO there is still never waited on.
CE_TEST_CHILD(PlaysOnTheSpeaker) {
  if (std::freopen(args.at(0).c_str(), "w", stderr) == nullptr) return 1;
  ce::test::Report(PlaySound());
  return 0;
}

TEST(HostFiles, TheSpeakerFileIsFollowedThroughALinkButNeverWaitedFor) {
  ce::test::TempDevice device;
  const struct {
    const char* entry;  // what is at speaker.wav
    std::string told;   // words of the message, "" for none
  } cases[] = {
      {"fifo", "speaker.wav\": not a regular file"},
      {"link", ""},
  };
  for (const auto& c : cases) {
    const std::string speaker = device.HostPath("speaker.wav");
    const std::string target = device.HostPath("elsewhere/sound.wav");
    fs::create_directories(fs::path(target).parent_path());
    std::error_code ignored;
    fs::remove(speaker, ignored);
    fs::remove(target, ignored);
    if (std::string(c.entry) == "fifo") {
      ASSERT_EQ(::mkfifo(speaker.c_str(), 0644), 0);
    } else {
      ASSERT_EQ(::symlink(target.c_str(), speaker.c_str()), 0);
    }
    ce::test::ScopedSetting setting("DEVICE_SPEAKER", speaker);
    ce::test::ChildProcess child;
    ASSERT_TRUE(child.Start("PlaysOnTheSpeaker", {device.HostPath("child.err")})) << c.entry;
    EXPECT_EQ(child.ReadLine(std::chrono::seconds(20)), "played") << c.entry;
    EXPECT_TRUE(child.Wait(std::chrono::seconds(20)).has_value()) << c.entry << ": still waiting in an open";
    const std::string told = device.ReadHostFile("child.err");
    if (c.told.empty()) {
      EXPECT_GT(fs::file_size(target), 44u) << c.entry << ": the linked file was not written";
    } else {
      EXPECT_NE(told.find(c.told), std::string::npos) << c.entry << ": " << told;
    }
  }
}

}  // namespace
