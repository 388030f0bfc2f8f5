// The settings file's reader over damaged files: cut anywhere, bytes
// flipped, references and quotes in every place. Whatever it keeps must
// have a name and come from a file that was there to read.
//   vo_app_fuzz_settings [-runs=N] [file...]
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ce/objbase.h"
#include "fuzz_driver.h"
#include "os/file.h"
#include "settings_file.h"

namespace {

const std::wstring kPath = L"%my_documents%/Settings.xml";

// Every value read as each kind of number: an index lies within its items,
// no number is NaN, and a whole number reads as each kind.
void check_numbers(const std::wstring& value) {
  int whole = 0;
  int index = -1;
  double number = 0;
  const bool is_whole = vocamo::parse_setting_int(value, whole);
  if (vocamo::parse_setting_index(value, 4, index) != is_whole) std::abort();
  if (is_whole && (index < 0 || index > 3)) std::abort();
  if (vocamo::parse_setting_number(value, number) && std::isnan(number)) std::abort();
  if (is_whole && !vocamo::parse_setting_number(value, number)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  static const HRESULT initialised = CoInitializeEx(nullptr, 0);
  (void)initialised;
  {
    os::File f(kPath, 1);
    f.write(data, static_cast<std::uint32_t>(size));
  }
  const vocamo::SettingsFile file = vocamo::read_settings_file(kPath);
  if (file.state != vocamo::SettingsState::read && file.state != vocamo::SettingsState::damaged) std::abort();
  for (const auto& [name, value] : file.attributes) {
    if (name.empty()) std::abort();
    check_numbers(value);
  }
  const auto salvaged = vocamo::salvage_xml_attributes(std::string(reinterpret_cast<const char*>(data), size));
  for (const auto& [name, value] : salvaged) {
    if (name.empty()) std::abort();
    check_numbers(value);
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> KsFuzzSeeds() {
  return {
      ks_fuzz::Bytes("<?xml version=\"1.0\"?>\n<Settings Language=\"%app_path%/English.lng\" ScreenOff=\"2\" "
                     "SelectedPath=\"\\My Documents\\My Vocamo\\memo001.mp3\" Volume=\"1.000000\" "
                     "VasLevel=\"0.250000\" Boost=\"0\" Folder=\"1\" Format=\"5\"/>\n"),
      ks_fuzz::Bytes("<Settings Language='a&amp;b&#233;&#x20AC;' ScreenOff=\"2\" Format=\"5\" Volume=\"0.5"),
      ks_fuzz::Bytes("\xEF\xBB\xBF<Settings\r\n\tFormat = \"5\"\nBoost=\"1\" Boost=\"2\"/>"),
      ks_fuzz::Bytes("<Settings Boost=\" -99999999999 \" Volume=\"1e999\" VasLevel=\"nan\" Format=\"+5\"/>"),
      ks_fuzz::Bytes("<!-- note --><Settinfs Format=\"5\" Volume=\"caf\xC3\xA9\" ScreenOff=\"&bad;\"/>"),
  };
}

std::vector<std::string> KsFuzzDictionary() { return {"<Settings", "=\"", "\"", "&amp;", "&#x", "/>", "<?xml"}; }
