// Repair of a recording cut off by a crash, a killed process or a dead
// battery. While a recording runs, a small marker file in the program's
// folder names it; a clean stop takes its name off again. The next start
// finds the names and mends the files before the list is read (a file it
// cannot write then stays named, for a later start):
// - a WAV file gets the data, RIFF and "fact" sizes of what it holds (the
//   writer refreshes them only about once a second), cut back to whole
//   blocks;
// - an MP3 file is cut back to its last whole frame;
// - a recording that holds no whole block or frame (killed before the
//   first was written: empty, or cut inside its header or first frame) is
//   deleted, and the log says so: it could never play.
// Only a file in one of the recordings folders is mended, and a WAV file
// only when its header shows it unfinished (the writer leaves its RIFF
// chunk open until the end); anything that is not such a file of the
// recorder's (a finished file, whatever follows its RIFF chunk) is left as
// it is.
#pragma once

#include <string>

namespace vocamo {

// The marker's name in the program's folder.
inline constexpr const wchar_t* kUnfinishedMarker = L"%app_path%/Recording.txt";

// The marker names every recording that is being made or waits to be
// mended, one a line (the last is the latest), in UTF-16LE. It is written
// beside itself and renamed over the old one. Of a damaged marker every
// name that reads whole is kept (a stray byte or a NUL costs only its
// line); a marker that cannot be read (no permission, a FIFO or socket in
// its place) is never written over or deleted.
// Names `recording` as one being made, beside those the marker names
// already; false when the marker could not be read or written.
bool mark_unfinished(const std::wstring& marker, const std::wstring& recording);
// That recording is complete: its name goes, and the marker with the last.
void clear_unfinished(const std::wstring& marker, const std::wstring& recording);
// The latest path the marker names, or "" when there is none (or it is
// unreadable).
std::wstring read_unfinished(const std::wstring& marker);

// Mends each recording the marker names that lies in one of the
// recordings folders. The marker keeps the names of those that could not
// be written now (read-only, a folder the program may not write) and of
// those on a storage card that is not in, to be mended at a later start
// that reaches them; it goes when none is left. A marker that cannot be
// read is left as it is, and the report says why. Answers whether a file
// was changed or deleted.
bool repair_unfinished(const std::wstring& marker);

// Mends one recording by its extension ("wav" or "mp3"); answers whether
// the file was changed or deleted. A mended file keeps its modification
// time, so the list shows when it was recorded.
bool repair_recording(const std::wstring& path);

}  // namespace vocamo
