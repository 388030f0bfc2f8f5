/*
 * Host-side support for the window programs: answering the command line, finding the data folder
 * from the running executable's path, deciding from the device setting or the environment whether
 * a window can be shown, and starting the same executable again on a script. The restart passes
 * the script as DEVICE_SCRIPT, either as a readable file path or as the /proc path of an in-memory
 * file left open across exec. The window half registers a class, covers the whole screen with a
 * popup, optionally hides the shell's bars, and pumps messages until WM_QUIT.
 */
#include "runtime/program_harness.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ce/aygshell.h"
#include "ce/device.h"

namespace harness {

// Help is answered only when it is the sole argument; "--help x" falls through to the argument
// check below.
std::optional<int> AnswerCommandLine(int argc, char** argv, const char* usage, Takes takes) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, stdout);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    // The first refused argument ends the check; with kWords "a -x" is refused at "-x", and
    // kAnything refuses nothing.
    const bool refused = takes == Takes::kNothing || (takes == Takes::kWords && argv[i][0] == '-');
    if (!refused) continue;
    // Only the executable's last path part is named, e.g. "/opt/app/bin/rec" gives "rec".
    const char* slash = std::strrchr(argv[0], '/');
    std::fprintf(stderr, "%s: unexpected argument %s\n%s", slash != nullptr ? slash + 1 : argv[0], argv[i], usage);
    return 2;
  }
  return std::nullopt;
}

std::string DataFolder() {
  char path[4096];
  // readlink writes no terminator, so only the n bytes it reports build the string; on failure
  // "data" is relative to the working folder.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "data";
  std::string folder(path, static_cast<std::size_t>(n));
  // Cuts at the last slash: "/opt/app/bin/rec" becomes "/opt/app/bin", then
  // "/opt/app/bin/../data".
  folder.resize(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
  return folder + "/../data";
}

std::string CommandLineText(LPCWSTR commandLine) {
  std::string line;
  // Each wide character is cast to char, keeping only its low byte; a null pointer gives an empty
  // string.
  for (const wchar_t* c = commandLine; c != nullptr && *c != 0; ++c) line.push_back(static_cast<char>(*c));
  return line;
}

std::vector<std::uint8_t> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WithoutDisplay() {
  // A non-empty backend setting decides alone: any value but "sdl" means no display, without
  // looking at the environment.
  if (const auto backend = ce::device::Setting("backend"); backend && !backend->empty()) return *backend != "sdl";
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != 0) return false;
  }
  return true;
}

namespace {

// Starts the program again (same executable, the words of `line`) on the
// script at the host path `script`; returns only when it cannot.
void StartAgainOnScript(const char* program, const std::string& script, const std::string& line) {
  // Buffered output would be lost when exec replaces the process image.
  std::fflush(nullptr);
  ::setenv("DEVICE_SCRIPT", script.c_str(), 1);
  std::vector<std::string> args{program};
  std::istringstream in(line);
  // Words are split on whitespace with no quoting, so "a 'b c'" gives "a", "'b" and "c'".
  for (std::string a; in >> a;) args.push_back(a);
  std::vector<char*> argv;
  // The pointers point into args, which must live until execv.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  std::fprintf(stderr, "%s: cannot start again with the script\n", program);
}

}  // namespace

void RunOwnScript(const char* program, const std::string& script, const std::string& line) {
  // Without a readable script only the hint is printed and nothing is started.
  if (::access(script.c_str(), R_OK) != 0) {
    std::fprintf(stderr,
                 "%s: no display and no script. Run it at a desktop, or headless with a script: "
                 "DEVICE_BACKEND=headless DEVICE_SCRIPT=FILE %s\n",
                 program, program);
    return;
  }
  std::fprintf(stderr, "%s: no display; running the script %s (screenshots in this folder)\n", program, script.c_str());
  StartAgainOnScript(program, script, line);
}

void RunOwnScriptText(const char* program, const std::string& name, const std::string& text, const std::string& line) {
  // A file in memory only, kept open across the new start (no close on
  // exec): the device reads the script through the descriptor's path.
  const int fd = ::memfd_create(name.c_str(), 0);
  std::size_t written = 0;
  // Partial writes are continued from where they stopped; a write of zero or an error ends the
  // loop short.
  while (fd >= 0 && written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (fd < 0 || written != text.size()) {
    std::fprintf(stderr, "%s: no display, and its script %s could not be made\n", program, name.c_str());
    if (fd >= 0) ::close(fd);
    return;
  }
  std::fprintf(stderr, "%s: no display; running its script %s (screenshots in this folder)\n", program, name.c_str());
  // The new image reaches the kept descriptor by number, e.g. descriptor 3 as "/proc/self/fd/3".
  StartAgainOnScript(program, "/proc/self/fd/" + std::to_string(fd), line);
  ::close(fd);
}

HWND OpenScreenWindow(HINSTANCE instance, const wchar_t* className, const wchar_t* title, WNDPROC proc, int show) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.lpszClassName = className;
  // Registering a class name that is already registered fails, so a second call with the same name
  // returns null.
  if (RegisterClassW(&wc) == 0) return nullptr;
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  HWND window = CreateWindowExW(0, className, title, WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                instance, nullptr);
  if (window != nullptr) ShowWindow(window, show);
  return window;
}

HWND OpenFullScreenWindow(HINSTANCE instance, const wchar_t* className, const wchar_t* title, WNDPROC proc, int show) {
  HWND window = OpenScreenWindow(instance, className, title, proc, show);
  // Whether the shell call succeeds is not checked; the window is returned either way.
  if (window != nullptr) SHFullScreen(window, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON);
  return window;
}

int RunMessageLoop() {
  MSG msg{};
  // GetMessageW gives -1 on error, which also ends the loop; after WM_QUIT, wParam holds the code
  // given to PostQuitMessage.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace harness
