#include <algorithm>
#include <cstdint>
#include <cstring>

#include "audio/mp3_reader.h"

namespace audio {
namespace {

// Bytes past a frame's end that the decoder may read.
constexpr std::int64_t kGuardBytes = 8;
// Frames in a row, each where the one before ends and all of one kind, that
// make the bytes at a header a stream: at the start of the audio, and after
// other data.
constexpr int kStartFrames = 2;
constexpr int kConfirmFrames = 4;

}  // namespace

FileReaderMP3::FileReaderMP3(const std::wstring& path) : file_(path, 0) {
  open_ = 1;
  if (!file_.is_ok()) {
    open_ = 0;
    return;
  }
  size_ = file_.get_size();
  // An empty file stays open with a zero reference frame: it is at its end
  // at once, so nothing plays.
  if (size_ == 0) return;
  open_stream();
}

FileReaderMP3::~FileReaderMP3() = default;

void FileReaderMP3::open_stream() {
  // The audio lies between the tags at either end; the tags themselves may
  // hold bytes that look like frame headers.
  const std::int64_t start = audio_start();
  const std::int64_t end = audio_end(start);
  read_so_far_ = start;
  file_.seek(static_cast<std::uint32_t>(start));
  valid_ = 0;
  position_ = 0;
  refill(kBlockBytes);
  MP3FrameInfo candidate;
  for (;;) {
    if (!find_frame_to_end(candidate) || file_position() >= end) {
      open_ = 0;
      return;
    }
    const std::int64_t at = file_position();
    if (is_stream_at(at, candidate, at == start, end)) {
      reference_ = candidate;
      read_info_frame(at, end);
      read_so_far_ = at;
      file_.seek(static_cast<std::uint32_t>(at));
      valid_ = 0;
      position_ = 0;
      break;
    }
    // The bytes at the candidate are not read again by the run's check:
    // the buffer goes on from where it stood.
    file_.seek(static_cast<std::uint32_t>(read_so_far_));
    ++position_;
  }
  open_ = at_end() ? 0 : 1;
}

void FileReaderMP3::read_info_frame(std::int64_t at, std::int64_t end) {
  // Encoders put an information frame first: a Layer III frame that holds
  // no sound, whose main data begins with "Xing" or "Info" (after the side
  // information) or with "VBRI" 32 bytes in, and which may count the
  // stream's frames. The length of the sound is taken from that count: the
  // information frame's bit rate says nothing of the frames that follow.
  if (reference_.layer != 3) return;
  std::uint8_t frame[64] = {};
  const std::int64_t have = std::min<std::int64_t>({sizeof frame, reference_.frame_length, end - at});
  file_.seek(static_cast<std::uint32_t>(at));
  if (have < 4 || file_.read(frame, static_cast<std::uint32_t>(have)) != static_cast<std::uint32_t>(have)) return;
  const auto be32 = [&](std::int64_t offset) -> std::uint32_t {
    if (offset + 4 > have) return 0;
    const std::uint8_t* p = frame + offset;
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  };
  const auto tag_at = [&](std::int64_t offset, const char* tag) {
    return offset + 4 <= have && std::memcmp(frame + offset, tag, 4) == 0;
  };
  const bool mono = reference_.channels == 1;
  const std::int64_t side = reference_.version == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  std::uint32_t count = 0;
  // The side information follows the header, or a 2-byte check word when
  // the header says one is there.
  const bool check_word = (frame[1] & 1) == 0;
  for (const std::int64_t offset : {4 + side, 4 + side + (check_word ? 2 : 0)}) {
    if (tag_at(offset, "Xing") || tag_at(offset, "Info")) {
      if ((be32(offset + 4) & 1) != 0) count = be32(offset + 8);
      break;
    }
  }
  if (count == 0 && tag_at(36, "VBRI")) count = be32(36 + 14);
  // Every frame holds at least its header and side information: a count
  // the audio cannot hold is no count.
  if (count == 0 || reference_.sample_rate == 0 || reference_.samples == 0 ||
      static_cast<std::int64_t>(count) > (end - at) / (4 + side))
    return;
  const double seconds = static_cast<double>(count) * reference_.samples / reference_.sample_rate;
  byte_rate_ = static_cast<double>(size_) / seconds;
}

bool FileReaderMP3::header_at(std::int64_t offset, MP3FrameInfo& out) {
  std::uint8_t header[4];
  if (offset < 0 || offset + 4 > size_) return false;
  file_.seek(static_cast<std::uint32_t>(offset));
  return file_.read(header, 4) == 4 && parse_frame_header(header, out);
}

bool FileReaderMP3::is_stream_at(std::int64_t offset, const MP3FrameInfo& first, bool at_start, std::int64_t end) {
  // A stray header in other data is common (one in about four thousand
  // random positions parses); frames in a row, each starting where the one
  // before ends and all of one kind, are not. At the very start of the
  // audio two such frames make a stream, or one whole frame that ends
  // exactly where the audio ends; after other data it takes a longer run.
  const int wanted = at_start ? kStartFrames : kConfirmFrames;
  std::int64_t at = offset;
  MP3FrameInfo info = first;
  for (int frames = 0; frames < wanted; ++frames) {
    if (frames > 0) {
      if (at == end) return at_start;
      if (!header_at(at, info) || !same_kind(info, first)) return false;
    }
    if (at + info.frame_length > end) return false;
    at += info.frame_length;
  }
  return true;
}

std::int64_t FileReaderMP3::audio_start() {
  // Tags at the front: "ID3", two version bytes, flags, a size of four
  // 7-bit bytes, and a 10-byte footer when flag 0x10 says so. A tag that
  // claims more than the file holds is no tag, so the search starts at it.
  std::int64_t start = 0;
  for (;;) {
    std::uint8_t head[10];
    file_.seek(static_cast<std::uint32_t>(start));
    if (start + 10 > size_ || file_.read(head, 10) != 10 || std::memcmp(head, "ID3", 3) != 0) break;
    if ((head[6] | head[7] | head[8] | head[9]) & 0x80) break;
    const std::int64_t body = (std::int64_t{head[6]} << 21) | (head[7] << 14) | (head[8] << 7) | head[9];
    const std::int64_t next = start + 10 + body + ((head[5] & 0x10) != 0 ? 10 : 0);
    if (next > size_) break;
    start = next;
  }
  return start;
}

std::int64_t FileReaderMP3::audio_end(std::int64_t start) {
  // The 128-byte tag at the end starts with "TAG".
  std::uint8_t head[3];
  const std::int64_t tag = size_ - 128;
  if (tag < start) return size_;
  file_.seek(static_cast<std::uint32_t>(tag));
  return file_.read(head, 3) == 3 && std::memcmp(head, "TAG", 3) == 0 ? tag : size_;
}

bool FileReaderMP3::refill(std::int64_t ahead) {
  if (position_ <= valid_ - ahead) return false;
  std::int64_t kept = 0;
  if (position_ < valid_) {
    kept = valid_ - position_;
    std::memmove(buffer_, buffer_ + position_, static_cast<std::size_t>(kept));
  } else if (position_ > valid_) {
    // The read position stepped beyond the buffered bytes: move the file on
    // to it, so the file offset of the read position stays the same.
    const std::int64_t target = std::min<std::int64_t>(read_so_far_ + (position_ - valid_), size_);
    file_.seek(static_cast<std::uint32_t>(target));
    read_so_far_ = target;
  }
  const std::uint32_t room = static_cast<std::uint32_t>(kBufferSize - kept);
  const std::uint32_t got = file_.read(buffer_ + kept, room);
  read_so_far_ += got;
  position_ = 0;
  valid_ = kept + got;
  if (got < room && read_so_far_ < size_) failed_ = true;
  return got != 0;
}

bool FileReaderMP3::find_frame(MP3FrameInfo& out) {
  while (position_ < valid_ - 4) {
    if (parse_frame_header(buffer_ + position_, out)) return true;
    ++position_;
  }
  position_ = valid_;
  return false;
}

bool FileReaderMP3::find_frame_to_end(MP3FrameInfo& out) {
  for (;;) {
    const std::int64_t start = position_;
    if (find_frame(out)) return true;
    if (failed_ || read_so_far_ >= size_) return false;
    // Keep the last bytes the search could not test: a header may straddle
    // the end of the buffered data.
    position_ = std::max(start, valid_ - 4);
    refill(kBlockBytes);
  }
}

bool FileReaderMP3::same_kind(const MP3FrameInfo& a, const MP3FrameInfo& b) {
  return a.version == b.version && a.layer == b.layer && a.sample_rate == b.sample_rate && a.samples == b.samples &&
         a.channels == b.channels;
}

bool FileReaderMP3::matches_reference(const MP3FrameInfo& info) const { return same_kind(info, reference_); }

MP3Data& FileReaderMP3::get_data(MP3Data& out, std::uint32_t /*count*/) {
  liba::Lock hold(lock_);
  out = MP3Data();
  if (!open_ || at_end()) return out;
  refill(kBlockBytes);
  MP3FrameInfo info;
  if (!find_frame_to_end(info)) return out;
  while (!matches_reference(info)) {
    ++position_;
    if (!find_frame_to_end(info)) return out;
  }
  const std::int64_t length = info.frame_length;
  const std::int64_t copy = std::max<std::int64_t>(kBlockBytes, length + kGuardBytes);
  refill(copy);
  // A frame is given only when all of it is in the file; the last one may
  // end exactly at the file's end.
  if (position_ + length > valid_) {
    position_ = valid_;
    return out;
  }
  SharedBuffer bytes(static_cast<std::uint32_t>(copy));
  std::uint8_t* target = bytes.make_unique();
  const std::int64_t present = std::min(copy, valid_ - position_);
  std::memcpy(target, buffer_ + position_, static_cast<std::size_t>(present));
  std::memset(target + present, 0, static_cast<std::size_t>(copy - present));
  out.buffer = bytes;
  out.frame_size = info.frame_length;
  position_ += length;
  return out;
}

bool FileReaderMP3::is_open() {
  liba::Lock hold(lock_);
  return open_ != 0;
}

bool FileReaderMP3::is_end() {
  liba::Lock hold(lock_);
  return !open_ || at_end() || failed_;
}

std::uint32_t FileReaderMP3::get_channels() { return reference_.channels; }
std::uint32_t FileReaderMP3::get_bits_per_sample() { return 16; }
std::uint32_t FileReaderMP3::get_sample_rate() { return reference_.sample_rate; }
std::uint32_t FileReaderMP3::get_bitrate() { return reference_.bitrate * 1000; }

std::uint32_t FileReaderMP3::time_to_units(double seconds) {
  if (byte_rate_ > 0) return seconds_to_count(byte_rate_ * seconds);
  return seconds_to_count(reference_.bitrate * seconds * 125.0);
}

double FileReaderMP3::units_to_time(std::uint32_t units) {
  if (byte_rate_ > 0) return static_cast<double>(units) / byte_rate_;
  if (reference_.bitrate == 0) return 0.0;
  return static_cast<double>(units) * 8.0 / reference_.bitrate * 0.001;
}

std::uint32_t FileReaderMP3::get_length() {
  liba::Lock hold(lock_);
  return static_cast<std::uint32_t>(size_);
}

std::uint32_t FileReaderMP3::get_position() {
  liba::Lock hold(lock_);
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(file_position(), 0, size_));
}

void FileReaderMP3::seek(std::uint32_t units) {
  {
    liba::Lock hold(lock_);
    read_so_far_ = std::min<std::int64_t>(units, size_);
    file_.seek(static_cast<std::uint32_t>(read_so_far_));
    valid_ = 0;
    position_ = 0;
    failed_ = false;
  }
  // Outside the reader's lock: a pull takes the decoder's lock before it.
  push_seek();
}

bool FileReaderMP3::read_forward(double amount, bool time_units) {
  const double start = time_units ? get_position_time() : static_cast<double>(get_position());
  for (;;) {
    const double now = time_units ? get_position_time() : static_cast<double>(get_position());
    if (!(now - start < amount)) return true;
    MP3Data block;
    get_data(block, 1);
    if (block.size() == 0) return false;
    push(block);
  }
}

bool FileReaderMP3::read_time(double seconds) { return read_forward(seconds, true); }

bool FileReaderMP3::read(std::uint32_t units) { return read_forward(static_cast<double>(units), false); }

}  // namespace audio
