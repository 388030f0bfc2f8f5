#include "form_main.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "audio/chains.h"
#include "built_in_english.h"
#include "ce/mmsystem.h"
#include "ce/windows.h"
#include "ce/winmain.h"
#include "file_texts.h"
#include "forms.h"
#include "os/application.h"
#include "os/file.h"
#include "os/finder.h"
#include "os/log.h"
#include "os/path.h"
#include "os/xml.h"
#include "recording_repair.h"
#include "settings_file.h"
#include "skinner/device_caps.h"
#include "skinner/menu_item.h"
#include "vocamo_main.h"

namespace vocamo {

namespace {

constexpr RecordFormat kFormats[kFormatCount] = {
    {L"MP3_low", L"mp3", L"mp3", 22050, 32000},  {L"MP3_middle", L"mp3", L"mp3", 44100, 64000},
    {L"MP3_high", L"mp3", L"mp3", 44100, 96000}, {L"WAV_low", L"PCM", L"wav", 8000, 0},
    {L"WAV_middle", L"PCM", L"wav", 22050, 0},   {L"WAV_high", L"PCM", L"wav", 44100, 0},
};
const wchar_t* const kScreenOffCommands[] = {L"ScreenOff_never", L"ScreenOff_10sec", L"ScreenOff_30sec",
                                             L"ScreenOff_1min", L"ScreenOff_2min"};
constexpr const wchar_t* kProductLine = L"Zentra Vocamo v1.0";
constexpr const wchar_t* kEnglish = L"%app_path%/English.lng";
constexpr const wchar_t* kSettingsSkin = L"%app_path%/skins/settings/settings.skin";
constexpr double kRefreshSeconds = 0.2;

bool starts_with(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::wstring fixed6(double value) {
  wchar_t buffer[64];
  std::swprintf(buffer, 64, L"%f", value);
  return buffer;
}

class CollectLanguages : public os::Finder {
 public:
  bool on_file(const std::wstring& path) override {
    paths.push_back(path);
    return true;
  }
  std::vector<std::wstring> paths;
};

void play_cue(const wchar_t* name) { sndPlaySoundW(os::expand_path(std::wstring(L"%app_path%\\") + name).c_str(), 0); }

// An empty file, or one whose reader finds no sound in it.
bool holds_no_sound(const std::wstring& path) {
  if (os::FileInfo(path).get_size() == 0) return true;
  const auto chain = audio::create_play_chain(path);
  return !chain || chain->get_reader() == nullptr || chain->get_reader()->get_length() == 0;
}

// What a list entry holds, asked of the file itself: the list shows what
// an entry says of itself, and a link's own size is not what it leads to.
// Nothing opens for a link out of the device or to nothing, a pipe, a
// socket or a device: none of them is a recording.
enum class Content { none, empty, some };
Content content_of(const std::wstring& path) {
  const HANDLE file = CreateFileW(os::expand_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Content::none;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  CloseHandle(file);
  return low == 0 && high == 0 ? Content::empty : Content::some;
}

std::wstring info_line(std::uint32_t rate, std::uint32_t bits, std::uint32_t bit_rate) {
  return std::to_wstring(rate / 1000) + L"kHz " + std::to_wstring(bits) + L"bit " + std::to_wstring(bit_rate / 1000) +
         L"kbps";
}

}  // namespace

const RecordFormat& record_format(int format) { return kFormats[format >= 0 && format < kFormatCount ? format : 1]; }

int boost_gain(int index) {
  switch (index) {
    case 1:
      return 2;
    case 2:
      return 4;
    case 3:
      return 8;
    default:
      return 1;
  }
}

double screen_off_seconds(int setting) {
  switch (setting) {
    case 1:
      return 10;
    case 2:
      return 30;
    case 3:
      return 60;
    case 4:
      return 120;
    default:
      return 0;
  }
}

FormMain::FormMain(skinner::Form* parent, skinner::Properties* skin)
    : Form(parent, skin, L"FormMain"), power_(get_window(), 0), power_watch_(get_window(), power_) {
  menu_main_ = std::make_unique<skinner::ControlMenuMain>(*this, L"MenuMain");
  menu_ = std::make_unique<skinner::MenuMainSubMenu>(*this, L"Menu", L":)", L"#smartphone_menu#", 0);
  record_button_ = std::make_unique<skinner::MenuMainButton>(*this, L"Record", L":)", L"#smartphone_ok#", 1);
  pause_button_ = std::make_unique<skinner::MenuMainButton>(*this, L"Pause", L":)", L"#smartphone_menu#", 1);
  resume_button_ = std::make_unique<skinner::MenuMainButton>(*this, L"Resume", L":)", L"#smartphone_menu#", 1);
  stop_button_ = std::make_unique<skinner::MenuMainButton>(*this, L"Stop", L":)", L"#smartphone_ok#", 0);
  frm_folder_ = std::make_unique<skinner::ControlFrame>(*this, L"frmFolder");
  frm_date_ = std::make_unique<skinner::ControlFrame>(*this, L"frmDate");
  frm_size_ = std::make_unique<skinner::ControlFrame>(*this, L"frmSize");
  play_size_ = std::make_unique<skinner::ControlFrame>(*this, L"lstFiles_playsize");
  record_size_ = std::make_unique<skinner::ControlFrame>(*this, L"lstFiles_recordsize");
  big_size_ = std::make_unique<skinner::ControlFrame>(*this, L"lstFiles_bigsize");
  files_ = std::make_unique<ControlFiles>(*this, L"lstFiles");
  panel_play_ = std::make_unique<PanelPlay>(*this, L"panelPlay");
  panel_record_ = std::make_unique<PanelRecord>(*this, L"panelRecord");
  for (auto* frame : {play_size_.get(), record_size_.get(), big_size_.get()}) frame->set_visible(false);

  settings_skin_.reset(skinner::Properties::create_language_only());
  files_->ask = [this](const std::wstring& title, const std::wstring& text, const std::wstring& form_name) {
    return ask_user(title, text, form_name);
  };

  pause_button_->set_visible(false);
  resume_button_->set_visible(false);
  stop_button_->set_visible(false);
  frm_folder_->set_text(L"My Vocamo");
  files_->fill();
  files_->rebuild_rows();
  panel_play_->set_visible(false);
  panel_record_->set_visible(false);
  refresh_timer_ = set_timer(kRefreshSeconds);
}

FormMain::PowerWatch::PowerWatch(HWND window, skinner::PowerManagerImplPocket& power) : power_(power) {
  subclass(window);
}

LRESULT FormMain::PowerWatch::window_proc(UINT message, WPARAM wparam, LPARAM lparam, bool&) {
  // The shell's bar turns a soft key or a tap on it into a command to the
  // form: that is the person's key as much as one that reaches the form.
  if (message == WM_COMMAND) return power_.on_message(WM_KEYDOWN, 0, 0);
  // Its ticks come from the form's refresh timer (on_timer).
  if (message == WM_LBUTTONDOWN || message == WM_KEYDOWN) return power_.on_message(message, wparam, lparam);
  return 0;
}

FormMain::~FormMain() {
  stop();
  kill_timer(tell_timer_);
  kill_timer(refresh_timer_);
  panel_record_.reset();
  panel_play_.reset();
  files_.reset();
  big_size_.reset();
  record_size_.reset();
  play_size_.reset();
  frm_size_.reset();
  frm_date_.reset();
  frm_folder_.reset();
  stop_button_.reset();
  resume_button_.reset();
  pause_button_.reset();
  record_button_.reset();
  menu_.reset();
  menu_main_.reset();
}

skinner::MenuMainButton& FormMain::button(const std::wstring& name) const {
  if (name == L"Menu") return *menu_;
  if (name == L"Pause") return *pause_button_;
  if (name == L"Resume") return *resume_button_;
  if (name == L"Stop") return *stop_button_;
  return *record_button_;
}

std::wstring FormMain::frame_text(const std::wstring& name) const {
  if (name == L"frmDate") return frm_date_->get_text();
  if (name == L"frmSize") return frm_size_->get_text();
  return frm_folder_->get_text();
}

std::wstring FormMain::translate(const wchar_t* key) const {
  return skinner::Properties::translate(*get_properties(), key, key);
}

void FormMain::tell(const std::wstring& title_key, const std::wstring& text_key, const std::wstring& name,
                    const std::wstring& reason_key) {
  const std::wstring text = translate(text_key.c_str());
  std::wstring message = name.empty() ? text : make_file_message(text, name, false);
  if (!reason_key.empty()) message += L"\n" + translate(reason_key.c_str());
  ask_user(translate(title_key.c_str()), message, L"MessageOk");
}

void FormMain::tell_when_shown(const std::wstring& title_key, const std::wstring& text_key, const std::wstring& name) {
  to_tell_.push_back({title_key, text_key, name});
  if (tell_timer_ == 0) tell_timer_ = set_timer(0);
}

bool FormMain::has_settings_skin() const { return is_settings_skin(settings_skin_, skinner::get_screen_size()); }

std::wstring FormMain::ask_user(const std::wstring& title, const std::wstring& text, const std::wstring& form_name) {
  // Nobody is there to answer (an end signal, a script's quit): what the
  // person would have read is logged, and a question has no answer.
  if (ce::EndingUnattended()) {
    std::wstring line = L"Vocamo: " + title + L": " + text;
    std::replace(line.begin(), line.end(), L'\n', L' ');
    os::report(line);
    return {};
  }
  if (ask) return ask(title, text, form_name);
  FormMessage message(this, &settings_skin_, title, text, form_name);
  message.run();
  return message.get_result();
}

// --- Commands --------------------------------------------------------------------

void FormMain::on_command(skinner::Control*, const std::wstring& command) {
  if (command == L"Play") {
    show_playing();
    start_playback(files_->get_selected_path());
    return;
  }
  if (command == L"Record") {
    std::wstring folder;
    if (!files_->get_location_folder(folder_, folder)) {
      // No folder to record into (its name taken by a file, or a place
      // nothing may be written): the person learns why nothing records.
      tell(L"Record", L"Sorry_cannot_record_here");
      return;
    }
    // The prefix names a file in that folder: no separators, and no dot
    // that would be taken for an extension.
    std::wstring prefix = skinner::Properties::translate(*get_properties(), L"Record_prefix", L"memo");
    std::erase_if(prefix, [](wchar_t c) { return c == L'\\' || c == L'/' || c == L'.' || c == L':'; });
    const RecordFormat& format = record_format(format_);
    const std::wstring path = next_record_name(folder, prefix, format.extension);
    if (path.empty()) {
      // Every name from 001 to 999 is taken: the person learns why nothing
      // records.
      tell(L"Record", L"Sorry_no_free_name");
      return;
    }
    show_recording();
    start_recording(path, format);
    return;
  }
  if (command == L"Pause" || command == L"Resume") {
    const bool playing = play_.is_playing();
    const bool recording = record_.is_recording();
    if (!playing && !recording) return;
    paused_ = !paused_;
    pause_button_->set_visible(!paused_);
    resume_button_->set_visible(paused_);
    if (recording) {
      if (paused_)
        record_.pause();
      else
        record_.resume();
    } else if (paused_) {
      play_.pause();
    } else {
      play_.resume();
    }
    return;
  }
  if (command == L"Stop") {
    const std::wstring name = os::path_file_name(recording_path_);
    reset_controls();
    if (!stop()) tell(L"Record", L"Sorry_recording_not_finished", name);
    return;
  }
  if (command == L"Prev" || command == L"Next") {
    select_adjacent(command == L"Next");
    return;
  }
  if (command == L"Rename") {
    files_->start_rename();
    return;
  }
  if (command == L"Delete") {
    files_->delete_selected();
    return;
  }
  if (command == L"Refresh_list") {
    const std::wstring selected = files_->get_selected_path();
    files_->fill();
    files_->rebuild_rows();
    files_->select_path(selected);
    // The row may keep its index while its file changed (or the list was
    // empty before): the frames show the selected file's facts anew.
    on_choice_changed(files_.get());
    return;
  }
  for (int i = 0; i < 5; ++i) {
    if (command == kScreenOffCommands[i]) {
      screen_off_ = i;
      return;
    }
  }
  for (int i = 0; i < kFormatCount; ++i) {
    if (command == kFormats[i].command) {
      format_ = i;
      return;
    }
  }
  if (command == L"About") {
    AboutForm about(this, &settings_skin_, L"About", kProductLine);
    about.run();
    return;
  }
  if (command == L"Exit") {
    close();
    return;
  }
  if (starts_with(command, L"Folder_")) {
    folder_ = command.substr(7) == files_->get_location_name(0) ? 0 : 1;
    return;
  }
  if (starts_with(command, L"Language_")) {
    language_path_ = command.substr(9);
    apply_settings();
    return;
  }
  if (starts_with(command, L"Location_")) {
    files_->move_selected(command.substr(9));
    return;
  }
}

bool FormMain::can_close() {
  keep_at_close();
  return true;
}

void FormMain::keep_at_close() {
  if (kept_at_close_) return;
  kept_at_close_ = true;
  // Each in turn, every message while the form still shows (or logged
  // where nobody can answer), so the settings keep the name a rename gave.
  files_->end_rename();
  if (record_.is_recording()) {
    const std::wstring name = os::path_file_name(recording_path_);
    reset_controls();
    if (!stop()) tell(L"Record", L"Sorry_recording_not_finished", name);
  }
  if (!settings_path_.empty() && settings_state_ != SettingsState::unreadable && !save_settings(settings_path_))
    tell(L"Warning", L"Sorry_settings_not_saved", L"", settings_failure_);
}

void FormMain::on_menu_popup(skinner::Control* sender) {
  if (sender != menu_.get()) return;
  skinner::MenuItem* popup = get_menu_manager().get_popup_being_filled();
  if (popup == nullptr) return;
  const auto caption = [this](const std::wstring& key) {
    return skinner::Properties::translate(*get_properties(), key, key);
  };
  skinner::MenuItem refresh(L"Refresh_list", caption(L"Menu_Refresh_list"));
  refresh.separator_after = true;
  popup->items.add(refresh);
  if (!skinner::is_smartphone()) {
    skinner::MenuItem screen(L"ScreenOff", caption(L"Menu_ScreenOff"));
    for (int i = 0; i < 5; ++i) {
      skinner::MenuItem item(kScreenOffCommands[i], caption(std::wstring(L"Menu_") + kScreenOffCommands[i]));
      item.checked = screen_off_ == i;
      screen.items.add(item);
    }
    popup->items.add(screen);
  }
  files_->fill();
  const int locations = static_cast<int>(files_->get_locations().size());
  if (locations >= 2) {
    skinner::MenuItem folder(L"Folder", caption(L"Menu_Folder"));
    for (int i = 0; i < locations; ++i) {
      const std::wstring name = files_->get_location_name(i);
      skinner::MenuItem item(L"Folder_" + name, name);
      item.checked = folder_ == i;
      folder.items.add(item);
    }
    popup->items.add(folder);
  }
  skinner::MenuItem formats(L"Recording_format", caption(L"Menu_Recording_format"));
  for (int i = 0; i < kFormatCount; ++i) {
    skinner::MenuItem item(kFormats[i].command, caption(std::wstring(L"Menu_") + kFormats[i].command));
    item.checked = format_ == i;
    formats.items.add(item);
  }
  popup->items.add(formats);
  CollectLanguages languages;
  os::Finder::find(languages, os::path_strip_separator(os::expand_path(L"%app_path%")), L"*.lng", L"", false);
  if (languages.paths.size() >= 2) {
    skinner::MenuItem language(L"Language", caption(L"Menu_Language"));
    for (const std::wstring& path : languages.paths) {
      skinner::MenuItem item(L"Language_" + path, os::path_title(path));
      item.checked = os::paths_equal(path, os::expand_path(language_path_));
      language.items.add(item);
    }
    popup->items.add(language);
  }
  popup->items.add(skinner::MenuItem(L"About", caption(L"Menu_About")));
  popup->items.add(skinner::MenuItem(L"Exit", caption(L"Menu_Exit")));
}

void FormMain::on_timer(std::uint32_t id) {
  if (id == tell_timer_) {
    // Once: the message's own loop would take the next tick for another.
    kill_timer(tell_timer_);
    tell_timer_ = 0;
    // Each in the order given; the list is taken first, as a quit while
    // one shows unwinds the rest.
    const auto messages = std::move(to_tell_);
    to_tell_.clear();
    for (const ToTell& message : messages) tell(message.title_key, message.text_key, message.name);
    return;
  }
  if (id == refresh_timer_) {
    power_.on_message(WM_TIMER, power_.timer_id, 0);
    if (update_display()) {
      // A recording whose file could not be written further (a full
      // device) ends as a Stop would, and the person is told, so that the
      // next press is not taken for the start of a new recording.
      const bool unwritable = record_.is_recording() && !record_.chain()->get_writer()->is_open();
      const bool unplayable = play_.played_nothing();
      // A device that would not open is no fault of the file: the person
      // is told that no sound device could be opened.
      const bool no_speaker = unplayable && play_.player().has_no_device();
      reset_controls();
      stop();
      if (unwritable) tell(L"Record", L"Sorry_cannot_write");
      if (unplayable) tell(L"Menu_Play", no_speaker ? L"Sorry_no_speaker" : L"Sorry_cannot_play");
    }
  }
  Form::on_timer(id);
}

void FormMain::on_value_changed(skinner::Control* sender) {
  PanelLevels& play_levels = panel_play_->levels();
  PanelLevels& record_levels = panel_record_->levels();
  if (sender == &play_levels.volume()) {
    const double value = play_levels.volume().get_value();
    play_.player().set_volume(value);
    play_levels.volume_check().set_checked(value > 0);
  } else if (sender == &record_levels.volume()) {
    const double value = record_levels.volume().get_value();
    record_.level_meter().set_threshold(value);
    record_levels.vas_check().set_checked(value > 0);
  } else if (panel_play_->position() != nullptr && sender == &panel_play_->position()->position()) {
    // The display update moves the bar too: only the user's moves seek.
    if (updating_display_ || !play_.is_playing()) return;
    const double value = panel_play_->position()->position().get_value();
    play_.seek(static_cast<std::uint32_t>(static_cast<double>(play_.length()) * value));
  }
}

void FormMain::on_choice_changed(skinner::Control* sender) {
  if (sender != files_.get()) return;
  const FileEntry entry = files_->get_entry(files_->get_selection());
  frm_size_->set_text(entry.size_text);
  frm_date_->set_text(entry.date_text);
}

void FormMain::on_click(skinner::Control* sender, const skinner::ClickInfo&) {
  if (sender != nullptr && sender == panel_record_->boost()) apply_boost(panel_record_->boost()->index);
}

// --- Control states --------------------------------------------------------------

void FormMain::set_list_rect(const wchar_t* frame_name) {
  skinner::ControlFrame* frame = frame_name == std::wstring(L"lstFiles_playsize")     ? play_size_.get()
                                 : frame_name == std::wstring(L"lstFiles_recordsize") ? record_size_.get()
                                                                                      : big_size_.get();
  const skinner::Rect rect = frame->get_rect();
  if (rect.width > 0 && rect.height > 0) files_->set_rect(rect.position(), rect.size());
}

void FormMain::clear_display(PanelMedia& panel) {
  panel.display().clock().set_text(format_duration(0));
  panel.display().title().set_text(L"");
  panel.display().info().set_text(L"");
  panel.levels().left().set_value(0);
  panel.levels().right().set_value(0);
}

void FormMain::show_playing() {
  files_->set_enabled(false);
  set_list_rect(L"lstFiles_playsize");
  // The panel of a recording that this playback ends goes.
  panel_record_->set_visible(false);
  panel_play_->set_visible(true);
  panel_play_->levels().set_focus();
  clear_display(*panel_play_);
  updating_display_ = true;
  if (panel_play_->position() != nullptr) panel_play_->position()->position().set_value(0);
  updating_display_ = false;
  menu_->set_visible(false);
  record_button_->set_visible(false);
  pause_button_->set_visible(true);
  resume_button_->set_visible(false);
  stop_button_->set_visible(true);
  apply_screen_off(screen_off_);
}

void FormMain::show_recording() {
  files_->set_enabled(false);
  set_list_rect(L"lstFiles_recordsize");
  // The panel of a playback that this recording ends goes.
  panel_play_->set_visible(false);
  panel_record_->set_visible(true);
  panel_record_->levels().set_focus();
  clear_display(*panel_record_);
  menu_->set_visible(false);
  record_button_->set_visible(false);
  pause_button_->set_visible(true);
  resume_button_->set_visible(false);
  stop_button_->set_visible(true);
  apply_screen_off(screen_off_);
}

void FormMain::reset_controls() {
  // The list first takes the focus back from the panel that held it, so
  // that Enter acts on the selected recording at once; a panel hidden
  // while nothing else could take the focus would keep it.
  files_->set_enabled(true);
  set_list_rect(L"lstFiles_bigsize");
  files_->set_focus();
  panel_play_->set_visible(false);
  panel_record_->set_visible(false);
  menu_->set_visible(true);
  record_button_->set_visible(true);
  pause_button_->set_visible(false);
  resume_button_->set_visible(false);
  stop_button_->set_visible(false);
  power_.set_interval(0);
  // The idle form never keeps the display dark: a playback or recording
  // that ended by itself while it was off shows its end.
  if (!power_.is_display_on()) power_.set_display_power(true);
  paused_ = false;
}

// --- Playback and recording ------------------------------------------------------

void FormMain::start_playback(const std::wstring& path) {
  files_->select_path(path);
  on_choice_changed(files_.get());
  // A recording is finished before a file is opened for playback: its own
  // file, read while it is still being written, would end where the
  // writing stood.
  if (record_.is_recording()) stop();
  // An empty file holds no sound: a reader could take it and end at once,
  // playing nothing. What does not open is no recording.
  const Content content = content_of(path);
  const bool empty = content == Content::empty;
  auto chain = content == Content::some ? audio::create_play_chain(path) : nullptr;
  // MP3 at a rate the decoder does not play would run silent to its end.
  const bool mp3_rate_refused = chain && audio::is_mp3_at_unplayed_rate(*chain);
  if (chain && !mp3_rate_refused) {
    stop();
    paused_ = false;
    if (play_.start(std::move(chain))) {
      // A playback that replaced a paused one is not paused.
      pause_button_->set_visible(true);
      resume_button_->set_visible(false);
      return;
    }
  }
  reset_controls();
  stop();
  // The person learns why nothing plays.
  if (empty) {
    tell(L"Menu_Play", L"Sorry_empty_file");
  } else if (mp3_rate_refused) {
    tell(L"Menu_Play", L"Sorry_mp3_rate");
  } else if (!chain) {
    // An entry that cannot be read at all is told with its reason; one that
    // reads but holds no recording is no kind Vocamo plays.
    const std::wstring reason = unreadable_reason(path);
    if (reason.empty()) {
      tell(L"Menu_Play", L"Sorry_cannot_play");
    } else {
      tell(L"Menu_Play", L"Sorry_cannot_open", L"", reason);
    }
  }
}

void FormMain::start_recording(const std::wstring& path, const RecordFormat& format) {
  // Named from before the file exists until the stop has finished it, so
  // that a start after a crash mends what was written, or removes a file
  // that a kill during the cue left empty.
  mark_unfinished(kUnfinishedMarker, path);
  {
    os::File file(path, 1);
    if (!file.is_ok()) {
      clear_unfinished(kUnfinishedMarker, path);
      reset_controls();
      stop();
      tell(L"Record", L"Sorry_cannot_record_here");
      return;
    }
  }
  const std::wstring selected = files_->get_selected_path();
  // A recording that cannot start leaves no file behind: the file made for
  // it goes, and the list shows what it showed before.
  const auto abandon = [&] {
    os::delete_file(path);
    clear_unfinished(kUnfinishedMarker, path);
    files_->rebuild_rows();
    files_->select_path(selected);
    on_choice_changed(files_.get());
    reset_controls();
    stop();
  };
  files_->add_entry(path);
  files_->select_path(path);
  on_choice_changed(files_.get());
  auto chain = audio::create_record_chain(path, format.chain, format.bit_rate, false);
  if (!chain) {
    abandon();
    return;
  }
  stop();
  paused_ = false;
  play_cue(L"Voicbeep.wav");
  // A start that fails has closed the file (the chain is gone with it).
  if (record_.start(std::move(chain), 1, format.sample_rate)) {
    recording_path_ = path;
    return;
  }
  abandon();
  // The person learns why nothing records, in the language chosen.
  tell(L"Record", waveInGetNumDevs() == 0 ? L"Sorry_no_microphone" : L"Sorry_microphone_failed");
}

bool FormMain::stop() {
  play_.stop();
  if (!record_.is_recording()) return true;
  const bool unwritable = !record_.chain()->get_writer()->is_open();
  record_.end_capture();
  play_cue(L"RecEnd.wav");
  os::WaitCursor wait;
  const bool finished = record_.stop() && !unwritable;
  // A recording that could not write any sound leaves no file behind.
  const bool gone = !finished && holds_no_sound(recording_path_) && os::delete_file(recording_path_);
  // One cut short stays named, so the next start mends what reached it.
  if (finished || gone) clear_unfinished(kUnfinishedMarker, recording_path_);
  recording_path_.clear();
  const std::wstring selected = files_->get_selected_path();
  files_->rebuild_rows();
  files_->select_path(selected);
  on_choice_changed(files_.get());
  return finished;
}

void FormMain::select_adjacent(bool forward) {
  // A recording ends only by Stop, Play, its writer closing, an overflow or
  // a failure: stepping through the list neither ends it nor plays over it.
  if (record_.is_recording()) return;
  const int row = files_->get_selection() + (forward ? 1 : -1);
  if (files_->get_row_count() > 0 && row >= 0 && row < files_->get_row_count()) {
    // From idle the screen turns to the playing state; while playing it
    // stays as it is, so the focus stays on the display panel that stepped.
    if (!play_.is_playing() || !panel_play_->get_visible_flag()) show_playing();
    start_playback(files_->get_entry(row).path);
  } else {
    reset_controls();
    stop();
  }
}

bool FormMain::update_display() {
  if (play_.is_playing()) {
    audio::FileReader* reader = play_.chain()->get_reader();
    PanelDisplay& display = panel_play_->display();
    display.clock().set_text(format_duration(play_.position_time()));
    display.title().set_text(os::path_file_name(files_->get_selected_path()));
    display.info().set_text(info_line(reader->get_sample_rate(), reader->get_bits_per_sample(), reader->get_bitrate()));
    updating_display_ = true;
    panel_play_->levels().volume().set_value(play_.player().get_volume());
    panel_play_->levels().left().set_value(play_.level_meter().get_level(0));
    panel_play_->levels().right().set_value(play_.level_meter().get_level(1));
    const double length = play_.length();
    const double position = play_.position();
    if (panel_play_->position() != nullptr)
      panel_play_->position()->position().set_value(length > 0 ? position / length : 0);
    updating_display_ = false;
    // Ended once the reader is through and the player has played it out,
    // so that the end of the recording is heard.
    return play_.is_played_out();
  }
  if (record_.is_recording()) {
    if (record_.has_ended()) return true;
    PanelDisplay& display = panel_record_->display();
    display.clock().set_text(format_duration(record_.position()));
    display.title().set_text(os::path_file_name(files_->get_selected_path()));
    audio::Recorder* recorder = record_.recorder();
    audio::RecordChain* chain = record_.chain();
    if (recorder != nullptr)
      display.info().set_text(
          info_line(recorder->get_sample_rate(), recorder->get_bits_per_sample(), chain->get_encoder()->get_bitrate()));
    if (!paused_) record_.set_silent(record_.level_meter().is_silence_timeout());
    const double level = record_.level_meter().get_level(0);
    panel_record_->levels().left().set_value(level);
    panel_record_->levels().right().set_value(level);
    frm_size_->set_text(format_size(chain->get_writer()->get_written()));
    return false;
  }
  return false;
}

void FormMain::apply_boost(int index) { record_.booster().set_gain(boost_gain(index)); }

void FormMain::apply_screen_off(int setting) {
  power_.set_interval(screen_off_seconds(setting));
  power_.reset_idle_time();
}

// --- Settings --------------------------------------------------------------------

void FormMain::load_settings(const std::wstring& path) {
  settings_path_ = path;
  const SettingsFile file = read_settings_file(path);
  // A value that is there but does not convert, or lies outside its range
  // (a damaged or hand-edited file), keeps the default rather than index
  // past the tables; the person is told that settings were reset. The
  // boost, whose selector folds any index into its items, and the two
  // levels, whose bars clamp any number to 0..1, take every number, of
  // any size.
  bool reset = file.state == SettingsState::damaged;
  const auto get = [&](const wchar_t* name, std::wstring& out) {
    const auto it = file.attributes.find(name);
    if (it == file.attributes.end()) return false;
    out = it->second;
    return true;
  };
  const auto get_int = [&](const wchar_t* name, int low, int high, int& out) {
    std::wstring text;
    if (!get(name, text)) return false;
    int value = 0;
    if (!parse_setting_int(text, value) || value < low || value > high) {
      reset = true;
      return false;
    }
    out = value;
    return true;
  };
  const auto get_level = [&](const wchar_t* name, double& out) {
    std::wstring text;
    if (!get(name, text)) return false;
    double value = 0;
    if (!parse_setting_number(text, value)) {
      reset = true;
      return false;
    }
    out = std::clamp(value, 0.0, 1.0);
    return true;
  };

  std::wstring text;
  language_path_ = kEnglish;
  if (get(L"Language", text) && !text.empty()) language_path_ = text;
  apply_settings();

  screen_off_ = 0;
  get_int(L"ScreenOff", 0, 4, screen_off_);
  std::wstring selected;
  get(L"SelectedPath", selected);
  files_->select_path(selected);
  on_choice_changed(files_.get());

  double volume = 1.0;
  get_level(L"Volume", volume);
  panel_play_->levels().volume().set_value(volume);
  double level = 0.0;
  get_level(L"VasLevel", level);
  panel_record_->levels().volume().set_value(level);

  CyclicCombo& boost = *panel_record_->boost();
  if (get(L"Boost", text) && !parse_setting_index(text, static_cast<int>(boost.items.size()), boost.index))
    reset = true;
  // Folded before it is applied, so the gain is the one the selector shows.
  boost.refresh();
  apply_boost(boost.index);

  folder_ = 1;
  get_int(L"Folder", 0, 1, folder_);
  format_ = 1;
  get_int(L"Format", 0, kFormatCount - 1, format_);
  settings_state_ = reset ? SettingsState::damaged : file.state;
  // The damaged file as it was goes aside at once, so what could not be
  // read from it is there for a person to look at, and the start can say
  // where it is.
  damaged_copy_.clear();
  if (settings_state_ == SettingsState::damaged && os::FileInfo(os::expand_path(path)).exists())
    damaged_copy_ = copy_damaged_settings(path);
}

bool FormMain::save_settings(const std::wstring& path) {
  // A file that is there but could not be read may hold what the person
  // made: it is never written over.
  if (settings_state_ == SettingsState::unreadable) return false;
  const os::XmlNode document = os::create_xml_document();
  const os::XmlNode root = os::append_xml_element(document, L"Settings");
  os::set_xml_attribute(root, L"Language", language_path_);
  os::set_xml_attribute(root, L"ScreenOff", std::to_wstring(screen_off_));
  os::set_xml_attribute(root, L"SelectedPath", files_->get_selected_path());
  os::set_xml_attribute(root, L"Volume", fixed6(panel_play_->levels().volume().get_value()));
  os::set_xml_attribute(root, L"VasLevel", fixed6(panel_record_->levels().volume().get_value()));
  os::set_xml_attribute(root, L"Boost", std::to_wstring(panel_record_->boost()->index));
  os::set_xml_attribute(root, L"Folder", std::to_wstring(folder_));
  os::set_xml_attribute(root, L"Format", std::to_wstring(format_));
  const std::wstring target = os::expand_path(path);
  // A damaged file is never written over before it lies aside.
  if (settings_state_ == SettingsState::damaged && damaged_copy_.empty() && os::FileInfo(target).exists()) {
    damaged_copy_ = copy_damaged_settings(path);
    if (damaged_copy_.empty()) {
      os::get_log() << L"save_settings: cannot copy " << target << L" aside\n";
      return false;
    }
  }
  // Written beside the old file and renamed over it, so a failed write
  // never leaves a half file.
  const std::wstring fresh = target + L".new";
  settings_failure_.clear();
  if (!os::save_xml_document(document, fresh)) {
    os::get_log() << L"save_settings: cannot write " << fresh << L"\n";
    os::delete_file(fresh);
    settings_failure_ = unwritable_reason(fresh);
    return false;
  }
  if (!MoveFileExW(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    os::get_log() << L"save_settings: cannot replace " << target << L" (" << std::to_wstring(error) << L")\n";
    os::delete_file(fresh);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    settings_failure_ = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                            ? L"Reason_in_the_way"
                            : failure_reason(error);
    return false;
  }
  // What is there now is whole: a later save keeps the copy made aside.
  settings_state_ = SettingsState::read;
  return true;
}

void FormMain::apply_settings() {
  // The English built into the program lies under every language file: a
  // text the chosen file lacks is English, never a key. A file refused
  // (missing, damaged, cut short, unreadable, without a text) leaves that
  // English alone, English is the language then, and the person is told
  // which file could not be used.
  const liba::StringTranslator& english = built_in_english();
  const std::wstring chosen = os::expand_path(language_path_);
  const bool taken = skinner::Properties::set_language(*get_properties(), chosen, &english);
  if (!taken) {
    language_path_ = kEnglish;
    tell_when_shown(L"Warning", L"Sorry_language_unusable", os::path_file_name(chosen));
  }
  // The settings skin speaks the same language: the file taken, or the
  // built-in English alone (no path) when it was refused.
  const std::wstring language = taken ? chosen : std::wstring();
  // A settings skin that is missing, damaged, of another version or
  // without the about box or a message form is refused (the start-up then
  // warns and ends); one that was accepted before stays in use rather than
  // give way to a damaged one.
  const skinner::Point screen = skinner::get_screen_size();
  skinner::Properties fresh;
  fresh.reset(new skinner::PropertiesImpl(os::expand_path(kSettingsSkin), L"", screen));
  fresh.get()->set_language(language, &english);
  if (is_settings_skin(fresh, screen) || !has_settings_skin())
    settings_skin_.reset(fresh.release());
  else
    skinner::Properties::set_language(settings_skin_, language, &english);
  CyclicCombo& boost = *panel_record_->boost();
  boost.items.clear();
  for (const wchar_t* key : {L"Boost_off", L"Boost_on1", L"Boost_on2", L"Boost_on3"})
    boost.items.push_back(skinner::Properties::translate(*get_properties(), key, key));
  boost.refresh();
}

}  // namespace vocamo
