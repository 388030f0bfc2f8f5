#include "saves/save_file.h"

#include <algorithm>

#include "ce/winbase.h"
#include "engine/file.h"

namespace ks::app {

namespace {

long long g_writeLimit = -1;

// How many of `size` bytes the write seam lets through.
std::size_t Allowed(std::size_t size) {
  if (g_writeLimit >= 0 && static_cast<unsigned long long>(g_writeLimit) < size)
    return static_cast<std::size_t>(g_writeLimit);
  return size;
}

// The size of a regular file at `path`; false when there is none or the
// entry is something else (the error of the look-up kept).
bool RegularFileSize(const std::wstring& path, std::uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

SaveRead ReadOne(const std::wstring& path, std::size_t limit, std::vector<std::uint8_t>& out, SaveSource* source) {
  out.clear();
  std::uint64_t size = 0;
  if (!RegularFileSize(path, size)) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? SaveRead::kMissing : SaveRead::kUnreadable;
  }
  // The device refuses to open anything but a regular file, so a FIFO put
  // in the file's place since the look-up is refused rather than waited on.
  ssFile file;
  SetLastError(0);  // an open refused before the device is asked is no "missing"
  if (!file.Open(path.c_str(), kFileModeRead)) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? SaveRead::kMissing : SaveRead::kUnreadable;
  }
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit));
  out.assign(want, 0);
  const std::uint32_t got = want == 0 ? 0 : file.Read(out.data(), static_cast<std::uint32_t>(want));
  file.Close();
  if (got != want) {
    out.clear();
    return SaveRead::kUnreadable;
  }
  if (source != nullptr) {
    source->path = path;
    source->longer = size > limit;
  }
  return SaveRead::kOk;
}

}  // namespace

std::wstring SavePath(const std::wstring& folder, const wchar_t* name) { return folder + L"\\" + name; }

void SetSaveWriteLimitForTesting(long long bytes) { g_writeLimit = bytes; }

SaveRead ReadSaveFile(const std::wstring& path, std::size_t limit, std::vector<std::uint8_t>& out, SaveSource* source) {
  const SaveRead first = ReadOne(path, limit, out, source);
  if (first != SaveRead::kMissing) return first;
  const std::wstring fresh = path + L".new";
  const SaveRead second = ReadOne(fresh, limit, out, source);
  // A folder in the replacement's place is no save cut short: there is none.
  const DWORD attributes = GetFileAttributesW(fresh.c_str());
  if (second == SaveRead::kUnreadable && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return SaveRead::kMissing;
  return second;
}

bool WriteSaveFile(const std::wstring& path, const std::uint8_t* data, std::size_t size) {
  return WriteSaveFileNew(path, data, size) && CommitSaveFile(path);
}

bool WriteSaveFileNew(const std::wstring& path, const std::uint8_t* data, std::size_t size) {
  const std::wstring fresh = path + L".new";
  ssFile file;
  if (!file.Open(fresh.c_str(), kFileModeCreateWrite)) return false;
  const std::size_t allowed = Allowed(size);
  SetLastError(0);
  const std::uint32_t written = allowed == 0 ? 0 : file.Write(data, static_cast<std::uint32_t>(allowed));
  // The seam stops a write as a full store would.
  const DWORD error = written == size ? 0 : allowed < size ? ERROR_DISK_FULL : GetLastError();
  file.Close();
  if (written != size) {
    // A killed program would leave the partial file; a failed write cleans
    // it up. Either way the old save is untouched.
    if (g_writeLimit < 0) DeleteFileW(fresh.c_str());
    SetLastError(error != 0 ? error : ERROR_WRITE_FAULT);
    return false;
  }
  return true;
}

SaveRead ReadSaveFileNew(const std::wstring& path, std::size_t limit, std::vector<std::uint8_t>& out,
                         SaveSource* source) {
  return ReadOne(path + L".new", limit, out, source);
}

bool CommitSaveFile(const std::wstring& path) {
  // One step: a reader sees the old file or the new one, and a failure
  // (a folder in the save's place, a link leading nowhere) leaves the old
  // one as it was.
  const std::wstring fresh = path + L".new";
  if (MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  const DWORD error = GetLastError();
  DeleteFileW(fresh.c_str());
  SetLastError(error);
  return false;
}

bool CopySaveFile(const std::wstring& from, const std::wstring& to) {
  std::uint64_t size = 0;
  if (!RegularFileSize(from, size)) return false;
  if (g_writeLimit >= 0 && static_cast<unsigned long long>(g_writeLimit) < size) {
    SetLastError(ERROR_DISK_FULL);
    return false;
  }
  // The device's copy is made whole under another name and put in place
  // only where nothing is yet.
  return CopyFileW(from.c_str(), to.c_str(), TRUE) != FALSE;
}

}  // namespace ks::app
