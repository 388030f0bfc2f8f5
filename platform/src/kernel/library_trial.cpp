#include "kernel/library_trial.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "ce/winerror.h"
#include "kernel/device_path.h"

extern char** environ;

namespace ce::kernel {
namespace {

// A trial that takes longer holds up the loader for good (a library whose
// start never ends); a sound one takes milliseconds, even under the
// sanitizers on a loaded machine.
constexpr std::chrono::seconds kTrialLimit{30};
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
  std::string reason;
  bool timedOut = false;
  const auto deadline = std::chrono::steady_clock::now() + kTrialLimit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd watch{pipe[0], POLLIN, 0};
    const int ready = left > 0 ? ::poll(&watch, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timedOut = ready == 0;
      break;
    }
    char chunk[512];
    const ssize_t n = ::read(pipe[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (reason.size() < kLongestReason) reason.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(pipe[0]);
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  pid_t ended = 0;
  while ((ended = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
  // Its end taken by someone else (children ignored): no verdict to keep.
  if (ended != pid) {
    ran = false;
    return {ERROR_BAD_EXE_FORMAT, "no trial could be run: its end could not be learnt"};
  }
  if (timedOut) return {ERROR_BAD_EXE_FORMAT, "it did not finish loading within 30 s"};
  if (WIFSIGNALED(status)) {
    return {ERROR_BAD_EXE_FORMAT, std::string("the loader crashed on it (") + ::strsignal(WTERMSIG(status)) + ")"};
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  // A refusal always says why; a trial that ended otherwise (a sanitizer
  // caught a crash) did not finish.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 1 && !reason.empty()) return {ERROR_BAD_FORMAT, reason};
  return {ERROR_BAD_EXE_FORMAT, "the loader ended on it (status " + std::to_string(status) + ")"};
}

}  // namespace

LibraryVerdict TryLibrary(const std::string& host, const struct stat& st) {
  if (InstalledWithTheProgram(host, st)) return {};
  static std::mutex lock;
  static std::map<Identity, LibraryVerdict>* verdicts = new std::map<Identity, LibraryVerdict>;
  const Identity identity = IdentityOf(st);
  {
    std::lock_guard guard(lock);
    if (const auto it = verdicts->find(identity); it != verdicts->end()) return it->second;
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
  return verdict;
}

}  // namespace ce::kernel
