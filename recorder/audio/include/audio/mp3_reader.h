// Reading MPEG audio files (Layers I, II and III of MPEG-1, MPEG-2 and
// MPEG-2.5) frame by frame, undecoded, and the 128-byte tag at a file's end.
// Only the 4-byte frame headers are parsed: enough to find frames and to step
// from one to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/file_reader.h"
#include "audio/link.h"
#include "liba/nocopy.h"
#include "liba/thread.h"
#include "os/file.h"

namespace audio {

struct MP3FrameInfo {
  std::uint32_t version = 0;       // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
  std::uint32_t layer = 0;         // 1, 2 or 3
  std::uint32_t channels = 0;      // 1 for single channel, else 2
  std::uint32_t sample_rate = 0;   // Hz
  std::uint32_t bitrate = 0;       // kbit/s
  std::uint32_t frame_length = 0;  // bytes, padding included
  std::uint32_t samples = 0;       // samples per channel in the frame
};

// The four bytes at `header`, read big-endian, carry the sync bits, no
// reserved value in any field (version, layer, bitrate and sampling-rate
// indices, emphasis), no free-format bit rate, and a bit rate the channel
// mode allows. Every reader of frame headers asks this one test.
bool is_valid_frame_header(const std::uint8_t* header);
// Fills `out` from the four bytes at `header`; false (and `out` untouched)
// when they are not a usable frame header.
bool parse_frame_header(const std::uint8_t* header, MP3FrameInfo& out);

struct MP3TagInfo {
  std::string title;
  std::string artist;
  std::string album;
  std::string year;
  std::string comment;
  std::uint32_t track = 0;  // 0 when the tag has none
  std::uint32_t genre = 0;
  std::uint8_t found = 0;
};

// The trailing 128-byte tag of the file: the last "TAG" within its final
// 1000 bytes followed by 125 bytes. A missing or short tag gives the cleared
// record with `found` 0.
MP3TagInfo read_mp3_tag(const std::wstring& path);

// The reader's units are sample frames (samples per channel) of the sound,
// counted from its first frame: the tags at either end of the file and an
// information frame hold no sound and count for nothing. Each block it gives
// holds a copy that begins at a frame's first byte, at least 2000 bytes and
// always the whole frame plus 8 zero-padded guard bytes (the decoder reads a
// little past a frame's end); the block's frame_size is the frame's length.
class FileReaderMP3 : public Provider<MP3Data>, public FileReader, private liba::Nocopy {
 public:
  explicit FileReaderMP3(const std::wstring& path);
  ~FileReaderMP3() override;

  // A file opens as MP3 when, after any tags at its front, it starts with
  // consecutive frames of one kind, or a longer run of them follows other
  // bytes (a stray header does not make a stream); the first frame of that
  // run is the reference. The sound lies between the tags at the front
  // (ID3v2, one or several) and those at the end (ID3v1, APEv2), after the
  // information frame encoders put first.
  //
  // The length is the count of frames that information frame gives where
  // its count of bytes is the file's (not a file cut short or joined to
  // another), else the frames counted at the opening (headers only). A
  // seek finds its frame exactly, from the places the count noted; with
  // the information frame's length the count goes on only as far as a
  // seek needs, and the count's end, once reached, is the length. A seek
  // sends the decoder the frames before the place as its lead-in (up to
  // kLeadInFrames of them in one block, followed by the start of the frame
  // at the place).
  //
  // Gives the next frame whose version, layer, sample rate, samples and
  // channels match the reference; the wanted amount is ignored. A frame
  // found after bytes that are no frame counts only when the next frame
  // follows it (or it ends the sound). An empty block only at the end.
  MP3Data& get_data(MP3Data& out, std::uint32_t count) override;

  bool is_open() override;
  bool is_end() override;
  std::uint32_t get_channels() override;
  std::uint32_t get_bits_per_sample() override;
  std::uint32_t get_sample_rate() override;
  std::uint32_t get_bitrate() override;
  std::uint32_t time_to_units(double seconds) override;
  double units_to_time(std::uint32_t units) override;
  std::uint32_t get_length() override;
  std::uint32_t get_position() override;
  void seek(std::uint32_t units) override;
  bool read_time(double seconds) override;
  bool read(std::uint32_t units) override;

  static constexpr std::uint32_t kBufferSize = 10000;
  static constexpr std::uint32_t kBlockBytes = 2000;
  // Places of frames a seek starts from; a long file keeps every second,
  // fourth, ... frame's, so this many cover any file.
  static constexpr std::size_t kSeekPoints = 1024;
  // Frames before a seek's place that the decoder takes up: a Layer III
  // frame's main data may begin up to 511 bytes back (255 below 32 kHz),
  // which at the lowest bit rates lies up to 24 frames back, and its sound
  // overlaps the frame before it.
  static constexpr std::uint32_t kLeadInFrames = 32;

 private:
  // A frame's index in the sound and the file offset where it begins.
  struct SeekPoint {
    std::uint32_t frame = 0;
    std::int64_t offset = 0;
  };

  // File offset of the read position.
  std::int64_t file_position() const { return read_so_far_ - valid_ + position_; }
  bool at_end() const { return file_position() >= end_; }
  // Empties the buffer and moves the read position to a file offset.
  void move_to(std::int64_t offset);
  // Keeps at least `ahead` valid bytes after the read position, unless the
  // sound ends first; answers whether any new byte came in.
  bool refill(std::int64_t ahead);
  bool find_frame(MP3FrameInfo& out);
  // find_frame, refilling past stretches without a frame; false only when
  // the sound has no further frame.
  bool find_frame_to_end(MP3FrameInfo& out);
  // Leaves the read position on the next whole frame of the reference's
  // kind, with its block's bytes buffered; false at the end of the sound.
  bool next_frame(MP3FrameInfo& out);
  static bool same_kind(const MP3FrameInfo& a, const MP3FrameInfo& b);
  bool matches_reference(const MP3FrameInfo& info) const;
  // Finds the first header that starts a stream (is_stream_at) and makes it
  // the reference frame; closed when there is none.
  void open_stream();
  // Bytes at a file offset, read straight from the file (the file's offset
  // moves; the caller puts it back); false unless all of them are there.
  bool read_at(std::int64_t offset, std::uint8_t* out, std::int64_t count);
  // The header at a file offset within the sound, read as above.
  bool header_at(std::int64_t offset, MP3FrameInfo& out);
  // Whether a stream starts at `offset`, whose header is `first`: frames of
  // one kind, each starting where the one before ends, enough of them in a
  // row (fewer at_start, the start of the audio), or at_start one whole
  // frame that ends exactly at `end`.
  bool is_stream_at(std::int64_t offset, const MP3FrameInfo& first, bool at_start, std::int64_t end);
  // When the reference frame at `at` is an information frame: the sound
  // starts after it, and its count of frames, when its count of bytes
  // agrees with the file, gives the length. Answers whether it was one.
  bool read_info_frame(std::int64_t at);
  // Counts the frames on from where the count stopped until it has passed
  // the frame of index `until` or the end of the sound, noting seek points.
  void count_frames(std::uint32_t until);
  // Moves the read position to the frame of that index (counted already),
  // from the point before it.
  void go_to_frame(std::uint32_t frame);
  // The next `count` frames in one block, with the first bytes of the frame
  // after them (its header says how much of their main data it takes up);
  // the read position moves past them.
  MP3Data take_lead_in(std::uint32_t count);
  void add_seek_point(std::uint32_t frame, std::int64_t offset);
  // The file offsets where the audio starts (after tags at the front) and
  // ends (before the tags at the end).
  std::int64_t audio_start();
  std::int64_t audio_end(std::int64_t start);
  // Sample frames in that many frames, at most what the units can hold.
  std::uint32_t frames_to_units(std::uint32_t frames) const;
  // Pulls from itself and pushes to the consumer until the position has
  // moved `amount` units (time_units: in seconds) from where it stood.
  bool read_forward(double amount, bool time_units);

  os::File file_;
  std::int64_t size_ = 0;
  // The sound: from its first frame to the tags at the end.
  std::int64_t start_ = 0;
  std::int64_t end_ = 0;
  MP3FrameInfo reference_;
  // Frames of sound, and the index of the frame at the read position.
  std::uint32_t frames_ = 0;
  std::uint32_t index_ = 0;
  // Seek points in order of frame: the starts of every seek_stride_-th
  // frame counted, from which a seek steps on frame by frame.
  SeekPoint seek_points_[kSeekPoints];
  std::size_t seek_point_count_ = 0;
  std::uint32_t seek_stride_ = 1;
  // Frames counted so far, where the count goes on, and whether it reached
  // the end of the sound.
  std::uint32_t counted_ = 0;
  std::int64_t count_offset_ = 0;
  bool counted_all_ = false;
  std::int64_t read_so_far_ = 0;
  std::uint8_t open_ = 0;
  // Set when the file stopped giving bytes before its size: a read error
  // counts as the end, so playback does not wait forever.
  bool failed_ = false;
  liba::CriticalSection lock_;
  std::uint8_t buffer_[kBufferSize];
  std::int64_t valid_ = 0;
  std::int64_t position_ = 0;
};

}  // namespace audio
