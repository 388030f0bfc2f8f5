/*
 * Handles path strings. It expands one leading %macro% and turns '/' into '\'. It splits paths at
 * either separator into folder, name and extension. It compares paths after normalising them:
 * expanded, one trailing separator dropped, lowercased. It also finds the module's own file name
 * and the platform's special folders, which back the macros.
 */
#include "os/path.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "ce/crt.h"
#include "ce/shlobj.h"
#include "ce/winbase.h"

namespace os {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Position of the last '\' or '/', scanning from the end; npos when the path has none.
std::size_t LastSeparator(const std::wstring& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return i - 1;
  }
  return std::wstring::npos;
}

// The special folders are looked up once, on first use: before main the
// platform's device root may not be set up yet.
struct SpecialFolders {
  // Each folder is an empty string when the platform cannot give it.
  std::wstring documents = get_special_folder(CSIDL_PERSONAL);
  std::wstring windows = get_special_folder(CSIDL_WINDOWS);
  std::wstring startup = get_special_folder(CSIDL_STARTUP);
  std::wstring programs = get_special_folder(CSIDL_PROGRAMS);
  std::wstring start_menu = get_special_folder(CSIDL_STARTMENU);
  std::wstring program_files = get_special_folder(CSIDL_PROGRAM_FILES);
};

const SpecialFolders& Folders() {
  static const SpecialFolders folders;
  return folders;
}

// Index i gives the value for names[i] in expand_path_macros; the default covers index 8,
// program_files.
std::wstring MacroValue(int index) {
  switch (index) {
    case 0:
      return get_module_file_name();
    case 1:
      // The module's folder without its trailing separator, so "%app_path%\x" gets exactly one.
      return path_strip_separator(path_directory(get_module_file_name()));
    case 2:
      return path_file_name(get_module_file_name());
    case 3:
      return Folders().documents;
    case 4:
      return Folders().windows;
    case 5:
      return Folders().startup;
    case 6:
      return Folders().programs;
    case 7:
      return Folders().start_menu;
    default:
      return Folders().program_files;
  }
}

}  // namespace

std::wstring expand_path_macros(const std::wstring& path) {
  static const wchar_t* const names[] = {L"%app_full_name%", L"%app_path%",   L"%app_name%",
                                         L"%my_documents%",  L"%windows%",    L"%startup%",
                                         L"%programs%",      L"%start_menu%", L"%program_files%"};
  // Every path the skins and settings name comes through here, many times
  // over (an archive's members are compared by it): the macros are looked
  // for without making strings of them, and the result grows once.
  std::wstring result;
  std::size_t rest = 0;
  // Only a macro at the very start is expanded, and its name must match exactly, case included, so
  // "%APP_PATH%" stays as written. An unknown macro is copied as plain text.
  if (!path.empty() && path[0] == L'%') {
    for (int i = 0; i < 9; ++i) {
      const std::size_t length = std::char_traits<wchar_t>::length(names[i]);
      if (path.compare(0, length, names[i]) == 0) {
        result = MacroValue(i);
        rest = length;
        break;
      }
    }
  }
  result.reserve(result.size() + (path.size() - rest));
  // Only the text after the macro has '/' turned into '\'; the macro's value is used as returned.
  for (std::size_t i = rest; i < path.size(); ++i) result += path[i] == L'/' ? L'\\' : path[i];
  return result;
}

std::wstring expand_path(const std::wstring& path) { return expand_path_macros(path); }

int path_extension_pos(const std::wstring& path) {
  const std::size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos) return -1;
  const std::size_t sep = LastSeparator(path);
  // A dot before the last separator belongs to a folder: "a.b\c" has no extension (-1).
  if (sep != std::wstring::npos && sep > dot) return -1;
  return static_cast<int>(dot);
}

std::wstring path_strip_separator(const std::wstring& path) {
  // Removes one separator only: "a\\" becomes "a\".
  if (!path.empty() && IsSeparator(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

std::wstring path_normalize(const std::wstring& path) { return to_lower(path_strip_separator(expand_path(path))); }

bool paths_equal(const std::wstring& a, const std::wstring& b) { return path_normalize(a) == path_normalize(b); }

// Compares the first folder.size() characters after normalising both. "\a\" accepts "\a\b" through
// its own trailing separator, and a folder equal to the whole path counts as a prefix.
bool path_has_prefix(const std::wstring& folder, const std::wstring& path) {
  if (path_normalize(path.substr(0, folder.size())) != path_normalize(folder)) return false;
  // "\Storage Card" is no prefix of "\Storage Card2\x": the path must end
  // with the folder or go on with a separator.
  return path.size() <= folder.size() || IsSeparator(path[folder.size()]) ||
         (!folder.empty() && IsSeparator(folder.back()));
}

std::wstring path_directory(const std::wstring& path) {
  const std::size_t sep = LastSeparator(path);
  // Keeps the trailing separator: "\a\b.txt" gives "\a\"; a bare name gives "".
  return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1);
}

std::wstring path_file_name(const std::wstring& path) {
  const std::size_t sep = LastSeparator(path);
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

std::wstring path_extension(const std::wstring& path) {
  const int dot = path_extension_pos(path);
  return dot < 0 ? std::wstring() : path.substr(static_cast<std::size_t>(dot) + 1);
}

std::wstring path_remove_extension(const std::wstring& path) {
  const int dot = path_extension_pos(path);
  return dot < 0 ? path : path.substr(0, static_cast<std::size_t>(dot));
}

std::wstring path_parent_directory(const std::wstring& path) { return path_directory(path_strip_separator(path)); }

std::wstring path_title(const std::wstring& path) { return path_remove_extension(path_file_name(path)); }

std::wstring path_change_extension(const std::wstring& path, const std::wstring& ext) {
  // The dot is always added, so an empty ext leaves "name.".
  return path_remove_extension(path) + L"." + ext;
}

std::wstring path_join(const std::wstring& dir, const std::wstring& name) {
  if (dir.empty()) return name;
  // Drops one trailing separator from dir before joining: "\a\" + "b" gives "\a\b".
  return path_strip_separator(dir) + L"\\" + name;
}

std::wstring to_lower(const std::wstring& text) {
  std::wstring out = text;
  for (wchar_t& c : out) c = static_cast<wchar_t>(ce::towlower(static_cast<wint_t>(c)));
  return out;
}

std::wstring to_upper(const std::wstring& text) {
  std::wstring out = text;
  for (wchar_t& c : out) c = static_cast<wchar_t>(ce::towupper(static_cast<wint_t>(c)));
  return out;
}

std::wstring get_module_file_name() {
  std::vector<wchar_t> buffer(1024);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A return equal to the buffer size means the name was cut off. The buffer then doubles (1024,
    // 2048, ...) until the name fits with room to spare.
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring get_special_folder(int csidl) {
  LPITEMIDLIST list = nullptr;
  // Any failure yields an empty string, which the macros then expand to.
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || list == nullptr) return std::wstring();
  wchar_t path[MAX_PATH + 1] = {};
  const BOOL ok = SHGetPathFromIDList(list, path);
  std::free(list);  // item lists live on the C heap
  return ok ? std::wstring(path) : std::wstring();
}

}  // namespace os
