// The MP3 file writer: the last stage of an MP3 recording. It gathers the
// encoder's frames (the encoder hands on whole frames, a few per capture
// buffer) and appends them to the file in few writes, to spare a flash
// medium: once the oldest gathered frame has waited a little over half a
// second, or when 120,000 bytes are gathered. Every write ends at a frame's
// end, so a recording cut off by a crash ends on a whole frame and loses
// less than a second.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/blocks.h"
#include "audio/file_writer.h"
#include "audio/link.h"
#include "liba/timer.h"
#include "os/file.h"

namespace audio {

class FileWriterMP3 : public Consumer<MP3Data>, public FileWriter {
 public:
  // Creates (or empties) the file; with append, continues an existing file
  // at its end. A missing file is not created in append mode: the writer
  // then stays closed.
  FileWriterMP3(const std::wstring& path, bool append);
  // Writes what is gathered and closes the file.
  ~FileWriterMP3() override;

  // Under the link lock: gathers the block's frame_size bytes (never more
  // than its view holds); a block longer than the gathering buffer is
  // written at once, after what was gathered before it.
  void on_data(const MP3Data& block) override;
  bool is_open() override;
  // Writes what is gathered and closes the file.
  bool finish() override;
  // Bytes taken so far, gathered ones included (the file's length when
  // appending counts too).
  std::uint32_t get_written() override;

  static constexpr std::uint32_t kBufferBytes = 120000;

 private:
  bool open_locked() const;
  // Writes the bytes; a short write is cut off the file again and answers
  // false.
  bool write_all(const std::uint8_t* bytes, std::uint32_t count);
  void write_gathered();

  std::unique_ptr<os::File> file_;
  bool ok_ = false;
  std::uint32_t total_ = 0;
  std::uint32_t on_disk_ = 0;  // bytes the file holds
  std::vector<std::uint8_t> buffer_;
  std::uint32_t fill_ = 0;
  liba::Timer since_first_;  // since the oldest gathered frame came
  liba::Timer since_block_;  // since the last block came
};

}  // namespace audio
