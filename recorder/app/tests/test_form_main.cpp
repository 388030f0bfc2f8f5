// The main form in-process on a headless device whose microphone plays a
// known signal: recording into every format (the signal found in the file
// by ffmpeg), playback heard on the speaker, the list's file operations, the
// commands and the settings file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "audio/mp3_encoder.h"
#include "audio/mp3_reader.h"
#include "ce/aygshell.h"
#include "ce/testing.h"
#include "ce/windows.h"
#include "built_in_english.h"
#include "device_settings.h"
#include "file_permissions_kept.h"
#include "file_texts.h"
#include "form_main.h"
#include "forms.h"
#include "liba/zip_file.h"
#include "vocamo_main.h"
#include "os/com_scope.h"
#include "os/file.h"
#include "os/path.h"
#include "recording_repair.h"
#include "skinner/control_subclass.h"
#include "skinner/device_caps.h"
#include "skinner/form_impl.h"
#include "skinner/menu_item.h"
#include "skinner/menu_manager_impl.h"
#include "skinner/properties.h"
#include "skin_compiler.h"
#include "speaker_time.h"
#include "temp_device.h"
#include "temp_folder.h"
#include "unix_socket.h"
#include "wait_for.h"

namespace {

constexpr unsigned kMicRate = 44100;
constexpr unsigned kCompareRate = 8000;

// Three tones under a slow swell: every lag of up to a second looks
// different, and nothing lies above what the lowest MP3 quality keeps.
double signal_at(double t) {
  const double tones = 0.30 * std::sin(2 * std::numbers::pi * 350 * t) +
                       0.20 * std::sin(2 * std::numbers::pi * 620 * t + 1.0) +
                       0.15 * std::sin(2 * std::numbers::pi * 1130 * t + 2.0);
  return tones * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 1.3 * t));
}

std::vector<double> reference(unsigned rate, double seconds) {
  std::vector<double> out(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = signal_at(static_cast<double>(i) / rate);
  return out;
}

// The best normalised correlation of `heard` against the reference at any
// lag up to max_lag either way, over the span they share. The sums of
// squares over a span come from running sums, so each lag costs one product
// a sample (the test's own code is unoptimised, and this runs for thousands
// of lags).
double best_correlation(const std::vector<double>& heard, const std::vector<double>& ref, int max_lag) {
  auto running_squares = [](const std::vector<double>& samples) {
    std::vector<double> sums(samples.size() + 1, 0.0);
    for (std::size_t i = 0; i < samples.size(); ++i) sums[i + 1] = sums[i] + samples[i] * samples[i];
    return sums;
  };
  const std::vector<double> heard_squares = running_squares(heard);
  const std::vector<double> ref_squares = running_squares(ref);
  const long heard_size = static_cast<long>(heard.size());
  const long ref_size = static_cast<long>(ref.size());
  double best = -1;
  for (long lag = -max_lag; lag <= max_lag; lag += 1) {
    // heard[i] lines up with ref[i + lag] for i in [first, end).
    const long first = std::max(0L, -lag);
    const long end = std::min(heard_size, ref_size - lag);
    if (end <= first || static_cast<std::size_t>(end - first) <= heard.size() / 2) continue;
    const double* h = heard.data() + first;
    const double* r = ref.data() + first + lag;
    double xy = 0;
    for (long n = end - first; n > 0; --n) xy += *h++ * *r++;
    const double xx = heard_squares[static_cast<std::size_t>(end)] - heard_squares[static_cast<std::size_t>(first)];
    const double yy =
        ref_squares[static_cast<std::size_t>(end + lag)] - ref_squares[static_cast<std::size_t>(first + lag)];
    if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
  }
  return best;
}

// The file's sound decoded by ffmpeg as mono at the comparison rate.
std::vector<double> decode(const std::string& host_path) {
  const std::string command =
      "ffmpeg -v error -i '" + host_path + "' -f s16le -ac 1 -ar " + std::to_string(kCompareRate) + " - 2>/dev/null";
  std::vector<double> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::int16_t sample = 0;
  while (std::fread(&sample, 2, 1, pipe) == 1) out.push_back(sample / 32768.0);
  pclose(pipe);
  return out;
}

std::string host_of(const ce::test::TempDevice& device, const std::wstring& device_path) {
  std::string relative;
  for (wchar_t c : device_path.substr(1)) relative += c == L'\\' ? '/' : static_cast<char>(c);
  return device.HostPath(relative);
}

void pump(skinner::Form& form);

class VocamoForm : public ::testing::Test {
 protected:
  void SetUp() override {
    found_ = ce::test::DeviceSettings::Now();
    ::setenv("DEVICE_PROGRAM_FOLDER", VO_DATA_DIR, 1);
    ::setenv("DEVICE_PLATFORM_TYPE", "PocketPC", 1);
    ::setenv("DEVICE_STORAGE_CARDS", "Storage Card", 1);
    ::unsetenv("DEVICE_SPEAKER");
    forget_screen();
    ce::testing::ReloadDevice();
    reload_screen();
    // The microphone's input: ten seconds of the signal.
    std::vector<std::uint8_t> samples;
    for (double v : reference(kMicRate, 10.0)) {
      const auto s = static_cast<std::int16_t>(std::lround(v * 32767));
      samples.push_back(static_cast<std::uint8_t>(s & 0xFF));
      samples.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    const auto wav = ce::testing::MakeWav({1, kMicRate, 16}, samples);
    mic_ = device_.HostPath("mic.wav");
    std::ofstream(mic_, std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    ::setenv("DEVICE_MIC", mic_.c_str(), 1);
    CreateDirectoryW(L"\\Storage Card", nullptr);
    SetFileAttributesW(L"\\Storage Card", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY);
    skinner::Properties::create_named(skin_, os::expand_path(L"%app_path%/skins/default/default.skin"), L"",
                                      skinner::get_screen_size());
    ASSERT_TRUE(skinner::Properties::match_screen(skin_, L"Vocamo_1.00", skinner::get_screen_size()));
  }
  void TearDown() override {
    // A test that chose a screen, a platform or any other setting leaves
    // the device as the test found it.
    found_.Restore();
    reload_screen();
  }
  // The screen, and the skins' device information, for the rest of the test.
  static void use_screen(const char* width, const char* height, const char* dpi) {
    ::setenv("DEVICE_SCREEN_WIDTH", width, 1);
    ::setenv("DEVICE_SCREEN_HEIGHT", height, 1);
    ::setenv("DEVICE_SCREEN_DPI", dpi, 1);
    reload_screen();
  }
  // The main form on that screen, its skin's variant for it, drawn.
  std::unique_ptr<vocamo::FormMain> make_form_on(const char* width, const char* height, const char* dpi) {
    use_screen(width, height, dpi);
    skinner::Properties::create_named(skin_, os::expand_path(L"%app_path%/skins/default/default.skin"), L"",
                                      skinner::get_screen_size());
    auto form = make_form();
    form->load_properties();
    form->set_active(true);
    pump(*form);
    return form;
  }
  static void forget_screen() {
    ::unsetenv("DEVICE_SCREEN_WIDTH");
    ::unsetenv("DEVICE_SCREEN_HEIGHT");
    ::unsetenv("DEVICE_SCREEN_DPI");
  }
  static void reload_screen() {
    ce::testing::ReloadScreen();
    skinner::forget_device_caps();
    skinner::install_device_info();
  }

  std::unique_ptr<vocamo::FormMain> make_form() {
    auto form = std::make_unique<vocamo::FormMain>(nullptr, &skin_);
    form->load_settings(settings_path());
    form->ask = [this](const std::wstring& title, const std::wstring& text, const std::wstring& form_name) {
      asked.push_back(title + L"|" + text + L"|" + form_name);
      if (answers.empty()) return std::wstring(L"btnOk");
      const std::wstring answer = answers.front();
      answers.pop_front();
      return answer;
    };
    return form;
  }
  static std::wstring settings_path() { return os::path_join(L"%app_path%", L"Settings.xml"); }
  // The settings file's host path, with the device's own program folder
  // made (the installed one beneath it is read-only).
  std::string settings_host() {
    ::mkdir(device_.HostPath("Program Files").c_str(), 0755);
    ::mkdir(device_.HostPath("Program Files/vo_app_tests").c_str(), 0755);
    return host_of(device_, L"\\Program Files\\vo_app_tests\\Settings.xml");
  }
  // A copy of the program's folder in the device ("\program": its skin
  // folders and the given files of the installed folder) for a test to
  // spoil; its host path. The test makes it the program's folder.
  std::string copy_program_folder(std::initializer_list<const wchar_t*> files) {
    for (const wchar_t* made :
         {L"\\program", L"\\program\\skins", L"\\program\\skins\\default", L"\\program\\skins\\settings"})
      CreateDirectoryW(made, nullptr);
    for (const wchar_t* file : files)
      EXPECT_TRUE(CopyFileW((os::expand_path(L"%app_path%") + file).c_str(),
                            (std::wstring(L"\\program") + file).c_str(), FALSE));
    return device_.HostPath("program");
  }
  std::string read_settings() {
    std::ifstream in(host_of(device_, L"\\Program Files\\vo_app_tests\\Settings.xml"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  ce::test::DeviceSettings found_;
  ce::test::TempDevice device_;
  os::ComScope com_;  // the XML document is a component, as in the program
  skinner::Properties skin_;
  std::string mic_;
  std::vector<std::wstring> asked;
  std::deque<std::wstring> answers;
};

TEST_F(VocamoForm, RecordsEveryFormatWithTheSignalAndPlaysItBack) {
  auto form = make_form();
  const wchar_t* formats[] = {L"MP3_low", L"MP3_middle", L"MP3_high", L"WAV_low", L"WAV_middle", L"WAV_high"};
  const std::vector<double> ref = reference(kCompareRate, 10.0);
  std::wstring wav_low;
  for (const wchar_t* format : formats) {
    SCOPED_TRACE(std::string(format, format + std::wcslen(format)));
    form->on_command(nullptr, format);
    form->on_command(nullptr, L"Record");
    ASSERT_TRUE(form->record_session().is_recording());
    EXPECT_FALSE(form->panel_play().is_visible());
    EXPECT_TRUE(form->button(L"Stop").get_visible_flag());
    EXPECT_FALSE(form->button(L"Record").get_visible_flag());
    Sleep(1500);
    EXPECT_FALSE(form->update_display());
    form->on_command(nullptr, L"Stop");
    // The time meter holds the recorded time after the stop too.
    const double recorded = form->record_session().position();
    EXPECT_FALSE(form->record_session().is_recording());
    EXPECT_TRUE(form->button(L"Record").get_visible_flag());

    const std::wstring path = form->files().get_selected_path();
    EXPECT_EQ(os::path_extension(path), vocamo::record_format(form->get_format()).extension);
    const std::vector<double> heard = decode(host_of(device_, path));
    ASSERT_FALSE(heard.empty()) << "ffmpeg decodes nothing";
    EXPECT_GT(recorded, 1.0);
    // A WAV file holds what the time meter counted; an MP3 file that and
    // the encoder's delay, then silence to the end of its last frame.
    const double heard_time = static_cast<double>(heard.size()) / kCompareRate;
    const vocamo::RecordFormat& made = vocamo::record_format(form->get_format());
    if (made.bit_rate == 0) {
      EXPECT_NEAR(heard_time, recorded, 0.005);
    } else {
      audio::MP3EncoderParams* encoder =
          audio::mp3_encoder_create(static_cast<std::int32_t>(made.sample_rate), 1, made.bit_rate / 1000);
      ASSERT_NE(encoder, nullptr);
      const double rate = encoder->output_rate;
      const double delay = audio::kMP3EncoderDelay / rate;
      const double frame = encoder->samples_per_frame / rate;
      audio::mp3_encoder_release(encoder);
      EXPECT_GE(heard_time, recorded + delay - 0.005);
      EXPECT_LE(heard_time, recorded + delay + frame + 0.005);
    }
    EXPECT_GE(best_correlation(heard, ref, kCompareRate / 2), 0.95);
    if (std::wstring(format) == L"WAV_low") wav_low = path;
  }

  // Played back: the speaker hears the signal, the position bar moves.
  ce::testing::KeepPlayedAudio();
  ce::testing::TakePlayedAudio();
  form->files().select_path(wav_low);
  form->on_command(nullptr, L"Play");
  ASSERT_TRUE(form->play_session().is_playing());
  EXPECT_TRUE(form->panel_play().get_visible_flag());
  bool ended = false;
  double last_position = 0;
  for (int i = 0; i < 60 && !ended; ++i) {
    Sleep(100);
    ended = form->update_display();
    const double position = form->panel_play().position()->position().get_value();
    EXPECT_GE(position, last_position);  // the display's own moves never seek back
    last_position = position;
  }
  EXPECT_TRUE(ended);
  form->on_command(nullptr, L"Stop");
  std::vector<double> played;
  for (const auto& buffer : ce::testing::TakePlayedAudio()) {
    if (buffer.format.bits != 16) continue;
    const unsigned rate = buffer.format.rate;
    ASSERT_EQ(rate, 8000u);
    for (std::size_t i = 0; i + 1 < buffer.bytes.size(); i += 2 * buffer.format.channels)
      played.push_back(static_cast<std::int16_t>(buffer.bytes[i] | (buffer.bytes[i + 1] << 8)) / 32768.0);
  }
  ASSERT_GT(played.size(), kCompareRate);
  EXPECT_GE(best_correlation(played, ref, kCompareRate / 2), 0.95);
}

TEST_F(VocamoForm, ARunningRecordingIsNamedUntilStoppedAndACutOffOneIsMendedBeforeItIsListed) {
  auto form = make_form();
  form->on_command(nullptr, L"WAV_low");
  form->on_command(nullptr, L"Record");
  ASSERT_TRUE(form->record_session().is_recording());
  const std::wstring path = form->files().get_selected_path();
  EXPECT_EQ(vocamo::read_unfinished(vocamo::kUnfinishedMarker), path);
  Sleep(1200);
  form->on_command(nullptr, L"Stop");
  EXPECT_EQ(vocamo::read_unfinished(vocamo::kUnfinishedMarker), L"");
  form.reset();

  // As a crash leaves it: the RIFF chunk open, more data than the header
  // says, half a sample at the end, and the marker still there.
  const std::string host = host_of(device_, path);
  std::ofstream(host, std::ios::binary | std::ios::app) << std::string(3001, '\x10');
  {
    std::fstream riff(host, std::ios::binary | std::ios::in | std::ios::out);
    riff.seekp(4);
    riff.write("\xFF\xFF\xFF\xFF", 4);
  }
  ASSERT_TRUE(vocamo::mark_unfinished(vocamo::kUnfinishedMarker, path));
  EXPECT_TRUE(vocamo::repair_unfinished(vocamo::kUnfinishedMarker));
  const os::FileInfo mended(path);
  std::ifstream in(host, std::ios::binary);
  char header[44] = {};
  in.read(header, sizeof header);
  std::uint32_t data_size = 0;
  std::memcpy(&data_size, header + 40, 4);
  EXPECT_EQ(data_size + 44, mended.get_size());
  EXPECT_EQ(data_size % 2, 0u);

  form = make_form();
  form->files().select_path(path);
  EXPECT_EQ(form->files().get_entry(form->files().get_selection()).size_text,
            vocamo::format_size(static_cast<std::int32_t>(mended.get_size())));
}

// A recording that cannot start leaves no file: neither in the list nor,
// read again, in the folder, for a format with a header (WAV) and one
// without (MP3).
TEST_F(VocamoForm, NoMicrophoneIsSaidAndTheFormStaysIdle) {
  ::unsetenv("DEVICE_MIC");  // a desktop's device has no microphone unless it is given one
  auto form = make_form();
  const int rows = form->files().get_row_count();
  for (const wchar_t* format : {L"WAV_low", L"MP3_low"}) {
    asked.clear();
    form->on_command(nullptr, format);
    form->on_command(nullptr, L"Record");
    EXPECT_FALSE(form->record_session().is_recording()) << format;
    // Said on the skinned message form, as the recorder's other messages.
    EXPECT_EQ(asked, std::vector<std::wstring>{L"Record|No microphone was found: nothing can be recorded.|MessageOk"})
        << format;
    EXPECT_EQ(form->files().get_row_count(), rows) << format;
    form->files().rebuild_rows();
    EXPECT_EQ(form->files().get_row_count(), rows) << format;
  }
  EXPECT_TRUE(form->button(L"Record").get_visible_flag());
  EXPECT_FALSE(form->panel_record().get_visible_flag());
  // Stop, Pause and Resume with nothing running change nothing.
  form->on_command(nullptr, L"Resume");
  EXPECT_FALSE(form->is_paused());
  form->on_command(nullptr, L"Nonsense");
}

// Where no recording can be made ("My Vocamo" is a file, or a link that
// leads out of the device), Record says why, in the language chosen, and
// the form stays idle with nothing recorded.
TEST_F(VocamoForm, RecordingWhereNothingCanBeWrittenSaysWhy) {
  const std::wstring english =
      L"Record|Nothing can be recorded: the folder for recordings cannot be made or written to.|MessageOk";
  const std::wstring german =
      L"Aufnahme|Es kann nichts aufgenommen werden: der Ordner f\u00fcr Aufnahmen l\u00e4sst sich nicht anlegen oder "
      L"beschreiben.|MessageOk";
  const std::string outside = device_.HostPath("..") + "/outside-" + std::to_string(::getpid());
  ::mkdir(outside.c_str(), 0755);
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a file",
       [&] {
         os::create_directory_tree(L"\\My Documents");
         os::File(L"\\My Documents\\My Vocamo", 1);
       }},
      {"a link out of the device",
       [&] {
         os::create_directory_tree(L"\\My Documents");
         ASSERT_EQ(::symlink(outside.c_str(), device_.HostPath("My Documents/My Vocamo").c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(device_.HostPath("My Documents/My Vocamo").c_str());
    c.make();
    auto form = make_form();
    form->on_command(nullptr, L"Folder_" + form->files().get_location_name(0));
    ASSERT_EQ(form->get_folder(), 0);
    for (const auto& [language, said] : {std::pair{L"English.lng", english}, std::pair{L"Deutsch.lng", german}}) {
      form->on_command(nullptr, L"Language_" + os::path_join(os::expand_path(L"%app_path%"), language));
      asked.clear();
      form->on_command(nullptr, L"WAV_low");
      form->on_command(nullptr, L"Record");
      EXPECT_FALSE(form->record_session().is_recording());
      EXPECT_EQ(asked, std::vector<std::wstring>{said});
      EXPECT_TRUE(form->button(L"Record").get_visible_flag());
      EXPECT_FALSE(form->panel_record().get_visible_flag());
    }
  }
  std::remove(device_.HostPath("My Documents/My Vocamo").c_str());
  // Nothing was written where the link led.
  EXPECT_EQ(::rmdir(outside.c_str()), 0) << "something was written outside the device";
}

// Runs what is queued through the form's own dispatch (the Pocket PC key
// path included) until nothing is left.
void pump(skinner::Form& form) {
  MSG msg{};
  for (int guard = 0; guard < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++guard)
    form.get_impl().dispatch_message(msg);
}

// Answers each popup menu that opens on the form: notes the entry it
// opened with highlighted, then chooses `answer`.
class PopupAnswer : public skinner::ControlSubclass {
 public:
  static constexpr UINT kAnswer = WM_USER + 93;
  explicit PopupAnswer(HWND window) { subclass(window); }
  LRESULT window_proc(UINT message, WPARAM, LPARAM, bool& pass_on) override {
    if (message == WM_INITMENUPOPUP) PostMessageW(get_hooked_window(), kAnswer, 0, 0);
    if (message != kAnswer) return 0;
    pass_on = false;
    std::wstring highlighted = L"(none)";
    captions.clear();
    for (const auto& entry : ce::testing::OpenMenuEntries()) {
      if (entry.selected) highlighted = entry.caption;
      captions.push_back(entry.caption);
    }
    opened.push_back(highlighted);
    // Nothing of that caption (another language): the popup is given up.
    if (!ce::testing::ChooseMenuEntry(answer)) PostMessageW(get_hooked_window(), WM_KEYDOWN, VK_ESCAPE, 0);
    return 0;
  }
  std::wstring answer = L"Cancel";
  std::vector<std::wstring> opened;    // the highlighted entry of each popup
  std::vector<std::wstring> captions;  // the entries of the last one
};

// Taps with the pen on the popups that open on the form: on the entry
// `parent` of the first, then, once its submenu shows, on the submenu's
// last entry that is not checked (the first when the last one is).
// `between` runs while the submenu shows.
class MenuTaps : public skinner::ControlSubclass {
 public:
  static constexpr UINT kStep = WM_USER + 94;
  MenuTaps(HWND window, std::wstring parent_caption, std::function<void()> between_taps)
      : parent(std::move(parent_caption)), between(std::move(between_taps)) {
    subclass(window);
  }
  LRESULT window_proc(UINT message, WPARAM, LPARAM, bool& pass_on) override {
    if (message == WM_INITMENUPOPUP && step_ == 0) {
      step_ = 1;
      PostMessageW(get_hooked_window(), kStep, 0, 0);
    }
    if (message != kStep) return 0;
    pass_on = false;
    const auto entries = ce::testing::OpenMenuEntries();
    if (step_ == 1) {
      step_ = 2;
      for (const auto& entry : entries)
        if (entry.caption == parent) tap(entry.rect);
      PostMessageW(get_hooked_window(), kStep, 0, 0);
    } else if (step_ == 2) {
      step_ = 3;
      submenu = entries;
      if (entries.empty()) return 0;  // the popup is gone
      between();
      std::size_t at = entries.size() - 1;
      if (entries[at].checked) at = 0;
      chosen = entries[at].caption;
      chosen_index = static_cast<int>(at);
      tap(entries[at].rect);
    }
    return 0;
  }
  const std::wstring parent;
  const std::function<void()> between;
  std::vector<ce::testing::MenuEntry> submenu;  // what showed after the tap on `parent`
  std::wstring chosen;
  int chosen_index = -1;

 private:
  void tap(const RECT& rect) {
    POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ScreenToClient(get_hooked_window(), &at);
    const LPARAM where = MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
    PostMessageW(get_hooked_window(), WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageW(get_hooked_window(), WM_LBUTTONUP, 0, where);
  }
  int step_ = 0;
};

// The value of a setting as Settings.xml holds it.
std::string setting_in(const std::string& xml, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const auto at = xml.find(key);
  if (at == std::string::npos) return "(none)";
  const auto start = at + key.size();
  return xml.substr(start, xml.find('"', start) - start);
}

// A tap on a main-menu entry that leads to a submenu opens the submenu on
// the screen and changes nothing; a tap on the submenu's entry chooses it,
// as Settings.xml then shows. On both platforms, at both screen sizes.
TEST_F(VocamoForm, ATapOnAMenuEntryWithASubmenuOnlyOpensItAndATapInTheSubmenuChooses) {
  const struct {
    const char* platform;
    const char* width;
    const char* height;
    const char* dpi;
  } devices[] = {{"PocketPC", "240", "320", "96"},
                 {"PocketPC", "480", "640", "192"},
                 {"Smartphone", "240", "320", "96"},
                 {"Smartphone", "480", "640", "192"}};
  // A Smartphone's menu has no "Screen off".
  const struct {
    const wchar_t* caption;
    const char* setting;
    bool pocket_pc_only;
  } entries[] = {{L"Screen off", "ScreenOff", true},
                 {L"Folder", "Folder", false},
                 {L"Recording format", "Format", false},
                 {L"Language", "Language", false}};
  for (const auto& device : devices) {
    ::setenv("DEVICE_PLATFORM_TYPE", device.platform, 1);
    use_screen(device.width, device.height, device.dpi);
    skinner::Properties::create_named(skin_, os::expand_path(L"%app_path%/skins/default/default.skin"), L"",
                                      skinner::get_screen_size());
    DeleteFileW(os::expand_path(settings_path()).c_str());
    for (const auto& entry : entries) {
      if (entry.pocket_pc_only && skinner::is_smartphone()) continue;
      SCOPED_TRACE(std::string(device.platform) + " " + device.width + "x" + device.height + ": " +
                   std::string(entry.caption, entry.caption + std::wcslen(entry.caption)));
      auto form = make_form();
      form->load_properties();
      form->set_active(true);
      SetForegroundWindow(form->get_window());
      // The bar takes in what changed on the form at its next message.
      PostMessageW(form->get_window(), WM_NULL, 0, 0);
      pump(*form);
      ASSERT_TRUE(form->save_settings(settings_path()));
      const std::string before = read_settings();
      const int width = GetSystemMetrics(SM_CXSCREEN);
      const int height = GetSystemMetrics(SM_CYSCREEN);
      std::vector<COLORREF> shown_before;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) shown_before.push_back(ce::testing::ScreenPixel(x, y));
      std::string while_open;
      int changed_pixels = 0;
      int submenu_pixels = 0;
      MenuTaps taps(form->get_window(), entry.caption, [&] {
        form->save_settings(settings_path());
        while_open = read_settings();
        const RECT whole{taps.submenu.front().rect.left, taps.submenu.front().rect.top, taps.submenu.back().rect.right,
                         taps.submenu.back().rect.bottom};
        for (int y = std::max<int>(whole.top, 0); y < std::min<int>(whole.bottom, height); ++y)
          for (int x = std::max<int>(whole.left, 0); x < std::min<int>(whole.right, width); ++x) {
            ++submenu_pixels;
            changed_pixels += ce::testing::ScreenPixel(x, y) != shown_before[static_cast<std::size_t>(y * width + x)];
          }
      });
      // The right soft key, tapped on the shell's bar, opens the menu.
      HWND bar = SHFindMenuBar(form->get_window());
      ASSERT_NE(bar, nullptr);
      RECT area{};
      GetClientRect(bar, &area);
      const LPARAM right_key = MAKELPARAM(static_cast<WORD>(area.right * 3 / 4), static_cast<WORD>(area.bottom / 2));
      PostMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, right_key);
      PostMessageW(bar, WM_LBUTTONUP, 0, right_key);
      pump(*form);
      ASSERT_FALSE(taps.submenu.empty()) << "the tap on the entry closed the menu";
      EXPECT_FALSE(taps.submenu.front().popup);
      EXPECT_GT(changed_pixels, submenu_pixels / 20) << "the submenu does not show";
      EXPECT_EQ(while_open, before) << "the tap on the entry changed a setting";
      EXPECT_TRUE(ce::testing::OpenMenuEntries().empty()) << "the tap in the submenu left it open";
      ASSERT_TRUE(form->save_settings(settings_path()));
      const std::string after = read_settings();
      EXPECT_NE(setting_in(after, entry.setting), setting_in(before, entry.setting))
          << "choosing " << std::string(taps.chosen.begin(), taps.chosen.end()) << " changed nothing";
      if (std::string(entry.setting) != "Language") {
        EXPECT_EQ(setting_in(after, entry.setting), std::to_string(taps.chosen_index));
      }
      // The next form starts in English again.
      DeleteFileW(os::expand_path(settings_path()).c_str());
    }
  }
}

TEST_F(VocamoForm, AfterARecordingOrPlaybackTheListHasTheFocusAndItsMenuOpensOnEnterOrAHold) {
  auto form = make_form();
  form->load_properties();
  pump(*form);
  PopupAnswer popups(form->get_window());
  vocamo::ControlFiles& files = form->files();
  EXPECT_EQ(files.get_row_count(), 0);
  EXPECT_EQ(files.get_selection(), 0);  // as for a path no longer listed
  form->on_command(nullptr, L"WAV_low");
  form->on_command(nullptr, L"Record");
  ASSERT_TRUE(form->record_session().is_recording());
  EXPECT_FALSE(files.has_focus());
  Sleep(1200);
  form->on_command(nullptr, L"Stop");
  // The list, not the hidden panel, takes the keys again.
  EXPECT_TRUE(files.has_focus());
  const std::wstring recording = files.get_selected_path();
  ASSERT_FALSE(recording.empty());

  // Enter opens the row's menu with "Play" highlighted; choosing it plays.
  popups.answer = L"Play";
  PostMessageW(form->get_window(), WM_KEYDOWN, VK_RETURN, 0);
  pump(*form);
  EXPECT_EQ(popups.opened, std::vector<std::wstring>{L"Play"});
  ASSERT_TRUE(form->play_session().is_playing());
  EXPECT_EQ(files.get_selected_path(), recording);
  // Played to its end: the list has the focus again.
  for (int i = 0; i < 100 && form->play_session().is_playing(); ++i) {
    Sleep(100);
    form->on_timer(form->get_refresh_timer());
  }
  EXPECT_FALSE(form->play_session().is_playing());
  EXPECT_TRUE(files.has_focus());
  EXPECT_EQ(files.get_selected_path(), recording);

  // Press and hold on the row opens the same menu as soon as the hold is
  // recognised, the pen still down; its lift afterwards plays nothing.
  popups.answer = L"Cancel";
  const skinner::Point cell = files.get_cell_position(2, files.get_selection());
  const LPARAM at = MAKELPARAM(static_cast<WORD>(cell.x + 30), static_cast<WORD>(cell.y + 15));
  PostMessageW(form->get_window(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  pump(*form);  // recognised as a hold after half a second
  EXPECT_EQ(popups.opened, (std::vector<std::wstring>{L"Play", L"Play"}));
  PostMessageW(form->get_window(), WM_LBUTTONUP, 0, at);
  pump(*form);
  EXPECT_EQ(popups.opened.size(), 2u);
  EXPECT_FALSE(form->play_session().is_playing());
}

TEST_F(VocamoForm, EveryTextFollowsAChangeOfLanguageAtOnce) {
  os::create_directory_tree(L"\\My Documents\\My Vocamo");
  os::File(L"\\My Documents\\My Vocamo\\memo001.wav", 1);
  auto form = make_form();
  form->load_properties();
  pump(*form);
  PopupAnswer popups(form->get_window());
  const auto* bar = dynamic_cast<skinner::MenuManagerImplPocket*>(&form->get_impl().get_menu_manager());
  ASSERT_NE(bar, nullptr);
  // Every text the main form shows or opens: the list's title, the menu
  // bar's entries and soft keys, the main menu, the boost selector and
  // the list's own menu.
  const auto texts = [&] {
    // The shell's bar follows after the next message the form handles
    // (the command came straight here, not as a message).
    PostMessageW(form->get_window(), WM_NULL, 0, 0);
    pump(*form);
    std::vector<std::wstring> out{form->frame_text(L"frmFolder")};
    for (const wchar_t* name : {L"Record", L"Menu", L"Pause", L"Resume", L"Stop"}) {
      skinner::MenuItem item;
      form->button(name).get_menu_item(item);
      out.push_back(item.caption);
    }
    for (const auto& button :
         ce::testing::MenuBarButtons(bar->get_bar()).value_or(std::vector<ce::testing::MenuBarButton>{}))
      out.push_back(L"key:" + button.caption);
    skinner::MenuItem popup;
    form->button(L"Menu").get_menu_item(popup);
    popup.items.clear();
    form->get_menu_manager().fill_popup(popup);
    for (const auto& item : popup.items) {
      out.push_back(item.caption);
      for (const auto& sub : item.items) out.push_back(sub.caption);
    }
    for (const auto& item : form->panel_record().boost()->items) out.push_back(item);
    form->files().show_context_menu(0);
    out.insert(out.end(), popups.captions.begin(), popups.captions.end());
    return out;
  };
  const auto language = [&](const wchar_t* name) {
    return L"Language_" + os::path_join(os::expand_path(L"%app_path%"), name);
  };
  const std::vector<std::wstring> english = texts();
  EXPECT_EQ(english[0], L"My Vocamo");
  EXPECT_NE(std::find(english.begin(), english.end(), L"key:Record"), english.end());

  form->on_command(nullptr, language(L"Deutsch.lng"));
  const std::vector<std::wstring> german = texts();
  ASSERT_EQ(german.size(), english.size());
  EXPECT_EQ(german[0], L"Meine Aufnahmen");
  EXPECT_NE(std::find(german.begin(), german.end(), L"key:Aufnahme"), german.end());
  EXPECT_NE(std::find(german.begin(), german.end(), L"Abspielen"), german.end());

  // Back to English: every text is the English one again, at once; and
  // once more to German.
  form->on_command(nullptr, language(L"English.lng"));
  EXPECT_EQ(texts(), english);
  form->on_command(nullptr, language(L"Deutsch.lng"));
  EXPECT_EQ(texts(), german);
}

TEST_F(VocamoForm, OnASmartphoneThePanelsArrowsStayOnTheFormAndOffTheSoftKeys) {
  ::setenv("DEVICE_PLATFORM_TYPE", "Smartphone", 1);
  skinner::forget_device_caps();
  skinner::install_device_info();
  auto form = make_form();
  form->load_properties();
  pump(*form);
  const auto right_key = [&] {
    skinner::MenuItem key(L"#FakeId#", L"");
    form->get_menu_manager().build_soft_keys(key);
    return key;
  };
  // Recording (the boost arrows) and playing (the position arrows): the
  // right soft key is "Pause" alone, so it acts at once.
  form->on_command(nullptr, L"WAV_low");
  form->on_command(nullptr, L"Record");
  ASSERT_TRUE(form->record_session().is_recording());
  EXPECT_EQ(right_key().command, L"Pause");
  EXPECT_TRUE(right_key().items.empty());
  auto& boost = *form->panel_record().boost();
  for (skinner::Control* child : boost.get_inner().get_children()) {
    if (child->get_name() != L"btnLeft" && child->get_name() != L"btnRight") continue;
    EXPECT_TRUE(child->is_visible());
    const skinner::Rect rect = child->get_rect();
    EXPECT_TRUE(child->hit_test({rect.x + rect.width / 2, rect.y + rect.height / 2})) << "not drawn";
  }
  Sleep(500);
  form->on_command(nullptr, L"Stop");
  form->on_command(nullptr, L"Play");
  ASSERT_TRUE(form->play_session().is_playing());
  EXPECT_EQ(right_key().command, L"Pause");
  EXPECT_TRUE(right_key().items.empty());
  form->on_command(nullptr, L"Stop");
}

TEST_F(VocamoForm, AMessageShowsItsTitleAndTheMainFormThroughItsEdges) {
  auto form = make_form();
  form->load_properties();
  pump(*form);
  vocamo::FormMessage message(form.get(), &form->settings_skin(), L"Delete file", L"Sure?", L"MessageYesNo");
  message.load_properties();
  RECT at{};
  GetWindowRect(message.get_window(), &at);
  // The message's corner is fully transparent: the main form shows there.
  const COLORREF under = ce::testing::ScreenPixel(at.left, at.bottom - 1);
  pump(message);
  EXPECT_EQ(ce::testing::ScreenPixel(at.left, at.bottom - 1), under);
  EXPECT_NE(ce::testing::ScreenPixel(at.left + 1, at.bottom - 2), RGB(0, 255, 255));
  // The title stands in the caption bar the skin puts at the top: light
  // letters on a dark bar.
  int light = 0;
  int dark = 0;
  for (int y = at.top + 2; y < at.top + 20; ++y) {
    int row_light = 0;
    int row_dark = 0;
    for (int x = at.left + 4; x < at.left + 80; ++x) {
      const COLORREF pixel = ce::testing::ScreenPixel(x, y);
      if (GetRValue(pixel) > 200 && GetGValue(pixel) > 200) ++row_light;
      if (GetBValue(pixel) < 160 && GetRValue(pixel) < 100) ++row_dark;
    }
    dark += row_dark;
    if (row_dark > 30) light += row_light;  // letters within the bar
  }
  EXPECT_GT(dark, 400);
  EXPECT_GT(light, 40);

  // Back (Escape) closes it without an answer.
  PostMessageW(message.get_window(), WM_KEYDOWN, VK_ESCAPE, 0);
  pump(message);
  EXPECT_FALSE(IsWindowVisible(message.get_window()));
  EXPECT_EQ(message.get_result(), L"");
}

TEST_F(VocamoForm, TheAboutBoxCoversTheMainFormWhereTheSkinPlacesIt) {
  auto form = make_form();
  form->load_properties();
  pump(*form);
  vocamo::AboutForm about(form.get(), &form->settings_skin(), L"About", L"Zentra Vocamo v1.0");
  about.load_properties();
  PostMessageW(about.get_window(), WM_NULL, 0, 0);
  pump(about);
  // Over the main form's place, with its own soft keys: OK on the left,
  // nothing on the right.
  EXPECT_EQ(about.get_window_position(), form->get_window_position());
  EXPECT_EQ(about.get_window_size(), form->get_window_size());
  const auto keys = ce::testing::MenuBarButtons(about.get_impl().get_menu_manager().get_bar());
  ASSERT_TRUE(keys.has_value());
  ASSERT_EQ(keys->size(), 2u);
  EXPECT_EQ(keys->at(0).caption, L"OK");
  EXPECT_TRUE(keys->at(0).enabled);
  EXPECT_EQ(keys->at(1).caption, L"");
  EXPECT_FALSE(keys->at(1).enabled);

  // The link opens the address it shows.
  const std::string requests = ce::testing::DeviceRuntimeFolder() + "/shell-requests.log";
  std::remove(requests.c_str());
  skinner::ControlButton* link = nullptr;
  for (skinner::Control* child : about.get_children())
    if (child->get_name() == L"btnLink") link = dynamic_cast<skinner::ControlButton*>(child);
  ASSERT_NE(link, nullptr);
  link->click_at_centre();
  std::ifstream log(requests);
  std::string line;
  std::getline(log, line);
  const std::wstring shown = link->get_text();
  EXPECT_NE(line.find(std::string(shown.begin(), shown.end())), std::string::npos) << line;
  EXPECT_NE(line.find(std::string(vocamo::kMakerAddress, vocamo::kMakerAddress + std::wcslen(vocamo::kMakerAddress))),
            std::string::npos)
      << line;

  // The OK soft key closes it, and so does Back (Escape).
  SendMessageW(about.get_window(), WM_COMMAND, 100, 0);
  EXPECT_FALSE(IsWindowVisible(about.get_window()));
  vocamo::AboutForm again(form.get(), &form->settings_skin(), L"About", L"Zentra Vocamo v1.0");
  again.load_properties();
  PostMessageW(again.get_window(), WM_KEYDOWN, VK_ESCAPE, 0);
  pump(again);
  EXPECT_FALSE(IsWindowVisible(again.get_window()));
}

// On a shell before version 5 the about box's OK is the shell's done
// button: a person sees it at the title bar's right end, and a tap on it
// closes the box.
TEST_F(VocamoForm, OnAnOlderShellTheAboutBoxsOkShowsInTheTitleBarAndATapCloses) {
  struct OlderShell {
    OlderShell() {
      ::setenv("DEVICE_OS_MAJOR", "4", 1);
      ::setenv("DEVICE_TITLE_BAR", "on", 1);
      reload_device_caps();
    }
    // The bar and then the settings go with the test (the test program
    // runs with the bar off), so later ones start without it.
    ~OlderShell() {
      if (HWND bar = FindWindowW(L"ShellTitleBar", nullptr)) DestroyWindow(bar);
    }
    static void reload_device_caps() {
      skinner::forget_device_caps();
      skinner::install_device_info();
    }
    const ce::test::KeptDeviceSettings kept{&reload_device_caps};
  } older_shell;
  ASSERT_FALSE(skinner::is_shell_version5());
  auto form = make_form();
  form->load_properties();
  pump(*form);
  HWND bar = FindWindowW(L"ShellTitleBar", nullptr);
  ASSERT_NE(bar, nullptr);
  RECT bar_area{};
  GetWindowRect(bar, &bar_area);
  // White pixels (the button's frame and letters, or the clock's) at the
  // bar's right end.
  const auto white_at_right_end = [&] {
    int count = 0;
    for (int y = bar_area.top; y < bar_area.bottom; ++y)
      for (int x = bar_area.right - (bar_area.bottom - bar_area.top) * 3 / 2; x < bar_area.right; ++x)
        count += ce::testing::ScreenPixel(x, y) == RGB(255, 255, 255);
    return count;
  };
  const int clock_only = white_at_right_end();

  vocamo::AboutForm about(form.get(), &form->settings_skin(), L"About", L"Zentra Vocamo v1.0");
  about.load_properties();
  SetForegroundWindow(about.get_window());
  pump(about);
  UpdateWindow(bar);
  pump(about);
  EXPECT_GT(white_at_right_end(), clock_only + 40) << "no OK in the title bar";

  const POINT ok{bar_area.right - (bar_area.bottom - bar_area.top) * 3 / 4, (bar_area.top + bar_area.bottom) / 2};
  const LPARAM at = MAKELPARAM(static_cast<WORD>(ok.x - bar_area.left), static_cast<WORD>(ok.y - bar_area.top));
  PostMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(bar, WM_LBUTTONUP, 0, at);
  pump(about);
  EXPECT_FALSE(IsWindowVisible(about.get_window())) << "the tap on OK left the about box open";
}

TEST_F(VocamoForm, RenamingTheLastVisibleRowKeepsTheEditAboveTheInputPanel) {
  os::create_directory_tree(L"\\My Documents\\My Vocamo");
  for (int i = 1; i <= 12; ++i) os::File(L"\\My Documents\\My Vocamo\\memo0" + std::to_wstring(10 + i) + L".wav", 1);
  auto form = make_form();
  form->load_properties();
  form->set_active(true);
  pump(*form);
  vocamo::ControlFiles& files = form->files();
  files.set_focus();
  files.select_path(files.get_entry(files.get_row_count() - 1).path);
  pump(*form);
  files.start_rename();
  pump(*form);
  SIPINFO sip{};
  sip.cbSize = sizeof(sip);
  ASSERT_TRUE(SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0));
  ASSERT_NE(sip.fdwFlags & SIPF_ON, 0u);
  const skinner::Rect edit = files.get_edit().get_rect();
  ASSERT_TRUE(files.get_edit().is_visible());
  const skinner::Point at = form->get_window_position();
  EXPECT_LE(at.y + edit.y + edit.height, sip.rcVisibleDesktop.bottom);
  EXPECT_GE(at.y + edit.y, sip.rcVisibleDesktop.top);
  // Done: the panel goes down and the form back to its place.
  files.end_inplace_edit(false);
  pump(*form);
  EXPECT_EQ(form->get_window_position().y, sip.rcVisibleDesktop.top);
}

// On a Smartphone, upright and tall: Back in the list's rename (the one
// edit the recorder opens in place) cancels it, the old name kept on the
// screen and on disk; Enter on a name emptied says why nothing was renamed.
TEST_F(VocamoForm, OnASmartphoneBackCancelsARenameAndAnEmptyNameIsToldWhy) {
  const std::wstring folder = L"\\My Documents\\My Vocamo\\";
  os::create_directory_tree(folder);
  for (const wchar_t* name : {L"memo001.mp3", L"memo002.mp3"}) os::File(folder + name, 1).write("RIFF", 4);
  ::setenv("DEVICE_PLATFORM_TYPE", "Smartphone", 1);
  const struct {
    const char* width;
    const char* height;
    const char* dpi;
  } screens[] = {{"240", "320", "96"}, {"480", "640", "192"}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(std::string(screen.width) + "x" + screen.height);
    auto form = make_form_on(screen.width, screen.height, screen.dpi);
    vocamo::ControlFiles& files = form->files();
    files.set_focus();
    files.select_path(folder + L"memo001.mp3");
    pump(*form);
    const auto* impl = dynamic_cast<const skinner::ControlEditNativeImpl*>(files.get_edit().get_impl());
    ASSERT_NE(impl, nullptr);
    const HWND native = impl->get_window();
    // The selected row's name cell as the screen shows it.
    const skinner::Point at = form->get_window_position();
    const skinner::Point cell = files.get_cell_position(2, files.get_selection());
    const skinner::Point size = files.get_cell_size(2, files.get_selection());
    const auto shown = [&] {
      std::vector<COLORREF> pixels;
      for (int y = at.y + cell.y; y < at.y + cell.y + size.y; ++y)
        for (int x = at.x + cell.x; x < at.x + cell.x + size.x; ++x) pixels.push_back(ce::testing::ScreenPixel(x, y));
      return pixels;
    };
    const auto before = shown();
    const auto key = [&](HWND window, UINT vk) {
      PostMessageW(window, WM_KEYDOWN, vk, 1);
      PostMessageW(window, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
      pump(*form);
    };

    // Back, as the phone's bar hands it to the form.
    asked.clear();
    form->on_command(nullptr, L"Rename");
    pump(*form);
    ASSERT_TRUE(IsWindowVisible(native));
    EXPECT_NE(shown(), before) << "no edit on the row";
    SendMessageW(form->get_window(), WM_HOTKEY, 0, MAKELPARAM(0, VK_ESCAPE));
    SendMessageW(form->get_window(), WM_HOTKEY, 0, MAKELPARAM(0x1000, VK_ESCAPE));
    pump(*form);
    EXPECT_EQ(files.get_inplace_control(), nullptr);
    EXPECT_FALSE(IsWindowVisible(native));
    EXPECT_EQ(shown(), before) << "the row does not show its old name as before";
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(files.get_selected_path(), folder + L"memo001.mp3");
    EXPECT_TRUE(os::FileInfo(folder + L"memo001.mp3").exists());
    EXPECT_EQ(files.get_row_count(), 2);

    // The name erased with the edit's backspace, then Enter.
    form->on_command(nullptr, L"Rename");
    pump(*form);
    key(native, VK_BACK);
    EXPECT_EQ(files.get_edit().get_text(), L"");
    key(native, VK_RETURN);
    EXPECT_EQ(asked, std::vector<std::wstring>{
                         L"Rename|The file could not be renamed:\n\"memo001.mp3\"\nThe new name is empty.|MessageOk"});
    EXPECT_EQ(files.get_inplace_control(), nullptr);
    EXPECT_TRUE(os::FileInfo(folder + L"memo001.mp3").exists());
    EXPECT_EQ(files.get_row_count(), 2);
  }
}

TEST_F(VocamoForm, ListRenameMoveAndDelete) {
  os::create_directory_tree(L"\\My Documents\\My Vocamo");
  for (const wchar_t* name : {L"\\My Documents\\My Vocamo\\B.mp3", L"\\My Documents\\My Vocamo\\a.wav",
                              L"\\My Documents\\My Vocamo\\memo001.wav"}) {
    os::File file(name, 1);
    file.write("RIFF", 4);
  }
  os::create_directory_tree(L"\\My Documents\\My Vocamo\\sub");
  auto form = make_form();
  vocamo::ControlFiles& files = form->files();
  ASSERT_EQ(files.get_row_count(), 3);
  EXPECT_EQ(files.get_entry(0).name, L"a.wav");
  EXPECT_EQ(files.get_entry(1).name, L"B.mp3");
  EXPECT_EQ(files.get_entry(0).kind, 1);
  ASSERT_EQ(files.get_locations().size(), 2u);
  EXPECT_EQ(files.get_entry(9).kind, 2);

  // Renames: the old extension kept, separators and clashes refused.
  files.select_path(L"\\My Documents\\My Vocamo\\memo001.wav");
  files.finish_rename(L"talk.txt");
  EXPECT_TRUE(os::FileInfo(L"\\My Documents\\My Vocamo\\talk.wav").exists());
  EXPECT_EQ(files.get_selected_path(), L"\\My Documents\\My Vocamo\\talk.wav");
  // Each refusal says why, the file kept as it was.
  const std::wstring cannot = L"Rename|The file could not be renamed:\n\"talk.wav\"\n";
  const std::wstring bad_name = cannot +
                                L"A file name may not be \".\" or \"..\", nor hold a control character or any of "
                                L"\\ / : * ? \" < > |.|MessageOk";
  const std::wstring empty_name = cannot + L"The new name is empty.|MessageOk";
  const struct {
    std::wstring typed;
    std::wstring message;
  } refused[] = {
      {L"..\\escape", bad_name},
      {L"x/y", bad_name},
      {L"a:b", bad_name},
      {L".", bad_name},
      {L"...", bad_name},
      {L"a\x01b", bad_name},  // the system takes no control character
      {L"", empty_name},
      {L".mp3", empty_name},
      {std::wstring(250, L'n'), cannot + L"The new name is too long.|MessageOk"},
      {L"a", L"Rename|A file of this name exists already:\n\"a.wav\"|MessageOk"},
  };
  for (const auto& r : refused) {
    asked.clear();
    files.finish_rename(r.typed);
    EXPECT_EQ(asked, std::vector<std::wstring>{r.message}) << r.typed.size();
    EXPECT_TRUE(os::FileInfo(L"\\My Documents\\My Vocamo\\talk.wav").exists());
    EXPECT_EQ(files.get_selected_path(), L"\\My Documents\\My Vocamo\\talk.wav");
  }
  // A file gone behind the list's back.
  os::File(L"\\My Documents\\My Vocamo\\gone.wav", 1).write("RIFF", 4);
  files.refresh();
  files.select_path(L"\\My Documents\\My Vocamo\\gone.wav");
  ASSERT_TRUE(os::delete_file(L"\\My Documents\\My Vocamo\\gone.wav"));
  asked.clear();
  files.finish_rename(L"here");
  EXPECT_EQ(asked, std::vector<std::wstring>{
                       L"Rename|The file could not be renamed:\n\"gone.wav\"\nIt is no longer there.|MessageOk"});
  EXPECT_FALSE(os::FileInfo(L"\\My Documents\\My Vocamo\\here.wav").exists());
  files.select_path(L"\\My Documents\\My Vocamo\\talk.wav");
  asked.clear();
  files.finish_rename(L"TALK");  // the same name in other letters is no clash
  EXPECT_TRUE(asked.empty());

  // To the card and back; a refusal of the question moves nothing.
  std::wstring card;
  ASSERT_TRUE(files.get_location_folder(1, card));
  const std::wstring on_card = os::path_join(card, os::path_file_name(files.get_selected_path()));
  answers = {L"btnNo"};
  form->on_command(nullptr, L"Location_" + card);
  EXPECT_FALSE(os::FileInfo(on_card).exists());
  answers = {L"btnYes"};
  form->on_command(nullptr, L"Location_" + card);
  ASSERT_TRUE(os::FileInfo(on_card).exists());
  EXPECT_EQ(files.get_selected_path(), on_card);
  EXPECT_EQ(files.get_entry(files.get_selection()).kind, 2);
  asked.clear();
  form->on_command(nullptr, L"Location_" + card);  // already there: no question
  EXPECT_TRUE(asked.empty());
  answers = {L"btnYes"};
  form->on_command(nullptr, L"Location_\\My Documents\\My Vocamo");
  EXPECT_FALSE(os::FileInfo(on_card).exists());

  // Deleting the last row selects the new last row.
  files.set_selection(files.get_row_count() - 1);
  answers = {L"btnYes"};
  form->on_command(nullptr, L"Delete");
  EXPECT_EQ(files.get_row_count(), 2);
  EXPECT_EQ(files.get_selection(), 1);
  EXPECT_NE(asked.back().find(L"?|MessageYesNo"), std::wstring::npos);
}

// Files past 2 GB and 4 GB (sparse on the host, so they cost no disk): the
// list tells their whole size, and a move weighs it against the free space.
TEST_F(VocamoForm, TheListTellsTheSizeOfFilesPastTwoAndFourGigabytes) {
  const std::wstring folder = L"\\My Documents\\My Vocamo\\";
  os::create_directory_tree(folder);
  const struct {
    const wchar_t* name;
    std::uint64_t bytes;
    const wchar_t* shown;
  } files[] = {{L"big.wav", 2684354560ull, L"2560,0M"}, {L"huge.wav", 5368709120ull, L"5120,0M"}};
  for (const auto& f : files) {
    os::File(folder + f.name, 1);
    ASSERT_EQ(::truncate(host_of(device_, folder + f.name).c_str(), static_cast<off_t>(f.bytes)), 0);
  }
  auto form = make_form();
  for (const auto& f : files) {
    SCOPED_TRACE(testing::Message() << f.bytes);
    form->files().select_path(folder + f.name);
    form->on_command(nullptr, L"Refresh_list");
    EXPECT_EQ(form->files().get_selected_path(), folder + f.name);
    EXPECT_EQ(form->frame_text(L"frmSize"), f.shown);
  }
  // 2 GB free on the card: too little for the 5 GB file.
  ::setenv("DEVICE_STORAGE_CARD_FREE_BYTES", "2147483648", 1);
  std::wstring card;
  ASSERT_TRUE(form->files().get_location_folder(1, card));
  answers = {L"btnYes"};
  asked.clear();
  form->on_command(nullptr, L"Location_" + card);
  ::unsetenv("DEVICE_STORAGE_CARD_FREE_BYTES");
  EXPECT_EQ(asked.back(), L"Move file|There is not enough free space for this file.|MessageOk");
  EXPECT_TRUE(os::FileInfo(folder + L"huge.wav").exists());
}

// Record takes the first free name: one taken by a link that leads nowhere
// is passed over. With every name from 001 to 999 taken, Record says so and
// the form stays idle.
TEST_F(VocamoForm, RecordTakesTheNextFreeNameAndSaysWhenNoneIsLeft) {
  const std::wstring folder = L"\\My Documents\\My Vocamo\\";
  os::create_directory_tree(folder);
  const std::string nowhere = device_.HostPath("no-such-file.mp3");
  ASSERT_EQ(::symlink(nowhere.c_str(), host_of(device_, folder + L"memo001.mp3").c_str()), 0);
  auto form = make_form();
  form->on_command(nullptr, L"Folder_" + form->files().get_location_name(0));
  form->on_command(nullptr, L"MP3_low");
  asked.clear();
  form->on_command(nullptr, L"Record");
  EXPECT_TRUE(asked.empty()) << std::string(asked[0].begin(), asked[0].end());
  EXPECT_TRUE(form->record_session().is_recording());
  const std::wstring recording = form->files().get_selected_path();
  EXPECT_TRUE(os::paths_equal(recording, folder + L"memo002.mp3")) << std::string(recording.begin(), recording.end());
  form->on_command(nullptr, L"Stop");
  EXPECT_TRUE(os::FileInfo(folder + L"memo002.mp3").exists());
  struct stat link {};
  EXPECT_EQ(::lstat(host_of(device_, folder + L"memo001.mp3").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link is left as it was";
  EXPECT_NE(::access(nowhere.c_str(), F_OK), 0) << "nothing was made where it leads";

  for (int n = 1; n <= 999; ++n) {
    wchar_t name[32];
    std::swprintf(name, 32, L"memo%03d.wav", n);
    os::File(folder + name, 1);
  }
  form->on_command(nullptr, L"Refresh_list");
  const int rows = form->files().get_row_count();
  form->on_command(nullptr, L"WAV_low");
  for (const auto& [language, said] :
       {std::pair{L"English.lng", std::wstring(L"Record|Nothing can be recorded: all 999 names for new recordings are "
                                               L"taken. Rename, move or delete some recordings first.|MessageOk")},
        std::pair{L"Deutsch.lng",
                  std::wstring(L"Aufnahme|Es kann nichts aufgenommen werden: alle 999 Namen f\u00fcr neue Aufnahmen "
                               L"sind vergeben. Benennen, verschieben oder l\u00f6schen Sie zuerst einige "
                               L"Aufnahmen.|MessageOk")}}) {
    form->on_command(nullptr, L"Language_" + os::path_join(os::expand_path(L"%app_path%"), language));
    if (std::wstring(language) == L"Deutsch.lng") {
      // The German names begin otherwise: those are taken too.
      for (int n = 1; n <= 999; ++n) {
        wchar_t name[32];
        std::swprintf(name, 32, L"notiz%03d.wav", n);
        os::File(folder + name, 1);
      }
    }
    asked.clear();
    form->on_command(nullptr, L"Record");
    EXPECT_EQ(asked, std::vector<std::wstring>{said});
    EXPECT_FALSE(form->record_session().is_recording());
    EXPECT_TRUE(form->button(L"Record").get_visible_flag());
    EXPECT_FALSE(form->panel_record().get_visible_flag());
  }
  form->files().rebuild_rows();
  EXPECT_EQ(form->files().get_row_count(), rows + 999) << "only the German names were added";
}

TEST_F(VocamoForm, SettingsAreKeptAndADamagedFileKeepsWhatReadsWholeAndGoesAside) {
  {
    auto form = make_form();
    EXPECT_EQ(form->get_format(), 1);
    EXPECT_EQ(form->get_folder(), 1);
    EXPECT_EQ(form->get_screen_off(), 0);
    EXPECT_DOUBLE_EQ(form->panel_play().levels().volume().get_value(), 1.0);
    EXPECT_EQ(form->get_language_path(), L"%app_path%/English.lng");
    EXPECT_EQ(form->settings_state(), vocamo::SettingsState::missing);
    form->on_command(nullptr, L"WAV_high");
    form->on_command(nullptr, L"ScreenOff_30sec");
    form->panel_record().levels().volume().set_value(0.25);
    ASSERT_TRUE(form->save_settings(settings_path()));
  }
  const std::string saved = read_settings();
  EXPECT_NE(saved.find("Language=\"%app_path%/English.lng\" ScreenOff=\"2\" SelectedPath=\"\" Volume=\"1.000000\" "
                       "VasLevel=\"0.250000\" Boost=\"0\" Folder=\"1\" Format=\"5\""),
            std::string::npos)
      << saved;
  const std::string settings_host = this->settings_host();
  const std::string aside = settings_host + ".damaged";
  {
    auto form = make_form();
    EXPECT_EQ(form->settings_state(), vocamo::SettingsState::read);
    EXPECT_EQ(form->get_format(), 5);
    EXPECT_EQ(form->get_screen_off(), 2);
    EXPECT_DOUBLE_EQ(form->panel_record().levels().volume().get_value(), 0.25);
    ASSERT_TRUE(form->save_settings(settings_path()));
    EXPECT_FALSE(std::ifstream(aside).good());  // a whole file is not copied aside
  }

  // Each damage keeps every value that still reads whole and in range; the
  // damaged file goes aside as it was before the next save writes a whole
  // one, and a later save leaves that copy alone.
  const auto flipped = [&](const char* at, std::size_t offset, char bit) {
    std::string bytes = saved;
    bytes[saved.find(at) + offset] = static_cast<char>(bytes[saved.find(at) + offset] ^ bit);
    return bytes;
  };
  const struct {
    const char* damage;
    std::string bytes;
    int screen_off;
    double vas_level;
    int format;
  } table[] = {
      {"cut inside VasLevel", saved.substr(0, saved.find("VasLevel") + 12), 2, 0.0, 1},
      {"declaration's '<' flipped", flipped("<?xml", 0, 0x01), 2, 0.25, 5},
      {"Volume's quote flipped", flipped("Volume=", 7, 0x40), 2, 0.0, 1},
      {"ScreenOff's digit flipped", flipped("ScreenOff=", 11, 0x40), 0, 0.25, 5},
      {"Format's digit flipped out of range", flipped("Format=", 8, 0x02), 2, 0.25, 1},
      {"empty", "", 0, 0.0, 1},
      {"out of range", "<Settings Format=\"9\" ScreenOff=\"-1\" Folder=\"7\" Boost=\"-2147483648\"/>", 0, 0.0, 1},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.damage);
    std::remove(aside.c_str());
    std::ofstream(settings_host, std::ios::binary | std::ios::trunc) << row.bytes;
    {
      auto form = make_form();
      EXPECT_EQ(form->settings_state(), vocamo::SettingsState::damaged);
      EXPECT_EQ(form->get_screen_off(), row.screen_off);
      EXPECT_DOUBLE_EQ(form->panel_record().levels().volume().get_value(), row.vas_level);
      EXPECT_EQ(form->get_format(), row.format);
      EXPECT_EQ(form->get_folder(), 1);
      EXPECT_EQ(form->panel_record().boost()->index, 0);
      EXPECT_EQ(form->get_language_path(), L"%app_path%/English.lng");
      ASSERT_TRUE(form->save_settings(settings_path()));
      ASSERT_TRUE(form->save_settings(settings_path()));
    }
    std::ifstream copy(aside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), row.bytes);
    auto form = make_form();
    EXPECT_EQ(form->settings_state(), vocamo::SettingsState::read);
    EXPECT_EQ(form->get_format(), row.format);
  }
  std::remove(aside.c_str());
}

// A boost index past the selector's items is folded into them, and a
// volume or voice-activation level outside 0..1 is clamped by its bar: a
// hand-edited file holding them is read, not taken as damage, so nothing
// is copied aside or reset, and the next save holds the values taken.
// Values with no such rule (a text that is no number, a screen-off time,
// folder or format past its table) are damage as before.
TEST_F(VocamoForm, ABoostPastTheItemsFoldsAndALevelOutsideItsBarClampsWithoutDamage) {
  const std::string settings_host = this->settings_host();
  const std::string aside = settings_host + ".damaged";
  const struct {
    const char* attributes;
    int boost;
    double volume;
    double vas_level;
    bool damaged;
  } rows[] = {
      {"Boost=\"7\"", 3, 1.0, 0.0, false},
      {"Boost=\"4\"", 0, 1.0, 0.0, false},
      {"Boost=\"-1\"", 3, 1.0, 0.0, false},
      {"Boost=\"2147483647\"", 3, 1.0, 0.0, false},
      // Past the range of int: folded as exactly as any other number.
      {"Boost=\"2147483648\"", 0, 1.0, 0.0, false},
      {"Boost=\"99999999999\"", 3, 1.0, 0.0, false},
      {"Boost=\"-2147483649\"", 3, 1.0, 0.0, false},
      {"Volume=\"1.5\" VasLevel=\"-0.25\"", 0, 1.0, 0.0, false},
      {"Volume=\"-2\" VasLevel=\"7.5\"", 0, 0.0, 1.0, false},
      {"Volume=\"0.5\" VasLevel=\"0.75\" Boost=\"2\"", 2, 0.5, 0.75, false},
      // Past the range of a double, or infinite: clamped.
      {"Volume=\"1e999\" VasLevel=\"inf\"", 0, 1.0, 1.0, false},
      {"Volume=\"-inf\" VasLevel=\"-1e999\"", 0, 0.0, 0.0, false},
      // Blanks on either side of a number, a tab and a line end among them.
      {"Boost=\"3 \" Volume=\" 0.25\" VasLevel=\"&#9;0.5&#10;\"", 3, 0.25, 0.5, false},
      {"Boost=\" 1\" Volume=\"0.75 \"", 1, 0.75, 0.0, false},
      {"Boost=\"two\"", 0, 1.0, 0.0, true},
      {"Boost=\" \"", 0, 1.0, 0.0, true},
      {"Boost=\"3 1\"", 0, 1.0, 0.0, true},
      {"Volume=\"nan\"", 0, 1.0, 0.0, true},
      {"ScreenOff=\"5\"", 0, 1.0, 0.0, true},
      {"ScreenOff=\"99999999999\"", 0, 1.0, 0.0, true},
      {"Format=\"-99999999999\"", 0, 1.0, 0.0, true},
      {"Folder=\"2\"", 0, 1.0, 0.0, true},
      {"Format=\"6\"", 0, 1.0, 0.0, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.attributes);
    std::remove(aside.c_str());
    const std::string bytes = std::string("<Settings ") + row.attributes + "/>";
    std::ofstream(settings_host, std::ios::binary | std::ios::trunc) << bytes;
    {
      auto form = make_form();
      EXPECT_EQ(form->settings_state(), row.damaged ? vocamo::SettingsState::damaged : vocamo::SettingsState::read);
      EXPECT_EQ(form->panel_record().boost()->index, row.boost);
      EXPECT_DOUBLE_EQ(form->panel_play().levels().volume().get_value(), row.volume);
      EXPECT_DOUBLE_EQ(form->panel_record().levels().volume().get_value(), row.vas_level);
      ASSERT_TRUE(form->save_settings(settings_path()));
    }
    EXPECT_EQ(std::ifstream(aside).good(), row.damaged) << "copied aside";
    char values[96];
    std::snprintf(values, sizeof values, "Volume=\"%f\" VasLevel=\"%f\" Boost=\"%d\"", row.volume, row.vas_level,
                  row.boost);
    const std::string saved = read_settings();
    EXPECT_NE(saved.find(values), std::string::npos) << saved;
  }
  std::remove(aside.c_str());
}

// A settings file that is there but cannot be read is left as it is: a
// folder in its place (met by every user, root too), and a file its user
// may not read (root reads it all the same: that row is left out then).
TEST_F(VocamoForm, ASettingsFileThatCannotBeReadIsNeverWrittenOver) {
  const std::string settings_host = this->settings_host();
  const std::string kept = "<Settings Format=\"5\"/>";
  for (const bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "a folder" : "a file that may not be read");
    if (!folder && ::geteuid() == 0) continue;
    if (folder) {
      ASSERT_EQ(::mkdir(settings_host.c_str(), 0755), 0);
    } else {
      std::ofstream(settings_host, std::ios::binary) << kept;
      ASSERT_EQ(::chmod(settings_host.c_str(), 0200), 0);
    }
    {
      auto form = make_form();
      EXPECT_EQ(form->settings_state(), vocamo::SettingsState::unreadable);
      EXPECT_EQ(form->get_format(), 1);
      form->on_command(nullptr, L"WAV_high");
      EXPECT_FALSE(form->save_settings(settings_path()));
    }
    struct stat info {};
    ASSERT_EQ(::stat(settings_host.c_str(), &info), 0);
    EXPECT_EQ(S_ISDIR(info.st_mode), folder);
    EXPECT_FALSE(std::ifstream(settings_host + ".new").good());
    if (folder) {
      ::rmdir(settings_host.c_str());
    } else {
      ::chmod(settings_host.c_str(), 0644);
      EXPECT_EQ(read_settings(), kept);
      std::remove(settings_host.c_str());
    }
  }
}

// A save that cannot be written (a full device, a folder where its new file
// goes, a file where its folder should be, a read-only folder) fails, keeps
// the old file whole and says why; once it can be written, it is.
TEST_F(VocamoForm, ASettingsSaveThatFailsKeepsTheOldFileWholeAndSaysWhy) {
  const std::string settings_host = this->settings_host();
  const std::string folder = settings_host.substr(0, settings_host.rfind('/'));
  const std::string kept = "<?xml version=\"1.0\"?>\n<Settings Format=\"4\"/>\n";
  const std::wstring not_saved = L"Warning|The settings could not be saved: the settings file cannot be written.\n";
  struct Row {
    const char* damage;
    std::function<bool()> make;  // false: not on this machine
    std::function<void()> undo;
    const wchar_t* why;
  };
  const Row rows[] = {
      {"a full device", [] { return ::setenv("DEVICE_FREE_BYTES", "0", 1) == 0; },
       [] { ::unsetenv("DEVICE_FREE_BYTES"); }, L"The memory is full."},
      {"a folder in the new file's place",
       [&] {
         return ::mkdir((settings_host + ".new").c_str(), 0755) == 0 &&
                static_cast<bool>(std::ofstream(settings_host + ".new/inside") << "x");
       },
       [&] {
         std::remove((settings_host + ".new/inside").c_str());
         ::rmdir((settings_host + ".new").c_str());
       },
       L"Something else stands in the place of the file."},
      {"a file in the folder's place",
       [&] {
         std::remove(settings_host.c_str());
         return ::rmdir(folder.c_str()) == 0 && static_cast<bool>(std::ofstream(folder) << "x");
       },
       [&] {
         std::remove(folder.c_str());
         ::mkdir(folder.c_str(), 0755);
         std::ofstream(settings_host, std::ios::binary) << kept;
       },
       L"A file stands where its folder should be."},
      // Root writes every folder whatever its permissions: that row needs
      // another user.
      {"a read-only folder", [&] { return ::geteuid() != 0 && ::chmod(folder.c_str(), 0555) == 0; },
       [&] { ::chmod(folder.c_str(), 0755); }, L"The file or its folder is read-only or protected."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.damage);
    std::ofstream(settings_host, std::ios::binary | std::ios::trunc) << kept;
    auto form = make_form();
    EXPECT_EQ(form->get_format(), 4);
    form->on_command(nullptr, L"WAV_high");
    if (!row.make()) {
      std::printf("%s cannot be made here: its row is left out\n", row.damage);
      continue;
    }
    asked.clear();
    EXPECT_TRUE(form->can_close());
    row.undo();
    EXPECT_EQ(asked, std::vector<std::wstring>{not_saved + row.why + L"|MessageOk"});
    EXPECT_EQ(read_settings(), kept);
    EXPECT_FALSE(std::ifstream(settings_host + ".new").good());
    // Once it can be written, it is.
    EXPECT_TRUE(form->save_settings(settings_path()));
    EXPECT_NE(read_settings().find("Format=\"5\""), std::string::npos);
  }
}

// Each damaged settings file goes aside as the start finds it, under a name
// of its own: a copy kept before is never written over (one of the same
// bytes is the copy), a name taken by anything else is passed over, and
// where no copy can be made the damaged file is not written over.
TEST_F(VocamoForm, EachDamagedSettingsFileIsKeptAsideAndNoCopyIsWrittenOver) {
  const std::string host = settings_host();
  ASSERT_EQ(::mkdir((host + ".damaged.3").c_str(), 0755), 0);
  const struct {
    const char* damage;
    std::string bytes;
    const char* copy;  // "": none made
  } table[] = {
      {"first", "<Settings Format=\"9", ".damaged"},
      {"second", "<Settings ScreenOff=\"2\" Fo", ".damaged.2"},
      {"third, past a folder of the next name", "<Settings Boost", ".damaged.4"},
      {"the first again", "<Settings Format=\"9", ".damaged"},
      {"on a full device", "<Settings Volume=\"0.5", ""},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.damage);
    std::ofstream(host, std::ios::binary | std::ios::trunc) << row.bytes;
    const bool full = *row.copy == 0;
    if (full) ::setenv("DEVICE_FREE_BYTES", "0", 1);
    auto form = make_form();
    EXPECT_EQ(form->settings_state(), vocamo::SettingsState::damaged);
    const std::string copy = *row.copy == 0 ? std::string() : host + row.copy;
    EXPECT_EQ(form->damaged_copy().empty(), copy.empty());
    EXPECT_EQ(form->save_settings(settings_path()), !full);
    ::unsetenv("DEVICE_FREE_BYTES");
    if (full) {
      EXPECT_EQ(read_settings(), row.bytes) << "written over without a copy";
    } else {
      std::ifstream kept(copy, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), row.bytes);
    }
  }
  // Every copy still holds the damage it was made of.
  const std::pair<const char*, const char*> copies[] = {{".damaged", "<Settings Format=\"9"},
                                                        {".damaged.2", "<Settings ScreenOff=\"2\" Fo"},
                                                        {".damaged.4", "<Settings Boost"}};
  for (const auto& [name, bytes] : copies) {
    std::ifstream kept(host + name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), bytes) << name;
  }
  struct stat info {};
  EXPECT_EQ(::stat((host + ".damaged.5").c_str(), &info), -1) << "a copy of the same bytes again";
}

// A language file that gives no text (empty, only a comment, a UTF-16
// mark and nothing after it) is used and shows English, as the settings
// keep it. One that cannot be decoded (a byte more or less, cut at an odd
// length, garbage) is refused as a missing one or a folder in its place
// is: English is used, never the bare keys. A file that lacks texts (cut
// at a line's end) gives its own and English for the rest; the German
// source in UTF-8 reads whole.
TEST_F(VocamoForm, AnEmptyDamagedOrUnreadableLanguageFileFallsBackToEnglish) {
  std::string german;
  {
    std::ifstream in(std::string(VO_DATA_DIR) + "/Deutsch.lng", std::ios::binary);
    german.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string source;
  {
    std::ifstream in(std::string(VO_RESOURCES_DIR) + "/languages/Deutsch.txt", std::ios::binary);
    source.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string garbage;
  for (std::uint32_t i = 0, seed = 7; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    garbage.push_back(static_cast<char>(seed >> 16));
  }
  // The German file up to the end of its line of "Menu_Refresh_list": its
  // first texts, whole.
  std::string line_end;
  for (const char c : std::string("Liste aktualisieren\n")) line_end += std::string{c, '\0'};
  ASSERT_NE(german.find(line_end), std::string::npos);
  const std::string first_lines = german.substr(0, german.find(line_end) + line_end.size());
  const struct {
    const char* name;
    std::string bytes;      // "\x01": a folder in its place; "\x02": none
    const wchar_t* record;  // the soft key's caption
    bool kept;              // the language the settings keep
  } table[] = {
      {"Empty", "", L"Record", true},
      {"Comments", "// nothing yet\r\n\r\n", L"Record", true},
      {"Mark", "\xFF\xFE", L"Record", true},
      {"Folder", "\x01", L"Record", false},
      {"Missing", "\x02", L"Record", false},
      {"OneByteMore", german + "x", L"Record", false},
      {"OneByteLess", german.substr(0, german.size() - 1), L"Record", false},
      {"CutOdd", german.substr(0, german.size() / 3 | 1), L"Record", false},
      {"Garbage", garbage, L"Record", false},
      {"FirstLines", first_lines, L"Aufnahme", true},
      {"Utf8", source, L"Aufnahme", true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const std::string host = std::string("My Documents/") + row.name + ".lng";
    if (row.bytes == "\x01") {
      ASSERT_EQ(::mkdir(device_.HostPath(host).c_str(), 0755), 0);
    } else if (row.bytes != "\x02") {
      device_.WriteHostFile(host, row.bytes);
    }
    const std::string language = std::string("\\My Documents\\") + row.name + ".lng";
    const std::wstring wide(language.begin(), language.end());
    const bool taken = std::wstring(row.record) != L"Record";
    std::ofstream(settings_host(), std::ios::trunc) << "<Settings Language=\"" << language << "\"/>";
    for (const bool from_the_menu : {false, true}) {
      SCOPED_TRACE(from_the_menu ? "chosen from the menu" : "read from the settings");
      auto form = make_form();
      if (from_the_menu) {
        form->on_command(nullptr, L"Language_%app_path%/Deutsch.lng");
        EXPECT_EQ(form->translate(L"Warning"), L"Warnung");
        form->on_command(nullptr, L"Language_" + wide);
      }
      EXPECT_EQ(form->get_language_path(), row.kept ? wide : std::wstring(L"%app_path%/English.lng"));
      skinner::MenuItem item;
      form->button(L"Record").get_menu_item(item);
      EXPECT_EQ(item.caption, row.record);
      EXPECT_EQ(form->translate(L"Menu_Refresh_list"), taken ? L"Liste aktualisieren" : L"Refresh list");
      // Past the file's end, English: never a key's name.
      EXPECT_EQ(form->translate(L"Menu_Exit"), std::string(row.name) == "Utf8" ? L"Beenden" : L"Exit");
      EXPECT_EQ(
          skinner::Properties::translate(form->settings_skin(), L"Sorry_settings_not_saved"),
          std::string(row.name) == "Utf8"
              ? L"Die Einstellungen ließen sich nicht speichern: die Einstellungsdatei lässt sich nicht schreiben."
              : L"The settings could not be saved: the settings file cannot be written.");
      EXPECT_EQ(form->frame_text(L"frmFolder"),
                taken && std::string(row.name) == "Utf8" ? L"Meine Aufnahmen" : L"My Vocamo");
    }
  }
}

TEST_F(VocamoForm, MainMenuListsItsChoicesWithTheCurrentOnesChecked) {
  auto form = make_form();
  skinner::MenuItem popup;
  form->button(L"Menu").get_menu_item(popup);
  popup.items.clear();
  form->get_menu_manager().fill_popup(popup);
  std::vector<std::wstring> commands;
  for (const auto& item : popup.items) commands.push_back(item.command);
  const std::vector<std::wstring> expected = {L"Refresh_list", L"ScreenOff", L"Folder", L"Recording_format",
                                              L"Language",     L"About",     L"Exit"};
  EXPECT_EQ(commands, expected);
  const auto submenu = [&](const std::wstring& command) {
    std::vector<std::pair<std::wstring, bool>> out;
    for (const auto& item : popup.items)
      if (item.command == command)
        for (const auto& sub : item.items) out.emplace_back(sub.command, sub.checked);
    return out;
  };
  const auto folders = submenu(L"Folder");
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0].first, L"Folder_Main memory");
  EXPECT_FALSE(folders[0].second);
  EXPECT_TRUE(folders[1].second);
  EXPECT_TRUE(submenu(L"Recording_format")[1].second);
  bool english_checked = false;
  for (const auto& [command, checked] : submenu(L"Language"))
    if (command.find(L"English.lng") != std::wstring::npos) english_checked = checked;
  EXPECT_TRUE(english_checked);
  form->on_command(nullptr, folders[0].first);
  EXPECT_EQ(form->get_folder(), 0);
  form->on_command(nullptr, folders[1].first);
  EXPECT_EQ(form->get_folder(), 1);
}

// Puts the host's clock back however a test on the virtual clock ends.
struct RealClockAfter {
  RealClockAfter() = default;
  RealClockAfter(const RealClockAfter&) = delete;
  RealClockAfter& operator=(const RealClockAfter&) = delete;
  ~RealClockAfter() { ce::testing::UseRealClock(); }
};

// A WAV recording of the signal in the main memory's recordings folder.
void put_recording(const std::wstring& name, double seconds) {
  os::create_directory_tree(L"\\My Documents\\My Vocamo");
  std::vector<std::uint8_t> samples;
  for (double v : reference(8000, seconds)) {
    const auto s = static_cast<std::int16_t>(std::lround(v * 32767));
    samples.push_back(static_cast<std::uint8_t>(s & 0xFF));
    samples.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
  }
  const auto wav = ce::testing::MakeWav({1, 8000, 16}, samples);
  os::File file(L"\\My Documents\\My Vocamo\\" + name, 1);
  file.write(wav.data(), static_cast<std::uint32_t>(wav.size()));
}

// A person's close (the window's close, Menu > Exit) that cannot keep what
// it writes says so over the main form, which still shows, the recorder's
// message form drawn over it: the settings (a folder where their new file
// goes), a rename under way (a folder of the new name), a recording finished
// on a full card (nothing of it could be written: no file stays). The old
// file stays whole, and the close goes on once the person has read it.
TEST_F(VocamoForm, APersonsCloseSaysWhatItCouldNotKeepOverTheFormStillShowing) {
  const std::string host = settings_host();
  const std::string kept_settings = "<?xml version=\"1.0\"?>\n<Settings Format=\"1\"/>\n";
  put_recording(L"memo001.wav", 1);
  const std::string recording = device_.ReadHostFile("My Documents/My Vocamo/memo001.wav");
  struct Row {
    const char* file;
    std::function<void(vocamo::FormMain&)> reach;  // the state the close finds
    std::wstring said;
  };
  const Row rows[] = {
      {"settings",
       [&](vocamo::FormMain&) {
         ASSERT_EQ(::mkdir((host + ".new").c_str(), 0755), 0);
         std::ofstream(host + ".new/inside") << "x";
       },
       L"Warning|The settings could not be saved: the settings file cannot be written.\nSomething else stands in "
       L"the place of the file.|MessageOk"},
      {"rename",
       [&](vocamo::FormMain& form) {
         ASSERT_EQ(::mkdir(device_.HostPath("My Documents/My Vocamo/fresh.wav").c_str(), 0755), 0);
         form.files().select_path(L"\\My Documents\\My Vocamo\\memo001.wav");
         form.on_command(nullptr, L"Rename");
         form.files().get_edit().set_text(L"fresh");
       },
       L"Rename|A file of this name exists already:\n\"fresh.wav\"|MessageOk"},
      {"recording",
       [&](vocamo::FormMain& form) {
         // The writer gathers frames for over half a second: paused after
         // 300 ms of the platform's virtual clock, which no load stretches,
         // nothing has reached the file before the close.
         ::setenv("DEVICE_STORAGE_CARD_FREE_BYTES", "0", 1);
         form.on_command(nullptr, L"Folder_Storage Card");
         form.on_command(nullptr, L"MP3_middle");
         ce::testing::UseVirtualClock(0, ce::testing::kStart2010);
         form.on_command(nullptr, L"Record");
         ASSERT_TRUE(form.record_session().is_recording());
         ce::testing::AdvanceClock(300);
         form.on_command(nullptr, L"Pause");
       },
       L"Record|The recording could not be written to its end (the memory may be full):\n\"memo001.mp3\"|"
       L"MessageOk"},
  };
  const RealClockAfter real_clock_after;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    ce::testing::UseRealClock();
    std::ofstream(host, std::ios::binary | std::ios::trunc) << kept_settings;
    auto form = make_form();
    form->load_properties();
    form->set_active(true);
    pump(*form);
    row.reach(*form);
    pump(*form);
    UpdateWindow(form->get_window());
    // The main form's folder bar, above where a message shows.
    RECT main{};
    GetWindowRect(form->get_window(), &main);
    const auto bar = [&] {
      std::vector<COLORREF> out;
      for (int x = main.left; x < main.right; ++x) out.push_back(ce::testing::ScreenPixel(x, main.top + 10));
      return out;
    };
    const std::vector<COLORREF> bar_before = bar();
    bool shown_over_the_form = false;
    std::vector<std::wstring> said;
    form->ask = [&](const std::wstring& title, const std::wstring& text, const std::wstring& form_name) {
      said.push_back(title + L"|" + text + L"|" + form_name);
      // As a person sees it: the message form drawn over the main form,
      // whose window still shows.
      vocamo::FormMessage message(form.get(), &form->settings_skin(), title, text, form_name);
      message.load_properties();
      pump(message);
      RECT at{};
      GetWindowRect(message.get_window(), &at);
      const COLORREF caption = ce::testing::ScreenPixel((at.left + at.right) / 2, at.top + 5);
      shown_over_the_form = IsWindowVisible(form->get_window()) && IsWindowVisible(message.get_window()) &&
                            GetRValue(caption) < 100 && GetBValue(caption) > 100 && bar() == bar_before;
      return std::wstring(L"btnOk");
    };
    form->close();
    EXPECT_EQ(said, std::vector<std::wstring>{row.said});
    EXPECT_TRUE(shown_over_the_form);
    EXPECT_FALSE(IsWindowVisible(form->get_window())) << "the close went on";
    form.reset();
    ::unsetenv("DEVICE_STORAGE_CARD_FREE_BYTES");
    // The old files whole; no recording that holds nothing.
    EXPECT_EQ(read_settings().find("<Settings Format=\"1\"/>") != std::string::npos,
              std::string(row.file) == "settings");
    EXPECT_EQ(device_.ReadHostFile("My Documents/My Vocamo/memo001.wav"), recording);
    EXPECT_FALSE(os::FileInfo(L"\\Storage Card\\My Documents\\My Vocamo\\memo001.mp3").exists());
    EXPECT_EQ(vocamo::read_unfinished(vocamo::kUnfinishedMarker), L"");
    ::rmdir(device_.HostPath("My Documents/My Vocamo/fresh.wav").c_str());
    std::remove((host + ".new/inside").c_str());
    ::rmdir((host + ".new").c_str());
  }
}

// The soft keys the shell's bar shows for the form, left then right.
std::vector<std::wstring> soft_keys(vocamo::FormMain& form) {
  PostMessageW(form.get_window(), WM_NULL, 0, 0);
  pump(form);
  std::vector<std::wstring> out;
  const auto* bar = dynamic_cast<skinner::MenuManagerImplPocket*>(&form.get_impl().get_menu_manager());
  if (bar == nullptr) return out;
  for (const auto& button :
       ce::testing::MenuBarButtons(bar->get_bar()).value_or(std::vector<ce::testing::MenuBarButton>{}))
    if (!button.hidden) out.push_back(button.caption);
  return out;
}

enum class Running { Idle, Playing, PlayingPaused, Recording, RecordingPaused };

const char* name_of(Running state) {
  switch (state) {
    case Running::Idle:
      return "idle";
    case Running::Playing:
      return "playing";
    case Running::PlayingPaused:
      return "playing, paused";
    case Running::Recording:
      return "recording";
    default:
      return "recording, paused";
  }
}

// What runs, and that the screen shows it and nothing else: the panel of
// what runs, the soft keys, the list, and the display's title naming the
// file that plays or records.
void expect_shows(vocamo::FormMain& form, Running state, const std::string& where) {
  SCOPED_TRACE(where);
  const bool playing = state == Running::Playing || state == Running::PlayingPaused;
  const bool recording = state == Running::Recording || state == Running::RecordingPaused;
  const bool paused = state == Running::PlayingPaused || state == Running::RecordingPaused;
  ASSERT_EQ(form.play_session().is_playing(), playing);
  ASSERT_EQ(form.record_session().is_recording(), recording);
  EXPECT_EQ(form.is_paused(), paused);
  EXPECT_EQ(form.panel_play().get_visible_flag(), playing);
  EXPECT_EQ(form.panel_record().get_visible_flag(), recording);
  EXPECT_EQ(form.files().get_enabled_flag(), !playing && !recording);
  const std::vector<std::wstring> idle_keys{L"Record", L"Menu"};
  const std::vector<std::wstring> running_keys{L"Stop", paused ? L"Resume" : L"Pause"};
  EXPECT_EQ(soft_keys(form), playing || recording ? running_keys : idle_keys);
  if (playing || recording) {
    EXPECT_FALSE(form.update_display());
    ASSERT_TRUE(!playing || form.play_session().chain() != nullptr);
    vocamo::PanelMedia& panel = playing ? static_cast<vocamo::PanelMedia&>(form.panel_play()) : form.panel_record();
    const std::wstring file = playing ? os::path_file_name(form.play_session().chain()->get_title())
                                      : os::path_file_name(form.files().get_selected_path());
    EXPECT_EQ(panel.display().title().get_text(), file);
    EXPECT_NE(file, L"");
  }
}

TEST_F(VocamoForm, EveryCommandInEveryStateLeavesTheScreenShowingWhatRuns) {
  for (const wchar_t* name : {L"b1.wav", L"b2.wav", L"b3.wav"}) put_recording(name, 20);
  auto form = make_form();
  form->load_properties();
  form->on_command(nullptr, L"WAV_low");
  pump(*form);
  const auto reach = [&](Running state) {
    form->on_command(nullptr, L"Stop");
    form->files().select_path(L"\\My Documents\\My Vocamo\\b2.wav");
    if (state == Running::Playing || state == Running::PlayingPaused) form->on_command(nullptr, L"Play");
    if (state == Running::Recording || state == Running::RecordingPaused) {
      form->on_command(nullptr, L"Record");
      // Long enough that Play, which plays it, is still playing when looked at.
      Sleep(1500);
    }
    if (state == Running::PlayingPaused || state == Running::RecordingPaused) form->on_command(nullptr, L"Pause");
  };
  using R = Running;
  const std::vector<std::wstring> commands = {L"Play", L"Record", L"Pause", L"Resume", L"Stop", L"Prev", L"Next"};
  const struct {
    Running from;
    Running after[7];  // in the order of `commands`
  } table[] = {
      {R::Idle, {R::Playing, R::Recording, R::Idle, R::Idle, R::Idle, R::Playing, R::Playing}},
      {R::Playing, {R::Playing, R::Recording, R::PlayingPaused, R::PlayingPaused, R::Idle, R::Playing, R::Playing}},
      {R::PlayingPaused, {R::Playing, R::Recording, R::Playing, R::Playing, R::Idle, R::Playing, R::Playing}},
      {R::Recording,
       {R::Playing, R::Recording, R::RecordingPaused, R::RecordingPaused, R::Idle, R::Recording, R::Recording}},
      {R::RecordingPaused,
       {R::Playing, R::Recording, R::Recording, R::Recording, R::Idle, R::RecordingPaused, R::RecordingPaused}},
  };
  for (const auto& row : table) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const std::string where =
          std::string(name_of(row.from)) + ", then " + std::string(commands[c].begin(), commands[c].end());
      reach(row.from);
      expect_shows(*form, row.from, where + " (before)");
      form->on_command(nullptr, commands[c]);
      expect_shows(*form, row.after[c], where);
    }
  }
  // Stepping from the middle row plays its neighbours; past the ends it stops.
  reach(R::Playing);
  form->on_command(nullptr, L"Next");
  EXPECT_EQ(os::path_file_name(form->play_session().chain()->get_title()), L"b3.wav");
  reach(R::Playing);
  form->on_command(nullptr, L"Prev");
  EXPECT_EQ(os::path_file_name(form->play_session().chain()->get_title()), L"b1.wav");
  form->on_command(nullptr, L"Prev");
  expect_shows(*form, R::Idle, "prev before the first row");

  // As a person does it: Up to the display panel, then Left and Right,
  // during a recording: it goes on, its name and running clock on show.
  reach(R::Recording);
  const std::wstring recording = form->files().get_selected_path();
  for (UINT key : {VK_UP, VK_LEFT, VK_RIGHT}) {
    PostMessageW(form->get_window(), WM_KEYDOWN, key, 0);
    PostMessageW(form->get_window(), WM_KEYUP, key, 0);
    pump(*form);
  }
  Sleep(1200);
  expect_shows(*form, R::Recording, "keys during a recording");
  EXPECT_EQ(form->files().get_selected_path(), recording);
  EXPECT_NE(form->panel_record().display().clock().get_text(), vocamo::format_duration(0));
  form->on_command(nullptr, L"Stop");
}

// The pixels of a control of the form as the screen shows them.
std::vector<COLORREF> pixels_of(skinner::Form& form, const wchar_t* name) {
  std::vector<COLORREF> out;
  for (skinner::Control* child : form.get_children()) {
    if (child->get_name() != name) continue;
    const skinner::Rect rect = child->get_rect();
    const skinner::Point at = form.get_window_position();
    for (int y = rect.y; y < rect.y + rect.height; ++y)
      for (int x = rect.x; x < rect.x + rect.width; ++x) out.push_back(ce::testing::ScreenPixel(at.x + x, at.y + y));
  }
  return out;
}

int count_changed(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
  int changed = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) changed += a[i] != b[i] ? 1 : 0;
  return changed;
}

TEST_F(VocamoForm, RefreshListShowsTheDateAndSizeOfTheSelectedRowAnew) {
  auto form = make_form();
  form->load_properties();
  form->set_active(true);
  pump(*form);
  // An empty list at first, then a file found by the refresh on the row
  // already selected, then that file grown: each time the frames show it.
  std::vector<COLORREF> date = pixels_of(*form, L"frmDate");
  std::vector<COLORREF> size = pixels_of(*form, L"frmSize");
  ASSERT_FALSE(date.empty());
  for (double seconds : {1.0, 3.0}) {
    SCOPED_TRACE(seconds);
    put_recording(L"memo001.wav", seconds);
    form->on_command(nullptr, L"Refresh_list");
    pump(*form);
    EXPECT_EQ(form->files().get_selection(), 0);
    EXPECT_EQ(
        form->frame_text(L"frmSize"),
        vocamo::format_size(static_cast<std::int32_t>(os::FileInfo(form->files().get_selected_path()).get_size())));
    const std::vector<COLORREF> date_now = pixels_of(*form, L"frmDate");
    const std::vector<COLORREF> size_now = pixels_of(*form, L"frmSize");
    if (seconds == 1.0) {
      EXPECT_GT(count_changed(date, date_now), 20) << "no date shown";
    }
    EXPECT_GT(count_changed(size, size_now), 10) << "no new size shown";
    date = date_now;
    size = size_now;
  }
}

// The skin file's bytes.
std::string read_whole(const std::wstring& path) {
  os::File in(path, 0);
  std::string whole(in.get_size(), '\0');
  EXPECT_EQ(in.read(whole.data(), static_cast<std::uint32_t>(whole.size())), whole.size());
  return whole;
}

// Every member of a skin archive, name and bytes; empty for no archive.
std::vector<std::pair<std::wstring, std::string>> archive_members(const std::wstring& path) {
  std::vector<std::pair<std::wstring, std::string>> out;
  liba::ZipFile zip(path);
  for (std::wstring name = zip.next_entry(); !name.empty(); name = zip.next_entry()) {
    std::string bytes(zip.get_size(), '\0');
    bytes.resize(zip.read(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    out.emplace_back(name, bytes);
  }
  return out;
}

// A damaged or short skin, default or settings, is refused at the start
// with the warning for it, and the program ends (0) without writing the
// settings: never a form that a failed lookup ends later.
TEST_F(VocamoForm, AnEmptyOrDamagedSkinIsRefusedAtTheStart) {
  // The program's folder copied (its skins and language), a skin then
  // spoilt.
  const std::string folder =
      copy_program_folder({L"\\skins\\default\\default.skin", L"\\skins\\settings\\settings.skin", L"\\English.lng"});
  ::setenv("DEVICE_PROGRAM_FOLDER", folder.c_str(), 1);
  for (const char* name : {"settings", "default"}) {
    SCOPED_TRACE(name);
    const std::string skin_file = folder + "/skins/" + name + "/" + name + ".skin";
    const std::string whole =
        read_whole(os::expand_path(L"%app_path%/skins/") + std::wstring(name, name + std::strlen(name)) + L"/" +
                   std::wstring(name, name + std::strlen(name)) + L".skin");
    ASSERT_GT(whole.size(), 9000u);
    std::string flipped = whole;
    for (std::size_t at = 2000; at < 9000; at += 7) flipped[at] = static_cast<char>(flipped[at] ^ 0xFF);
    const std::string said_wanted =
        std::strcmp(name, "settings") == 0
            ? "Warning: Settings skin not found or it is incompatible with this version of Vocamo"
            : "Warning: Default skin not found or it is incompatible with this version of Vocamo";
    for (const std::string& spoilt :
         {std::string(), std::string("not a skin at all"), whole.substr(0, 200), whole.substr(0, 8000), flipped}) {
      SCOPED_TRACE(spoilt.size());
      std::ofstream(skin_file, std::ios::binary | std::ios::trunc) << spoilt;
      // A start that took the skin would run its form: the quit waiting in
      // the queue ends it, so the test fails instead of waiting for ever.
      PostQuitMessage(0);
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(vocamo::run_recorder(nullptr, L""), 0);
      const std::string said = ::testing::internal::GetCapturedStderr();
      MSG quit{};
      while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
      EXPECT_NE(said.find(said_wanted), std::string::npos) << said;
      EXPECT_TRUE(read_settings().empty());
    }
    std::ofstream(skin_file, std::ios::binary | std::ios::trunc) << whole;
  }
  ::setenv("DEVICE_PROGRAM_FOLDER", VO_DATA_DIR, 1);
  // The program's window class goes with the program, as at its end.
  UnregisterClassW(L"SkinnerClass_Vocamo", nullptr);
}

// A skin whole as an archive but without one of its pictures, one that many
// panels of the main form draw: the start says so in one message box, and
// the program ends.
TEST_F(VocamoForm, APictureMissingFromTheSkinIsSaidOnce) {
  const std::string folder = copy_program_folder({L"\\skins\\settings\\settings.skin", L"\\English.lng"});
  std::vector<std::pair<std::string, std::string>> kept;
  int panels = 0;
  for (const auto& [name, bytes] : archive_members(os::expand_path(L"%app_path%/skins/default/default.skin"))) {
    if (name == L"panel.bmp") {
      ++panels;
      continue;
    }
    kept.emplace_back(std::string(name.begin(), name.end()), bytes);
  }
  ASSERT_EQ(panels, 1);
  std::ofstream(folder + "/skins/default/default.skin", std::ios::binary) << skinc::StoredZip(kept);
  ::setenv("DEVICE_PROGRAM_FOLDER", folder.c_str(), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(vocamo::run_recorder(nullptr, L""), 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  ::setenv("DEVICE_PROGRAM_FOLDER", VO_DATA_DIR, 1);
  UnregisterClassW(L"SkinnerClass_Vocamo", nullptr);
  std::size_t boxes = 0;
  for (std::size_t at = said.find("Picture not loaded"); at != std::string::npos;
       at = said.find("Picture not loaded", at + 1))
    ++boxes;
  EXPECT_EQ(boxes, 1u) << said;
  EXPECT_NE(said.find("Picture not loaded: name=panel\n"), std::string::npos) << said;
}

// Bits flipped anywhere in the recorder's own skins: the start's check
// refuses the file, or takes it with exactly the members (skin image and
// pictures) of the undamaged one.
TEST_F(VocamoForm, AFlipAnywhereInTheRecordersSkinsIsRefusedOrHarmless) {
  const skinner::Point screen = skinner::get_screen_size();
  for (const wchar_t* name : {L"default", L"settings"}) {
    const std::wstring source = os::expand_path(L"%app_path%/skins/") + name + L"/" + name + L".skin";
    const std::string whole = read_whole(source);
    const auto members = archive_members(source);
    ASSERT_GT(members.size(), 2u);
    const std::wstring copy = L"\\flipped.skin";
    int refused = 0;
    int taken = 0;
    // The first member's header byte by byte, every 13th byte of the
    // directory and end record, and every 499th between.
    std::vector<std::size_t> positions;
    for (std::size_t at = 0; at < 64; ++at) positions.push_back(at);
    for (std::size_t at = 64; at + 1500 < whole.size(); at += 499) positions.push_back(at);
    for (std::size_t at = whole.size() > 1500 ? whole.size() - 1500 : 0; at < whole.size(); at += 13)
      positions.push_back(at);
    positions.push_back(whole.size() - 1);
    for (const std::size_t at : positions) {
      std::string damaged = whole;
      damaged[at] = static_cast<char>(damaged[at] ^ 0x41);
      {
        os::File out(copy, 1);
        out.write(damaged.data(), static_cast<std::uint32_t>(damaged.size()));
      }
      skinner::Properties skin;
      skin.reset(new skinner::PropertiesImpl(copy, L"", screen));
      const bool usable = std::wstring(name) == L"default" ? vocamo::is_main_skin(skin, screen)
                                                           : vocamo::is_settings_skin(skin, screen);
      if (!usable) {
        ++refused;
      } else {
        ++taken;
        EXPECT_EQ(archive_members(copy), members) << "a flip at " << at << " was taken in";
      }
    }
    EXPECT_GT(refused, 0);
    std::printf("%ls: %d flips refused, %d harmless ones taken\n", name, refused, taken);
  }
}

TEST_F(VocamoForm, AFullDeviceEndsTheRecordingSaysSoAndLeavesNoFileWithoutSound) {
  // Room for nothing, then for about two seconds of sound: the recording
  // ends by itself, the person is told, and only a file with sound stays.
  const struct {
    const char* free_bytes;
    bool file_stays;
  } table[] = {{"0", false}, {"40000", true}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.free_bytes);
    ::setenv("DEVICE_STORAGE_CARD_FREE_BYTES", row.free_bytes, 1);
    auto form = make_form();
    form->on_command(nullptr, L"WAV_low");
    const int rows = form->files().get_row_count();
    asked.clear();
    form->on_command(nullptr, L"Record");
    ASSERT_TRUE(form->record_session().is_recording());
    const std::wstring path = form->files().get_selected_path();
    for (int i = 0; i < 100 && form->record_session().is_recording(); ++i) {
      Sleep(100);
      form->on_timer(form->get_refresh_timer());
    }
    EXPECT_FALSE(form->record_session().is_recording());
    EXPECT_TRUE(form->button(L"Record").get_visible_flag());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              L"Record|The recording was stopped: it could not be written. The memory may be full.|MessageOk");
    EXPECT_EQ(os::FileInfo(path).exists(), row.file_stays);
    EXPECT_EQ(form->files().get_row_count(), rows + (row.file_stays ? 1 : 0));
    if (row.file_stays) {
      EXPECT_FALSE(decode(host_of(device_, path)).empty());
    }
    os::delete_file(path);
    ::unsetenv("DEVICE_STORAGE_CARD_FREE_BYTES");
  }
}

// Every text a person meets: the main form with its bar, menus and list
// menu, the about box, both message forms, and the messages the recorder
// gives (no microphone, a full card, no space for a move, the warnings of
// the start). `drawn` gets the screen's pixels where the forms draw their
// texts: the main form's folder caption, the about box's makers and each
// message form's text.
std::vector<std::wstring> every_text(vocamo::FormMain& form, PopupAnswer& popups, std::vector<std::wstring>& asked,
                                     std::deque<std::wstring>& answers, std::vector<std::vector<COLORREF>>& drawn) {
  std::vector<std::wstring> out;
  const auto title_of = [](HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return std::wstring(text);
  };
  const auto texts_of = [&](skinner::Form& shown) {
    shown.load_properties();
    PostMessageW(shown.get_window(), WM_NULL, 0, 0);
    pump(shown);
    out.push_back(L"title:" + title_of(shown.get_window()));
    for (skinner::Control* child : shown.get_children()) {
      if (auto* button = dynamic_cast<skinner::ControlButton*>(child)) out.push_back(button->get_text());
      if (auto* frame = dynamic_cast<skinner::ControlFrame*>(child)) out.push_back(frame->get_text());
    }
    const auto* bar = dynamic_cast<skinner::MenuManagerImplPocket*>(&shown.get_impl().get_menu_manager());
    if (bar != nullptr)
      for (const auto& key :
           ce::testing::MenuBarButtons(bar->get_bar()).value_or(std::vector<ce::testing::MenuBarButton>{}))
        out.push_back(L"key:" + key.caption);
  };
  texts_of(form);
  UpdateWindow(form.get_window());
  drawn.push_back(pixels_of(form, L"frmFolder"));
  for (const wchar_t* name : {L"Record", L"Menu", L"Pause", L"Resume", L"Stop"}) {
    skinner::MenuItem item;
    form.button(name).get_menu_item(item);
    out.push_back(item.caption);
  }
  skinner::MenuItem popup;
  form.button(L"Menu").get_menu_item(popup);
  popup.items.clear();
  form.get_menu_manager().fill_popup(popup);
  for (const auto& item : popup.items) {
    out.push_back(item.caption);
    for (const auto& sub : item.items) out.push_back(sub.caption);
  }
  for (const auto& item : form.panel_record().boost()->items) out.push_back(item);
  form.files().show_context_menu(0);
  out.insert(out.end(), popups.captions.begin(), popups.captions.end());
  {
    vocamo::AboutForm about(&form, &form.settings_skin(), L"About", L"Zentra Vocamo v1.0");
    texts_of(about);
    UpdateWindow(about.get_window());
    drawn.push_back(pixels_of(about, L"frmCopyright"));
  }
  for (const wchar_t* buttons : {L"MessageOk", L"MessageYesNo"}) {
    vocamo::FormMessage message(&form, &form.settings_skin(), form.translate(L"Delete_file"),
                                form.translate(L"Confirm_deleting"), buttons);
    texts_of(message);
    UpdateWindow(message.get_window());
    drawn.push_back(pixels_of(message, L"frmText"));
  }
  // The messages, through the form's own paths.
  asked.clear();
  ::unsetenv("DEVICE_MIC");
  form.on_command(nullptr, L"Record");
  ::setenv("DEVICE_STORAGE_CARD_FREE_BYTES", "100", 1);
  std::wstring card;
  form.files().get_location_folder(1, card);
  form.files().select_path(L"\\My Documents\\My Vocamo\\memo001.wav");
  answers = {L"btnYes"};
  form.on_command(nullptr, L"Location_" + card);
  ::unsetenv("DEVICE_STORAGE_CARD_FREE_BYTES");
  form.tell(L"Record", L"Sorry_cannot_write");
  form.tell(L"Warning", L"Alternative_skin_incompatible");
  form.tell(L"Warning", L"Settings_skin_incompatible");
  out.insert(out.end(), asked.begin(), asked.end());
  return out;
}

// On every screen the skins declare, upright, sideways, square and tall, on
// a Pocket PC and a Smartphone (each its own variant of the main form and
// the about box): in German no form shows an English text, and the screen
// shows the German ones where the English ones stood; every message is a
// whole sentence.
TEST_F(VocamoForm, InGermanNoFormShowsAnEnglishTextAndEveryMessageIsAWholeSentence) {
  put_recording(L"memo001.wav", 1);
  const struct {
    const char* width;
    const char* height;
    const char* platform;
  } screens[] = {{"240", "320", "PocketPC"},   {"320", "240", "PocketPC"},  {"240", "240", "PocketPC"},
                 {"480", "480", "PocketPC"},   {"240", "400", "PocketPC"},  {"240", "320", "Smartphone"},
                 {"240", "240", "Smartphone"}, {"320", "240", "Smartphone"}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(std::string(screen.platform) + " " + screen.width + "x" + screen.height);
    ::setenv("DEVICE_PLATFORM_TYPE", screen.platform, 1);
    auto form = make_form_on(screen.width, screen.height, "96");
    PopupAnswer popups(form->get_window());
    const auto language = [&](const wchar_t* name) {
      return L"Language_" + os::path_join(os::expand_path(L"%app_path%"), name);
    };
    std::vector<std::vector<COLORREF>> drawn_in_english;
    std::vector<std::vector<COLORREF>> drawn_in_german;
    const std::vector<std::wstring> english = every_text(*form, popups, asked, answers, drawn_in_english);
    form->on_command(nullptr, language(L"Deutsch.lng"));
    const std::vector<std::wstring> german = every_text(*form, popups, asked, answers, drawn_in_german);
    ASSERT_EQ(german.size(), english.size());
    // Only names, dates, sizes and words both languages spell alike may stay.
    const std::vector<std::wstring> alike = {L"",
                                             L"title:",
                                             L"key:",
                                             L"OK",
                                             L"key:OK",
                                             L"Pause",
                                             L"Vocamo",
                                             L"title:Vocamo",
                                             L"www.example.org",
                                             L"Zentra Vocamo v1.0",
                                             L"memo001.wav",
                                             L"Storage Card",
                                             L"Deutsch",
                                             L"English"};
    const std::wregex date_or_size(L"\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d|\\d+(,\\d)?[BKM]");
    for (std::size_t i = 0; i < english.size(); ++i) {
      if (std::find(alike.begin(), alike.end(), english[i]) != alike.end()) continue;
      if (std::regex_match(english[i], date_or_size)) continue;
      EXPECT_NE(german[i], english[i]) << "an English text in German: "
                                       << std::string(english[i].begin(), english[i].end());
    }
    // On the screen: the folder caption, the about box's makers and the
    // messages' texts drawn anew, something drawn in each.
    ASSERT_EQ(drawn_in_german.size(), drawn_in_english.size());
    for (std::size_t i = 0; i < drawn_in_german.size(); ++i) {
      SCOPED_TRACE(i == 0 ? "the folder caption" : i == 1 ? "the about box's makers" : "a message's text");
      const std::vector<COLORREF>& region = drawn_in_german[i];
      ASSERT_FALSE(region.empty());
      EXPECT_GT(count_changed(region, drawn_in_english[i]), 20) << "the English text is still drawn";
      EXPECT_GT(std::count_if(region.begin(), region.end(), [&](COLORREF c) { return c != region.front(); }), 20)
          << "nothing drawn";
    }
    // The messages: each a whole sentence, in the skinned message form.
    const std::vector<std::wstring> expected_messages = {
        L"Record|No microphone was found: nothing can be recorded.|MessageOk",
        L"Move file|Do you want to move\n\"memo001.wav\"?|MessageYesNo",
        L"Move file|There is not enough free space for this file.|MessageOk",
        L"Record|The recording was stopped: it could not be written. The memory may be full.|MessageOk",
        L"Warning|Alternative skin is incompatible with this version of Vocamo|MessageOk",
        L"Warning|Settings skin not found or it is incompatible with this version of Vocamo|MessageOk"};
    ASSERT_GE(english.size(), expected_messages.size());
    EXPECT_EQ(std::vector<std::wstring>(english.end() - static_cast<long>(expected_messages.size()), english.end()),
              expected_messages);
    const std::wstring german_no_memory = german[german.size() - 4];
    EXPECT_EQ(german_no_memory, L"Datei verschieben|Für diese Datei ist nicht genug freier Platz.|MessageOk");
  }
}

// The bytes of UTF-8 text whose characters all lie below 256, in
// Windows-1252.
std::string latin1_of(const std::string& utf8) {
  std::string out;
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    const auto b = static_cast<unsigned char>(utf8[at]);
    if (b < 0x80 || at + 1 == utf8.size()) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    out.push_back(static_cast<char>((b & 0x1F) << 6 | (static_cast<unsigned char>(utf8[++at]) & 0x3F)));
  }
  return out;
}

// The file cut inside a line, at an even or odd length: never just after a
// line end, where what stays is whole lines.
std::string cut_inside_a_line(const std::string& bytes, std::size_t parity) {
  std::size_t at = bytes.size() / 2;
  if (at % 2 != parity) ++at;
  const auto after_a_line_end = [&](std::size_t length) {
    for (std::size_t k = length; k-- > 0;) {
      if (bytes[k] == '\n' || bytes[k] == '\r') return true;
      if (bytes[k] != '\0') return false;
    }
    return false;
  };
  while (after_a_line_end(at)) at += 2;
  return bytes.substr(0, at);
}

// Every language file the recorder reads, English.lng among them, in each
// encoding a language file comes in, whole and changed every way. A file
// that decodes is used and kept in the settings: whole or without its final
// line end it gives every text a person meets; empty, it leaves every text
// the English built into the program; cut inside a line it gives what it
// holds and English for the rest, with at most the cut text its own. One
// that cannot be decoded (UTF-16 of an odd length) or read (a FIFO or a
// folder in its place, a file that may not be read) leaves every text the
// built-in English, never a key's name, one message names the file, and
// the settings name English.lng. At the start, read from the settings, and
// chosen from the menu alike.
TEST_F(VocamoForm, ALanguageFileIsUsedWholeOrTheBuiltInEnglishShowsAndThePersonIsToldOnce) {
  put_recording(L"memo001.wav", 1);
  const std::string english = read_whole(os::expand_path(L"%app_path%/English.lng"));
  const std::string german = read_whole(os::expand_path(L"%app_path%/Deutsch.lng"));
  std::string german_utf8;
  {
    std::ifstream in(std::string(VO_RESOURCES_DIR) + "/languages/Deutsch.txt", std::ios::binary);
    german_utf8.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The program's folder copied (its skins; the rows put its languages):
  // the rows spoil a language file there.
  const std::string folder =
      copy_program_folder({L"\\skins\\default\\default.skin", L"\\skins\\settings\\settings.skin"});
  ::setenv("DEVICE_PROGRAM_FOLDER", folder.c_str(), 1);
  // A file, FIFO or empty folder of the rows gone from its place.
  const auto remove = [](const std::string& path) {
    if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
  };
  const auto put_whole_languages = [&] {
    for (const auto& [name, bytes] : {std::pair{"/English.lng", &english}, std::pair{"/Deutsch.lng", &german}}) {
      remove(folder + name);
      std::ofstream(folder + name, std::ios::binary) << *bytes;
    }
  };
  const auto name_in_settings = [&](const std::string& file) {
    std::ofstream(settings_host(), std::ios::trunc) << "<Settings Language=\"%app_path%/" << file << "\"/>";
  };
  // Every text a person meets on a form made now, with the messages it
  // gave once shown in `told`: those told before a last one asked for here,
  // which ends them.
  std::vector<std::wstring> told;
  const auto shown = [&](vocamo::FormMain& form) {
    form.load_properties();
    form.set_active(true);
    form.tell_when_shown(L"", L"");
    const std::wstring last = L"||MessageOk";
    EXPECT_TRUE(ce::test::WaitFor([&] {
      pump(form);
      return std::find(asked.begin(), asked.end(), last) != asked.end();
    }));
    told.assign(asked.begin(), std::find(asked.begin(), asked.end(), last));
    asked.clear();
    PopupAnswer popups(form.get_window());
    std::vector<std::vector<COLORREF>> drawn;
    return every_text(form, popups, asked, answers, drawn);
  };
  put_whole_languages();
  DeleteFileW(os::expand_path(settings_path()).c_str());
  const std::vector<std::wstring> in_english = shown(*make_form());
  name_in_settings("Deutsch.lng");
  const std::vector<std::wstring> in_german = shown(*make_form());
  ASSERT_NE(std::find(in_english.begin(), in_english.end(), L"key:Record"), in_english.end());
  ASSERT_NE(std::find(in_english.begin(), in_english.end(), L"Made by the Vocamo team"), in_english.end());
  ASSERT_NE(std::find(in_german.begin(), in_german.end(), L"key:Aufnahme"), in_german.end());
  ASSERT_NE(std::find(in_german.begin(), in_german.end(), L"Men\u00FC"), in_german.end());

  enum class Encoding { utf16, utf8, ansi };
  const struct {
    const char* name;
    const char* file;
    std::string bytes;
    Encoding encoding;
  } languages[] = {
      {"English.lng", "English.lng", english, Encoding::utf16},
      {"Deutsch.lng", "Deutsch.lng", german, Encoding::utf16},
      {"Deutsch.lng in UTF-8", "Deutsch.lng", german_utf8, Encoding::utf8},
      {"Deutsch.lng in Windows-1252", "Deutsch.lng", latin1_of(german_utf8), Encoding::ansi},
  };
  enum class Kind { bytes, fifo, folder, unreadable };
  // What a person meets: the file's texts, English for an empty file, the
  // file's texts as far as it goes, or English and a message.
  enum class Shows { language, english, cut, refused };
  for (const auto& language : languages) {
    const std::string& bytes = language.bytes;
    const bool wide = language.encoding == Encoding::utf16;
    // The file without the line end after its last line.
    std::string without_end = bytes;
    while (without_end.size() >= (wide ? 4u : 2u)) {
      const std::size_t at = without_end.size() - (wide ? 2 : 1);
      if ((without_end[at] != '\n' && without_end[at] != '\r') || (wide && without_end[at + 1] != '\0')) break;
      without_end.resize(at);
    }
    ASSERT_LT(without_end.size(), bytes.size());
    // Cut one byte into the first character of more than one byte (in a
    // file all ASCII, into a letter halfway).
    std::string in_a_character;
    if (language.encoding == Encoding::utf8) {
      const auto high = std::find_if(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
      in_a_character = bytes.substr(0, static_cast<std::size_t>(high - bytes.begin()) + 1);
    } else if (language.encoding == Encoding::utf16) {
      std::size_t at = 2;
      while (at + 1 < bytes.size() && bytes[at + 1] == '\0' && (bytes[at] & 0x80) == 0) at += 2;
      if (at + 1 >= bytes.size()) at = cut_inside_a_line(bytes, 0).size();
      in_a_character = bytes.substr(0, at + 1);
    }
    // A byte more or less is UTF-16 of an odd length; in 8-bit text it is
    // a last line without its end, or one more holding a lone key. UTF-8
    // cut inside its first character past ASCII holds no other, and reads
    // as Windows-1252.
    const struct {
      const char* damage;
      Kind kind;
      std::string bytes;
      Shows in_utf16;
      Shows in_8_bit;
    } damages[] = {
        {"whole", Kind::bytes, bytes, Shows::language, Shows::language},
        {"without its final line end", Kind::bytes, without_end, Shows::language, Shows::language},
        {"empty", Kind::bytes, "", Shows::english, Shows::english},
        {"a byte less", Kind::bytes, bytes.substr(0, bytes.size() - 1), Shows::refused, Shows::language},
        {"a byte more", Kind::bytes, bytes + "x", Shows::refused, Shows::language},
        {"cut at an odd length", Kind::bytes, cut_inside_a_line(bytes, 1), Shows::refused, Shows::cut},
        {"cut at an even length", Kind::bytes, cut_inside_a_line(bytes, 0), Shows::cut, Shows::cut},
        {"cut inside a character", Kind::bytes, in_a_character, Shows::refused, Shows::cut},
        {"a FIFO", Kind::fifo, "", Shows::refused, Shows::refused},
        {"a folder", Kind::folder, "", Shows::refused, Shows::refused},
        {"without read permission", Kind::unreadable, bytes, Shows::refused, Shows::refused},
    };
    const std::string host = folder + "/" + language.file;
    const std::wstring file(language.file, language.file + std::strlen(language.file));
    const bool english_file = std::string(language.file) == "English.lng";
    for (const auto& damage : damages) {
      // Windows-1252 has no character of more than one byte to cut.
      if (damage.bytes.empty() && damage.kind == Kind::bytes && std::string(damage.damage) != "empty") continue;
      const Shows shows = wide ? damage.in_utf16 : damage.in_8_bit;
      for (const bool from_the_menu : {false, true}) {
        SCOPED_TRACE(std::string(language.name) + ", " + damage.damage +
                     (from_the_menu ? ", chosen from the menu" : ", read from the settings"));
        asked.clear();
        put_whole_languages();
        // A choice from the menu is made in the other language; at the
        // start, English.lng is read when the settings name none.
        if (from_the_menu) {
          name_in_settings(english_file ? "Deutsch.lng" : "English.lng");
        } else if (english_file) {
          DeleteFileW(os::expand_path(settings_path()).c_str());
        } else {
          name_in_settings(language.file);
        }
        std::unique_ptr<vocamo::FormMain> form;
        if (from_the_menu) form = make_form();
        remove(host);
        switch (damage.kind) {
          case Kind::fifo:
            ASSERT_EQ(::mkfifo(host.c_str(), 0644), 0);
            break;
          case Kind::folder:
            ASSERT_EQ(::mkdir(host.c_str(), 0755), 0);
            break;
          case Kind::bytes:
          case Kind::unreadable:
            std::ofstream(host, std::ios::binary) << damage.bytes;
            if (damage.kind == Kind::unreadable) {
              ASSERT_EQ(::chmod(host.c_str(), 0200), 0);
            }
            break;
        }
        {
          // Root reads a file without read permission: here the form's
          // thread meets the permissions as a person's program does.
          ce::test::FilePermissionsKept permissions;
          if (from_the_menu) {
            form->on_command(nullptr, L"Language_" + os::path_join(os::expand_path(L"%app_path%"), file));
          } else {
            form = make_form();
          }
        }
        const std::vector<std::wstring> texts = shown(*form);
        const bool german_shown = shows == Shows::language && std::string(language.file) == "Deutsch.lng";
        std::vector<std::wstring> expected = german_shown ? in_german : in_english;
        // A folder is no language file: the menu lists the one language
        // file left, and so has no "Language" entry.
        if (damage.kind == Kind::folder)
          std::erase_if(expected, [](const std::wstring& text) {
            return text == L"Language" || text == L"English" || text == L"Deutsch";
          });
        if (shows != Shows::cut) {
          EXPECT_TRUE(texts == expected) << "not every text is the file's or English";
        } else {
          // Each text the German file's or English, part by part (a
          // message's title, text and buttons each), but the one cut short,
          // wherever it shows.
          ASSERT_EQ(texts.size(), in_english.size());
          const auto parts = [](const std::wstring& text) {
            std::vector<std::wstring> out(1);
            for (const wchar_t c : text) {
              if (c == L'|')
                out.emplace_back();
              else
                out.back().push_back(c);
            }
            return out;
          };
          std::set<std::wstring> neither;
          for (std::size_t i = 0; i < texts.size(); ++i) {
            const auto shown_parts = parts(texts[i]);
            const auto english_parts = parts(in_english[i]);
            const auto german_parts = parts(in_german[i]);
            if (shown_parts.size() != english_parts.size() || shown_parts.size() != german_parts.size()) {
              neither.insert(texts[i]);
              continue;
            }
            for (std::size_t k = 0; k < shown_parts.size(); ++k) {
              std::wstring part = shown_parts[k];
              if (part == english_parts[k] || part == german_parts[k]) continue;
              part = part.substr(part.rfind(L"key:", 0) == 0 ? 4 : part.rfind(L"title:", 0) == 0 ? 6 : 0);
              neither.insert(part);
            }
          }
          EXPECT_LE(neither.size(), 1u) << "a text is neither the file's nor English";
        }
        for (std::wstring text : texts) {
          text = text.substr(text.rfind(L"key:", 0) == 0 ? 4 : text.rfind(L"title:", 0) == 0 ? 6 : 0);
          const auto& english_texts = vocamo::built_in_english().table();
          const auto it = english_texts.find(text);
          EXPECT_TRUE(text != L":)" && (it == english_texts.end() || it->second == text))
              << "a key's name shows: " << std::string(text.begin(), text.end());
        }
        const std::vector<std::wstring> expected_told =
            shows != Shows::refused ? std::vector<std::wstring>{}
                                    : std::vector<std::wstring>{
                                          L"Warning|The language file is missing, damaged or cannot be read, so "
                                          L"Vocamo shows its texts in English:\n\"" +
                                          file + L"\"|MessageOk"};
        EXPECT_EQ(told, expected_told);
        // The settings keep a file that was used, and name English.lng in
        // place of one refused.
        const std::wstring kept = shows == Shows::refused ? L"%app_path%/English.lng"
                                  : from_the_menu         ? os::path_join(os::expand_path(L"%app_path%"), file)
                                                          : L"%app_path%/" + file;
        EXPECT_EQ(form->get_language_path(), kept);
        ASSERT_TRUE(form->save_settings(settings_path()));
        const std::string settings = read_settings();
        EXPECT_NE(settings.find("Language=\"" + std::string(kept.begin(), kept.end()) + "\""), std::string::npos)
            << settings;
      }
    }
  }
  ::setenv("DEVICE_PROGRAM_FOLDER", VO_DATA_DIR, 1);
}

TEST_F(VocamoForm, OnEveryScreenTheFormFillsTheSpaceBetweenTheShellsBars) {
  // Upright and sideways VGA screens at 96 and 192 dots per inch, and the
  // QVGA one: no unpainted (black) row lies between the bars and the form.
  const struct {
    const char* width;
    const char* height;
    const char* dpi;
  } screens[] = {{"480", "640", "96"}, {"640", "480", "96"}, {"480", "640", "192"}, {"240", "320", "96"}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(std::string(screen.width) + "x" + screen.height + " at " + screen.dpi);
    auto form = make_form_on(screen.width, screen.height, screen.dpi);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const int top = GetSystemMetrics(SM_CYCAPTION);
    const int bottom = height - GetSystemMetrics(SM_CYMENU);
    int black = 0;
    for (int y : {top, top + 1, top + 10, bottom - 10, bottom - 2, bottom - 1})
      for (int x = 0; x < width; x += 7) black += ce::testing::ScreenPixel(x, y) == RGB(0, 0, 0) ? 1 : 0;
    EXPECT_EQ(black, 0);
    EXPECT_EQ(form->get_window_position().y, top);
    EXPECT_EQ(form->get_window_position().y + form->get_window_size().y, bottom);
  }
}

TEST_F(VocamoForm, BoostAndScreenOffTables) {
  const int gains[] = {1, 2, 4, 8, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(vocamo::boost_gain(i), gains[i]);
  const double seconds[] = {0, 10, 30, 60, 120, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(vocamo::screen_off_seconds(i), seconds[i]);
  EXPECT_EQ(vocamo::fold_index(-1, 4), 3);
  EXPECT_EQ(vocamo::fold_index(-4, 4), 0);
  EXPECT_EQ(vocamo::fold_index(-5, 4), 3);
  EXPECT_EQ(vocamo::fold_index(5, 4), 1);
  EXPECT_EQ(vocamo::fold_index(INT32_MIN, 4), 0);
  // The selector's left arrow at the first item shows the last.
  auto form = make_form();
  vocamo::CyclicCombo& boost = *form->panel_record().boost();
  ASSERT_EQ(boost.items.size(), 4u);
  boost.index = -1;
  boost.refresh();
  EXPECT_EQ(boost.index, 3);
}

}  // namespace

namespace {

std::wstring g_handed_over;
ULONG_PTR g_handed_tag = 1;

LRESULT CALLBACK FirstInstanceProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    g_handed_tag = data->dwData;
    // The text crosses as UTF-16, cbData / 2 units.
    const auto* units = static_cast<const char16_t*>(data->lpData);
    g_handed_over.assign(units, units + data->cbData / 2);
    return TRUE;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

TEST_F(VocamoForm, SecondStartHandsItsCommandLineOverAndEnds) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = FirstInstanceProc;
  window_class.lpszClassName = L"SkinnerClass_Vocamo";
  RegisterClassW(&window_class);
  HWND first =
      CreateWindowW(L"SkinnerClass_Vocamo", L"Vocamo", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(vocamo::run_recorder(nullptr, L"\\My Documents\\x.wav"), 0);
  EXPECT_EQ(g_handed_over, L"\\My Documents\\x.wav");
  EXPECT_EQ(g_handed_tag, 0u);
  DestroyWindow(first);
  UnregisterClassW(L"SkinnerClass_Vocamo", nullptr);
  EXPECT_TRUE(read_settings().empty());
}

TEST_F(VocamoForm, WithoutASkinItWarnsAndEndsWithoutSettings) {
  CreateDirectoryW(L"\\no-skins", nullptr);
  const std::string empty = device_.HostPath("no-skins");
  ::setenv("DEVICE_PROGRAM_FOLDER", empty.c_str(), 1);
  EXPECT_EQ(vocamo::run_recorder(nullptr, L""), 0);
  ::setenv("DEVICE_PROGRAM_FOLDER", VO_DATA_DIR, 1);
  EXPECT_TRUE(read_settings().empty());
}

TEST_F(VocamoForm, WithoutASkinTheWarningIsInTheLanguageTheSettingsName) {
  CreateDirectoryW(L"\\no-skins", nullptr);
  for (const wchar_t* language : {L"\\English.lng", L"\\Deutsch.lng"})
    ASSERT_TRUE(CopyFileW((os::expand_path(L"%app_path%") + language).c_str(),
                          (std::wstring(L"\\no-skins") + language).c_str(), FALSE));
  const std::string folder = device_.HostPath("no-skins");
  ::setenv("DEVICE_PROGRAM_FOLDER", folder.c_str(), 1);
  const struct {
    const char* settings;
    const char* said;
  } table[] = {
      {"<Settings/>", "Warning: Default skin not found or it is incompatible with this version of Vocamo"},
      {"<Settings Language=\"%app_path%/Deutsch.lng\"/>",
       "Warnung: Die Standard-Skin fehlt oder passt nicht zu dieser Version von Vocamo"},
  };
  for (const auto& row : table) {
    {
      os::File file(os::expand_path(settings_path()), 1);
      ASSERT_TRUE(file.is_ok());
      file.write(row.settings, static_cast<std::uint32_t>(std::strlen(row.settings)));
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(vocamo::run_recorder(nullptr, L""), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(row.said), std::string::npos) << said;
    EXPECT_EQ(read_settings(), row.settings);  // not written
  }
  ::setenv("DEVICE_PROGRAM_FOLDER", VO_DATA_DIR, 1);
}

// A recording of `seconds` of the signal made by the record chain of that
// format, as the recorder would have made it.
void make_recording(const std::wstring& path, const wchar_t* chain_name, unsigned rate, std::uint32_t bit_rate,
                    double seconds) {
  auto chain = audio::create_record_chain(path, chain_name, bit_rate, false);
  ASSERT_TRUE(chain);
  std::vector<std::uint8_t> bytes;
  for (double v : reference(rate, seconds)) {
    const auto sample = static_cast<std::int16_t>(std::lround(v * 32767));
    bytes.push_back(static_cast<std::uint8_t>(sample & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
  }
  chain->get_consumer()->on_data(
      audio::PCMData(audio::SharedBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size())), 1, 16, rate));
}

// The filled part of the position bar as the screen shows it, as a share of
// the whole run of the bar: the skin fills it green.
double shown_bar_fill(vocamo::FormMain& form) {
  skinner::ControlProgress& bar = form.panel_play().position()->position();
  const skinner::Rect r = bar.get_rect();
  POINT at{r.x, r.y + r.height / 2};
  ClientToScreen(form.get_window(), &at);
  int green = 0;
  for (int x = at.x; x < at.x + r.width; ++x) {
    const COLORREF pixel = ce::testing::ScreenPixel(x, at.y);
    if (GetGValue(pixel) > GetRValue(pixel) + 40 && GetGValue(pixel) > GetBValue(pixel) + 20) ++green;
  }
  return static_cast<double>(green) / bar.fill_rect(1.0).width;
}

// An information frame for an MPEG-1 Layer III stream of one channel, at
// 224 kbit/s, that counts the stream's frames.
std::string info_frame_for(const std::string& frames) {
  std::uint32_t count = 0;
  audio::MP3FrameInfo info;
  for (std::size_t at = 0; at + 4 <= frames.size() &&
                           audio::parse_frame_header(reinterpret_cast<const std::uint8_t*>(frames.data()) + at, info);
       at += info.frame_length)
    ++count;
  std::string frame(144000 * 224 / 44100, '\0');
  frame.replace(0, 4, "\xFF\xFB\xC0\xC0");  // 224 kbit/s, 44.1 kHz, one channel
  frame.replace(4 + 17, 4, "Xing");
  const char words[8] = {0,
                         0,
                         0,
                         1,
                         static_cast<char>(count >> 24),
                         static_cast<char>(count >> 16),
                         static_cast<char>(count >> 8),
                         static_cast<char>(count)};
  frame.replace(4 + 21, 8, words, 8);
  return frame;
}

// What a person sees while a 6 s recording of each format (and an MP3 that
// begins with an information frame) plays on the real clock: after 1 s and
// after 3 s the clock reads the time heard (whole seconds) and the bar on
// the screen is filled to it, each within
// 0.3 s of what the speaker has played by then. The reader runs up to a
// pull and three buffers ahead of the speaker; that must not show.
TEST_F(VocamoForm, TheClockAndTheBarFollowTheSoundHeardInEveryFormat) {
  const std::wstring folder = L"\\My Documents\\My Vocamo\\";
  os::create_directory_tree(folder);
  struct Case {
    const char* name;
    const wchar_t* chain;
    unsigned rate;
    std::uint32_t bit_rate;
    // Made from the recording by this tool, when not null; "info": an
    // information frame put before it.
    const char* tool;
  };
  const Case cases[] = {
      {"pcm.wav", L"PCM", 22050, 0, nullptr},
      {"adpcm.wav", L"ADPCM", 22050, 0, nullptr},
      {"gsm.wav", L"GSM", 8000, 0, nullptr},
      {"low.mp3", L"mp3", 22050, 32000, nullptr},
      {"high.mp3", L"mp3", 44100, 64000, nullptr},
      {"info.mp3", L"mp3", 44100, 64000, "info"},
      {"tone.ogg", L"PCM", 44100, 0, "oggenc -Q -o '%o' '%i'"},
      {"tone.mpc", L"PCM", 44100, 0, "mpcenc --silent '%i' '%o'"},
  };
  for (const Case& c : cases) {
    const std::wstring path = folder + std::wstring(c.name, c.name + std::strlen(c.name));
    if (c.tool == nullptr) {
      make_recording(path, c.chain, c.rate, c.bit_rate, 6.0);
      continue;
    }
    const std::wstring source = folder + L"source.wav";
    make_recording(source, c.chain, c.rate, c.bit_rate, 6.0);
    if (std::string(c.tool) == "info") {
      // An information frame before the frames, as encoders write one,
      // at a higher bit rate than theirs.
      std::ifstream in(host_of(device_, source), std::ios::binary);
      const std::string frames((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::ofstream(host_of(device_, path), std::ios::binary) << info_frame_for(frames) << frames;
      os::delete_file(source);
      continue;
    }
    std::string command = c.tool;
    command.replace(command.find("%i"), 2, host_of(device_, source));
    command.replace(command.find("%o"), 2, host_of(device_, path));
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) std::printf("skipped %s: no encoder\n", c.name);
    os::delete_file(source);
  }
  auto form = make_form();
  form->load_properties();
  pump(*form);
  for (const Case& c : cases) {
    const std::wstring path = folder + std::wstring(c.name, c.name + std::strlen(c.name));
    if (!os::FileInfo(path).exists()) continue;
    SCOPED_TRACE(c.name);
    ce::testing::KeepPlayedAudio();
    ce::testing::TakePlayedAudio();
    form->files().select_path(path);
    form->on_command(nullptr, L"Play");
    ASSERT_TRUE(form->play_session().is_playing());
    const double length = form->play_session().length_time();
    EXPECT_NEAR(length, 6.0, 0.1);
    std::vector<ce::testing::PlayedBuffer> played;
    const DWORD start = GetTickCount();
    for (const DWORD at : {1000u, 3000u}) {
      const DWORD now = GetTickCount();
      if (now - start < at) Sleep(at - (now - start));
      // The display shows what was heard at some moment of the update; on a
      // busy machine the update may take a while, so both ends count.
      const DWORD before = GetTickCount();
      form->update_display();
      UpdateWindow(form->get_window());
      const DWORD after = GetTickCount();
      for (auto& buffer : ce::testing::TakePlayedAudio()) played.push_back(std::move(buffer));
      const double heardBefore = ce::test::SpeakerSeconds(played, before);
      const double heardAfter = ce::test::SpeakerSeconds(played, after);
      EXPECT_GT(heardAfter, 0.0) << "it plays";
      const std::wstring clock = form->panel_play().display().clock().get_text();
      bool clockFits = false;
      for (double heard = heardBefore - 0.3; heard <= heardAfter + 0.3 && !clockFits; heard += 0.05) {
        clockFits = clock == vocamo::format_duration(heard);
      }
      EXPECT_TRUE(clockFits) << at << " ms: " << std::string(clock.begin(), clock.end()) << " shown, " << heardBefore
                             << " to " << heardAfter << " s heard";
      const double fill = shown_bar_fill(*form);
      EXPECT_GE(fill, (heardBefore - 0.3) / length) << at << " ms";
      EXPECT_LE(fill, (heardAfter + 0.3) / length) << at << " ms";
    }
    form->on_command(nullptr, L"Stop");
  }
}

// A file no reader plays (here every hostile field the WAV readers meet,
// which no other reader takes either), MP3 at a rate the decoder does not
// play, a file whose frames decode to nothing and an empty file: Play says
// why nothing plays, and the form is idle again, with the screen it showed
// before.
TEST_F(VocamoForm, AFileThatCannotPlayIsSaidAndLeavesTheFormIdle) {
  const std::wstring folder = L"\\My Documents\\My Vocamo\\";
  os::create_directory_tree(folder);
  const std::wstring good = folder + L"good.wav";
  make_recording(good, L"PCM", 8000, 0, 1.0);
  std::ifstream in(host_of(device_, good), std::ios::binary);
  const std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto with = [&](std::string bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    return bytes;
  };
  make_recording(folder + L"rate_32k.mp3", L"mp3", 32000, 64000, 1.0);
  // Frame headers with nothing decodable after them.
  std::string frames;
  for (int i = 0; i < 300; ++i) frames += std::string("\xFF\xFB\x90\x64", 4);
  const std::wstring cannot_play =
      L"Play|This file cannot be played: it is not a recording of a kind Vocamo plays.|MessageOk";
  const std::wstring empty = L"Play|This file is empty: it holds no sound to play.|MessageOk";
  struct Case {
    const char* name;
    std::string bytes;  // empty: made apart
    std::wstring said;
  };
  const Case cases[] = {
      {"rate_ffffffff.wav", with(wav, 24, 0xFFFFFFFFu, 4), cannot_play},
      {"rate_500.wav", with(wav, 24, 500, 4), cannot_play},
      {"rate_400000.wav", with(wav, 24, 400000, 4), cannot_play},
      {"bits_24.wav", with(with(with(wav, 34, 24, 2), 32, 3, 2), 28, 24000, 4), cannot_play},
      {"channels_3.wav", with(with(wav, 22, 3, 2), 32, 6, 2), cannot_play},
      {"rate_32k.mp3", "", L"Play|This MP3 file cannot be played: Vocamo plays no MP3 at 12, 16 or 32 kHz.|MessageOk"},
      {"no_sound.mp3", frames, cannot_play},
      {"empty.wav", "", empty},
      {"empty.mp3", "", empty},
  };
  for (const char* name : {"empty.wav", "empty.mp3"})
    os::File(folder + std::wstring(name, name + std::strlen(name)), 1);
  for (const Case& c : cases) {
    if (c.bytes.empty()) continue;
    std::ofstream(host_of(device_, folder + std::wstring(c.name, c.name + std::strlen(c.name))), std::ios::binary)
        << c.bytes;
  }

  auto form = make_form();
  form->load_properties();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = folder + std::wstring(c.name, c.name + std::strlen(c.name));
    form->files().select_path(path);
    pump(*form);
    UpdateWindow(form->get_window());
    RECT area{};
    GetWindowRect(form->get_window(), &area);
    std::vector<COLORREF> idle;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) idle.push_back(ce::testing::ScreenPixel(x, y));
    asked.clear();
    form->on_command(nullptr, L"Play");
    // The form's own timer ends what plays nothing.
    for (int i = 0; i < 20 && form->play_session().is_playing(); ++i) {
      Sleep(100);
      pump(*form);
    }
    EXPECT_FALSE(form->play_session().is_playing());
    // Said on the skinned message form, as the recorder's other messages.
    EXPECT_EQ(asked, std::vector<std::wstring>{c.said});
    EXPECT_FALSE(form->panel_play().get_visible_flag());
    EXPECT_TRUE(form->button(L"Record").get_visible_flag());
    pump(*form);
    UpdateWindow(form->get_window());
    int changed = 0;
    std::size_t i = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) changed += ce::testing::ScreenPixel(x, y) != idle[i++];
    EXPECT_EQ(changed, 0) << "the screen is the idle one again";
  }
}

// Every entry of a recordings folder is listed, played, renamed, moved to
// the card and back, and deleted as itself, and what fails says why. The
// list takes what an entry says of itself: a link shows its own date and
// no size, never its target's, whether the target lies outside the device
// (which never opens it), nowhere, or inside it (which plays); it is
// renamed and deleted as itself and never leaves its folder. A pipe, a
// socket and a device node are no files of data; a host name that is no
// valid text is shown under a name that leads back to it.
TEST_F(VocamoForm, EveryKindOfEntryIsListedPlayedRenamedMovedAndDeletedAsItselfAndToldWhy) {
  const std::wstring folder = L"\\My Documents\\My Vocamo\\";
  os::create_directory_tree(folder);
  // The targets: a recording inside the device made in 2001, and the same
  // bytes in a folder outside it.
  make_recording(L"\\My Documents\\target.wav", L"PCM", 8000, 0, 2.0);
  const std::string inside = device_.HostPath("My Documents/target.wav");
  {
    HANDLE file = CreateFileW(L"\\My Documents\\target.wav", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const FILETIME created{0x5B3D8000u, 0x01C07385u};  // 2001-01-01
    ASSERT_TRUE(SetFileTime(file, &created, nullptr, nullptr));
    CloseHandle(file);
  }
  const std::string recording = device_.ReadHostFile("My Documents/target.wav");
  ce::test::TempFolder outside("vo_app_outside");
  const std::string outside_target = outside.str() + "/target.wav";
  std::ofstream(outside_target, std::ios::binary) << recording;
  const std::string at = device_.HostPath("My Documents/My Vocamo/");
  const std::string card_at = device_.HostPath("Storage Card/My Documents/My Vocamo/");
  const std::wstring target_size = vocamo::format_size(os::FileInfo(L"\\My Documents\\target.wav").get_size());
  const std::wstring target_date = vocamo::format_date_time(os::FileInfo(L"\\My Documents\\target.wav").get_time());
  const std::wstring cannot_play = L"This file cannot be played.\n";
  const std::wstring link_out = L"It is a link that leads out of the device or to nothing: Vocamo does not follow it.";
  const std::wstring not_a_file = L"It is no file that holds data but a pipe, a socket or a device of the system.";
  const std::wstring link_stays =
      L"It is a link: moved away from its folder it could lead nowhere, so it stays where it is.";
  struct Row {
    const char* host;                              // the host name, in bytes
    const wchar_t* device;                         // the name the list shows for it
    std::function<bool(const std::string&)> make;  // false: not on this machine
    const wchar_t* play_reason;                    // null: it plays
    bool link;                                     // a link, which never leaves its folder
  };
  const Row rows[] = {
      {"out.wav", L"out.wav", [&](const std::string& p) { return ::symlink(outside_target.c_str(), p.c_str()) == 0; },
       link_out.c_str(), true},
      {"dangling.wav", L"dangling.wav",
       [&](const std::string& p) { return ::symlink((at + "gone.wav").c_str(), p.c_str()) == 0; }, link_out.c_str(),
       true},
      {"in.wav", L"in.wav", [&](const std::string& p) { return ::symlink(inside.c_str(), p.c_str()) == 0; }, nullptr,
       true},
      {"fifo.wav", L"fifo.wav", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, not_a_file.c_str(),
       false},
      {"socket.wav", L"socket.wav",
       [](const std::string& p) {
         const int fd = ce::test::BindSocketAt(p);
         if (fd >= 0) ::close(fd);
         return fd >= 0;
       },
       not_a_file.c_str(), false},
      {"device.wav", L"device.wav",
       [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0; }, not_a_file.c_str(),
       false},
      {"unread.wav", L"unread.wav",
       [&](const std::string& p) {
         std::ofstream(p, std::ios::binary) << recording;
         return ::chmod(p.c_str(), 0200) == 0;
       },
       L"It may not be read: its permissions do not allow it.", false},
      // A host name that is no valid UTF-8 text.
      {"bad\xFF\xC3.wav", L"bad\xF7FF\xF7C3.wav",
       [&](const std::string& p) { return static_cast<bool>(std::ofstream(p, std::ios::binary) << recording); },
       nullptr, false},
  };
  // What the host holds at a place: its kind and, for a link, where it leads.
  const auto host_entry = [](const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::string("nothing");
    std::string what = std::to_string(st.st_mode & S_IFMT);
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
      if (n > 0) what += " -> " + std::string(target, static_cast<std::size_t>(n));
    }
    return what;
  };
  std::vector<const Row*> made;
  for (const Row& row : rows) {
    if (row.make(at + row.host)) {
      made.push_back(&row);
    } else {
      std::printf("%s cannot be made here: its row is left out\n", row.host);
    }
  }
  auto form = make_form();
  form->load_properties();
  vocamo::ControlFiles& files = form->files();
  std::wstring card;
  ASSERT_TRUE(files.get_location_folder(1, card));
  for (const Row* row : made) {
    SCOPED_TRACE(row->host);
    const std::wstring path = folder + row->device;
    const std::string host = at + row->host;
    const std::string kind = host_entry(host);
    // Listed under its own name, with what the entry says of itself.
    files.select_path(path);
    form->on_choice_changed(&files);
    pump(*form);
    if (files.get_selected_path() != path) {
      ADD_FAILURE() << "not listed";
      continue;
    }
    // A link or an entry that holds no data has no size to show.
    if (row->link || (row->play_reason != nullptr && row->play_reason == not_a_file)) {
      EXPECT_EQ(form->frame_text(L"frmSize"), vocamo::format_size(0));
      EXPECT_NE(form->frame_text(L"frmSize"), target_size);
      EXPECT_NE(form->frame_text(L"frmDate"), target_date);
    }
    EXPECT_FALSE(form->frame_text(L"frmDate").empty());

    // Played, or told why not.
    asked.clear();
    form->on_command(nullptr, L"Play");
    if (row->play_reason == nullptr) {
      EXPECT_TRUE(form->play_session().is_playing());
      EXPECT_TRUE(asked.empty());
      form->on_command(nullptr, L"Stop");
    } else {
      EXPECT_FALSE(form->play_session().is_playing());
      EXPECT_EQ(asked, std::vector<std::wstring>{L"Play|" + cannot_play + row->play_reason + L"|MessageOk"});
    }

    // Renamed as itself, and back to the very same host name.
    asked.clear();
    files.select_path(path);
    files.finish_rename(L"renamed");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(host_entry(at + "renamed.wav"), kind);
    EXPECT_EQ(host_entry(host), "nothing");
    EXPECT_EQ(files.get_selected_path(), folder + L"renamed.wav");
    files.finish_rename(os::path_title(row->device));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(host_entry(host), kind);
    EXPECT_EQ(files.get_selected_path(), path);

    // To the card and back; a link stays where it is, and says why.
    asked.clear();
    answers = {L"btnYes"};
    form->on_command(nullptr, L"Location_" + card);
    if (row->link) {
      EXPECT_EQ(asked, std::vector<std::wstring>{L"Move file|The file could not be moved:\n\"" +
                                                 std::wstring(row->device) + L"\"\n" + link_stays + L"|MessageOk"});
      EXPECT_EQ(host_entry(host), kind);
      EXPECT_EQ(host_entry(card_at + row->host), "nothing");
    } else {
      EXPECT_EQ(asked.size(), 1u);  // the question only
      EXPECT_EQ(host_entry(card_at + row->host), kind);
      EXPECT_EQ(host_entry(host), "nothing");
      EXPECT_EQ(files.get_selected_path(), os::path_join(card, row->device));
      answers = {L"btnYes"};
      form->on_command(nullptr, L"Location_" + folder.substr(0, folder.size() - 1));
      EXPECT_EQ(host_entry(host), kind);
      EXPECT_EQ(host_entry(card_at + row->host), "nothing");
      EXPECT_EQ(files.get_selected_path(), path);
    }

    // Deleted as itself: what a link leads to stays.
    asked.clear();
    answers = {L"btnYes"};
    files.select_path(path);
    form->on_command(nullptr, L"Delete");
    EXPECT_EQ(asked.size(), 1u);  // the question only
    EXPECT_EQ(host_entry(host), "nothing");
    EXPECT_NE(files.get_selected_path(), path);
  }
  EXPECT_EQ(device_.ReadHostFile("My Documents/target.wav"), recording);
  std::ifstream kept(outside_target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), recording);
}

// A move to a card on another file system copies the recording, which
// needs it read: a file that may not be read is refused with that reason,
// both as the program runs (as root here) and meeting the host's
// permissions as a person's program does, and stays whole where it was
// with nothing left on the card. A file that may be read moves there.
TEST_F(VocamoForm, AMoveThatMustCopyRefusesAFileItMayNotReadAndSaysWhy) {
  const ce::test::TempFolder card_folder("vocamo-card", "/dev/shm");
  const std::string card_host = card_folder.str();
  struct stat here {};
  struct stat shm {};
  if (::stat(device_.root().c_str(), &here) != 0 || ::stat(card_host.c_str(), &shm) != 0 || here.st_dev == shm.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on another file system than the temporary folder";
  }
  ::setenv("DEVICE_STORAGE_CARDS", ("Storage Card=" + card_host).c_str(), 1);
  const std::wstring folder = L"\\My Documents\\My Vocamo\\";
  os::create_directory_tree(folder);
  make_recording(folder + L"memo001.wav", L"PCM", 8000, 0, 1.0);
  const std::string host = host_of(device_, folder + L"memo001.wav");
  const std::string recording = device_.ReadHostFile("My Documents/My Vocamo/memo001.wav");
  auto form = make_form();
  vocamo::ControlFiles& files = form->files();
  std::wstring card;
  ASSERT_TRUE(files.get_location_folder(1, card));
  const std::wstring on_card = os::path_join(card, L"memo001.wav");
  for (const bool permissions_kept : {false, true}) {
    SCOPED_TRACE(permissions_kept ? "meeting the host's permissions" : "as the program runs");
    ASSERT_EQ(::chmod(host.c_str(), 0200), 0);
    files.select_path(folder + L"memo001.wav");
    asked.clear();
    answers = {L"btnYes"};
    {
      std::optional<ce::test::FilePermissionsKept> permissions;
      if (permissions_kept) permissions.emplace();
      form->on_command(nullptr, L"Location_" + card);
    }
    EXPECT_EQ(asked.back(),
              L"Move file|The file could not be moved:\n\"memo001.wav\"\n"
              L"It may not be read: its permissions do not allow it.|MessageOk");
    EXPECT_FALSE(os::FileInfo(on_card).exists());
    EXPECT_EQ(files.get_selected_path(), folder + L"memo001.wav");
    ASSERT_EQ(::chmod(host.c_str(), 0600), 0);
    EXPECT_EQ(device_.ReadHostFile("My Documents/My Vocamo/memo001.wav"), recording);
  }
  EXPECT_EQ(card_folder.CountFiles(), 0u) << "a file is left on the card";
  asked.clear();
  answers = {L"btnYes"};
  form->on_command(nullptr, L"Location_" + card);
  EXPECT_EQ(asked.size(), 1u);  // the question only
  EXPECT_TRUE(os::FileInfo(on_card).exists());
  EXPECT_FALSE(os::FileInfo(folder + L"memo001.wav").exists());
  form.reset();
}

// A good recording with no sound device to play it on (none there, or the
// one there will not open): the person is told that no sound device could
// be opened, not that the file is at fault, and the form is idle again.
// Once the device opens, the same file plays.
TEST_F(VocamoForm, PlayWithoutASoundDeviceSaysSoAndDoesNotBlameTheFile) {
  const std::wstring folder = L"\\My Documents\\My Vocamo\\";
  os::create_directory_tree(folder);
  const std::wstring good = folder + L"good.wav";
  make_recording(good, L"PCM", 8000, 0, 1.0);
  auto form = make_form();
  form->load_properties();
  const auto play = [&] {
    asked.clear();
    form->files().select_path(good);
    form->on_command(nullptr, L"Play");
    for (int i = 0; i < 20 && form->play_session().is_playing(); ++i) {
      Sleep(100);
      pump(*form);
    }
  };
  for (const char* setting : {"DEVICE_SPEAKER_FAIL=open", "DEVICE_SPEAKER_DEVICES=0"}) {
    SCOPED_TRACE(setting);
    const std::string text(setting);
    const std::string name = text.substr(0, text.find('='));
    ::setenv(name.c_str(), text.substr(text.find('=') + 1).c_str(), 1);
    play();
    ::unsetenv(name.c_str());
    EXPECT_FALSE(form->play_session().is_playing());
    EXPECT_EQ(asked,
              std::vector<std::wstring>{L"Play|No sound device could be opened: nothing can be played.|MessageOk"});
    EXPECT_FALSE(form->panel_play().get_visible_flag());
    EXPECT_TRUE(form->button(L"Record").get_visible_flag());
  }
  play();
  EXPECT_TRUE(asked.empty());
  form->stop();
}

// With "Screen off" after 10 s the display goes dark while a recording
// plays, and the next tap on the form (the position bar too), soft key or
// key brings it back; after Stop the idle form stays lit. On the platform's
// virtual clock, so the idle time costs no real time.
TEST_F(VocamoForm, TheDarkDisplayComesOnAtATapASoftKeyOrAKey) {
  const std::wstring folder = L"\\My Documents\\My Vocamo\\";
  os::create_directory_tree(folder);
  make_recording(folder + L"long.wav", L"PCM", 8000, 0, 120.0);
  ce::testing::UseVirtualClock(0, ce::testing::kStart2010);
  const RealClockAfter real_clock_after;
  auto form = make_form();
  form->load_properties();
  SetForegroundWindow(form->get_window());
  pump(*form);
  const auto run_for = [&](int ms) {
    for (int done = 0; done < ms; done += 200) {
      ce::testing::AdvanceClock(200);
      pump(*form);
    }
    UpdateWindow(form->get_window());
  };
  // How many of a grid of the form's pixels the screen shows lit.
  const auto lit = [&] {
    RECT area{};
    GetWindowRect(form->get_window(), &area);
    int count = 0;
    for (int y = area.top; y < area.bottom; y += 4)
      for (int x = area.left; x < area.right; x += 4) count += ce::testing::ScreenPixel(x, y) != RGB(0, 0, 0);
    return count;
  };
  const auto* manager = dynamic_cast<skinner::MenuManagerImplPocket*>(&form->get_impl().get_menu_manager());
  ASSERT_NE(manager, nullptr);
  // A tap on the left or right soft key of the shell's bar.
  const auto soft_key = [&](bool right) {
    RECT bar{};
    GetClientRect(manager->get_bar(), &bar);
    const LPARAM at =
        MAKELPARAM(static_cast<WORD>(right ? bar.right * 3 / 4 : bar.right / 4), static_cast<WORD>(bar.bottom / 2));
    PostMessageW(manager->get_bar(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(manager->get_bar(), WM_LBUTTONUP, 0, at);
    pump(*form);
  };
  const int lit_idle = lit();
  ASSERT_GT(lit_idle, 1000);

  form->on_command(nullptr, L"ScreenOff_10sec");
  form->files().select_path(folder + L"long.wav");
  form->on_command(nullptr, L"Play");
  ASSERT_TRUE(form->play_session().is_playing());
  run_for(9000);
  EXPECT_GT(lit(), 1000) << "dark before its time";
  run_for(2000);
  EXPECT_EQ(lit(), 0) << "not dark after 10 s";

  // A tap on the position bar.
  ASSERT_NE(form->panel_play().position(), nullptr);
  const skinner::Rect bar = form->panel_play().position()->position().get_rect();
  const LPARAM on_bar = MAKELPARAM(static_cast<WORD>(bar.x + bar.width / 2), static_cast<WORD>(bar.y + bar.height / 2));
  PostMessageW(form->get_window(), WM_LBUTTONDOWN, MK_LBUTTON, on_bar);
  PostMessageW(form->get_window(), WM_LBUTTONUP, 0, on_bar);
  run_for(200);
  EXPECT_GT(lit(), 1000) << "a tap leaves it dark";
  run_for(11000);
  EXPECT_EQ(lit(), 0);

  // The right soft key pauses, seen.
  soft_key(true);
  run_for(200);
  EXPECT_TRUE(form->is_paused());
  EXPECT_GT(lit(), 1000) << "the soft key leaves it dark";
  run_for(11000);
  EXPECT_EQ(lit(), 0);

  // A key of the form's (Enter on the panel resumes).
  PostMessageW(form->get_window(), WM_KEYDOWN, VK_RETURN, 0);
  PostMessageW(form->get_window(), WM_KEYUP, VK_RETURN, 0);
  run_for(200);
  EXPECT_FALSE(form->is_paused());
  EXPECT_GT(lit(), 1000) << "a key leaves it dark";
  run_for(11000);
  EXPECT_EQ(lit(), 0);

  // Stop on the left soft key: the idle form shows, and stays lit.
  soft_key(false);
  EXPECT_FALSE(form->play_session().is_playing());
  run_for(12000);
  EXPECT_GT(lit(), 1000) << "the idle form is dark";
}

// The check box beside the volume bar only shows whether the bar is above
// 0: a tap on it leaves the mark, the bar and the player as they were, at
// full volume and at none, and so for the voice-activation box while
// recording.
TEST_F(VocamoForm, ATapOnALevelCheckBoxLeavesItAgreeingWithItsBar) {
  put_recording(L"memo001.wav", 30.0);
  auto form = make_form();
  form->load_properties();
  form->set_active(true);
  pump(*form);
  const auto tap = [&](const skinner::Rect& rect) {
    const LPARAM at =
        MAKELPARAM(static_cast<WORD>(rect.x + rect.width / 2), static_cast<WORD>(rect.y + rect.height / 2));
    PostMessageW(form->get_window(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(form->get_window(), WM_LBUTTONUP, 0, at);
    pump(*form);
    UpdateWindow(form->get_window());
  };
  const auto shown = [&](const skinner::Rect& rect) {
    const skinner::Point at = form->get_window_position();
    std::vector<COLORREF> out;
    for (int y = rect.y; y < rect.y + rect.height; ++y)
      for (int x = rect.x; x < rect.x + rect.width; ++x) out.push_back(ce::testing::ScreenPixel(at.x + x, at.y + y));
    return out;
  };
  for (const bool recording : {false, true}) {
    form->on_command(nullptr, recording ? L"Record" : L"Play");
    pump(*form);
    vocamo::PanelLevels& levels = recording ? form->panel_record().levels() : form->panel_play().levels();
    skinner::ControlCheckBox& box = recording ? levels.vas_check() : levels.volume_check();
    ASSERT_TRUE(box.is_visible());
    for (const double volume : {1.0, 0.0, 0.5}) {
      SCOPED_TRACE(std::string(recording ? "recording" : "playing") + " at " + std::to_string(volume));
      levels.volume().set_value(volume);
      pump(*form);
      UpdateWindow(form->get_window());
      ASSERT_EQ(box.is_checked(), volume > 0);
      const skinner::Rect rect = box.get_rect();
      const std::vector<COLORREF> before = shown(rect);
      for (int taps = 0; taps < 2; ++taps) {
        tap(rect);
        EXPECT_EQ(box.is_checked(), volume > 0);
        EXPECT_EQ(levels.volume().get_value(), volume);
        if (!recording) {
          EXPECT_EQ(form->play_session().player().get_volume(), volume);
        }
        EXPECT_EQ(shown(rect), before) << "the box shows another mark";
      }
    }
    form->on_command(nullptr, L"Stop");
    pump(*form);
  }
}

// The list's main-memory icon is drawn at the skin's scale: on the VGA
// screen (scale 2) the chip it shows is twice as wide and tall as on the
// QVGA one.
TEST_F(VocamoForm, TheListsIconsAreDrawnAtTheSkinsScale) {
  put_recording(L"memo001.wav", 1.0);
  const struct {
    const char* width;
    const char* height;
    const char* dpi;
  } screens[] = {{"240", "320", "96"}, {"480", "640", "192"}};
  std::vector<skinner::Point> chips;
  for (const auto& screen : screens) {
    SCOPED_TRACE(std::string(screen.width) + "x" + screen.height);
    auto form = make_form_on(screen.width, screen.height, screen.dpi);
    UpdateWindow(form->get_window());
    ASSERT_EQ(form->files().get_row_count(), 1);
    // The chip's dark body within the row's icon cell, as the screen shows it.
    const skinner::Point cell = form->files().get_cell_position(0, 0);
    const skinner::Point size = form->files().get_cell_size(0, 0);
    const skinner::Point at = form->get_window_position();
    int left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
    for (int y = cell.y; y < cell.y + size.y; ++y)
      for (int x = cell.x; x < cell.x + size.x; ++x) {
        const COLORREF pixel = ce::testing::ScreenPixel(at.x + x, at.y + y);
        if (std::abs(GetRValue(pixel) - 60) > 12 || std::abs(GetGValue(pixel) - 66) > 12 ||
            std::abs(GetBValue(pixel) - 76) > 12)
          continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    ASSERT_GE(right, left) << "no icon shows";
    chips.push_back({right - left + 1, bottom - top + 1});
  }
  EXPECT_GE(chips[0].x, 6);
  EXPECT_EQ(chips[1].x, 2 * chips[0].x);
  EXPECT_EQ(chips[1].y, 2 * chips[0].y);
}

// The recorder's skin source with the given number in place of every
// length, place, border, font height and picture point that controls take
// from it (with `keep_places`, every one but the controls' places and sizes
// and the scroll bars' lengths, so the list stays on the screen); the forms'
// own sizes stay, so the forms are still chosen.
std::string with_extreme_values(const std::string& source, const std::string& value, bool keep_places) {
  static const std::regex size_line(R"(^(\s+)size (\w+) -?\d+ -?\d+$)");
  static const std::regex length_line(
      R"(^(\s+)int (ItemHeight|IconWidth|IndentWidth|ScrollWidth|ScrollHeight|MinButtonSize|MaxButtonSize|TrackSize) -?\d+$)");
  static const std::regex font_line(R"(^(\s+font \w+ ")-?\d+( .*)$)");
  static const std::regex picture_line(R"(^(\s+picture \w+ ")(-?\d+ ){8}(.*)$)");
  std::istringstream in(source);
  std::ostringstream out;
  bool in_form = false;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (line.rfind("form ", 0) == 0) in_form = true;
    if (line.rfind("kind ", 0) == 0) in_form = false;
    if (std::regex_match(line, m, size_line) && !(in_form && m[1].length() == 2 && m[2] == "Size") &&
        !(keep_places && (m[2] == "Position" || m[2] == "Size")))
      line = m[1].str() + "size " + m[2].str() + " " + value + " " + value;
    else if (std::regex_match(line, m, length_line) &&
             !(keep_places &&
               (m[2] == "ScrollWidth" || m[2] == "ScrollHeight" || m[2] == "MinButtonSize" || m[2] == "MaxButtonSize")))
      line = m[1].str() + "int " + m[2].str() + " " + value;
    else if (std::regex_match(line, m, font_line))
      line = m[1].str() + value + m[2].str();
    else if (std::regex_match(line, m, picture_line)) {
      std::string points;
      for (int i = 0; i < 8; ++i) points += value + " ";
      line = m[1].str() + points + m[3].str();
    }
    out << line << "\n";
  }
  return out.str();
}

// A skin whose numbers are as large or small as a skin can hold, or that
// the scale carries past the 32-bit range, drives every form at 240x320
// and 480x640: the main form idle, recording, playing and renaming, the
// row's menu (by Enter, and by a hold where the row shows), the about box
// and both messages. Nothing wraps (the sanitizer build says so), and the
// row's menu opens.
TEST_F(VocamoForm, ASkinOfExtremeValuesDrivesEveryFormAndTheRowsMenuOpens) {
  put_recording(L"memo001.wav", 30.0);
  // The pictures come from the built skins; the sources are the resources.
  const auto source_of = [](const char* name) {
    std::ifstream in(std::string(VO_RESOURCES_DIR) + "/skins/" + name + ".txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const auto extreme_skin = [&](const char* name, const std::string& value, bool keep_places) {
    std::vector<std::uint8_t> blob;
    std::string error;
    EXPECT_TRUE(skinc::Compile(with_extreme_values(source_of(name), value, keep_places), blob, error)) << error;
    std::vector<std::pair<std::string, std::string>> members{{"x.skin", std::string(blob.begin(), blob.end())}};
    const std::wstring wide(name, name + std::strlen(name));
    for (const auto& [member, bytes] :
         archive_members(os::expand_path(L"%app_path%/skins/" + wide + L"/" + wide + L".skin")))
      if (member.size() > 4 && member.substr(member.size() - 4) == L".bmp")
        members.emplace_back(std::string(member.begin(), member.end()), bytes);
    const std::wstring path = L"\\My Documents\\extreme_" + wide + L".skin";
    const std::string zip = skinc::StoredZip(members);
    os::File(path, 1).write(zip.data(), static_cast<std::uint32_t>(zip.size()));
    return path;
  };
  const struct {
    const char* width;
    const char* height;
    const char* dpi;
  } screens[] = {{"240", "320", "96"}, {"480", "640", "192"}};
  // Off the screen, or on it with rows, borders, fonts and pictures of
  // extreme sizes: rows of the greatest height show their first row at the
  // list's top, which a hold opens the menu of (rows of no height show
  // none).
  const struct {
    const char* value;
    bool keep_places;
    bool row_shows;
  } skins[] = {{"2147483647", false, false},  {"-2147483648", false, false}, {"1459637500", false, false},
               {"-1073741825", false, false}, {"2147483647", true, true},    {"-2147483648", true, false}};
  for (const auto& [value, keep_places, row_shows] : skins) {
    const std::wstring main_skin = extreme_skin("default", value, keep_places);
    const std::wstring settings_skin = extreme_skin("settings", value, keep_places);
    for (const auto& screen : screens) {
      SCOPED_TRACE(std::string(value) + (keep_places ? " in place" : "") + " at " + screen.width + "x" + screen.height);
      use_screen(screen.width, screen.height, screen.dpi);
      skinner::Properties::create_named(skin_, main_skin, L"", skinner::get_screen_size());
      ASSERT_TRUE(vocamo::is_main_skin(skin_, skinner::get_screen_size()));
      auto form = make_form();
      form->load_properties();
      form->set_active(true);
      SetForegroundWindow(form->get_window());
      pump(*form);
      UpdateWindow(form->get_window());
      PopupAnswer popups(form->get_window());
      ASSERT_GE(form->files().get_row_count(), 1);
      for (const wchar_t* command : {L"Record", L"Play"}) {
        form->on_command(nullptr, command);
        pump(*form);
        UpdateWindow(form->get_window());
        form->on_timer(form->get_refresh_timer());
        UpdateWindow(form->get_window());
        form->on_command(nullptr, L"Stop");
        pump(*form);
      }
      form->files().select_path(L"\\My Documents\\My Vocamo\\memo001.wav");
      form->files().set_focus();
      popups.answer = L"Cancel";
      PostMessageW(form->get_window(), WM_KEYDOWN, VK_RETURN, 0);
      pump(*form);
      EXPECT_EQ(popups.opened.size(), 1u) << "Enter opens no menu";
      // A hold on the row, where it shows.
      const int row = form->files().get_selection();
      const skinner::Point cell = form->files().get_cell_position(0, row);
      const skinner::Point size = form->files().get_cell_size(0, row);
      const skinner::Point at{cell.x + std::min(size.x / 2, 10), cell.y + std::min(size.y / 2, 10)};
      RECT client{};
      GetClientRect(form->get_window(), &client);
      if (row_shows) {
        ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x < client.right && at.y < client.bottom);
        const LPARAM where = MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
        PostMessageW(form->get_window(), WM_LBUTTONDOWN, MK_LBUTTON, where);
        pump(*form);
        PostMessageW(form->get_window(), WM_LBUTTONUP, 0, where);
        pump(*form);
        EXPECT_EQ(popups.opened.size(), 2u) << "a hold on the row opens no menu";
      }
      form->on_command(nullptr, L"Rename");
      pump(*form);
      UpdateWindow(form->get_window());
      PostMessageW(form->get_window(), WM_KEYDOWN, VK_ESCAPE, 0);
      pump(*form);

      skinner::Properties settings;
      skinner::Properties::create_named(settings, settings_skin, L"", skinner::get_screen_size());
      ASSERT_TRUE(vocamo::is_settings_skin(settings, skinner::get_screen_size()));
      vocamo::AboutForm about(form.get(), &settings, L"About", L"Zentra Vocamo v1.0");
      about.load_properties();
      pump(about);
      UpdateWindow(about.get_window());
      PostMessageW(about.get_window(), WM_KEYDOWN, VK_ESCAPE, 0);
      pump(about);
      for (const wchar_t* message_form : {L"MessageOk", L"MessageYesNo"}) {
        vocamo::FormMessage message(form.get(), &settings, L"Delete file", L"Sure?", message_form);
        message.load_properties();
        pump(message);
        UpdateWindow(message.get_window());
        PostMessageW(message.get_window(), WM_KEYDOWN, VK_ESCAPE, 0);
        pump(message);
      }
    }
  }
}

}  // namespace
