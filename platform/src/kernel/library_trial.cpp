#include "kernel/library_trial.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <mutex>
#include <tuple>
#include <vector>

#include "ce/winerror.h"
#include "kernel/device_path.h"
#include "kernel/library_file.h"
#include "kernel/library_verdicts.h"

extern char** environ;

namespace ce::kernel {
namespace {

// A trial that takes longer holds up the loader for good (a library whose
// start never ends); a sound one takes milliseconds. The build sets the
// limit, longer under the sanitizers, to what a loaded machine needs.
constexpr std::chrono::seconds kTrialLimit{CE_LIBRARY_TRIAL_LIMIT_S};
// How often a trial whose report is in (or whose output a process it
// started still holds) is looked at for its end.
constexpr std::chrono::milliseconds kEndLook{20};
// The trial's exit statuses (ce-library-trial).
constexpr int kTrialLoaded = 0;
constexpr int kTrialRefused = 1;
constexpr int kTrialDamaged = 3;
constexpr std::size_t kLongestReason = 4096;

// When the platform library was loaded, with the program: an installed
// library changed since is tried like any other.
const timespec g_started = [] {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}();

using Identity = std::tuple<dev_t, ino_t, off_t, time_t, long, time_t, long>;

Identity IdentityOf(const struct stat& st) {
  return {st.st_dev,          st.st_ino,         st.st_size,        st.st_mtim.tv_sec,
          st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// A library installed beside the running program, as it was when the
// program started.
bool InstalledWithTheProgram(const std::string& host, const struct stat& st) {
  static const std::string programFolder = fs::RealPathOf(FolderOf(fs::ProgramHostPath()));
  const bool unchanged = st.st_ctim.tv_sec < g_started.tv_sec ||
                         (st.st_ctim.tv_sec == g_started.tv_sec && st.st_ctim.tv_nsec < g_started.tv_nsec);
  return unchanged && !programFolder.empty() && fs::RealPathOf(FolderOf(host)) == programFolder;
}

// The platform library the program has loaded (its file), if any: a
// program built with the platform's objects inside it has none until a
// library it loads brings one.
std::string LoadedPlatformLibrary() {
  void* platform = ::dlopen("libce.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (platform == nullptr) return {};
  link_map* map = nullptr;
  std::string path;
  if (::dlinfo(platform, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr) path = map->l_name;
  ::dlclose(platform);
  return path;
}

// The trial program: beside the platform library, else where the programs
// find the platform library ("lib" beside their own folder).
std::string TrialProgram(const std::string& platform) {
  std::vector<std::string> folders;
  if (!platform.empty()) folders.push_back(FolderOf(platform));
  folders.push_back(FolderOf(fs::ProgramHostPath()) + "/../lib");
  for (const std::string& folder : folders) {
    const std::string path = folder + "/ce-library-trial";
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// Runs the trial and gives its verdict; `ran` false when none could be run
// (the verdict then says why).
LibraryVerdict RunTrial(const std::string& host, bool& ran) {
  ran = false;
  const std::string platform = LoadedPlatformLibrary();
  const std::string program = TrialProgram(platform);
  if (program.empty()) return {ERROR_BAD_EXE_FORMAT, "no trial could be run: ce-library-trial is not installed"};
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0)
    return {ERROR_BAD_EXE_FORMAT, std::string("no trial could be run: ") + std::strerror(errno)};
  // The trial's output and input are nobody's; its reason comes on 3.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(host.c_str())};
  if (!platform.empty()) argv.push_back(const_cast<char*>(platform.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  if (spawned != 0) {
    ::close(pipe[0]);
    return {ERROR_BAD_EXE_FORMAT, "no trial could be run: " + program + ": " + std::strerror(spawned)};
  }
  ran = true;
  // The report, then the trial's end: the end is awaited apart from the
  // output, which a process the library started may hold open.
  ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
  std::string report;
  bool reportEnded = false;
  bool timedOut = false;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + kTrialLimit;
  for (;;) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) {
      // Its end taken by someone else (children ignored): no verdict to keep.
      ::close(pipe[0]);
      ran = false;
      return {ERROR_BAD_EXE_FORMAT, "no trial could be run: its end could not be learnt"};
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
      break;
    }
    // Woken by the report; looked at for its end every little while.
    pollfd watch{reportEnded ? -1 : pipe[0], POLLIN, 0};
    ::poll(&watch, 1, static_cast<int>(std::min<long long>(left, kEndLook.count())));
    for (char chunk[512];;) {
      const ssize_t n = reportEnded ? 0 : ::read(pipe[0], chunk, sizeof chunk);
      if (n > 0) {
        if (report.size() < kLongestReason) report.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0) reportEnded = true;
      if (n == 0 || errno != EINTR) break;
    }
  }
  // What it wrote before its end.
  for (char chunk[512]; !reportEnded;) {
    const ssize_t n = ::read(pipe[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (report.size() < kLongestReason) report.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(pipe[0]);
  if (timedOut) {
    return {ERROR_BAD_EXE_FORMAT, "its start did not finish within " + std::to_string(kTrialLimit.count()) + " s"};
  }
  if (WIFSIGNALED(status)) {
    return {ERROR_BAD_EXE_FORMAT, std::string("it crashed as it was loaded (") + ::strsignal(WTERMSIG(status)) + ")"};
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Loaded only on the trial's own word, given after the load returned: a
  // library whose start ends the process ends it before that.
  if (code == kTrialLoaded && report == "loaded") return {};
  // A refusal always says why; the library's file is damaged when the
  // trial found a loaded segment outside it.
  if (code == kTrialRefused && !report.empty()) return {ERROR_BAD_FORMAT, report};
  if (code == kTrialDamaged && !report.empty()) return {ERROR_BAD_EXE_FORMAT, report};
  return {ERROR_BAD_EXE_FORMAT, "its start ended the program (status " + std::to_string(code) + ")"};
}

// What a kept verdict is kept under: the library's file and the platform
// that tried it (a platform built anew may load what this one refused).
std::string VerdictKey(const Identity& identity) {
  std::string key;
  const auto add = [&key](const Identity& of) {
    std::apply([&key](const auto&... part) { ((key += std::to_string(part) + ' '), ...); }, of);
  };
  add(identity);
  for (const std::string& path : {LoadedPlatformLibrary(), TrialProgram(LoadedPlatformLibrary())}) {
    struct stat st {};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) add(IdentityOf(st));
    key += "/ ";
  }
  return key;
}

}  // namespace

LibraryVerdict TryLibrary(const std::string& host, const struct stat& st) {
  // Part of the product, yet its file may have been cut or damaged on the
  // way: the checks that cost nothing still refuse what would crash the
  // program as it maps it.
  if (InstalledWithTheProgram(host, st)) {
    const int fd = fs::OpenRegularHostFile(host, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {ERROR_BAD_EXE_FORMAT, "its file cannot be read"};
    const LibraryFileCheck check = CheckLibraryFile(fd);
    ::close(fd);
    if (!check.fault.empty()) return {ERROR_BAD_EXE_FORMAT, check.fault};
    return {};
  }
  static std::mutex lock;
  static std::map<Identity, LibraryVerdict>* verdicts = new std::map<Identity, LibraryVerdict>;
  const Identity identity = IdentityOf(st);
  {
    std::lock_guard guard(lock);
    if (const auto it = verdicts->find(identity); it != verdicts->end()) return it->second;
  }
  // A refusal of an earlier start stands for the same file.
  const std::string key = VerdictKey(identity);
  if (std::optional<LibraryVerdict> kept = KeptLibraryVerdict(key)) {
    std::lock_guard guard(lock);
    verdicts->emplace(identity, *kept);
    return *kept;
  }
  bool ran = false;
  LibraryVerdict verdict = RunTrial(host, ran);
  // The trial loaded whatever lay at the path then: a file put in its place
  // since was not tried (and the verdict is not this file's).
  struct stat now {};
  if (ran && (::stat(host.c_str(), &now) != 0 || IdentityOf(now) != identity)) {
    return {ERROR_BAD_EXE_FORMAT, "its file changed while it was tried"};
  }
  // A trial that could not be run is run again next time.
  if (ran) {
    std::lock_guard guard(lock);
    verdicts->emplace(identity, verdict);
  }
  if (ran && verdict.error != 0) KeepLibraryVerdict(key, verdict);
  return verdict;
}

}  // namespace ce::kernel
