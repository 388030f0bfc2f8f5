// Whole-file reads and writes of the game's saves.
//
// A save is never written over the file it replaces: the bytes go to
// "<name>.new" first, and only when every byte is written does the new file
// take the old one's name (the old file is deleted, then the new one renamed;
// the device's rename does not replace). A program killed while writing
// leaves the old file whole; one killed between the delete and the rename
// leaves the finished "<name>.new", which the reader takes when the save
// itself is missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ks::app {

enum class SaveRead {
  kOk,       // the bytes are in `out`
  kMissing,  // neither the file nor a finished replacement exists
  kTooLarge  // larger than the reader's limit: not read
};

// Reads the file at `path` (a device path) whole, when it has at most
// `limit` bytes.
SaveRead ReadSaveFile(const std::wstring& path, std::size_t limit, std::vector<std::uint8_t>& out);

// Writes `size` bytes as the new content of `path`; false (the old file
// left as it was) when any step fails.
bool WriteSaveFile(const std::wstring& path, const std::uint8_t* data, std::size_t size);
// The two steps of WriteSaveFile apart, for a save whose presence is noted
// elsewhere between them: the whole "<path>.new" written (false, and none
// left, when it could not be), then put in place of `path`.
bool WriteSaveFileNew(const std::wstring& path, const std::uint8_t* data, std::size_t size);
bool CommitSaveFile(const std::wstring& path);
// The "<path>.new" of a save cut short between those steps, read as
// ReadSaveFile reads (kMissing when there is none).
SaveRead ReadSaveFileNew(const std::wstring& path, std::size_t limit, std::vector<std::uint8_t>& out);

// Test seam: the next writes stop after this many bytes, as a full store or
// a killed program would (negative: no fault).
void SetSaveWriteLimitForTesting(long long bytes);

// "<folder>\<name>".
std::wstring SavePath(const std::wstring& folder, const wchar_t* name);

}  // namespace ks::app
