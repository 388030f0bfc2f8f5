#include "file_texts.h"

#include "ce/windows.h"
#include "ce/winbase.h"
#include "ce/winerror.h"
#include "os/file.h"
#include "os/path.h"

namespace vocamo {

std::wstring format_padded_number(int n) {
  const std::wstring text = std::to_wstring(n);
  if (text.size() == 1) return L"0" + text;
  if (text.size() == 2) return text;
  return text.substr(text.size() - 2);
}

std::wstring format_size(std::uint64_t bytes) {
  if (bytes == 0) return {};
  if (bytes < 1024) return std::to_wstring(bytes) + L"B";
  if (bytes < 1048576) return std::to_wstring(bytes / 1024) + L"K";
  // Tenths from the remainder: ten times the whole size could overflow.
  const std::uint64_t megabytes = bytes / 1048576;
  const std::uint64_t tenths = bytes % 1048576 * 10 / 1048576;
  return std::to_wstring(megabytes) + L"," + std::to_wstring(tenths) + L"M";
}

std::wstring format_date_time(const os::DateTime& date_time) {
  return format_padded_number(date_time.month()) + L"/" + format_padded_number(date_time.day()) + L"/" +
         format_padded_number(date_time.year()) + L" " + format_padded_number(date_time.hour()) + L":" +
         format_padded_number(date_time.minute());
}

std::wstring format_duration(double seconds) {
  // Out-of-range times (a damaged file's length) read as 0 rather than
  // overflowing the conversion.
  const int s = seconds >= 0 && seconds < 2.0e9 ? static_cast<int>(seconds) : 0;
  const int hours = s / 3600;
  const int minutes = (s - hours * 3600) / 60;
  const int secs = s - (s / 60) * 60;
  return std::to_wstring(hours) + L":" + format_padded_number(minutes) + L":" + format_padded_number(secs);
}

std::wstring next_record_name(const std::wstring& folder, const std::wstring& prefix, const std::wstring& extension) {
  // In a folder the system will not look into (a link out of the device)
  // every name is refused: the first is given, and the recording made under
  // it says why nothing can be recorded there.
  const DWORD folder_attributes = GetFileAttributesW(os::expand_path(folder).c_str());
  const bool folder_open =
      folder_attributes != INVALID_FILE_ATTRIBUTES && (folder_attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  for (int n = 1; n <= 999; ++n) {
    const std::wstring digits = (n < 10 ? L"00" : n < 100 ? L"0" : L"") + std::to_wstring(n);
    // The extension is appended: a dot in the prefix is part of the name.
    const std::wstring path = os::path_join(folder, prefix + digits + L"." + extension);
    // Free only where the system finds nothing under the name: one it will
    // not look at (a link that leads nowhere or out of the device) is
    // taken, as no recording could be made under it.
    if (GetFileAttributesW(os::expand_path(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      if (!folder_open || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return path;
    }
  }
  return {};
}

std::wstring make_file_message(const std::wstring& text, const std::wstring& name, bool question) {
  return text + L"\n\"" + name + L"\"" + (question ? L"?" : L"");
}

std::wstring unreadable_reason(const std::wstring& path) {
  const std::wstring full = os::expand_path(path);
  // The listing tells what the entry is itself, a link never followed.
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW(full.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED ? L"Reason_no_permission" : L"";
  FindClose(find);
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link inside the device is followed: what it leads to is told.
    if (GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) return L"Reason_link_not_followed";
  } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_HOST_SPECIAL) != 0) {
    return L"Reason_not_a_file";
  }
  const HANDLE file =
      CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return {};
  }
  const DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HOST_SPECIAL) != 0)
      return L"Reason_not_a_file";
    return L"Reason_no_permission";
  }
  return failure_reason(error);
}

std::wstring unwritable_reason(const std::wstring& path) {
  const std::wstring full = os::expand_path(path);
  if (GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES) return L"Reason_in_the_way";
  const HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    // It can be made: what it holds could not be written.
    CloseHandle(file);
    DeleteFileW(full.c_str());
    return L"Reason_full";
  }
  const DWORD error = GetLastError();
  if (error == ERROR_PATH_NOT_FOUND || error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
    // A folder on the way is a file; or the folder shows, yet nothing can be
    // made in it: the folder a program folder's files are written to (the
    // device's own, over the installed one) is a file.
    const std::wstring parent = os::path_directory(full);
    for (std::wstring folder = parent; !folder.empty();) {
      const DWORD attributes = GetFileAttributesW(folder.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || folder == parent) return L"Reason_folder_is_a_file";
        break;
      }
      const std::wstring up = os::path_directory(folder);
      if (up == folder) break;
      folder = up;
    }
  }
  return failure_reason(error);
}

std::wstring failure_reason(std::uint32_t error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return L"Reason_refused";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return L"Reason_in_use";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return L"Reason_full";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return L"Reason_gone";
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return L"Reason_in_the_way";
    case ERROR_INVALID_NAME:
      return L"Reason_bad_name";
    case ERROR_FILENAME_EXCED_RANGE:
      return L"Reason_name_too_long";
    default:
      return {};
  }
}

}  // namespace vocamo
