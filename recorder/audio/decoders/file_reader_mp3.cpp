#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "audio/mp3_reader.h"
#include "frame_units.h"

namespace audio {
namespace {

// Bytes past a frame's end that the decoder may read.
constexpr std::int64_t kGuardBytes = 8;
// Frames in a row, each where the one before ends and all of one kind, that
// make the bytes at a header a stream: at the start of the audio, and after
// other data.
constexpr int kStartFrames = 2;
constexpr int kConfirmFrames = 4;
// The start of an information frame that is read: its tag and counts.
constexpr std::int64_t kInfoBytes = 64;
// The start of the frame after a seek's lead-in that goes with it: its
// header, check word and the start of its side information.
constexpr std::int64_t kLeadInTail = 64;

std::uint32_t big_endian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint32_t little_endian32(const std::uint8_t* p) {
  return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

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

bool FileReaderMP3::read_at(std::int64_t offset, std::uint8_t* out, std::int64_t count) {
  if (offset < 0 || count < 0 || offset + count > size_) return false;
  file_.seek(static_cast<std::uint32_t>(offset));
  return file_.read(out, static_cast<std::uint32_t>(count)) == static_cast<std::uint32_t>(count);
}

void FileReaderMP3::move_to(std::int64_t offset) {
  read_so_far_ = std::clamp<std::int64_t>(offset, 0, end_);
  file_.seek(static_cast<std::uint32_t>(read_so_far_));
  valid_ = 0;
  position_ = 0;
}

void FileReaderMP3::open_stream() {
  // The audio lies between the tags at either end; the tags themselves may
  // hold bytes that look like frame headers.
  const std::int64_t start = audio_start();
  end_ = audio_end(start);
  move_to(start);
  refill(kBlockBytes);
  MP3FrameInfo candidate;
  for (;;) {
    if (!find_frame_to_end(candidate)) {
      open_ = 0;
      return;
    }
    const std::int64_t at = file_position();
    if (is_stream_at(at, candidate, at == start, end_)) {
      reference_ = candidate;
      start_ = at;
      break;
    }
    // The bytes at the candidate are not read again by the run's check:
    // the buffer goes on from where it stood.
    file_.seek(static_cast<std::uint32_t>(read_so_far_));
    ++position_;
  }
  read_info_frame(start_);
  count_offset_ = start_;
  // Without a count to trust the frames are counted now; with one, only as
  // far as a seek needs their places.
  if (frames_ == 0) count_frames(std::numeric_limits<std::uint32_t>::max());
  move_to(start_);
  index_ = 0;
  open_ = frames_ > 0 ? 1 : 0;
}

bool FileReaderMP3::read_info_frame(std::int64_t at) {
  // Encoders put an information frame first: a Layer III frame that holds
  // no sound, whose main data begins with "Xing" or "Info" (after the side
  // information) or with "VBRI" 32 bytes in, and which may count the
  // stream's frames and bytes. Its own bit rate says nothing of the frames
  // that follow.
  if (reference_.layer != 3) return false;
  std::uint8_t frame[kInfoBytes] = {};
  const std::int64_t have = std::min<std::int64_t>({kInfoBytes, reference_.frame_length, end_ - at});
  if (have < 4 || !read_at(at, frame, have)) return false;
  const auto word = [&](std::int64_t offset) -> std::uint32_t {
    return offset + 4 > have ? 0 : big_endian32(frame + offset);
  };
  const auto tag_at = [&](std::int64_t offset, const char* tag) {
    return offset + 4 <= have && std::memcmp(frame + offset, tag, 4) == 0;
  };
  const bool mono = reference_.channels == 1;
  const std::int64_t side = reference_.version == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  // The side information follows the header, or a 2-byte check word when
  // the header says one is there.
  const bool check_word = (frame[1] & 1) == 0;
  std::int64_t xing = -1;
  for (const std::int64_t offset : {4 + side, 4 + side + (check_word ? 2 : 0)}) {
    if (tag_at(offset, "Xing") || tag_at(offset, "Info")) {
      xing = offset;
      break;
    }
  }
  if (xing < 0 && !tag_at(36, "VBRI")) return false;
  start_ = at + reference_.frame_length;

  // Xing and Info: flags, then the count of frames (flag 1) and of the
  // stream's bytes from this frame on (flag 2). VBRI: the bytes 10 and the
  // frames 14 bytes after its tag.
  std::uint32_t count = 0;
  std::int64_t stream_bytes = 0;
  if (xing >= 0) {
    const std::uint32_t flags = word(xing + 4);
    std::int64_t field = xing + 8;
    if ((flags & 1) != 0) {
      count = word(field);
      field += 4;
    }
    if ((flags & 2) != 0) stream_bytes = word(field);
  } else {
    stream_bytes = word(36 + 10);
    count = word(36 + 14);
  }
  // The count holds only for the stream the frame was written for: a file
  // cut short, or joined to another, has other bytes than it says (the
  // information frame on, up to the tags at the end or to the file's end),
  // and one that does not say has nothing to check against. Every frame
  // holds at least its header and side information.
  const bool bytes_agree = stream_bytes == end_ - at || stream_bytes == size_ - at;
  if (count == 0 || !bytes_agree || static_cast<std::int64_t>(count) > (end_ - start_) / (4 + side)) return true;
  frames_ = count;
  return true;
}

void FileReaderMP3::count_frames(std::uint32_t until) {
  // The frames' own headers, read through the buffer from where the count
  // stopped; the places of every seek_stride_-th frame are noted for seeks.
  if (counted_all_ || counted_ > until) return;
  move_to(count_offset_);
  MP3FrameInfo info;
  while (counted_ <= until) {
    if (counted_ == std::numeric_limits<std::uint32_t>::max() || !next_frame(info)) {
      // The count is the length: it overrules a count an information frame
      // gave.
      counted_all_ = true;
      frames_ = counted_;
      break;
    }
    add_seek_point(counted_, file_position());
    position_ += info.frame_length;
    ++counted_;
  }
  count_offset_ = file_position();
  frames_ = std::max(frames_, counted_);
  // A read that failed while counting is met again when playing, as far as
  // the file gives.
  failed_ = false;
}

void FileReaderMP3::add_seek_point(std::uint32_t frame, std::int64_t offset) {
  if (frame % seek_stride_ != 0) return;
  if (seek_point_count_ == kSeekPoints) {
    // Full: every other point goes, and twice as many frames lie between
    // those that are noted from now on.
    for (std::size_t i = 0; 2 * i < kSeekPoints; ++i) seek_points_[i] = seek_points_[2 * i];
    seek_point_count_ = (kSeekPoints + 1) / 2;
    seek_stride_ *= 2;
    if (frame % seek_stride_ != 0) return;
  }
  seek_points_[seek_point_count_++] = {frame, offset};
}

bool FileReaderMP3::header_at(std::int64_t offset, MP3FrameInfo& out) {
  std::uint8_t header[4];
  return offset + 4 <= end_ && read_at(offset, header, 4) && parse_frame_header(header, out);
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
    if (!read_at(start, head, 10) || std::memcmp(head, "ID3", 3) != 0) break;
    if ((head[6] | head[7] | head[8] | head[9]) & 0x80) break;
    const std::int64_t body = (std::int64_t{head[6]} << 21) | (head[7] << 14) | (head[8] << 7) | head[9];
    const std::int64_t next = start + 10 + body + ((head[5] & 0x10) != 0 ? 10 : 0);
    if (next > size_) break;
    start = next;
  }
  return start;
}

std::int64_t FileReaderMP3::audio_end(std::int64_t start) {
  // Tags at the end, in either order: the 128-byte tag that starts with
  // "TAG", and APEv2, which ends in a 32-byte footer: "APETAGEX", a version,
  // the size of its items and footer, the count of items and flags, bit 31
  // saying a 32-byte header comes before the items.
  std::int64_t end = size_;
  for (;;) {
    std::uint8_t tail[32];
    if (end - 128 >= start && read_at(end - 128, tail, 3) && std::memcmp(tail, "TAG", 3) == 0) {
      end -= 128;
      continue;
    }
    if (end - 32 >= start && read_at(end - 32, tail, 32) && std::memcmp(tail, "APETAGEX", 8) == 0) {
      const std::int64_t items = little_endian32(tail + 12);
      const std::int64_t whole = items + ((little_endian32(tail + 20) & 0x80000000u) != 0 ? 32 : 0);
      if (items >= 32 && whole <= end - start) {
        end -= whole;
        continue;
      }
    }
    return end;
  }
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
    const std::int64_t target = std::min<std::int64_t>(read_so_far_ + (position_ - valid_), end_);
    file_.seek(static_cast<std::uint32_t>(target));
    read_so_far_ = target;
  }
  // Nothing past the sound is read: the tags at the end hold no frames.
  const std::int64_t room = std::min<std::int64_t>(kBufferSize - kept, std::max<std::int64_t>(0, end_ - read_so_far_));
  const std::uint32_t got = room == 0 ? 0 : file_.read(buffer_ + kept, static_cast<std::uint32_t>(room));
  read_so_far_ += got;
  position_ = 0;
  valid_ = kept + got;
  if (got < room) failed_ = true;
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
    if (failed_ || read_so_far_ >= end_) return false;
    // Keep the last bytes the search could not test: a header may straddle
    // the end of the buffered data.
    position_ = std::max(start, valid_ - 4);
    refill(kBlockBytes);
  }
}

bool FileReaderMP3::next_frame(MP3FrameInfo& info) {
  refill(kBlockBytes);
  const std::int64_t from = file_position();
  if (!find_frame_to_end(info)) return false;
  for (;;) {
    if (matches_reference(info)) {
      const std::int64_t length = info.frame_length;
      refill(std::max<std::int64_t>(kBlockBytes, length + kGuardBytes));
      // A frame counts only when all of it is in the sound. One found after
      // bytes that are no frame (after a seek into the middle of a frame,
      // or in damaged data) counts only when the next frame follows it or
      // it ends the sound: a chance header in those bytes is passed over.
      MP3FrameInfo after;
      if (position_ + length <= valid_ &&
          (file_position() == from || file_position() + length == end_ ||
           (position_ + length + 4 <= valid_ && parse_frame_header(buffer_ + position_ + length, after) &&
            matches_reference(after)))) {
        return true;
      }
    }
    ++position_;
    if (!find_frame_to_end(info)) return false;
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
  MP3FrameInfo info;
  if (!open_ || at_end() || !next_frame(info)) return out;
  const std::int64_t length = info.frame_length;
  const std::int64_t copy = std::max<std::int64_t>(kBlockBytes, length + kGuardBytes);
  SharedBuffer bytes(static_cast<std::uint32_t>(copy));
  std::uint8_t* target = bytes.make_unique();
  const std::int64_t present = std::min(copy, valid_ - position_);
  std::memcpy(target, buffer_ + position_, static_cast<std::size_t>(present));
  std::memset(target + present, 0, static_cast<std::size_t>(copy - present));
  out.buffer = bytes;
  out.frame_size = info.frame_length;
  position_ += length;
  if (index_ < std::numeric_limits<std::uint32_t>::max()) ++index_;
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
  return frame_units::to_units(reference_.sample_rate, seconds);
}

double FileReaderMP3::units_to_time(std::uint32_t units) { return frame_units::to_time(reference_.sample_rate, units); }

std::uint32_t FileReaderMP3::frames_to_units(std::uint32_t frames) const {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{frames} * reference_.samples, std::numeric_limits<std::uint32_t>::max()));
}

std::uint32_t FileReaderMP3::get_length() {
  liba::Lock hold(lock_);
  return frames_to_units(frames_);
}

std::uint32_t FileReaderMP3::get_position() {
  liba::Lock hold(lock_);
  return frames_to_units(std::min(index_, frames_));
}

void FileReaderMP3::go_to_frame(std::uint32_t frame) {
  // From the last noted place at or before the frame (the first is the
  // start of the sound), frame by frame.
  const SeekPoint* points = seek_points_;
  const SeekPoint* point = std::upper_bound(points, points + seek_point_count_, frame,
                                            [](std::uint32_t f, const SeekPoint& p) { return f < p.frame; }) -
                           1;
  move_to(point->offset);
  index_ = point->frame;
  MP3FrameInfo info;
  while (index_ < frame && next_frame(info)) {
    position_ += info.frame_length;
    ++index_;
  }
}

MP3Data FileReaderMP3::take_lead_in(std::uint32_t count) {
  struct Span {
    std::int64_t offset = 0;
    std::int64_t length = 0;
  };
  Span spans[kLeadInFrames];
  std::uint32_t taken = 0;
  std::int64_t bytes = 0;
  MP3FrameInfo info;
  while (taken < std::min(count, kLeadInFrames) && next_frame(info)) {
    spans[taken++] = {file_position(), info.frame_length};
    bytes += info.frame_length;
    position_ += info.frame_length;
    ++index_;
  }
  MP3Data out;
  if (taken == 0) return out;
  refill(kBlockBytes);
  const std::int64_t tail = std::min<std::int64_t>(kLeadInTail, valid_ - position_);
  SharedBuffer block(static_cast<std::uint32_t>(bytes + tail + kGuardBytes));
  std::uint8_t* target = block.make_unique();
  std::int64_t at = 0;
  for (std::uint32_t i = 0; i < taken; ++i) {
    if (!read_at(spans[i].offset, target + at, spans[i].length)) break;
    at += spans[i].length;
  }
  // The frames were read straight from the file: it goes back to where the
  // buffer ends.
  file_.seek(static_cast<std::uint32_t>(read_so_far_));
  if (at != bytes) return out;
  std::memcpy(target + at, buffer_ + position_, static_cast<std::size_t>(tail));
  std::memset(target + at + tail, 0, kGuardBytes);
  out.buffer = block;
  out.frame_size = static_cast<std::uint32_t>(bytes);
  return out;
}

void FileReaderMP3::seek(std::uint32_t units) {
  MP3Data lead_in;
  {
    liba::Lock hold(lock_);
    failed_ = false;
    const std::uint32_t frame = reference_.samples == 0 ? frames_ : units / reference_.samples;
    // The places of the frames up to the one sought; the count may find
    // fewer frames than an information frame said.
    if (frame < frames_) count_frames(frame);
    if (frame >= frames_ || seek_point_count_ == 0) {
      move_to(end_);
      index_ = frames_;
    } else {
      const std::uint32_t lead = std::min(frame, kLeadInFrames);
      go_to_frame(frame - lead);
      lead_in = take_lead_in(lead);
    }
  }
  // The decoder starts afresh from the lead-in. Outside the reader's lock:
  // a pull takes the decoder's lock before it.
  push_seek(lead_in);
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
