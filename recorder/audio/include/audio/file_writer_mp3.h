// The MP3 file writer: the last stage of an MP3 recording. It appends the
// encoder's frames to the file as they come (the encoder hands on whole
// frames, a few per capture buffer), so a recording cut off by a crash
// keeps every frame made before it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/blocks.h"
#include "audio/file_writer.h"
#include "audio/link.h"
#include "os/file.h"

namespace audio {

class FileWriterMP3 : public Consumer<MP3Data>, public FileWriter {
 public:
  // Creates (or empties) the file; with append, continues an existing file
  // at its end. A missing file is not created in append mode: the writer
  // then stays closed.
  FileWriterMP3(const std::wstring& path, bool append);
  // Closes the file.
  ~FileWriterMP3() override;

  // Under the link lock: writes the block's frame_size bytes (never more
  // than its view holds).
  void on_data(const MP3Data& block) override;
  bool is_open() override;
  // Bytes taken so far (the file's length when appending counts too).
  std::uint32_t get_written() override;

 private:
  bool open_locked() const;
  bool write_all(const std::uint8_t* bytes, std::uint32_t count);

  std::unique_ptr<os::File> file_;
  bool ok_ = false;
  std::uint32_t total_ = 0;
};

}  // namespace audio
