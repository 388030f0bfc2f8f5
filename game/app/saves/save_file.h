// Whole-file reads and writes of the game's saves.
//
// A save is never written over the file it replaces: the bytes go to
// "<name>.new" first, and only when every byte is written does the new file
// take the old one's place, in one step. A program killed while writing
// leaves the old file whole; a finished "<name>.new" left by an older
// program killed between deleting the old file and renaming is taken by the
// reader when the save itself is missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ks::app {

enum class SaveRead {
  kOk,         // the bytes are in `out`
  kMissing,    // neither the file nor a finished replacement exists
  kUnreadable  // something is in the file's place that cannot be opened or
               // read whole: a folder, a FIFO, a link leading nowhere, a file
               // the program may not read, a read that failed
};

// What a read found beyond the bytes.
struct SaveSource {
  std::wstring path;    // the file the bytes came from (the save or its "<name>.new")
  bool longer = false;  // the file holds more than the reader's limit
};

// Reads the file at `path` (a device path): all of it, or its first `limit`
// bytes when it is longer. Never waits on what is not a regular file.
SaveRead ReadSaveFile(const std::wstring& path, std::size_t limit, std::vector<std::uint8_t>& out,
                      SaveSource* source = nullptr);

// Writes `size` bytes as the new content of `path`; false (the old file
// left as it was, the device's error code the last error) when any step
// fails.
bool WriteSaveFile(const std::wstring& path, const std::uint8_t* data, std::size_t size);
// The two steps of WriteSaveFile apart, for a save whose presence is noted
// elsewhere between them: the whole "<path>.new" written (false, and none
// left, when it could not be), then put in place of `path`.
bool WriteSaveFileNew(const std::wstring& path, const std::uint8_t* data, std::size_t size);
bool CommitSaveFile(const std::wstring& path);
// The "<path>.new" of a save cut short between those steps, read as
// ReadSaveFile reads (kMissing when there is none).
SaveRead ReadSaveFileNew(const std::wstring& path, std::size_t limit, std::vector<std::uint8_t>& out,
                         SaveSource* source = nullptr);

// Copies the regular file at `from` byte for byte to a new file `to`, made
// whole before it takes that name; never over anything already there.
// False when the copy could not be made (ERROR_FILE_EXISTS the last error
// when `to` is taken).
bool CopySaveFile(const std::wstring& from, const std::wstring& to);

// Test seam: the next writes stop after this many bytes, as a full store or
// a killed program would (negative: no fault); a copy of a larger file
// fails.
void SetSaveWriteLimitForTesting(long long bytes);

// "<folder>\<name>".
std::wstring SavePath(const std::wstring& folder, const wchar_t* name);

}  // namespace ks::app
