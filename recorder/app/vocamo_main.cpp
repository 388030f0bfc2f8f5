#include "vocamo_main.h"

#include "built_in_english.h"
#include "ce/windows.h"
#include "form_main.h"
#include "liba/string_translator.h"
#include "os/application.h"
#include "os/path.h"
#include "os/xml.h"
#include "recording_repair.h"
#include "skinner/device_caps.h"
#include "skinner/properties.h"

namespace vocamo {

namespace {

constexpr const wchar_t* kAlternativeSkin = L"%app_path%/skins/alternative/alternative.skin";
constexpr const wchar_t* kDefaultSkin = L"%app_path%/skins/default/default.skin";
constexpr const wchar_t* kEnglishFile = L"%app_path%/English.lng";

std::wstring settings_path() { return os::path_join(L"%app_path%", L"Settings.xml"); }

// The warning that no usable skin was found, in the language the settings
// name (English.lng when they name none; the built-in English under it, and
// alone when the file cannot be used); there is no skin yet to translate it.
void warn_no_skin() {
  std::wstring language;
  os::get_xml_attribute(os::find_xml_child(os::load_xml_document(settings_path()), L"Settings"), L"Language", language);
  liba::StringTranslator texts;
  texts.load(os::expand_path(language.empty() ? kEnglishFile : language), built_in_english());
  const std::wstring text = texts.translate(
      L"Default_skin_incompatible", L"Default skin not found or it is incompatible with this version of Vocamo");
  MessageBoxW(nullptr, text.c_str(), texts.translate(L"Warning", L"Warning").c_str(), MB_OK);
}

}  // namespace

bool is_main_skin(const skinner::Properties& skin, skinner::Point screen) {
  return skinner::Properties::has_forms(skin, kSkinVersion, screen, {L"FormMain"});
}

bool is_settings_skin(const skinner::Properties& skin, skinner::Point screen) {
  return skinner::Properties::has_forms(skin, kSkinVersion, screen, {L"About", L"MessageOk", L"MessageYesNo"});
}

int run_recorder(HINSTANCE instance, const std::wstring& command_line) {
  os::Application application(instance, kAppName);
  if (application.is_already_running(command_line)) return 0;
  // A recording that a crash cut off is mended before the list reads it.
  repair_unfinished(kUnfinishedMarker);

  skinner::install_device_info();
  const skinner::Point screen = skinner::get_screen_size();
  skinner::Properties skin;
  skin.reset(skinner::Properties::create_for_device(os::expand_path(kAlternativeSkin), screen));
  bool alternative_refused = false;
  if (!is_main_skin(skin, screen)) {
    // Present but refused (another version, damaged, or without a form the
    // program needs): the person is told once the main form shows.
    alternative_refused = skin.get() != nullptr && skin.get()->is_found();
    skinner::Properties::create_named(skin, os::expand_path(kDefaultSkin), L"", screen);
  }
  if (!is_main_skin(skin, screen)) {
    warn_no_skin();
    return 0;
  }

  FormMain form(nullptr, &skin);
  application.release_instance_lock();
  form.load_settings(settings_path());
  // The about box and every message need the settings skin: without a
  // usable one the start ends as it does without a default skin, told in
  // the language chosen, and writes no settings.
  if (!form.has_settings_skin()) {
    MessageBoxW(nullptr, form.translate(L"Settings_skin_incompatible").c_str(), form.translate(L"Warning").c_str(),
                MB_OK);
    return 0;
  }
  // Shown over the main form once its loop runs, where a quit unwinds it
  // and ends the program as it would at any later time.
  if (alternative_refused) form.tell_when_shown(L"Warning", L"Alternative_skin_incompatible");
  if (form.settings_state() == SettingsState::unreadable)
    form.tell_when_shown(L"Warning", L"Sorry_settings_unreadable");
  // A damaged file is said with the name of its copy, only once the copy
  // exists.
  if (form.settings_state() == SettingsState::damaged) {
    if (form.damaged_copy().empty())
      form.tell_when_shown(L"Warning", L"Sorry_settings_reset_not_kept");
    else
      form.tell_when_shown(L"Warning", L"Sorry_settings_reset", os::path_file_name(form.damaged_copy()));
  }
  form.run();
  // The close saved the settings and finished what was under way, told
  // over the form of what it could not keep; a loop that ended without a
  // close does it now.
  form.keep_at_close();
  return 0;
}

}  // namespace vocamo
