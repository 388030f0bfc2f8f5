// audiochain: the recorder's audio engine end to end on the headless device.
//
//   audiochain record --format pcm|adpcm|gsm|mp3 --rate HZ --channels 1|2
//                     [--bitrate KBPS] [--boost N] [--replace] --in INPUT.wav
//                     --out FILE
//     feeds INPUT.wav to the headless microphone and records it through the
//     recorder's record session (recorder, gain booster, level and time
//     meters, buffering thread, the record chain of that format), stopped as
//     the main form stops it; prints the samples taken in, the bytes of the
//     finished file and the peak level, and for MP3 the bit rate and sample
//     rate the file got; an MP3 recording that would get a rate the
//     decoder does not play (12000, 16000, 32000 Hz) is refused. Every
//     argument is checked before the output is touched. An existing FILE
//     is refused unless --replace. The recording is made beside FILE under
//     a temporary name and takes FILE's name only when it is finished
//     (never over a FILE that appeared meanwhile without --replace), so a
//     failure or a kill leaves no partial FILE and an older one as it was.
//
//   audiochain play FILE --out HEARD.wav
//     plays FILE through the play session (its play chain, the level meter
//     and the player) on the headless speaker, which writes what it hears;
//     prints the format found and the duration. An empty FILE, one no
//     reader takes for a recording (a WAV file of a kind no WAV reader
//     takes among them), or MP3 at a rate the decoder does not play, is
//     refused as such. An input (FILE, or INPUT.wav of record) that is a
//     link to a file outside its folder is refused as a link not followed.
//
//   audiochain encode-mp3 --bitrate KBPS INPUT.wav OUT.mp3
//     runs the MP3 encoder alone over a 16-bit PCM WAV file as fast as it
//     can, for timing beside other encoders as whole processes; prints the
//     bytes written and the encoding speed against real time. It streams
//     the file through the encoder a block at a time (its memory does not
//     grow with the file) and starts nothing of the device.
//
// Every command writes into a temporary file beside the output and puts it
// in the output's place only when it is complete, so a failure leaves an
// older file as it was. Record and play run on the virtual clock, so they
// take no longer than the work. A run that is killed leaves its temporary
// file (".FILE.audiochain-PID-XXXXXX"), its device folder in TMPDIR
// ("audiochain-PID.XXXXXX") and a note in TMPDIR of the folder that
// temporary file lies in ("audiochain-PID.pending") behind; each run holds a lock on
// them while it lives, and the next run, whatever folder it writes to,
// removes those whose run has ended.
// Exit status: 0 done, 1 a failure (unreadable input, no chain, a chain
// that stops accepting, nothing to write, a failed write), 2 a bad argument.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/chains.h"
#include "audio/mp3_decoder.h"
#include "audio/mp3_encoder.h"
#include "audio/mp3_encoder_wav.h"
#include "audio/sessions.h"
#include "audio/wav_reader.h"
#include "ce/mmsystem.h"
#include "ce/strconv.h"
#include "ce/winbase.h"
#include "os/file.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFailed = 1;
constexpr int kBadArgument = 2;

void print_usage(std::FILE* out) {
  std::fprintf(out,
               "usage: audiochain record --format pcm|adpcm|gsm|mp3 --rate HZ --channels 1|2 [--bitrate KBPS]\n"
               "                         [--boost N] [--replace] --in INPUT.wav --out FILE\n"
               "       audiochain play FILE --out HEARD.wav\n"
               "       audiochain encode-mp3 --bitrate KBPS INPUT.wav OUT.mp3\n");
}

int usage(const std::string& problem) {
  std::fprintf(stderr, "audiochain: %s\n", problem.c_str());
  print_usage(stderr);
  return kBadArgument;
}

int fail(const std::string& problem) {
  std::fprintf(stderr, "audiochain: %s\n", problem.c_str());
  return kFailed;
}

std::optional<long> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return v;
}

// The marks of what a run leaves while it works: its process id in the
// name, and an exclusive lock held from just after it is made until the run
// ends (the kernel drops it however the run ends).
std::string run_mark() { return "audiochain-" + std::to_string(::getpid()); }

bool hold_lock(int fd) { return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

// The process id in a leftover's name after `prefix`, up to `end`; 0 when the
// name is not of that form.
pid_t owner_in(const std::string& name, const std::string& prefix, char end) {
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  const std::size_t stop = name.find(end, prefix.size());
  if (stop == std::string::npos || stop == prefix.size() || stop - prefix.size() > 9) return 0;
  pid_t pid = 0;
  for (std::size_t i = prefix.size(); i < stop; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

// A leftover of a run that has ended: nobody holds its lock, and its run's
// process is gone (a run that is alive may not have taken its lock yet).
bool abandoned(const fs::path& path, pid_t owner, bool folder) {
  if (owner <= 0 || owner == ::getpid()) return false;
  if (::kill(owner, 0) == 0 || errno != ESRCH) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (folder ? O_DIRECTORY : 0));
  const bool free = hold_lock(fd);
  if (fd >= 0) ::close(fd);
  return free;
}

// Removes from `folder` what runs that were killed left there: the folders
// (or else the regular files, never links) whose name `owner_of` finds a
// run's process id in.
template <class OwnerOf>
void remove_abandoned(const fs::path& folder, bool folders, OwnerOf owner_of) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const pid_t owner = owner_of(it->path().filename().string());
    std::error_code kind;
    if (owner == 0 || !(folders ? it->is_directory(kind) : it->is_regular_file(kind)) || it->is_symlink(kind)) continue;
    std::error_code ignored;
    if (abandoned(it->path(), owner, folders)) fs::remove_all(it->path(), ignored);
  }
}

// Removes the device folders in TMPDIR of runs that were killed.
void remove_abandoned_devices(const fs::path& folder) {
  remove_abandoned(folder, true, [](const std::string& name) { return owner_in(name, "audiochain-", '.'); });
}

// The run whose process id a temporary output's name carries
// (".FILE.audiochain-PID-XXXXXX"); 0 when the name is not of that form.
pid_t output_owner(const std::string& name) {
  const std::size_t mark = name.rfind(".audiochain-");
  if (name.empty() || name[0] != '.' || mark == std::string::npos || mark == 0) return 0;
  return owner_in(name.substr(mark + 1), "audiochain-", '-');
}

// Removes the temporary files of outputs in `folder` left by runs that were
// killed.
void remove_abandoned_outputs(const fs::path& folder) { remove_abandoned(folder, false, output_owner); }

// Each run notes in TMPDIR ("audiochain-PID.pending", locked while it lives)
// the folder its temporary output lies in, before it makes that file, so
// that the next run removes what a killed run left wherever it wrote, not
// only in the folder it writes to itself, however early the run was killed.
// In that folder only hidden regular files whose names carry a run's
// process id, and whose run has ended and left their lock free, go.
fs::path pending_note() {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  return error ? fs::path() : temp / (run_mark() + ".pending");
}

void remove_abandoned_notes() {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (error) return;
  const auto note_owner = [](const std::string& name) -> pid_t {
    const std::size_t dot = name.find('.');
    return dot != std::string::npos && name.compare(dot, std::string::npos, ".pending") == 0
               ? owner_in(name, "audiochain-", '.')
               : 0;
  };
  for (fs::directory_iterator it(temp, error), end; !error && it != end; it.increment(error)) {
    const pid_t owner = note_owner(it->path().filename().string());
    std::error_code kind;
    if (owner == 0 || !it->is_regular_file(kind) || it->is_symlink(kind) || !abandoned(it->path(), owner, false))
      continue;
    std::ifstream note(it->path());
    for (std::string line; std::getline(note, line);) {
      const fs::path folder = line;
      if (folder.is_absolute()) remove_abandoned_outputs(folder);
    }
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

// A private device for this run: its own root, the headless back end, the
// virtual clock, and the folders of the input and of the output as the
// cards "In" and "Out".
class Device {
 public:
  Device(const fs::path& in_folder, const fs::path& out_folder) {
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    remove_abandoned_devices(temp);
    std::string pattern = (temp / (run_mark() + ".XXXXXX")).string();
    if (!error && ::mkdtemp(pattern.data()) != nullptr) {
      root_ = pattern;
      lock_ = ::open(root_.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
      hold_lock(lock_);
    }
    ::setenv("DEVICE_ROOT", root_.c_str(), 1);
    ::setenv("DEVICE_BACKEND", "headless", 1);
    ::setenv("DEVICE_CLOCK", "virtual", 1);
    ::setenv("DEVICE_STORAGE_CARDS", ("In=" + in_folder.string() + ";Out=" + out_folder.string()).c_str(), 1);
  }
  ~Device() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
    if (lock_ >= 0) ::close(lock_);
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  bool ok() const { return !root_.empty(); }
  // The device path of a file in the input or the output folder.
  static std::wstring in_path(const fs::path& file) { return L"\\In\\" + ce::WideFromUtf8(file.filename().string()); }
  static std::wstring out_path(const fs::path& file) { return L"\\Out\\" + ce::WideFromUtf8(file.filename().string()); }

 private:
  std::string root_;
  int lock_ = -1;
};

// The output file a command asked for: absolute, in an existing folder, not
// a folder itself and not the input. Empty after a refusal, which it reports.
// The folder is rid of what killed runs left in it.
struct OutputCheck {
  fs::path path;
  int status = 0;
};

OutputCheck check_output(const fs::path& input, const fs::path& output) {
  OutputCheck r;
  std::error_code error;
  const fs::path out = fs::absolute(output, error).lexically_normal();
  if (error || out.filename().empty()) {
    r.status = fail("--out " + output.string() + " names a folder, not a file");
    return r;
  }
  if (fs::is_directory(out, error)) {
    r.status = fail("--out " + output.string() + " names a folder, not a file");
    return r;
  }
  if (!fs::is_directory(out.parent_path(), error)) {
    r.status = fail("no folder for " + output.string());
    return r;
  }
  const fs::path in = fs::absolute(input, error).lexically_normal();
  if (in == out || fs::equivalent(in, out, error)) {
    r.status = usage("the output " + output.string() + " is the input: it would be destroyed");
    return r;
  }
  remove_abandoned_outputs(out.parent_path());
  remove_abandoned_notes();
  r.path = out;
  return r;
}

// A file written beside its target under a hidden temporary name and put in
// the target's place only by commit(); dropped otherwise, so an older target
// stays as it was and no half-written output is ever seen under its name.
class PendingOutput {
 public:
  explicit PendingOutput(const fs::path& target) : target_(target) {
    std::string pattern =
        (target.parent_path() / ("." + target.filename().string() + "." + run_mark() + "-XXXXXX")).string();
    // Noted before the file is made: a run killed from then on leaves a
    // file the next run finds wherever it writes.
    note_ = pending_note();
    if (!note_.empty()) {
      note_fd_ = ::open(note_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
      const std::string line = target.parent_path().string() + "\n";
      if (!hold_lock(note_fd_) || ::write(note_fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        drop_note();
      }
    }
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return;
    temp_ = pattern;
    hold_lock(fd_);
  }
  ~PendingOutput() {
    if (fd_ >= 0) ::close(fd_);
    std::error_code ignored;
    if (!temp_.empty() && !committed_) fs::remove(temp_, ignored);
    drop_note();
  }
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  bool ok() const { return !temp_.empty(); }
  const fs::path& temp() const { return temp_; }

  // Writes all of `bytes` to the temporary file.
  bool write(const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, bytes, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  enum class Commit { done, exists, failed };
  // Gives the temporary file the target's permissions (or those of a new
  // file) and renames it to the target: over it with `replace`, else only
  // when no file of that name has appeared meanwhile (exists).
  Commit commit(bool replace = true) {
    if (fd_ >= 0) {
      const bool synced = ::fsync(fd_) == 0;
      const bool closed = ::close(fd_) == 0;
      fd_ = -1;
      if (!synced || !closed) return Commit::failed;
    }
    struct stat st {};
    mode_t mode = 0;
    if (replace && ::stat(target_.c_str(), &st) == 0) {
      mode = st.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    ::chmod(temp_.c_str(), mode);
    if (replace) {
      std::error_code error;
      fs::rename(temp_, target_, error);
      committed_ = !error;
      return committed_ ? Commit::done : Commit::failed;
    }
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
      committed_ = true;
      return Commit::done;
    }
    if (errno == EEXIST) return Commit::exists;
    // A file system without that rename: a hard link, which never replaces
    // either, then the temporary name goes.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return Commit::failed;
    if (::link(temp_.c_str(), target_.c_str()) != 0) return errno == EEXIST ? Commit::exists : Commit::failed;
    std::error_code ignored;
    fs::remove(temp_, ignored);
    committed_ = true;
    return Commit::done;
  }

 private:
  void drop_note() {
    if (note_fd_ < 0) return;
    std::error_code ignored;
    fs::remove(note_, ignored);
    ::close(note_fd_);
    note_fd_ = -1;
  }

  fs::path target_;
  fs::path temp_;
  int fd_ = -1;
  fs::path note_;
  int note_fd_ = -1;
  bool committed_ = false;
};

// An input that is a link to a file outside its own folder: the device
// reaches that folder as a card and follows no link out of it, so such an
// input is refused as what it is rather than read as no recording.
std::optional<std::string> link_out_of_folder(const fs::path& file) {
  std::error_code error;
  if (!fs::is_symlink(file, error)) return std::nullopt;
  const fs::path link = fs::absolute(file, error);
  const fs::path folder = fs::weakly_canonical(link.parent_path(), error);
  const fs::path target = fs::weakly_canonical(link, error);
  const fs::path inside = target.lexically_relative(folder);
  if (!error && !inside.empty() && *inside.begin() != "..") return std::nullopt;
  return file.string() + " is a link to " + fs::read_symlink(file, error).string() +
         ", outside its folder: audiochain does not follow links out of the input's folder";
}

// A 16-bit or 8-bit PCM WAV input of one or two channels, read through the
// recorder's WAV reader.
struct InputWav {
  std::uint32_t rate = 0, channels = 0, bits = 0;
  std::uint64_t frames = 0;
};

std::optional<InputWav> read_input_wav(const std::wstring& device_path) {
  audio::FileReaderWAVPCM reader(device_path);
  if (!reader.is_open()) return std::nullopt;
  InputWav wav;
  wav.rate = reader.get_sample_rate();
  wav.channels = reader.get_channels();
  wav.bits = reader.get_bits_per_sample();
  if ((wav.channels != 1 && wav.channels != 2) || (wav.bits != 8 && wav.bits != 16)) return std::nullopt;
  wav.frames = reader.get_length() / reader.get_info().block_align;
  return wav;
}

struct RecordArgs {
  std::string format;
  long rate = 0, channels = 0, bitrate = 0, boost = 1;
  bool bitrate_given = false, replace = false;
  fs::path in, out;
};

int record(const RecordArgs& a) {
  static const std::map<std::string, std::wstring> kChainNames = {{"pcm", audio::format_name_pcm},
                                                                  {"adpcm", audio::format_name_adpcm},
                                                                  {"gsm", audio::format_name_gsm},
                                                                  {"mp3", audio::format_name_mp3}};
  std::error_code error;
  if (!fs::is_regular_file(a.in, error)) return fail("cannot read " + a.in.string());
  if (const auto link = link_out_of_folder(a.in)) return fail(*link);
  const OutputCheck checked = check_output(a.in, a.out);
  if (checked.path.empty()) return checked.status;
  const fs::path out = checked.path;
  const bool over_old = fs::exists(out, error);
  if (over_old && !a.replace) return fail(a.out.string() + " exists: give --replace to record over it");
  const auto rate = static_cast<std::uint32_t>(a.rate);
  const auto channels = static_cast<std::uint32_t>(a.channels);
  const std::string format_text =
      std::to_string(rate) + " Hz, " + std::to_string(channels) + (channels == 1 ? " channel" : " channels");
  if (a.format == "gsm" && (a.rate != 8000 || a.channels != 1)) {
    return fail("GSM records 8000 Hz mono only, not " + format_text);
  }
  if (a.format == "mp3") {
    audio::MP3EncoderParams* encoder = audio::mp3_encoder_create(
        static_cast<std::int32_t>(rate), static_cast<std::int32_t>(channels), static_cast<std::int32_t>(a.bitrate));
    if (encoder == nullptr) {
      return fail("the MP3 encoder takes no " + format_text + " at " + std::to_string(a.bitrate) + " kbit/s");
    }
    const auto made_rate = static_cast<std::uint32_t>(encoder->output_rate);
    audio::mp3_encoder_release(encoder);
    // A file that would not play back here is not made.
    if (!audio::mp3_rate_is_played(made_rate)) {
      return fail("an MP3 recording of " + format_text + " at " + std::to_string(a.bitrate) + " kbit/s would be " +
                  std::to_string(made_rate) + " Hz, and MP3 at 12000, 16000 or 32000 Hz does not play back here");
    }
  }
  const fs::path in = fs::absolute(a.in);
  Device device(in.parent_path(), out.parent_path());
  if (!device.ok()) return fail("cannot make a device folder");
  const auto wav = read_input_wav(Device::in_path(in));
  if (!wav) return fail(a.in.string() + " is not a PCM WAV file of 8 or 16 bits, 1 or 2 channels");
  // The device counts whole milliseconds: two more make sure the last
  // input frame is taken in (what follows it is silence).
  const std::uint64_t duration_ms = (wav->frames * 1000 + wav->rate - 1) / wav->rate + 2;
  ::setenv("DEVICE_MIC", in.string().c_str(), 1);
  const WAVEFORMATEX wanted{
      WAVE_FORMAT_PCM, static_cast<WORD>(channels), rate, rate * channels * 2, static_cast<WORD>(channels * 2), 16, 0};
  if (waveInOpen(nullptr, WAVE_MAPPER, &wanted, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR) {
    return fail("the headless microphone does not record " + format_text);
  }

  // The recording goes into a hidden file of its own beside the output and
  // takes the output's name only once it is finished: a killed run leaves
  // no half-made output (the next run removes the hidden file), and an
  // existing file is replaced only by a finished recording.
  PendingOutput pending(out);
  if (!pending.ok()) return fail("cannot write in the folder of " + a.out.string());
  const fs::path target = pending.temp();
  auto chain = audio::create_record_chain(Device::out_path(target), kChainNames.at(a.format),
                                          static_cast<std::uint32_t>(a.bitrate * 1000), false);
  if (!chain) return fail("no record chain for the format " + a.format);

  audio::RecordSession session;
  session.booster().set_gain(static_cast<std::int32_t>(a.boost));
  if (!session.start(std::move(chain), channels, rate)) {
    return fail("the headless microphone does not record " + format_text);
  }
  // Run the input to its end, looking at the display values as the form's
  // timer does.
  double peak = 0.0;
  bool ended = false;
  for (std::uint64_t at = 0; at < duration_ms && !ended;) {
    const std::uint64_t step = std::min<std::uint64_t>(100, duration_ms - at);
    Sleep(static_cast<DWORD>(step));
    at += step;
    peak = std::max(peak, session.level_meter().get_level(0));
    ended = session.has_ended();
  }
  ended = ended || session.has_ended();
  session.stop();
  peak = std::max(peak, session.level_meter().get_level(0));
  if (ended) return fail("cannot write " + a.out.string() + ": the " + a.format + " chain stopped accepting");

  const auto samples = static_cast<unsigned long long>(std::llround(session.position() * rate));
  const auto written = fs::exists(target, error) ? static_cast<unsigned long long>(fs::file_size(target, error)) : 0ull;
  if (written == 0) {
    if (samples == 0)
      return fail("nothing was recorded from " + a.in.string() + ": " + a.out.string() + " not written");
    return fail("the " + a.format + " chain wrote nothing of " + format_text +
                (a.format == "mp3" ? " at " + std::to_string(a.bitrate) + " kbit/s" : ""));
  }
  switch (pending.commit(a.replace)) {
    case PendingOutput::Commit::done:
      break;
    case PendingOutput::Commit::exists:
      return fail(a.out.string() + " appeared while recording: give --replace to record over it");
    case PendingOutput::Commit::failed:
      return fail("cannot write " + a.out.string());
  }
  std::printf("samples in: %llu, bytes written: %llu, peak level: %.3f\n", samples, written, peak);
  if (a.format == "mp3") {
    // The encoder may take another sample rate than the input's for a bit
    // rate; say what the file got.
    const auto file = audio::create_play_chain(Device::out_path(out));
    if (file) {
      const std::uint32_t file_rate = file->get_reader()->get_sample_rate();
      std::printf("mp3: %u kbit/s, %u Hz%s%s\n", file->get_reader()->get_bitrate() / 1000, file_rate,
                  a.bitrate_given ? "" : " (bit rate chosen by audiochain)",
                  file_rate == rate ? "" : (" (resampled from " + std::to_string(rate) + " Hz)").c_str());
    }
  }
  return 0;
}

// The heard file as the speaker left it: a PCM WAV header whose data chunk
// ends the file. 0 when there is no such file or it holds no sound, -1 when
// its header and its size disagree (a write that failed).
long long heard_bytes(const std::wstring& device_path) {
  os::File file(device_path, 0);
  if (!file.is_ok() || file.get_size() == 0) return 0;
  audio::WAVInfoPCM info;
  std::uint32_t size = 0;
  if (!audio::read_wav_header(info, file) || !info.read_extra(file) || !audio::find_chunk(info, file, "data", size)) {
    return -1;
  }
  const std::uint64_t end = static_cast<std::uint64_t>(file.tell()) + size;
  if (end != file.get_size()) return -1;
  return size;
}

// What the player can take: one or two channels of 8 or 16 bits at a rate
// the device serves.
bool playable(audio::FileReader& reader) {
  const std::uint32_t rate = reader.get_sample_rate();
  const std::uint32_t channels = reader.get_channels();
  const std::uint32_t bits = reader.get_bits_per_sample();
  return rate >= 1000 && rate <= 192000 && (channels == 1 || channels == 2) && (bits == 8 || bits == 16);
}

int play(const fs::path& file, const fs::path& heard) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return fail("cannot read " + file.string());
  if (const auto link = link_out_of_folder(file)) return fail(*link);
  const OutputCheck checked = check_output(file, heard);
  if (checked.path.empty()) return checked.status;
  PendingOutput output(checked.path);
  if (!output.ok()) return fail("cannot write in the folder of " + heard.string());
  Device device(fs::absolute(file).parent_path(), checked.path.parent_path());
  if (!device.ok()) return fail("cannot make a device folder");
  ::setenv("DEVICE_SPEAKER", output.temp().string().c_str(), 1);

  if (fs::file_size(file, error) == 0) return fail(file.string() + " is empty: there is no recording in it");
  auto chain = audio::create_play_chain(Device::in_path(fs::absolute(file)));
  // A reader that opens the file but finds no sound format in it (no rate
  // or no channels) has not found a recording either.
  if (!chain || chain->get_reader()->get_sample_rate() == 0 || chain->get_reader()->get_channels() == 0) {
    return fail(file.string() + " is not a recording this system plays: no reader takes it for one");
  }
  if (audio::is_mp3_at_unplayed_rate(*chain)) {
    return fail(file.string() + " is MP3 at " + std::to_string(chain->get_reader()->get_sample_rate()) +
                " Hz: MP3 at 12000, 16000 or 32000 Hz does not play back here");
  }
  audio::FileReader* reader = chain->get_reader();
  const std::string format = ce::Utf8FromWide(chain->get_format_name());
  const std::uint32_t rate = reader->get_sample_rate();
  const std::uint32_t bits = reader->get_bits_per_sample();
  const std::uint32_t channels = reader->get_channels();
  const double duration = reader->get_length_time();
  if (!playable(*reader)) {
    return fail(file.string() + " reads as " + format + " of " + std::to_string(rate) + " Hz, " + std::to_string(bits) +
                " bit, " + std::to_string(channels) +
                " channels: the player takes 1000 to 192000 Hz, 1 or 2 channels of 8 or 16 bits");
  }

  audio::PlaySession session;
  if (!session.start(std::move(chain))) return fail("the player does not start");
  // Until the reader is at its end and the device has played it out; the
  // limit guards against a reader that never reaches its end.
  const double limit_ms = duration * 1000.0 * 2 + 10000.0;
  for (double at = 0; at < limit_ms && !session.is_played_out(); at += 100) Sleep(100);
  session.stop();

  std::printf("format: %s, %u Hz, %u bit, %u ch, duration: %.3f s\n", format.c_str(), rate, bits, channels, duration);
  const long long bytes = heard_bytes(Device::out_path(output.temp()));
  if (bytes < 0) return fail("cannot write " + heard.string() + ": the heard file is incomplete");
  if (bytes == 0) return fail("nothing could be played from " + file.string() + ": " + heard.string() + " not written");
  if (output.commit() != PendingOutput::Commit::done) return fail("cannot write " + heard.string());
  return 0;
}

// The WAV file read straight from its descriptor and the MP3 bytes
// gathered into large writes to the pending output.
class EncodeFiles : public audio::WavToMp3Stream {
 public:
  EncodeFiles(int in, PendingOutput& out) : in_(in), out_(out) { pending_.reserve(kWriteBlock); }
  std::int64_t read(std::uint8_t* into, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::read(in_, into, size);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }
  bool write(const std::uint8_t* bytes, std::size_t size) override {
    written_ += size;
    if (pending_.size() + size > kWriteBlock && !flush()) return false;
    if (size >= kWriteBlock) return out_.write(bytes, size);
    pending_.insert(pending_.end(), bytes, bytes + size);
    return true;
  }
  bool flush() {
    const bool ok = out_.write(pending_.data(), pending_.size());
    pending_.clear();
    return ok;
  }
  std::uint64_t written() const { return written_; }

 private:
  static constexpr std::size_t kWriteBlock = 64 * 1024;
  int in_;
  PendingOutput& out_;
  std::vector<std::uint8_t> pending_;
  std::uint64_t written_ = 0;
};

int encode_mp3(long bitrate, const fs::path& in, const fs::path& out) {
  std::error_code error;
  if (!fs::is_regular_file(in, error)) return fail("cannot read " + in.string());
  const OutputCheck checked = check_output(in, out);
  if (checked.path.empty()) return checked.status;
  const int input = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
  if (input < 0) return fail("cannot read " + in.string());
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{input};
  PendingOutput output(checked.path);
  if (!output.ok()) return fail("cannot write in the folder of " + out.string());
  EncodeFiles files(input, output);
  audio::WavToMp3Info info;
  const auto start = std::chrono::steady_clock::now();
  const audio::WavToMp3Result result =
      audio::encode_wav_stream_to_mp3(files, static_cast<std::int32_t>(bitrate), &info);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  switch (result) {
    case audio::WavToMp3Result::kOk:
      break;
    case audio::WavToMp3Result::kBadWav:
      return fail(in.string() + " is not a WAV file");
    case audio::WavToMp3Result::kUnsupportedWav:
      return fail(in.string() + " is not 16-bit PCM, mono or stereo");
    case audio::WavToMp3Result::kEncoderRefused:
      return fail("the encoder does not take this rate and channel count at " + std::to_string(bitrate) + " kbit/s");
    case audio::WavToMp3Result::kEncoderFailed:
      return fail("the encoder failed");
    case audio::WavToMp3Result::kReadFailed:
      return fail("cannot read " + in.string());
    case audio::WavToMp3Result::kWriteFailed:
      return fail("cannot write " + out.string());
  }
  if (files.written() == 0) {
    return fail("the encoder gave nothing for " + in.string() + ": " + out.string() + " not written");
  }
  if (!files.flush() || output.commit() != PendingOutput::Commit::done) return fail("cannot write " + out.string());
  const double audio_seconds = info.rate > 0 ? static_cast<double>(info.frames) / info.rate : 0.0;
  std::printf("bytes written: %llu, encoding: %.3f s, speed: %.0fx real time\n",
              static_cast<unsigned long long>(files.written()), seconds, seconds > 0 ? audio_seconds / seconds : 0.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage("no command");
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    print_usage(stdout);
    return 0;
  }
  if (args[0] == "play") {
    if (args.size() != 4 || args[2] != "--out") return usage("play takes FILE --out HEARD.wav");
    return play(args[1], args[3]);
  }
  if (args[0] == "encode-mp3") {
    if (args.size() != 5 || args[1] != "--bitrate") return usage("encode-mp3 takes --bitrate KBPS INPUT.wav OUT.mp3");
    const auto v = number(args[2]);
    if (!v || *v < 8 || *v > 320) return usage("--bitrate must be 8 to 320 kbit/s");
    return encode_mp3(*v, args[3], args[4]);
  }
  if (args[0] != "record") return usage("unknown command \"" + args[0] + "\"");

  RecordArgs a;
  bool have_rate = false, have_channels = false;
  for (std::size_t i = 1; i < args.size(); i += 2) {
    const std::string& key = args[i];
    if (key == "--replace") {
      a.replace = true;
      --i;
      continue;
    }
    if (i + 1 >= args.size()) return usage(key + " needs a value");
    const std::string& value = args[i + 1];
    if (key == "--format") {
      a.format = value;
    } else if (key == "--in") {
      a.in = value;
    } else if (key == "--out") {
      a.out = value;
    } else if (key == "--rate" || key == "--channels" || key == "--bitrate" || key == "--boost") {
      const auto v = number(value);
      if (!v) return usage(key + " takes a whole number, not \"" + value + "\"");
      if (key == "--rate") {
        if (*v < 1000 || *v > 192000) return usage("--rate must be 1000 to 192000 Hz");
        a.rate = *v;
        have_rate = true;
      } else if (key == "--channels") {
        if (*v != 1 && *v != 2) return usage("--channels must be 1 or 2");
        a.channels = *v;
        have_channels = true;
      } else if (key == "--bitrate") {
        if (*v < 8 || *v > 320) return usage("--bitrate must be 8 to 320 kbit/s");
        a.bitrate = *v;
        a.bitrate_given = true;
      } else {
        if (*v < 1 || *v > 64) return usage("--boost must be 1 to 64");
        a.boost = *v;
      }
    } else {
      return usage("unknown option " + key);
    }
  }
  if (a.format != "pcm" && a.format != "adpcm" && a.format != "gsm" && a.format != "mp3") {
    return usage(a.format.empty() ? "--format is missing" : "unknown format \"" + a.format + "\"");
  }
  if (!have_rate || !have_channels) return usage("--rate and --channels are needed");
  if (a.in.empty() || a.out.empty()) return usage("--in and --out are needed");
  if (a.format == "mp3" && a.bitrate == 0) a.bitrate = a.rate > 24000 ? 64 : 32;
  return record(a);
}
