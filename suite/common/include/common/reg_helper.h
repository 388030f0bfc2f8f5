// CRegHelper: single values under HKEY_CURRENT_USER by key path, and three
// free functions on keys the caller has open. Results differ on purpose,
// as the suite's callers expect: the helper class and RegReadDword answer 1
// for success, RegReadString and RegWriteString the registry's error code
// (0 for success).
//
// String sizes are the device's byte counts: two bytes a character with
// the terminator, so a size of 256 reads at most 127 characters. Only
// values of the expected type are read, and what is read is always
// terminated.
#pragma once

#include <cstddef>

#include "ce/windows.h"

namespace suite {

class CRegHelper {
 public:
  // The longest text WriteString stores, terminator included.
  static constexpr int kWriteCapacity = 260;

  CRegHelper() = default;
  virtual ~CRegHelper() = default;

  BOOL ReadString(LPCWSTR key, LPCWSTR value, LPWSTR buffer, DWORD sizeInBytes);
  // The same into a whole array, its size counted the device's way, so the
  // count can never be the host's bytes (four a character here).
  template <std::size_t N>
  BOOL ReadString(LPCWSTR key, LPCWSTR value, WCHAR (&buffer)[N]) {
    return ReadString(key, value, buffer, static_cast<DWORD>(N * 2));
  }
  BOOL ReadDword(LPCWSTR key, LPCWSTR value, DWORD* out);
  // Stores `length` characters of `text` (at most its real length); FALSE
  // for a text that does not fit kWriteCapacity.
  BOOL WriteString(LPCWSTR key, LPCWSTR value, LPCWSTR text, int length);
  BOOL WriteDword(LPCWSTR key, LPCWSTR value, DWORD number);
};

// A save of settings that belong together, kept whole or not at all
// (ce::RegBeginSave): begun as it is made, ended by End (or as it goes).
class CRegSave {
 public:
  CRegSave() { ce::RegBeginSave(); }
  ~CRegSave() {
    if (!m_ended) (void)End();
  }
  CRegSave(const CRegSave&) = delete;
  CRegSave& operator=(const CRegSave&) = delete;
  // ERROR_SUCCESS once every change of the save is stored; otherwise none
  // is, and the error says why (ERROR_DISK_FULL for a full device).
  LONG End() {
    m_ended = true;
    return ce::RegEndSave();
  }

 private:
  bool m_ended = false;
};

// Whether the device's registry cannot be read (its file damaged, or no
// file): every registry call then fails, and nothing is saved to it until
// it is repaired or removed.
bool RegistryUnreadable();

BOOL RegReadDword(HKEY key, LPCWSTR value, DWORD* out);
// ERROR_INVALID_DATA (13) for a null key, name, buffer or size, or an empty
// name; else the result of the read.
LONG RegReadString(HKEY key, LPCWSTR value, LPWSTR buffer, DWORD sizeInBytes);
LONG RegWriteString(HKEY key, LPCWSTR value, LPCWSTR text);

}  // namespace suite
