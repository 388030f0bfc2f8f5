// Modules: the running program and the host shared libraries loaded from
// device paths. A library's host file carries its device name (build it
// with the prefix "" and the suffix ".dll"); its exports are C symbols.
// Host libraries have no ordinals, so export n is the symbol "Ordinal_n".
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ce/strconv.h"
#include "ce/winbase.h"
#include "kernel/debug_output.h"
#include "kernel/device_path.h"
#include "kernel/library_trial.h"
#include "kernel/process.h"
#include "kernel/module.h"

namespace ce::kernel {
namespace {

struct Module {
  std::wstring device;  // device path of the module's file
  std::string host;
  void* library = nullptr;
  int references = 0;
};

struct Modules {
  // Recursive: a library's start-up code may load libraries itself.
  std::recursive_mutex lock;
  std::map<const Module*, std::unique_ptr<Module>> loaded;
};

// Watches a library's path while the host's loader opens it. The entry was
// found to be a regular file just before, but may be replaced by a FIFO
// before the loader's own open, which would then wait for a writer for good
// (holding the loader's lock and the module lock). The watch looks every
// few milliseconds and, finding a FIFO there, opens it for writing and
// closes it at once: the loader's open ends, reads an empty file and
// refuses it. The loader is still handed the library's path, so it knows
// the library by it and finds the libraries it needs beside it ($ORIGIN).
class FifoOpenWatch {
 public:
  explicit FifoOpenWatch(std::string host) : host_(std::move(host)) {
    watch_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      while (!done_) {
        struct stat st {};
        if (::stat(host_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
          const int fd = ::open(host_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
        }
        wake_.wait_for(lock, std::chrono::milliseconds(5));
      }
    });
  }
  ~FifoOpenWatch() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    watch_.join();
  }
  FifoOpenWatch(const FifoOpenWatch&) = delete;
  FifoOpenWatch& operator=(const FifoOpenWatch&) = delete;

 private:
  const std::string host_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread watch_;
};

Modules& TheModules() {
  static Modules* modules = new Modules;
  return *modules;
}

// The running program's module; its address is the program's HMODULE.
Module& MainModule() {
  static Module* main = new Module;
  return *main;
}

// Why the thread's last LoadLibraryW did not load a library it found, in
// words for a person; empty after a load or when none was found.
thread_local std::wstring t_lastFailure;

// Fails a load of a library that was found: the error, and the words that
// say why.
HMODULE Refuse(DWORD error, const std::string& why) {
  t_lastFailure = ce::WideFromUtf8(why);
  SetLastError(error);
  return nullptr;
}

HMODULE HandleOf(const Module* module) { return reinterpret_cast<HMODULE>(const_cast<Module*>(module)); }

bool IsMain(HMODULE module) { return module == nullptr || module == HandleOf(&MainModule()); }

// The loaded library behind a handle, or null. Call with the lock held.
Module* Find(HMODULE module) {
  auto& loaded = TheModules().loaded;
  const auto it = loaded.find(reinterpret_cast<const Module*>(module));
  return it == loaded.end() ? nullptr : it->second.get();
}

std::wstring Leaf(const std::wstring& path) {
  const auto cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// A module name without an extension means a ".dll", as on the device.
std::wstring WithExtension(std::wstring name) {
  if (Leaf(name).find(L'.') == std::wstring::npos) name += L".dll";
  return name;
}

// What a person is told of a library that was found and not loaded.
constexpr const char* kLinkOut = "its file is a link that leads out of the device";
constexpr const char* kNoFile = "its file is a folder or no regular file";
constexpr const char* kNoLibrary = "it is not a library this device can load";
constexpr const char* kDamaged = "its file is damaged: ";

// Whether the device path names a link that leads nowhere (the device
// refuses to follow it as it would one out of the device): the library is
// missing then, not refused.
bool LinkToNothing(const std::wstring& path) {
  fs::Resolved folder;
  std::wstring leaf;
  if (fs::ResolveWithMask(path.c_str(), folder, leaf) != 0 || !folder.exists) return false;
  for (const std::string& host : {folder.host, folder.underHost}) {
    DIR* dir = host.empty() ? nullptr : ::opendir(host.c_str());
    if (dir == nullptr) continue;
    bool dangling = false;
    while (const dirent* entry = ::readdir(dir)) {
      if (!ce::EqualsNoCase(ce::WideFromUtf8(entry->d_name), leaf)) continue;
      struct stat st {};
      const std::string entryPath = host + "/" + entry->d_name;
      dangling = ::lstat(entryPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(entryPath.c_str(), &st) != 0 &&
                 errno == ENOENT;
      break;
    }
    ::closedir(dir);
    if (dangling) return true;
  }
  return false;
}

// Calls the library's own "DllMain", if it has one; TRUE without one.
bool CallEntry(const Module* module, DWORD reason) {
  void* entry = ::dlsym(module->library, "DllMain");
  if (entry == nullptr) return true;
  // Only the library's own entry counts, not one of a library it links.
  Dl_info info;
  void* owner = nullptr;
  link_map* wanted = nullptr;
  if (::dlinfo(module->library, RTLD_DI_LINKMAP, &wanted) != 0 || !::dladdr1(entry, &info, &owner, RTLD_DL_LINKMAP) ||
      static_cast<link_map*>(owner) != wanted) {
    return true;
  }
  auto call = reinterpret_cast<DLLMAIN>(entry);
  return call(reinterpret_cast<HANDLE>(HandleOf(module)), reason, nullptr) != FALSE;
}

}  // namespace
}  // namespace ce::kernel

using namespace ce::kernel;

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  std::wstring path;
  if (IsMain(module)) {
    path = fs::ProgramDevicePath();
    if (path.empty()) {
      SetLastError(ERROR_GEN_FAILURE);
      return 0;
    }
  } else if (auto program = process::DevicePathOf(reinterpret_cast<HANDLE>(module))) {
    // A process handle in place of a module: the program it runs.
    path = std::move(*program);
  } else {
    std::lock_guard guard(TheModules().lock);
    const Module* found = Find(module);
    if (!found) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    path = found->device;
  }
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (path.size() < size) {
    path.copy(fileName, path.size());
    fileName[path.size()] = L'\0';
    return static_cast<DWORD>(path.size());
  }
  // Truncated: as much as fits with its terminator, and the whole buffer
  // size as the result so a caller can grow the buffer and ask again.
  path.copy(fileName, size - 1);
  fileName[size - 1] = L'\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (!moduleName) return HandleOf(&MainModule());
  const std::wstring wanted = WithExtension(moduleName);
  const bool byPath = wanted.find_first_of(L"\\/") != std::wstring::npos;
  const std::wstring program = fs::ProgramDevicePath();
  if (byPath ? ce::EqualsNoCase(wanted, program) : ce::EqualsNoCase(wanted, Leaf(program))) {
    return HandleOf(&MainModule());
  }
  std::lock_guard guard(TheModules().lock);
  for (const auto& [key, module] : TheModules().loaded) {
    if (byPath ? ce::EqualsNoCase(wanted, module->device) : ce::EqualsNoCase(wanted, Leaf(module->device))) {
      return HandleOf(module.get());
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE LoadLibraryW(LPCWSTR libFileName) {
  t_lastFailure.clear();
  if (!libFileName || !*libFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::wstring name = WithExtension(libFileName);
  std::vector<std::wstring> candidates;
  if (name.find_first_of(L"\\/") != std::wstring::npos) {
    candidates.push_back(name);
  } else {
    // A bare name: the program's folder, then the device's "\Windows".
    const std::wstring program = fs::ProgramDevicePath();
    if (!program.empty()) candidates.push_back(program.substr(0, program.rfind(L'\\') + 1) + name);
    candidates.push_back(L"\\Windows\\" + name);
  }
  fs::Resolved file;
  bool found = false;
  std::string refused;  // why an entry of the name was no library
  for (const std::wstring& candidate : candidates) {
    const DWORD resolved = fs::Resolve(candidate.c_str(), file);
    // A link that leads out of the device (to a device node, say) is never
    // followed.
    if (resolved == ERROR_ACCESS_DENIED && !LinkToNothing(candidate)) {
      if (refused.empty()) refused = kLinkOut;
      ce::kernel::DiagnosticOnce("LoadLibraryW: %s (a link) cannot be loaded: %s", ce::Utf8FromWide(candidate).c_str(),
                                 kLinkOut);
      continue;
    }
    if (resolved != 0 || !file.exists) continue;
    // Only a regular file is a library: the host's loader would block for
    // good in the open of a FIFO (holding the module lock) or read a device,
    // and a folder of that name is no library either.
    if (file.isDirectory || !S_ISREG(file.st.st_mode)) {
      if (refused.empty()) refused = kNoFile;
      ce::kernel::DiagnosticOnce("LoadLibraryW: %s (%s) cannot be loaded: %s", ce::Utf8FromWide(file.device).c_str(),
                                 file.host.c_str(), kNoFile);
      continue;
    }
    found = true;
    break;
  }
  if (!found) {
    if (!refused.empty()) return Refuse(ERROR_ACCESS_DENIED, refused);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (file.host == fs::ProgramHostPath()) return HandleOf(&MainModule());

  Modules& modules = TheModules();
  std::lock_guard guard(modules.lock);
  for (auto& [key, module] : modules.loaded) {
    if (module->host == file.host) {
      ++module->references;
      return HandleOf(module.get());
    }
  }
  // Checked again just before the loader opens it (without waiting in the
  // open): the entry may have been replaced since it was looked up.
  struct stat st {};
  if (const int fd = fs::OpenRegularHostFile(file.host, O_RDONLY | O_CLOEXEC); fd >= 0) {
    const bool stated = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!stated) return Refuse(ERROR_ACCESS_DENIED, kNoFile);
  } else {
    if (errno != ENOENT) return Refuse(ERROR_ACCESS_DENIED, kNoFile);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Never mapped unless a trial in a process of its own could load it: a
  // damaged library would crash this program inside the host's loader.
  if (const LibraryVerdict verdict = TryLibrary(file.host, st); verdict.error != 0) {
    ce::kernel::DiagnosticOnce("LoadLibraryW: %s (%s) cannot be loaded: %s", ce::Utf8FromWide(file.device).c_str(),
                               file.host.c_str(), verdict.reason.c_str());
    return Refuse(verdict.error,
                  verdict.error == ERROR_BAD_FORMAT ? std::string(kNoLibrary) : std::string(kDamaged) + verdict.reason);
  }
  // A library's code stays mapped once loaded, even after FreeLibrary: what
  // it handed the platform (window procedures of classes it registered,
  // timer procedures, the objects it keeps for the life of the program) must
  // never point at code that is gone. Loaded again, it is the same library,
  // and its entry point is told of the new attach.
  void* library = nullptr;
  {
    const FifoOpenWatch watch(file.host);
    library = ::dlopen(file.host.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  }
  if (!library) {
    const char* why = ::dlerror();
    ce::kernel::Diagnostic("LoadLibraryW: cannot load %s: %s", file.host.c_str(), why ? why : "unknown error");
    return Refuse(ERROR_BAD_FORMAT, kNoLibrary);
  }
  auto module = std::make_unique<Module>();
  module->device = file.device;
  module->host = file.host;
  module->library = library;
  module->references = 1;
  const Module* key = module.get();
  modules.loaded.emplace(key, std::move(module));
  if (!CallEntry(key, DLL_PROCESS_ATTACH)) {
    modules.loaded.erase(key);
    ::dlclose(library);
    return Refuse(ERROR_DLL_INIT_FAILED, "it failed to start");
  }
  return HandleOf(key);
}

HMODULE LoadLibraryExW(LPCWSTR libFileName, HANDLE file, DWORD flags) {
  if (file || (flags & ~LOAD_LIBRARY_AS_DATAFILE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadLibraryW(libFileName);
}

BOOL FreeLibrary(HMODULE module) {
  if (IsMain(module)) {
    if (module) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Modules& modules = TheModules();
  std::lock_guard guard(modules.lock);
  Module* found = Find(module);
  if (!found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--found->references == 0) {
    CallEntry(found, DLL_PROCESS_DETACH);
    void* library = found->library;
    modules.loaded.erase(found);
    ::dlclose(library);
  }
  return TRUE;
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName) {
  std::string symbol;
  if (IS_INTRESOURCE(procName)) {
    symbol = "Ordinal_" + std::to_string(reinterpret_cast<ULONG_PTR>(procName));
  } else {
    symbol = ce::Utf8FromWide(procName);
  }
  void* address = nullptr;
  if (IsMain(module)) {
    if (!module) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    address = ::dlsym(RTLD_DEFAULT, symbol.c_str());
  } else {
    std::lock_guard guard(TheModules().lock);
    const Module* found = Find(module);
    if (!found) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    address = ::dlsym(found->library, symbol.c_str());
  }
  if (!address) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(address);
}

namespace ce {

std::wstring LibraryLoadFailure() { return ce::kernel::t_lastFailure; }

}  // namespace ce

namespace ce::kernel {

const void* ModuleOwnSymbol(HMODULE module, const char* symbol) {
  // dlsym on a handle searches the module and then the libraries it links;
  // the symbol counts only when the module's own object defines it.
  auto own = [symbol](void* library) -> const void* {
    if (!library) return nullptr;
    void* address = ::dlsym(library, symbol);
    link_map* wanted = nullptr;
    if (!address || ::dlinfo(library, RTLD_DI_LINKMAP, &wanted) != 0) return nullptr;
    Dl_info info;
    void* owner = nullptr;
    if (!::dladdr1(address, &info, &owner, RTLD_DL_LINKMAP)) return nullptr;
    return static_cast<link_map*>(owner) == wanted ? address : nullptr;
  };
  if (IsMain(module)) {
    static void* program = ::dlopen(nullptr, RTLD_NOW);
    return own(program);
  }
  std::lock_guard guard(TheModules().lock);
  const Module* found = Find(module);
  return found ? own(found->library) : nullptr;
}

}  // namespace ce::kernel
