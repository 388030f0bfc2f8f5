#include "recording_repair.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/adpcm.h"
#include "audio/mp3_reader.h"
#include "audio/wav_info.h"
#include "control_files.h"
#include "ce/winbase.h"
#include "os/file.h"
#include "os/log.h"
#include "os/path.h"
#include "runtime/le_bytes.h"

namespace vocamo {

namespace {

using ks::runtime::LoadLe16;
using ks::runtime::LoadLe32;

// The longest marker that is written, and read: some hundreds of names.
constexpr std::uint32_t kMaxMarkerBytes = 64 * 1024;

void put32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool read_at(os::File& file, std::uint32_t position, std::uint8_t* bytes, std::uint32_t count) {
  return file.seek(position) != 0 && file.read(bytes, count) == count;
}

bool write32_at(os::File& file, std::uint32_t position, std::uint32_t value) {
  std::uint8_t bytes[4];
  put32(bytes, value);
  return file.seek(position) != 0 && file.write(bytes, 4) == 4;
}

// What a repair found: a file to leave, one it mended, a recording that
// holds nothing whole (no block, no frame) and so can never play, or one
// that needs mending but could not be written (read-only, a folder the
// program may not write): that one is mended at a later start.
enum class Outcome { kept, mended, empty, failed };

// A recording that exists but cannot be opened for writing could not be
// mended now; anything else that will not open (a folder) is no recording.
Outcome unwritable(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? Outcome::failed
                                                                                               : Outcome::kept;
}

// The longest header the WAV writers make: MS ADPCM's, with its
// coefficient table and "fact" chunk.
constexpr std::uint32_t kLongestWavHeader = 90;

// The first `count` bytes of the file are the start of `expected`.
bool begins_with(os::File& file, std::uint32_t count, const char* expected) {
  std::uint8_t bytes[4];
  count = std::min<std::uint32_t>(count, 4);
  return read_at(file, 0, bytes, count) && std::memcmp(bytes, expected, count) == 0;
}

// The file's last-write time, put back after the repair.
class KeepFileTime {
 public:
  explicit KeepFileTime(const std::wstring& path) : path_(path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    known_ = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
    time_ = data.ftLastWriteTime;
  }
  ~KeepFileTime() {
    if (!known_) return;
    HANDLE handle = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    SetFileTime(handle, nullptr, nullptr, &time_);
    CloseHandle(handle);
  }
  KeepFileTime(const KeepFileTime&) = delete;
  KeepFileTime& operator=(const KeepFileTime&) = delete;
  // The file is going: nothing to put back.
  void forget() { known_ = false; }

 private:
  std::wstring path_;
  FILETIME time_{};
  bool known_ = false;
};

// An MS ADPCM header laid out as the recorder's writer lays it out, whose
// block align is not the one the writer chose for its rate and channels,
// while its samples per block are: the block align alone was damaged. It
// is put back, so the blocks the file holds are found and play; with it
// wrong they would count as none and the recording would go. Answers
// whether it was put back.
bool mend_adpcm_block_align(os::File& file) {
  std::uint8_t h[kLongestWavHeader];
  if (!read_at(file, 0, h, kLongestWavHeader)) return false;
  const std::uint32_t channels = LoadLe16(h + 22);
  const std::uint32_t rate = LoadLe32(h + 24);
  const bool laid_out =
      std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVEfmt ", 8) == 0 && LoadLe32(h + 16) == 50 &&
      LoadLe16(h + 20) == audio::WAVE_FORMAT_ADPCM && (channels == 1 || channels == 2) && LoadLe16(h + 34) == 4 &&
      LoadLe16(h + 36) == 32 && LoadLe16(h + 40) == 7 && std::memcmp(h + 70, "fact", 4) == 0 && LoadLe32(h + 74) == 4 &&
      std::memcmp(h + 82, "data", 4) == 0 && rate >= audio::kPlayableRateMin && rate <= audio::kPlayableRateMax;
  if (!laid_out) return false;
  for (int i = 0; i < 7; ++i) {
    const audio::ADPCMCoefficient& pair = audio::kADPCMStandardCoefficients[i];
    if (LoadLe16(h + 42 + 4 * i) != static_cast<std::uint16_t>(pair.coef1) ||
        LoadLe16(h + 44 + 4 * i) != static_cast<std::uint16_t>(pair.coef2))
      return false;
  }
  const std::uint32_t align = audio::adpcm_block_align(rate, channels);
  if (LoadLe16(h + 32) == align || LoadLe16(h + 38) != audio::adpcm_samples_per_block(align, channels)) return false;
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(align & 0xFF), static_cast<std::uint8_t>(align >> 8)};
  return file.seek(32) != 0 && file.write(bytes, 2) == 2;
}

// The sizes a WAV file of the recorder's has to carry for what it holds.
// Tries each of the three formats the writers make.
Outcome repair_wav(const std::wstring& path) {
  os::File file(path, 3);
  if (!file.is_ok()) return unwritable(path);
  const std::uint32_t file_size = file.get_size();
  if (file_size == 0) return Outcome::empty;  // made before the first block came
  const bool realigned = mend_adpcm_block_align(file);
  audio::WAVInfoPCM pcm;
  audio::WAVInfoADPCM adpcm;
  audio::WAVInfoGSM gsm;
  audio::WAVInfo* info = nullptr;
  std::uint32_t fact_offset = 0;
  std::uint32_t samples_per_block = 0;
  for (audio::WAVInfo* candidate :
       {static_cast<audio::WAVInfo*>(&pcm), static_cast<audio::WAVInfo*>(&adpcm), static_cast<audio::WAVInfo*>(&gsm)}) {
    if (file.seek(0) == 0 || !audio::read_wav_info(*candidate, file)) continue;
    info = candidate;
    break;
  }
  if (info == nullptr) {
    // Cut inside the header, which the writer puts down in one write.
    const bool cut_header = file_size <= kLongestWavHeader && begins_with(file, file_size, "RIFF");
    return cut_header ? Outcome::empty : Outcome::kept;
  }
  if (info->block_align == 0 || info->data_offset < 8) return Outcome::kept;
  if (info == &adpcm) {
    fact_offset = adpcm.fact_offset;
    samples_per_block = adpcm.samples_per_block;
  } else if (info == &gsm) {
    fact_offset = gsm.fact_offset;
    samples_per_block = gsm.samples_per_block;
  }

  const std::uint32_t present = file_size - info->data_offset;  // read_wav_info found data_offset <= size
  const std::uint32_t blocks = present / info->block_align;
  if (blocks == 0) return Outcome::empty;
  const std::uint32_t data_size = blocks * info->block_align;
  const std::uint32_t pad = data_size & 1u;
  const std::uint64_t total = static_cast<std::uint64_t>(info->data_offset) + data_size + pad;
  if (total > 0xFFFFFFFFull) return Outcome::kept;

  std::uint8_t stored_data[4];
  std::uint8_t stored_riff[4];
  if (!read_at(file, info->data_offset - 4, stored_data, 4) || !read_at(file, 4, stored_riff, 4)) return Outcome::kept;
  std::uint32_t stored_fact = 0;
  if (fact_offset != 0) {
    std::uint8_t bytes[4];
    if (!read_at(file, fact_offset, bytes, 4)) return Outcome::kept;
    stored_fact = LoadLe32(bytes);
  }
  // The recorder's own unfinished file keeps its RIFF chunk open: a size of
  // zero or one that runs past the file's end, so its data chunk, the last,
  // runs to the end of the file (blocks written after the last refresh of
  // the header belong to it). A RIFF chunk that ends inside the file is that
  // of a finished file, whatever follows it (a tag, junk): never sound, so
  // the file is left as it is.
  const std::uint64_t riff_end = std::uint64_t{LoadLe32(stored_riff)} + 8;
  const bool unfinished = LoadLe32(stored_riff) == 0 || riff_end > file_size;
  if (!unfinished) return !realigned ? Outcome::kept : file.flush() ? Outcome::mended : Outcome::failed;
  const std::uint32_t riff_size = static_cast<std::uint32_t>(total - 8);
  // A count past 32 bits (a file near 4 GB of short blocks) is held at the
  // most the field can say. A count that ends inside the last block is the
  // finished recording's own (the rest of that block is padding): kept.
  const std::uint64_t whole = std::uint64_t{blocks} * samples_per_block;
  auto fact_samples = static_cast<std::uint32_t>(std::min<std::uint64_t>(whole, 0xFFFFFFFFull));
  if (stored_fact < whole && stored_fact + std::uint64_t{samples_per_block} > whole) fact_samples = stored_fact;
  if (LoadLe32(stored_data) == data_size && LoadLe32(stored_riff) == riff_size && file_size == total &&
      (fact_offset == 0 || stored_fact == fact_samples))
    return !realigned ? Outcome::kept : file.flush() ? Outcome::mended : Outcome::failed;

  // A partial block at the end is dropped; an odd data chunk gets its pad.
  bool ok = file.set_size(static_cast<std::uint32_t>(total));
  if (ok && pad != 0) {
    const std::uint8_t zero = 0;
    ok = file.seek(static_cast<std::uint32_t>(total - 1)) != 0 && file.write(&zero, 1) == 1;
  }
  ok = ok && write32_at(file, 4, riff_size) && write32_at(file, info->data_offset - 4, data_size);
  if (ok && fact_offset != 0) ok = write32_at(file, fact_offset, fact_samples);
  return ok && file.flush() ? Outcome::mended : Outcome::failed;
}

// Walks the MPEG audio frames from the start (past an ID3v2 tag) and cuts
// the file at a last frame that runs past its end. Anything in the walk
// that is not a frame header (a tag at the end, or not an MP3 file at all)
// leaves the file alone. A file with no whole frame (empty, or its first
// frame cut short) holds nothing.
Outcome repair_mp3(const std::wstring& path) {
  os::File file(path, 3);
  if (!file.is_ok()) return unwritable(path);
  const std::uint32_t size = file.get_size();
  if (size == 0) return Outcome::empty;
  std::uint32_t at = 0;
  std::uint8_t head[10];
  if (size >= 10 && read_at(file, 0, head, 10) && std::memcmp(head, "ID3", 3) == 0) {
    const std::uint32_t tag =
        (head[6] & 0x7Fu) << 21 | (head[7] & 0x7Fu) << 14 | (head[8] & 0x7Fu) << 7 | (head[9] & 0x7Fu);
    at = 10 + tag + ((head[5] & 0x10) != 0 ? 10 : 0);
  }

  // Frame headers are read from a window of the file, refilled as the walk
  // passes its end, so a long recording costs few reads.
  constexpr std::uint32_t kWindow = 64 * 1024;
  std::vector<std::uint8_t> window(kWindow);
  std::uint32_t window_start = 0;
  std::uint32_t window_length = 0;
  const std::uint32_t start = at;
  bool first = true;
  while (at < size) {
    if (size - at < 4) {
      // A header cut short: cut here. Nothing before it is nothing at all
      // when it begins as a frame's sync does.
      std::uint8_t sync = 0;
      if (first && at == 0 && read_at(file, 0, &sync, 1) && sync == 0xFF) return Outcome::empty;
      break;
    }
    if (at < window_start || at + 4 > window_start + window_length) {
      window_start = at;
      window_length = std::min(kWindow, size - at);
      if (!read_at(file, window_start, window.data(), window_length)) return Outcome::kept;
    }
    audio::MP3FrameInfo frame;
    if (!audio::parse_frame_header(window.data() + (at - window_start), frame) || frame.frame_length == 0)
      return Outcome::kept;
    if (first && frame.layer != 3) return Outcome::kept;  // the recorder writes Layer III only
    first = false;
    if (frame.frame_length > size - at) break;  // the last frame runs past the end: cut here
    at += frame.frame_length;
  }
  if (at >= size || first) return Outcome::kept;
  if (at == start) return Outcome::empty;
  return file.set_size(at) && file.flush() ? Outcome::mended : Outcome::failed;
}

// Mends one recording (a full path) by its extension; a recording that
// holds nothing whole is deleted, and counts as failed when it cannot be.
Outcome repair(const std::wstring& full) {
  const std::wstring extension = os::to_lower(os::path_extension(full));
  if (extension != L"wav" && extension != L"mp3") return Outcome::kept;
  if (!os::FileInfo(full).exists()) return Outcome::kept;
  Outcome outcome = Outcome::kept;
  {
    KeepFileTime keep(full);
    outcome = extension == L"wav" ? repair_wav(full) : repair_mp3(full);
    if (outcome == Outcome::empty) keep.forget();
  }
  if (outcome == Outcome::mended) os::get_log() << L"repair_recording: mended " << full << L"\n";
  if (outcome == Outcome::failed) os::get_log() << L"repair_recording: cannot write " << full << L", mended later\n";
  if (outcome != Outcome::empty) return outcome;
  // Nothing in it can ever play: listed, it would only puzzle the user.
  const bool deleted = os::delete_file(full);
  os::get_log() << L"repair_recording: " << (deleted ? L"deleted " : L"cannot delete ") << full
                << L", which holds no whole block or frame\n";
  return deleted ? Outcome::empty : Outcome::failed;
}

}  // namespace

namespace {

// What the marker held when it was read.
struct Note {
  // missing: no marker; read: its names are known; unreadable: something is
  // in its place that cannot be read (no permission, not a regular file),
  // which may hold names and so is never written over or deleted.
  enum State { missing, read, unreadable };
  State state = missing;
  std::vector<std::wstring> names;
  // Something in it was not a name that reads whole (a stray byte, a NUL,
  // an empty line, more than the longest marker), and it went.
  bool damaged = false;
  std::wstring reason;  // why an unreadable marker could not be read
};

// The names in the marker's bytes: UTF-16LE lines, each read on its own,
// so damage costs only the line it lies in. A line ends at the bytes of a
// line end wherever they lie, so a stray byte does not shift the lines
// after it; a line of an odd length holds a stray byte and is read without
// its last byte (where a byte added at the end lies; a byte elsewhere turns
// the line into other characters, which name no recording of ours). A line
// holding a NUL, an empty line and a last line cut off by the limit are no
// names.
void parse_names(const std::vector<std::uint8_t>& bytes, bool cut, Note& note) {
  const std::size_t size = bytes.size();
  std::size_t start = 0;
  for (;;) {
    std::size_t end = start;
    while (end + 1 < size && !(bytes[end] == 0x0A && bytes[end + 1] == 0x00)) ++end;
    const bool last = end + 1 >= size;
    if (last) end = size;
    std::size_t length = end - start;
    if (length % 2 != 0) {
      note.damaged = true;
      --length;
    }
    std::wstring line;
    bool whole = !(last && cut);
    for (std::size_t i = start; i < start + length; i += 2) {
      const auto c = static_cast<wchar_t>(bytes[i] | bytes[i + 1] << 8);
      if (c == 0) whole = false;
      line.push_back(c);
    }
    if (whole && !line.empty()) {
      note.names.push_back(std::move(line));
    } else if (!(last && length == 0 && !cut)) {
      note.damaged = true;  // (an empty last line is a line end at the end)
    }
    if (last) return;
    start = end + 2;
  }
}

// Reads the marker. Answers unreadable, with the reason, for a marker that
// is there but cannot be read; it is opened without waiting (the device
// never blocks on a FIFO), so no start hangs on it.
Note read_note(const std::wstring& marker) {
  Note note;
  const std::wstring full = os::expand_path(marker);
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return note;
    note.state = Note::unreadable;
    note.reason = L"error " + std::to_wstring(error);
    return note;
  }
  note.state = Note::unreadable;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HOST_SPECIAL)) != 0) {
    note.reason = L"not a regular file";
    return note;
  }
  const HANDLE file = CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      note.state = Note::missing;  // gone meanwhile
      return note;
    }
    note.reason = error == ERROR_ACCESS_DENIED ? L"no permission to read it" : L"error " + std::to_wstring(error);
    return note;
  }
  const DWORD size = GetFileSize(file, nullptr);
  // A marker longer than the longest one that is written is read as far as
  // that; its last line, cut there, is no name.
  const bool cut = size > kMaxMarkerBytes;
  std::vector<std::uint8_t> bytes(cut ? kMaxMarkerBytes : size);
  DWORD done = 0;
  const bool ok = size != INVALID_FILE_SIZE &&
                  (bytes.empty() || ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr)) &&
                  done == bytes.size();
  CloseHandle(file);
  if (!ok) {
    note.reason = L"a read failed";
    return note;
  }
  note.state = Note::read;
  parse_names(bytes, cut, note);
  return note;
}

// The names as the marker holds them: UTF-16LE, each character as two bytes
// (the device's paths are in the basic plane), one a line.
std::vector<std::uint8_t> note_bytes(const std::vector<std::wstring>& names) {
  std::vector<std::uint8_t> bytes;
  for (const std::wstring& name : names) {
    if (!bytes.empty()) bytes.insert(bytes.end(), {0x0A, 0x00});
    for (wchar_t c : name) {
      const auto unit = static_cast<std::uint32_t>(c);
      bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xFF));
    }
  }
  return bytes;
}

// Writes the names, one a line, or removes the marker when there are none.
// Written beside the marker and renamed over it, so a kill during the write
// never leaves a marker that lost the names it held.
bool write_names(const std::wstring& marker, const std::vector<std::wstring>& names) {
  const std::wstring full = os::expand_path(marker);
  if (names.empty()) return !os::FileInfo(full).exists() || os::delete_file(full);
  const std::vector<std::uint8_t> bytes = note_bytes(names);
  // Past the limit it would not be read whole: the marker stays as it is.
  if (bytes.size() > kMaxMarkerBytes) return false;
  const std::wstring fresh = full + L".new";
  {
    os::File file(fresh, 1);
    const auto count = static_cast<std::uint32_t>(bytes.size());
    if (!file.is_ok() || file.write(bytes.data(), count) != count || !file.flush()) {
      file.close();
      os::delete_file(fresh);
      return false;
    }
  }
  if (MoveFileExW(fresh.c_str(), full.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  os::delete_file(fresh);
  return false;
}

// Changes the marker's names; a marker that cannot be read is left as it is
// (false), since it may name recordings that wait to be mended.
template <typename Change>
bool change_names(const std::wstring& marker, Change change) {
  Note note = read_note(marker);
  if (note.state == Note::unreadable) return false;
  const std::vector<std::wstring> before = note.names;
  change(note.names);
  if (note.names == before && !note.damaged && !(note.names.empty() && note.state == Note::read)) return true;
  return write_names(marker, note.names);
}

}  // namespace

bool mark_unfinished(const std::wstring& marker, const std::wstring& recording) {
  return change_names(marker, [&](std::vector<std::wstring>& names) {
    std::erase_if(names, [&](const std::wstring& name) { return os::paths_equal(name, recording); });
    names.push_back(recording);
  });
}

void clear_unfinished(const std::wstring& marker, const std::wstring& recording) {
  change_names(marker, [&](std::vector<std::wstring>& names) {
    std::erase_if(names, [&](const std::wstring& name) { return os::paths_equal(name, recording); });
  });
}

std::wstring read_unfinished(const std::wstring& marker) {
  const Note note = read_note(marker);
  return note.names.empty() ? std::wstring() : note.names.back();
}

namespace {

// Where a name the marker holds lies now.
enum class Place { recordings, absent_card, elsewhere };

Place place_of(const std::wstring& path, const std::vector<Location>& folders) {
  const std::wstring folder = os::path_directory(path);
  if (std::any_of(folders.begin(), folders.end(),
                  [&](const Location& location) { return os::paths_equal(folder, location.folder); }))
    return Place::recordings;
  // The recordings folder of a storage card that is not in: nothing lies at
  // the device's root under the card's name. Its recording is neither
  // mended nor gone, and waits for the card.
  if (path.size() < 2 || path[0] != L'\\') return Place::elsewhere;
  const std::size_t end = path.find(L'\\', 1);
  if (end == std::wstring::npos) return Place::elsewhere;
  const std::wstring root = path.substr(0, end);
  if (!os::paths_equal(folder, card_recordings_folder(root))) return Place::elsewhere;
  if (GetFileAttributesW(root.c_str()) != INVALID_FILE_ATTRIBUTES) return Place::elsewhere;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Place::absent_card : Place::elsewhere;
}

}  // namespace

bool repair_unfinished(const std::wstring& marker) {
  const Note note = read_note(marker);
  if (note.state == Note::unreadable) {
    // It may name recordings: left as it is for a start that can read it.
    os::report(L"repair_unfinished: cannot read " + os::expand_path(marker) + L" (" + note.reason +
               L"), left as it is");
    return false;
  }
  // Only a file the recorder makes, in a folder it records into: the
  // marker may have been damaged or written by hand to name any file.
  const std::vector<Location> folders = recording_locations();
  bool repaired = false;
  std::vector<std::wstring> waiting;
  for (const std::wstring& path : note.names) {
    const Place place = place_of(path, folders);
    const Outcome outcome = place == Place::recordings ? repair(os::expand_path(path)) : Outcome::kept;
    // A recording that could not be written now, or lies on a card that is
    // not in, stays named, so a later start that can write it mends it.
    if (outcome == Outcome::failed || place == Place::absent_card) waiting.push_back(path);
    repaired = repaired || outcome == Outcome::mended || outcome == Outcome::empty;
  }
  // The marker goes with its last name (an empty one too); it is written
  // only when what it names changed.
  if (waiting.empty() ? note.state == Note::read : waiting != note.names || note.damaged) write_names(marker, waiting);
  return repaired;
}

bool repair_recording(const std::wstring& path) {
  const Outcome outcome = repair(os::expand_path(path));
  return outcome == Outcome::mended || outcome == Outcome::empty;
}

}  // namespace vocamo
