// The note that names the recordings a kill cut off, as the next start may
// find it: naming a recording on a storage card that is not in, damaged by a
// stray byte or a NUL line, without read permission, or a FIFO or socket in
// its place.
// No name that reads whole is lost, and each recording is mended at the
// first start that can reach and write it, to play all that reached it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/blocks.h"
#include "audio/chains.h"
#include "audio/link.h"
#include "audio/mp3_reader.h"
#include "ce/testing.h"
#include "ce/windows.h"
#include "control_files.h"
#include "file_permissions_kept.h"
#include "os/file.h"
#include "os/path.h"
#include "recording_repair.h"
#include "scoped_setting.h"
#include "temp_device.h"
#include "temp_folder.h"
#include "unix_socket.h"

namespace {

constexpr std::uint32_t kRate = 44100;

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteHost(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool HostExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The names a note holds, as the recorder writes it: UTF-16LE, one a line.
std::string Utf16(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return out;
}

std::vector<std::wstring> NoteNames(const std::string& bytes) {
  std::vector<std::wstring> names(1);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto c =
        static_cast<wchar_t>(static_cast<std::uint8_t>(bytes[i]) | static_cast<std::uint8_t>(bytes[i + 1]) << 8);
    if (c == L'\n') {
      names.emplace_back();
    } else {
      names.back().push_back(c);
    }
  }
  return names;
}

// Records a tone through the recorder's own chain and answers what the file
// holds 3 s in: what a kill then leaves, since every write reaches the
// system at once. The file is put back to that afterwards; an MP3 file's
// last frame is torn besides, as a write stopped half-way leaves it.
std::string RecordAndKill(const std::wstring& path, const std::string& host, bool mp3) {
  std::string killed;
  {
    std::unique_ptr<audio::RecordChain> chain(
        audio::create_record_chain(path, mp3 ? audio::format_name_mp3 : audio::format_name_pcm, 64000, false));
    EXPECT_NE(chain, nullptr);
    if (!chain) return {};
    std::string tone;
    for (std::uint32_t i = 0; i < kRate / 10; ++i) {
      const auto v = static_cast<std::int16_t>(static_cast<int>(i % 100) * 120 - 6000);
      tone.push_back(static_cast<char>(v & 0xFF));
      tone.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    // A tenth of a second a block, on the device's clock, by which the
    // writers time their writes.
    for (int block = 0; block < 30; ++block) {
      chain->get_consumer()->on_data(
          audio::PCMData(audio::SharedBuffer(tone.data(), static_cast<std::uint32_t>(tone.size())), 1, 16, kRate));
      ce::testing::AdvanceClock(100);
    }
    killed = ReadHost(host);
  }
  if (mp3 && killed.size() > 37) killed.resize(killed.size() - 37);
  WriteHost(host, killed);
  return killed;
}

// What a killed file holds whole: a WAV file's whole sample frames after
// its 44-byte header, an MP3 file's whole frames; in bytes and seconds.
struct Whole {
  std::size_t bytes = 0;
  double seconds = 0.0;
};

Whole WholeSound(const std::string& bytes, bool mp3) {
  Whole whole;
  if (!mp3) {
    if (bytes.size() < 44) return whole;
    whole.bytes = 44 + (bytes.size() - 44) / 2 * 2;
    whole.seconds = static_cast<double>(whole.bytes - 44) / 2.0 / kRate;
    return whole;
  }
  audio::MP3FrameInfo info;
  while (whole.bytes + 4 <= bytes.size() &&
         audio::parse_frame_header(reinterpret_cast<const std::uint8_t*>(bytes.data()) + whole.bytes, info) &&
         info.frame_length != 0 && whole.bytes + info.frame_length <= bytes.size()) {
    whole.bytes += info.frame_length;
    whole.seconds += static_cast<double>(info.samples) / info.sample_rate;
  }
  return whole;
}

// The seconds the file plays: everything its play chain gives.
double PlayedSeconds(const std::wstring& path) {
  std::unique_ptr<audio::PlayChain> chain(audio::create_play_chain(path));
  if (!chain) return 0.0;
  audio::Consumer<audio::PCMData> puller;
  audio::connect(chain->get_provider(), &puller);
  std::uint64_t frames = 0;
  std::uint32_t rate = 0;
  for (;;) {
    audio::PCMData block;
    puller.pull(block, 16384);
    if (block.size() == 0) break;
    frames += block.get_frames();
    rate = block.rate;
  }
  audio::connect<audio::PCMData>(chain->get_provider(), nullptr);
  return rate == 0 ? 0.0 : static_cast<double>(frames) / rate;
}

// The virtual clock while the object lives.
struct VirtualClock {
  VirtualClock() { ce::testing::UseVirtualClock(0, ce::testing::kStart2010); }
  ~VirtualClock() { ce::testing::UseRealClock(); }
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;
};

struct Recording {
  bool mp3;
  std::wstring path;
  std::string host;
  std::string killed;
};

enum class Fault { card_absent, stray_byte, stray_byte_inside, nul_line, no_read_permission, fifo, socket };

// A killed WAV and MP3 recording in the main memory and on a card, all four
// named by the note as a kill leaves it, and the note then found in each way:
// the start where the fault holds mends what it can reach, and keeps every
// name it could not mend; the first start that can reach the rest mends it.
TEST(RepairNote, NoNameThatReadsWholeIsLostAndEachRecordingIsMendedWhenItCanBe) {
  const struct {
    const char* what;
    Fault fault;
  } table[] = {
      {"the card not in at the next start", Fault::card_absent},
      {"a stray byte after the note", Fault::stray_byte},
      {"a stray byte before a line end inside the note", Fault::stray_byte_inside},
      {"a line with a NUL between the names", Fault::nul_line},
      {"the note without read permission", Fault::no_read_permission},
      {"a FIFO in the note's place", Fault::fifo},
      {"a socket in the note's place", Fault::socket},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    const ce::test::TempDevice device;
    const ce::test::TempFolder card_folder("card");
    const ce::test::ScopedSetting cards("DEVICE_STORAGE_CARDS", "Storage Card=" + card_folder.path().string());
    ce::testing::ReloadDevice();
    const VirtualClock clock;
    const std::wstring marker = L"\\Recording.txt";
    const std::string note_host = device.HostPath("Recording.txt");
    int socket_fd = -1;

    const std::wstring main_folder = L"\\My Documents\\My Vocamo";
    const std::wstring card_folder_path = vocamo::card_recordings_folder(L"\\Storage Card");
    ASSERT_EQ(card_folder_path, L"\\Storage Card\\My Documents\\My Vocamo");
    os::create_directory_tree(main_folder);
    os::create_directory_tree(card_folder_path);
    std::vector<Recording> recordings;
    for (bool on_card : {false, true}) {
      for (bool mp3 : {false, true}) {
        Recording r;
        r.mp3 = mp3;
        r.path = (on_card ? card_folder_path : main_folder) + (mp3 ? L"\\memo001.mp3" : L"\\memo001.wav");
        r.host = on_card ? card_folder.path().string() + "/My Documents/My Vocamo/" + Narrow(os::path_file_name(r.path))
                         : device.HostPath("My Documents/My Vocamo/" + Narrow(os::path_file_name(r.path)));
        // Named before its file is made, as the recorder does.
        ASSERT_TRUE(vocamo::mark_unfinished(marker, r.path));
        r.killed = RecordAndKill(r.path, r.host, mp3);
        ASSERT_GT(r.killed.size(), 12000u);
        recordings.push_back(r);
      }
    }
    const std::string note = ReadHost(note_host);
    ASSERT_EQ(NoteNames(note).size(), 4u);

    // Checks that a recording is as the kill left it, or mended to play
    // whole: its sizes agree with it and it plays all that reached it.
    const auto expect_killed = [](const Recording& r) {
      EXPECT_EQ(ReadHost(r.host), r.killed) << Narrow(r.path) << " was changed";
    };
    const auto expect_mended = [](const Recording& r) {
      SCOPED_TRACE(Narrow(r.path));
      const std::string now = ReadHost(r.host);
      const Whole whole = WholeSound(r.killed, r.mp3);
      const std::size_t sound = r.mp3 ? 0 : 44;
      ASSERT_EQ(now.size(), whole.bytes);
      EXPECT_EQ(now.substr(sound), r.killed.substr(sound, whole.bytes - sound));
      const double played = PlayedSeconds(r.path);
      EXPECT_GT(played, 1.5);
      // An MP3 file within a frame or two (the decoder's own delay).
      EXPECT_NEAR(played, whole.seconds, r.mp3 ? 2 * 1152.0 / kRate : 0.0001);
    };

    // The fault, and the first start after the kill.
    switch (row.fault) {
      case Fault::card_absent:
        break;
      case Fault::stray_byte:
        WriteHost(note_host, note + "\x0A");
        break;
      case Fault::stray_byte_inside: {
        const std::size_t first_end = note.find(std::string("\x0A\x00", 2));
        ASSERT_NE(first_end, std::string::npos);
        WriteHost(note_host, note.substr(0, first_end) + "\x0D" + note.substr(first_end));
        break;
      }
      case Fault::nul_line: {
        const std::size_t first_end = note.find(std::string("\x0A\x00", 2));
        ASSERT_NE(first_end, std::string::npos);
        const std::string damaged = Utf16(main_folder + L"\\memo") + std::string(2, '\0') + Utf16(L"2.wav");
        WriteHost(note_host,
                  note.substr(0, first_end + 2) + damaged + std::string("\x0A\x00", 2) + note.substr(first_end + 2));
        break;
      }
      case Fault::no_read_permission:
        ASSERT_EQ(::chmod(note_host.c_str(), 0200), 0);
        break;
      case Fault::fifo:
        ASSERT_EQ(std::rename(note_host.c_str(), (note_host + ".aside").c_str()), 0);
        ASSERT_EQ(::mkfifo(note_host.c_str(), 0600), 0);
        break;
      case Fault::socket:
        ASSERT_EQ(std::rename(note_host.c_str(), (note_host + ".aside").c_str()), 0);
        socket_fd = ce::test::BindSocketAt(note_host);
        ASSERT_GE(socket_fd, 0);
        break;
    }
    ::testing::internal::CaptureStderr();
    if (row.fault == Fault::card_absent) {
      const ce::test::ScopedSetting out("DEVICE_STORAGE_CARDS", "");
      EXPECT_TRUE(vocamo::repair_unfinished(marker));
    } else if (row.fault == Fault::stray_byte || row.fault == Fault::stray_byte_inside ||
               row.fault == Fault::nul_line) {
      EXPECT_TRUE(vocamo::repair_unfinished(marker));
    } else {
      const ce::test::FilePermissionsKept as_another_user;
      EXPECT_FALSE(vocamo::repair_unfinished(marker));
      // A recording made meanwhile is not named beside: the note is never
      // written over.
      EXPECT_FALSE(vocamo::mark_unfinished(marker, main_folder + L"\\memo002.wav"));
    }
    const std::string said = ::testing::internal::GetCapturedStderr();

    switch (row.fault) {
      case Fault::card_absent:
        // The card's recordings wait for it, named; the main memory's are
        // mended.
        expect_mended(recordings[0]);
        expect_mended(recordings[1]);
        expect_killed(recordings[2]);
        expect_killed(recordings[3]);
        EXPECT_EQ(NoteNames(ReadHost(note_host)), (std::vector<std::wstring>{recordings[2].path, recordings[3].path}));
        break;
      case Fault::stray_byte:
      case Fault::stray_byte_inside:
      case Fault::nul_line:
        for (const Recording& r : recordings) expect_mended(r);
        EXPECT_FALSE(HostExists(note_host));
        break;
      case Fault::no_read_permission:
      case Fault::fifo:
      case Fault::socket: {
        for (const Recording& r : recordings) expect_killed(r);
        // Left as it is, and the reason said once.
        struct stat st {};
        ASSERT_EQ(::lstat(note_host.c_str(), &st), 0);
        if (row.fault == Fault::fifo) {
          EXPECT_TRUE(S_ISFIFO(st.st_mode));
        } else if (row.fault == Fault::socket) {
          EXPECT_TRUE(S_ISSOCK(st.st_mode));
        } else {
          EXPECT_EQ(st.st_mode & 0777, 0200u);
          EXPECT_EQ(ReadHost(note_host), note);
        }
        const std::string reason =
            row.fault == Fault::no_read_permission ? "no permission to read it" : "not a regular file";
        const std::size_t at = said.find("cannot read");
        EXPECT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find("cannot read", at + 1), std::string::npos) << said;
        EXPECT_NE(said.find(reason), std::string::npos) << said;
        break;
      }
    }

    // The first start that can reach them: the card is in again, the note
    // may be read, the FIFO or socket gone and the note back in its place.
    if (row.fault == Fault::no_read_permission) {
      ASSERT_EQ(::chmod(note_host.c_str(), 0600), 0);
    }
    if (socket_fd >= 0) ::close(socket_fd);
    if (row.fault == Fault::fifo || row.fault == Fault::socket) {
      ASSERT_EQ(std::remove(note_host.c_str()), 0);
      ASSERT_EQ(std::rename((note_host + ".aside").c_str(), note_host.c_str()), 0);
    }
    if (row.fault == Fault::card_absent || row.fault == Fault::no_read_permission || row.fault == Fault::fifo ||
        row.fault == Fault::socket) {
      EXPECT_TRUE(vocamo::repair_unfinished(marker));
      for (const Recording& r : recordings) expect_mended(r);
    }
    EXPECT_FALSE(HostExists(note_host));
    EXPECT_FALSE(HostExists(note_host + ".new"));
  }
}

}  // namespace
