// The small texts the recordings list and the main form show (sizes, dates,
// durations), the message texts of the file operations, and the choice of
// the next free name for a new recording.
#pragma once

#include <cstdint>
#include <string>

#include "os/date_time.h"

namespace vocamo {

// The last two digits of n, with a leading zero below 10.
std::wstring format_padded_number(int n);
// "" for 0, then bytes ("1023B"), kilobytes ("1023K") or megabytes with one
// decimal after a comma ("1,5M"), for files of any size ("5120,0M").
std::wstring format_size(std::uint64_t bytes);
// "MM/DD/YY hh:mm".
std::wstring format_date_time(const os::DateTime& date_time);
// "h:mm:ss" of whole seconds.
std::wstring format_duration(double seconds);
// The first of prefix001 .. prefix999 with the extension that does not exist
// in the folder (a name the system refuses to look at counts as taken);
// empty when all are taken.
std::wstring next_record_name(const std::wstring& folder, const std::wstring& prefix, const std::wstring& extension);
// A message about a file: the text, a line feed, the quoted name, and a
// question mark for a question.
std::wstring make_file_message(const std::wstring& text, const std::wstring& name, bool question);

// Why the entry at the path cannot be read as a recording, as the language
// key of a sentence ("Reason_..."): a link that leads out of the device or
// nowhere (never followed), a FIFO, socket or device node, a file that may
// not be read or is in use. Empty when the entry itself reads (what it
// holds may still be no recording) or is gone.
std::wstring unreadable_reason(const std::wstring& path);
// Why a new file cannot be written at the path, as the language key of a
// sentence: something in its place, a file where its folder should be, a
// folder that refuses it, a full memory (it can be made, not written).
// Made to find out, the file goes again.
std::wstring unwritable_reason(const std::wstring& path);
// The language key of a sentence that says why a file operation failed
// with the system's error; empty for an error with nothing more to say.
std::wstring failure_reason(std::uint32_t error);

}  // namespace vocamo
