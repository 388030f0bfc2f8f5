#include "audio/file_writer_mp3.h"

#include <algorithm>
#include <cstring>

namespace audio {

namespace {

// The longest a gathered frame waits for its write, in seconds. The frames
// reach the writer some tenths of a second after their sound was captured,
// so a recording cut off by a crash loses less than a second with this.
constexpr double kGatherSeconds = 0.6;

}  // namespace

FileWriterMP3::FileWriterMP3(const std::wstring& path, bool append) : buffer_(kBufferBytes) {
  if (append && !os::File(path, 0).is_ok()) return;
  file_ = std::make_unique<os::File>(path, append ? 3 : 1);
  ok_ = true;
  if (append) {
    total_ = file_->get_size();
    on_disk_ = total_;
    ok_ = file_->seek(total_) != 0;
  }
}

FileWriterMP3::~FileWriterMP3() { finish(); }

bool FileWriterMP3::finish() {
  liba::Lock hold(lock);
  if (!file_) return false;
  if (open_locked()) write_gathered();
  const bool whole = open_locked();
  file_->close();
  file_.reset();
  ok_ = false;
  return whole;
}

bool FileWriterMP3::open_locked() const { return ok_ && file_ && file_->is_ok(); }

bool FileWriterMP3::is_open() {
  liba::Lock hold(lock);
  return open_locked();
}

std::uint32_t FileWriterMP3::get_written() {
  liba::Lock hold(lock);
  return total_;
}

bool FileWriterMP3::write_all(const std::uint8_t* bytes, std::uint32_t count) {
  if (file_->write(bytes, count) == count) {
    on_disk_ += count;
    return true;
  }
  // A short write (a full medium) is taken back, so the file still ends
  // at the end of the last whole write, a frame's end.
  file_->set_size(on_disk_);
  return false;
}

void FileWriterMP3::write_gathered() {
  if (fill_ == 0) return;
  ok_ = write_all(buffer_.data(), fill_);
  fill_ = 0;
}

void FileWriterMP3::on_data(const MP3Data& block) {
  liba::Lock hold(lock);
  if (!open_locked()) return;
  // The valid bytes can never be more than the block holds.
  const std::uint32_t length = std::min(block.frame_size, block.size());
  if (length == 0) return;
  // The file's 32-bit size cannot pass 4 GB: what was gathered before is
  // kept.
  if (static_cast<std::uint64_t>(total_) + length > 0xFFFFFFFFull) {
    write_gathered();
    ok_ = false;
    return;
  }
  total_ += length;
  // Each block holds whole frames, so every write ends at a frame's end and
  // a file cut off between two writes still ends on a whole frame.
  const double gap = since_block_.elapsed();
  since_block_.restart();
  if (fill_ + length > kBufferBytes) {
    write_gathered();
    if (!open_locked()) return;
  }
  if (length > kBufferBytes) {
    ok_ = write_all(block.buffer.data(), length);
    return;
  }
  if (fill_ == 0) since_first_.restart();  // the age of the oldest gathered frame
  std::memcpy(buffer_.data() + fill_, block.buffer.data(), length);
  fill_ += length;
  // Written now when the oldest frame would otherwise wait past the limit
  // for the next block (which comes about as long after this one as this
  // one came after the last).
  if (since_first_.elapsed() + gap >= kGatherSeconds) write_gathered();
}

}  // namespace audio
