/*
 * Keeps the home screen's settings in the registry and its plug-ins' saved bytes, and on a start
 * without a layout installs the default layout, colour scheme and Start Menu shortcuts carried as
 * HOMEDATA resources of the module, then registers listed plug-ins. Problems build up in two
 * file-scope strings: callers add lines through NoteSettingsProblem, NotePluginLibrary and
 * NoteUnusablePlugin, and drain them with the Take functions. The sets g_unloadable and g_unusable
 * keep each library-and-reason said once per start; InstallDefaults clears them first.
 * InstallDefaults reads the settings before it writes anything, since what it installs depends on
 * them.
 */
#include "home_settings.h"

#include <algorithm>
#include <cwchar>
#include <set>

#include "ce/crt.h"
#include "ce/kernel/file.h"
#include "ce/kernel/system.h"
#include "ce/objbase.h"
#include "ce/strconv.h"
#include "ce/winbase.h"
#include "ce/winreg.h"
#include "common/log.h"
#include "common/reg_helper.h"

namespace home {
namespace {

// Resources of the home screen's module.
constexpr WORD kDefaultLayoutResource = 1;
constexpr WORD kDefaultSchemeResource = 2;
constexpr WORD kPluginListResource = 3;
constexpr WORD kStartMenuResource = 4;
constexpr wchar_t kDataType[] = L"HOMEDATA";

// Gives nullopt when the value is missing, is not REG_SZ, or does not fit the 256-character buffer
// (the query then fails rather than truncating).
std::optional<std::wstring> ReadString(HKEY key, const wchar_t* name) {
  wchar_t buffer[kMaxSettingChars + 1] = {};
  DWORD type = 0;
  DWORD size = sizeof buffer;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (type != REG_SZ) return std::nullopt;
  // The size is the device's (two bytes a character); whatever it says, the
  // text ends inside the buffer.
  buffer[std::min<DWORD>(size / 2, kMaxSettingChars)] = L'\0';
  // E.g. a 10-byte value "abcd" plus NUL puts a NUL at index 5, and the string stops at the first
  // NUL either way.
  return std::wstring(buffer);
}

std::wstring PluginKey(const std::wstring& clsidText) { return std::wstring(kHomeKey) + L"\\Plugins\\" + clsidText; }

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Empty when the resource is missing, cannot be locked or has no bytes; callers treat that as an
// empty file or list. The bytes are copied, so the result does not depend on the resource staying
// locked.
std::vector<std::uint8_t> ResourceBytes(HINSTANCE module, WORD id) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), kDataType);
  if (!found) return {};
  const DWORD size = SizeofResource(module, found);
  HGLOBAL loaded = LoadResource(module, found);
  const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
  if (!bytes || size == 0) return {};
  return {bytes, bytes + size};
}

// Writes a new file beside the target, then renames it into place; an
// existing target is left alone.
bool WriteNewFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  // An existing target counts as in place, so callers point settings at it just as at a file
  // written now.
  if (FileExists(path)) return true;
  const std::wstring temporary = path + L".new";
  // A leftover ".new" from an interrupted write is removed first, or CREATE_NEW would fail on it.
  DeleteFileW(temporary.c_str());
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A short write or a failed flush fails the whole write; the handle is closed before the move in
  // every case.
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size() && FlushFileBuffers(file);
  CloseHandle(file);
  // MoveFileW also fails if the target appeared meanwhile; the temporary file is then removed and
  // the target kept.
  if (!ok || !MoveFileW(temporary.c_str(), path.c_str())) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

// Creates each prefix that ends before a backslash, then the whole path. E.g.
// "\Storage\Application Data\Home" tries "\", "\Storage", "\Storage\Application Data", then the
// full path. Failures, such as folders that exist, are ignored.
void MakeFolders(const std::wstring& folder) {
  for (std::size_t pos = 1; pos != std::wstring::npos; pos = folder.find(L'\\', pos + 1)) {
    CreateDirectoryW(folder.substr(0, pos).c_str(), nullptr);
  }
  CreateDirectoryW(folder.c_str(), nullptr);
}

// Any failure to open the InprocServer32 key counts as unregistered, not only a missing key.
bool IsRegistered(const std::wstring& clsidText) {
  HKEY key = nullptr;
  const std::wstring path = L"CLSID\\" + clsidText + L"\\InprocServer32";
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// What went wrong loading the plug-ins' libraries, one line each, and the
// libraries it was said of ("library\nerror"), and of those that loaded
// but could not be used ("library\nwhy").
std::wstring g_loadProblems;
std::set<std::wstring> g_unloadable;
std::set<std::wstring> g_unusable;

// Does not deduplicate; the callers do that through g_unloadable and g_unusable.
void AddLoadProblem(const std::wstring& line) {
  if (!g_loadProblems.empty()) g_loadProblems += L"\n";
  g_loadProblems += line;
}

// Why LoadLibraryW failed, in words: the platform's own, the same in every
// program, else the error's.
std::wstring LoadFailure(DWORD error) {
  // A non-empty result from ce::LibraryLoadFailure takes precedence over the error-code words
  // below.
  if (std::wstring words = ce::LibraryLoadFailure(); !words.empty()) return words;
  switch (error) {
    case ERROR_BAD_FORMAT:
      return L"it is not a library this device can load";
    case ERROR_BAD_EXE_FORMAT:
      return L"its file is damaged";
    case ERROR_ACCESS_DENIED:
      return L"its file is a folder or no regular file";
    case ERROR_DLL_INIT_FAILED:
      return L"it failed to start";
    default:
      return L"error " + std::to_wstring(error);
  }
}

struct ListedPlugin {
  std::wstring clsid;
  std::wstring library;
};

// The plug-ins the module lists, each line a braced CLSID, a space and the
// library's file name.
std::vector<ListedPlugin> ListedPlugins(HINSTANCE module) {
  // Reads the resource on every call. A line with no space is skipped. The CLSID is the text
  // before the first space, untrimmed; the library loses trailing CRs and spaces, so "{A}
  // foo.dll\r" gives "{A}" and "foo.dll".
  const std::vector<std::uint8_t> list = ResourceBytes(module, kPluginListResource);
  const std::wstring text = ce::WideFromUtf8(std::string(list.begin(), list.end()));
  std::vector<ListedPlugin> plugins;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(start, end - start);
    // On the last line, end equals the size, so this ends the loop.
    start = end + 1;
    const std::size_t space = line.find(L' ');
    if (space == std::wstring::npos) continue;
    std::wstring library = line.substr(space + 1);
    while (!library.empty() && (library.back() == L'\r' || library.back() == L' ')) library.pop_back();
    plugins.push_back({line.substr(0, space), std::move(library)});
  }
  return plugins;
}

// For each listed class that is not yet registered: loads its library, notes how the load went,
// calls DllRegisterServer, and checks that the class is registered afterwards. The library is
// freed after each attempt.
void RegisterListedPlugins(HINSTANCE module) {
  for (const ListedPlugin& listed : ListedPlugins(module)) {
    const std::wstring& clsid = listed.clsid;
    const std::wstring& library = listed.library;
    if (IsRegistered(clsid)) continue;
    HMODULE plugin = LoadLibraryW(library.c_str());
    NotePluginLibrary(library, plugin);
    if (!plugin) continue;
    using RegisterProc = HRESULT (*)();
    FARPROC entry = GetProcAddressW(plugin, L"DllRegisterServer");
    const HRESULT hr = entry ? reinterpret_cast<RegisterProc>(reinterpret_cast<void (*)()>(entry))() : E_FAIL;
    if (!entry) {
      NoteUnusablePlugin(library, L"registered", L"its library has no DllRegisterServer");
    } else if (FAILED(hr)) {
      NoteUnusablePlugin(library, L"registered", L"its DllRegisterServer failed (" + HexCode(hr) + L")");
    } else if (!IsRegistered(clsid)) {
      // A success that left the class unregistered leaves its block plain,
      // as a failure does.
      NoteUnusablePlugin(library, L"registered", L"its DllRegisterServer did not register its class " + clsid);
    }
    FreeLibrary(plugin);
  }
}

// What the home screen could not read and shows the defaults for instead,
// one line each, to be said on the screen.
std::wstring g_settingsProblems;

}  // namespace

// The check searches the whole text, so a line that already appears inside an earlier line is
// dropped too.
void NoteSettingsProblem(const std::wstring& line) {
  if (g_settingsProblems.find(line) != std::wstring::npos) return;
  if (!g_settingsProblems.empty()) g_settingsProblems += L"\n";
  g_settingsProblems += line;
}

// The swap leaves the store empty, so a second call returns nothing until new lines are noted.
std::wstring TakeSettingsProblems() {
  std::wstring problems;
  problems.swap(g_settingsProblems);
  return problems;
}

// Case-insensitive CLSID match; the first listed entry wins, and the result is empty when none
// matches.
std::wstring ListedPluginLibrary(HINSTANCE module, const std::wstring& clsidText) {
  for (const ListedPlugin& listed : ListedPlugins(module)) {
    if (_wcsicmp(listed.clsid.c_str(), clsidText.c_str()) == 0) return listed.library;
  }
  return {};
}

bool ReadDefaultLayout(HINSTANCE module, HomeLayout& out) {
  const std::vector<std::uint8_t> bytes = ResourceBytes(module, kDefaultLayoutResource);
  return ReadHomeText(ce::WideFromUtf8(std::string(bytes.begin(), bytes.end())), out);
}

// With an unreadable registry, Scheme is set to the default layout's file, which InstallDefaults
// writes in that case. A missing key leaves every field empty, and an unreadable value leaves that
// field empty.
HomeSettings ReadHomeSettings() {
  HomeSettings settings;
  if (suite::RegistryUnreadable()) {
    settings.registryUnreadable = true;
    settings.scheme = DefaultLayoutPath();
    return settings;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kHomeKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return settings;
  settings.scheme = ReadString(key, L"Scheme").value_or(L"");
  settings.colorScheme = ReadString(key, L"ColorScheme").value_or(L"");
  settings.bgImage = ReadString(key, L"BgImage").value_or(L"");
  RegCloseKey(key);
  return settings;
}

void NotePluginLibrary(const std::wstring& library, HMODULE module) {
  if (module) {
    // A successful load forgets every reason noted for this library, so a later failure is said
    // again. The "\n" after the name keeps "foo.dll" from matching "foo.dll2".
    std::erase_if(g_unloadable, [&](const std::wstring& said) { return said.starts_with(library + L"\n"); });
    return;
  }
  // Not built or not installed: its block stays plain, as it should.
  // Anything else in the library's place is said.
  const DWORD error = GetLastError();
  // A missing library is silent. An insert that finds the same library and error already noted
  // returns here, so each reason is said once per start.
  if (error == ERROR_MOD_NOT_FOUND || !g_unloadable.insert(library + L"\n" + std::to_wstring(error)).second) return;
  AddLoadProblem(L"The plug-in " + library + L" could not be loaded: " + LoadFailure(error) + L".");
}

void NoteUnusablePlugin(const std::wstring& library, const std::wstring& what, const std::wstring& why) {
  if (!g_unusable.insert(library + L"\n" + what + L": " + why).second) return;
  AddLoadProblem(L"The plug-in " + library + L" could not be " + what + L": " + why + L".");
}

std::wstring HexCode(HRESULT hr) {
  wchar_t text[16];
  // "0x" plus eight digits and the NUL need 11 characters of the 16; E_FAIL gives "0x80004005".
  std::swprintf(text, 16, L"0x%08X", static_cast<unsigned>(hr));
  return text;
}

std::wstring TakePluginLoadProblems() {
  std::wstring problems;
  problems.swap(g_loadProblems);
  return problems;
}

bool WriteHomeSetting(const wchar_t* name, const std::wstring& value) {
  // The size passed below counts the NUL in bytes, e.g. 3 characters give 8 bytes.
  if (value.size() > kMaxSettingChars) return false;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kHomeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const LONG status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>((value.size() + 1) * 2));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

std::wstring StorageRoot() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // Major version 3 gives "\IPSM\", anything else or a failed query "\Storage\".
  if (GetVersionExW(&info) && info.dwMajorVersion == 3) return L"\\IPSM\\";
  return L"\\Storage\\";
}

std::wstring DefaultLayoutPath() { return StorageRoot() + L"Application Data\\Home\\default.home.xml"; }

// `why` is written only when it is non-null and the result is false.
bool ReadCurrentLayout(const HomeSettings& settings, HomeLayout& out, std::wstring* why) {
  if (settings.scheme.empty()) {
    if (why) *why = L"no layout is set (\"Scheme\")";
    return false;
  }
  std::wstring reason;
  if (!ReadHomeFile(settings.scheme.c_str(), out, &reason)) {
    if (why) *why = settings.scheme + L": " + reason;
    return false;
  }
  return true;
}

std::vector<std::uint8_t> ReadPluginBytes(const std::wstring& clsidText) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, PluginKey(clsidText).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  // A stored value larger than the buffer makes the query fail, and the plug-in then gets no
  // bytes.
  std::vector<std::uint8_t> bytes(kMaxPluginBytes);
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(bytes.size());
  const LONG status = RegQueryValueExW(key, L"Data", nullptr, &type, bytes.data(), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_BINARY) return {};
  // Shrinks the buffer to the bytes the query reported.
  bytes.resize(std::min<std::size_t>(size, kMaxPluginBytes));
  return bytes;
}

bool WritePluginBytes(const std::wstring& clsidText, const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() > kMaxPluginBytes) return false;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, PluginKey(clsidText).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG status = bytes.empty()
                          ? RegDeleteValueW(key, L"Data")
                          : RegSetValueExW(key, L"Data", 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
  // Removing a value that is already absent counts as success.
  return status == ERROR_SUCCESS || (bytes.empty() && status == ERROR_FILE_NOT_FOUND);
}

// Each line of the list: a shortcut's name, '=', the program's device path.
// A new device's Start Menu gets a shortcut to each listed program that is
// installed, as the programs' own installation would give it.
void InstallStartMenu(HINSTANCE module) {
  // Lines without '=', or starting with it, are skipped; trailing CRs and spaces are trimmed
  // before splitting.
  const std::vector<std::uint8_t> list = ResourceBytes(module, kStartMenuResource);
  const std::wstring text = ce::WideFromUtf8(std::string(list.begin(), list.end()));
  const std::wstring folder = StorageRoot() + L"Windows\\Start Menu\\Programs";
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == L'\r' || line.back() == L' ')) line.pop_back();
    const std::size_t equals = line.find(L'=');
    if (equals == std::wstring::npos || equals == 0) continue;
    const std::wstring name = line.substr(0, equals);
    const std::wstring target = line.substr(equals + 1);
    // A built program has no suffix on the host; the device adds ".exe".
    const std::wstring bare = target.size() > 4 ? target.substr(0, target.size() - 4) : target;
    if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesW(bare.c_str()) == INVALID_FILE_ATTRIBUTES) {
      continue;  // not installed
    }
    const std::string quoted = "\"" + ce::Utf8FromWide(target) + "\"";
    // The shortcut's content is the quoted target's byte count, '#', then the quoted target:
    // "\Windows\calc.exe" (17) quoted is 19 bytes, giving 19#"\Windows\calc.exe".
    const std::string shortcut = std::to_string(quoted.size()) + "#" + quoted;
    // Folders are made only once some listed program is found installed.
    MakeFolders(folder);
    // An existing shortcut is kept, since WriteNewFile never replaces a file.
    WriteNewFile(folder + L"\\" + name + L".lnk", std::vector<std::uint8_t>(shortcut.begin(), shortcut.end()));
  }
}

void InstallDefaults(HINSTANCE module) {
  g_unloadable.clear();  // a new start says every library again
  g_unusable.clear();
  const HomeSettings settings = ReadHomeSettings();
  if (settings.registryUnreadable) {
    // Nothing can be registered or pointed at: the default files are put in
    // place for the layout to show, and the registry is left as it is.
    const std::wstring folder = StorageRoot() + L"Application Data\\Home";
    MakeFolders(folder);
    WriteNewFile(DefaultLayoutPath(), ResourceBytes(module, kDefaultLayoutResource));
    WriteNewFile(folder + L"\\vrn.scheme.xml", ResourceBytes(module, kDefaultSchemeResource));
    NoteSettingsProblem(
        L"The device's registry cannot be read: the home screen shows the default layout, plug-ins and colours, "
        L"and nothing it changes is saved.");
    return;
  }
  // Files and values are installed only when no layout is set.
  if (settings.scheme.empty()) {
    const std::wstring folder = StorageRoot() + L"Application Data\\Home";
    MakeFolders(folder);
    const std::wstring layout = DefaultLayoutPath();
    const std::wstring scheme = folder + L"\\vrn.scheme.xml";
    const bool layoutWritten = WriteNewFile(layout, ResourceBytes(module, kDefaultLayoutResource));
    const bool schemeWritten = WriteNewFile(scheme, ResourceBytes(module, kDefaultSchemeResource));
    // An existing ColorScheme is kept, so it is only set where none was chosen.
    if (schemeWritten && settings.colorScheme.empty()) WriteHomeSetting(L"ColorScheme", scheme);
    // Scheme is set only once its file is in place, so it never names a file that could not be
    // written.
    if (layoutWritten) WriteHomeSetting(L"Scheme", layout);
    if (!layoutWritten) suite::LogLine(L"Home: could not write %s", layout.c_str());
    InstallStartMenu(module);
  }
  // Runs on every start with a readable registry, not only when defaults were installed;
  // registered classes are skipped.
  RegisterListedPlugins(module);
}

}  // namespace home
