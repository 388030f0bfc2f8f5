// The recorder's own skins and language files, as the build made them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "liba/error.h"
#include "liba/string_translator.h"
#include "os/file.h"
#include "os/path.h"
#include "skin_dump.h"
#include "skinner/bitmap.h"
#include "skinner/picture.h"
#include "skinner/properties.h"

namespace {

using skinner::PropertiesImpl;

// Reads the host file whole, in binary so UTF-16 and other non-text bytes come through unchanged.
// A file that cannot be opened records a non-fatal failure naming the path, and the caller goes on
// with whatever bytes came back.
std::string HostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The host file copied into the device; answers the device path.
std::wstring OnDevice(const std::string& host, const std::wstring& device) {
  // The device folder is created first so the file can be made under it; the same host file can
  // then be placed at any device path a test chooses.
  os::create_directory(os::path_directory(device));
  const std::string bytes = HostFile(host);
  os::File f(device, 1);
  f.write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return device;
}

// Replaces the bytes of one device file whose folder already exists; the language test rewrites a
// single file this way for each row.
void WriteDeviceFile(const std::wstring& device, const std::string& bytes) {
  os::File f(device, 1);
  f.write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Carries the caption and text of a fatal message box. The hook installed in SetUp throws it, so a
// test can catch a missing lookup instead of the program ending.
struct Fatal {
  std::wstring where;
  std::wstring what;
};

// The callbacks given to skinner::set_device_info capture nothing, so the values they answer live
// in these globals. They must be set before each PropertiesImpl is built or read.
skinner::Point g_workarea;
bool g_smartphone = false;

// Each test runs with fatal messages turned into thrown Fatal values and ends with the previous
// hook and empty device info restored, so later tests start clean.
class RecorderSkins : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps the hook that was in place so TearDown can put it back.
    previous_ = liba::set_fatal_message_box([](const std::wstring& text, const std::wstring& caption) {
      throw Fatal{caption, text};
    });
  }
  void TearDown() override {
    liba::set_fatal_message_box(previous_);
    // Clears the device callbacks; without this they would keep pointing at this test's globals.
    skinner::set_device_info({});
  }
  liba::FatalMessageBox previous_ = nullptr;
};

// Both compiled skins the recorder ships; each test below goes through them in this order.
const char* const kSkins[] = {"default", "settings"};

// The text form of a skin, under the resources directory.
std::string Source(const std::string& skin) {
  return HostFile(std::string(VO_RESOURCES_DIR) + "/skins/" + skin + ".txt");
}
// The compiled archive. For example, "default" gives VO_DATA_DIR/skins/default/default.skin.
std::string Zip(const std::string& skin) { return std::string(VO_DATA_DIR) + "/skins/" + skin + "/" + skin + ".skin"; }

TEST_F(RecorderSkins, DumpOfEachCompiledSkinGivesBackItsSource) {
  for (const char* skin : kSkins) {
    const std::string zip = HostFile(Zip(skin));
    // Takes the archive bytes and answers the skin's blob, which Dump turns back into text that
    // must match the source byte for byte.
    const std::vector<std::uint8_t> blob = skindump::SkinFromFile({zip.begin(), zip.end()});
    std::string text;
    std::string error;
    ASSERT_TRUE(skindump::Dump(blob, text, error)) << skin << ": " << error;
    EXPECT_EQ(text, Source(skin)) << skin;
  }
}

// Every form, control and kind the recorder asks for, and every picture the
// skins name, is there; a missing one would end the program.
TEST_F(RecorderSkins, HoldEverythingTheRecorderLooksUp) {
  // Each row names a skin, a form in it, and the controls whose kind the recorder looks up on that
  // form.
  const struct {
    const char* skin;
    const wchar_t* form;
    std::vector<const wchar_t*> controls;
  } forms[] = {
      {"default",
       L"FormMain",
       {L"MenuMain", L"Menu", L"Record", L"Pause", L"Resume", L"Stop", L"frmFolder", L"frmDate", L"frmSize",
        L"lstFiles_playsize", L"lstFiles_recordsize", L"lstFiles_bigsize", L"lstFiles", L"panelPlay", L"panelRecord"}},
      {"default", L"PlayPanel", {L"panelDisplay", L"panelLevels", L"panelPosition"}},
      {"default", L"RecordPanel", {L"panelDisplay", L"panelLevels", L"panelBoost"}},
      {"default", L"DisplayPanel", {L"frmClock", L"frmTitle", L"frmInfo"}},
      {"default", L"LevelsPanel", {L"pbLeft", L"pbRight", L"pbVolume", L"chkVolume", L"chkVAS"}},
      {"default", L"PositionPanel", {L"btnLeft", L"btnRight", L"pbPosition"}},
      {"default", L"BoostPanel", {L"btnLeft", L"btnRight", L"frmText"}},
      {"settings", L"About", {L"MenuMain", L"frmProduct", L"frmCopyright", L"btnLink", L"btnOk"}},
      {"settings", L"MessageOk", {L"MenuMain", L"btnCaption", L"frmText", L"btnOk"}},
      {"settings", L"MessageYesNo", {L"MenuMain", L"btnCaption", L"frmText", L"btnYes", L"btnNo"}},
  };
  // The archive is copied to the device path the properties reader opens.
  for (const char* skin : kSkins) {
    const std::wstring path =
        OnDevice(Zip(skin), L"%my_documents%/skins/" + std::wstring(skin, skin + std::strlen(skin)) + L"/" +
                                std::wstring(skin, skin + std::strlen(skin)) + L".skin");
    // Upright, sideways, square and tall screens of a Pocket PC and of a
    // Smartphone; the work area leaves out the bars above and below.
    for (const bool smartphone : {false, true}) {
      for (const skinner::Point screen :
           {skinner::Point{240, 320}, skinner::Point{480, 640}, skinner::Point{320, 240}, skinner::Point{640, 480},
            skinner::Point{240, 240}, skinner::Point{480, 480}, skinner::Point{480, 800}, skinner::Point{800, 480}}) {
        // Sideways screens scale by width over 320, the others by width over 240. For example,
        // 640x480 gives 2, 480x800 gives 2 and 240x240 gives 1.
        const int scale = screen.x > screen.y ? screen.x / 320 : screen.x / 240;
        // A Pocket PC has 26 pixels per scale step for each bar. A Smartphone has 27 at width 240,
        // 54 at width 480, and none at any other width. For example, 240x320 on a Pocket PC gives
        // bars of 26 and a work area of 240x268.
        const int bar = !smartphone ? 26 * scale : screen.x == 240 ? 27 : screen.x == 480 ? 54 : 0;
        g_workarea = {screen.x, screen.y - 2 * bar};
        g_smartphone = smartphone;
        // Set before the reader is built, so the skin chooses its variant from this device.
        skinner::set_device_info({[] { return g_smartphone; }, nullptr, [] { return g_workarea; }});
        PropertiesImpl p(path, L"", screen);
        ASSERT_TRUE(p.is_valid()) << skin;
        EXPECT_TRUE(p.match_screen(L"Vocamo_1.00", screen)) << skin;
        EXPECT_EQ(p.get_scale(), scale);
        // On a Pocket PC the main form fills the work area (the about box
        // is two pixels shorter, to fit a Smartphone's as well, and so are
        // both on a square screen); a tall screen takes the upright ones.
        const wchar_t* main = std::string(skin) == "default" ? L"FormMain" : L"About";
        // Upright 240x268 matches the Pocket PC work area at 240x320. Sideways, 320x188 is 240
        // less two bars of 26. Square, 186 is two pixels under that same 188.
        const int upright = std::string(skin) == "default" ? 268 : 266;
        const skinner::Point design = screen.x > screen.y    ? skinner::Point{320 * scale, 188 * scale}
                                      : screen.x == screen.y ? skinner::Point{240 * scale, 186 * scale}
                                                             : skinner::Point{240 * scale, upright * scale};
        // Only the Pocket PC work areas match these design sizes, so the check is skipped on a
        // Smartphone.
        if (!smartphone) {
          EXPECT_EQ(p.read_scaled_point(L"", main, main, L"Size", {}), design) << skin << " " << screen.x;
        }
        for (const auto& f : forms) {
          if (std::string(f.skin) != skin) continue;
          try {
            // A missing control raises the fatal box, which throws here. The form's remaining
            // controls are then skipped, but the other forms are still checked.
            for (const wchar_t* control : f.controls) p.get_control_kind(f.form, control);
          } catch (const Fatal& fatal) {
            ADD_FAILURE() << "missing in " << skin << ": " << std::string(fatal.what.begin(), fatal.what.end())
                          << (smartphone ? " on a Smartphone " : " on a Pocket PC ") << screen.x;
          }
        }
      }
    }
    // The Smartphone callback is dropped while the work area one stays for the picture loads and
    // the lookups after this loop.
    skinner::set_device_info({nullptr, nullptr, [] { return g_workarea; }});
    // Every picture loads from the archive at scales 1 and 2.
    const std::string source = Source(skin);
    // Captures the quoted descriptor that follows "picture" and one word.
    const std::regex picture("picture \\w+ \"([^\"]*)\"");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), picture); it != std::sregex_iterator(); ++it) {
      const std::string descriptor = (*it)[1];
      for (const double scale : {1.0, 2.0}) {
        skinner::Picture p;
        // Loads each descriptor from the device archive at both scales, so art for either size
        // must be present.
        ASSERT_TRUE(p.load(std::wstring(descriptor.begin(), descriptor.end()), path, scale)) << descriptor;
        ASSERT_NE(p.get_bitmap(), nullptr);
        EXPECT_TRUE(p.get_bitmap()->is_loaded()) << skin << ": " << descriptor;
      }
    }
  }
  // The panels name their templates, the list its scroll bars and edit.
  PropertiesImpl p(L"%my_documents%/skins/default/default.skin", L"", {240, 320});
  // Each row gives a form, a control on it, a key and the text that key must hold. The default
  // archive was placed on the device by the loop above.
  const struct {
    const wchar_t* form;
    const wchar_t* control;
    const wchar_t* key;
    const wchar_t* value;
  } texts[] = {{L"FormMain", L"panelPlay", L"FormTemplate", L"PlayPanel"},
               {L"FormMain", L"panelRecord", L"FormTemplate", L"RecordPanel"},
               {L"FormMain", L"lstFiles", L"FormTemplate", L"FilesPanel"},
               {L"FormMain", L"lstFiles", L"KindScroll", L"ScrollV"},
               {L"PlayPanel", L"panelLevels", L"FormTemplate", L"LevelsPanel"},
               {L"RecordPanel", L"panelBoost", L"FormTemplate", L"BoostPanel"}};
  for (const auto& t : texts) {
    // The control's kind is looked up first, because read_text takes the kind along with the
    // control and form.
    const std::wstring kind = p.get_control_kind(t.form, t.control);
    EXPECT_EQ(p.read_text(kind, t.control, t.form, t.key, L""), t.value);
  }
  // The first kind that is missing throws, and the kinds after it are not tried.
  try {
    for (const wchar_t* kind : {L"EditInList", L"ScrollV", L"ScrollH", L"ScrollUp", L"ScrollDown", L"ScrollLeft",
                                L"ScrollRight", L"ScrollSpace", L"ScrollThumb"}) {
      // Only the kind lookup matters here; the default of 0 stands in for the key, and a missing
      // kind raises Fatal.
      p.read_int(kind, L"", L"", L"Unused", 0);
    }
  } catch (const Fatal& fatal) {
    ADD_FAILURE() << "missing kind " << std::string(fatal.what.begin(), fatal.what.end());
  }
}

TEST_F(RecorderSkins, LanguagesHoldTheSameKeysInEitherEncoding) {
  const std::wstring english = OnDevice(std::string(VO_DATA_DIR) + "/English.lng", L"%my_documents%/English.lng");
  const std::wstring german = OnDevice(std::string(VO_DATA_DIR) + "/Deutsch.lng", L"%my_documents%/Deutsch.lng");
  const std::wstring ansi = OnDevice(std::string(VO_FIXTURES_DIR) + "/Deutsch-ansi.lng", L"%my_documents%/A.lng");
  const std::string utf16 = HostFile(std::string(VO_DATA_DIR) + "/English.lng");
  // The shipped English file must open with the UTF-16LE byte-order mark.
  EXPECT_EQ(utf16.substr(0, 2), "\xFF\xFE");
  liba::StringTranslator e, g, a;
  ASSERT_TRUE(e.parse(english));
  ASSERT_TRUE(g.parse(german));
  ASSERT_TRUE(a.parse(ansi));
  // The Windows-1252 fixture must decode to exactly the German table.
  EXPECT_EQ(a.table(), g.table());
  EXPECT_EQ(g.translate(L"Menu_Delete"), L"L\u00F6schen");
  EXPECT_EQ(e.translate(L"Sorry_file_exists"), L"A file of this name exists already:");
  // Every English key must also be in German; German may hold more keys.
  for (const auto& [key, text] : e.table())
    EXPECT_TRUE(g.table().count(key) != 0) << std::string(key.begin(), key.end());
  for (const wchar_t* key : {L"Record", L"Record_prefix", L"Menu_Exit", L"Boost_on3", L"menuSoftButtonOk",
                             L"on_picture_failed_to_load", L"Sorry_cannot_move", L"menuSelectAll"}) {
    // With an empty default, a non-empty answer shows the key is present and has text.
    EXPECT_NE(e.translate(key, L""), L"") << std::string(key, key + std::wcslen(key));
  }
  // The skin's texts follow the language.
  PropertiesImpl p(OnDevice(Zip("settings"), L"%my_documents%/settings.skin"), L"", {240, 320});
  // Switching the language changes the texts the skin gives its controls, both the ones found
  // through a kind such as Btn and the ones with no kind.
  ASSERT_TRUE(p.set_language(german));
  EXPECT_EQ(p.read_text(L"Btn", L"btnYes", L"MessageYesNo", L"Text", L""), L"Ja");
  EXPECT_EQ(p.read_text(L"", L"frmCopyright", L"About", L"Text", L""), L"Vom Vocamo-Team");
  ASSERT_TRUE(p.set_language(english));
  EXPECT_EQ(p.read_text(L"Btn", L"btnYes", L"MessageYesNo", L"Text", L""), L"Yes");
}

// The texts a form shows on a device, as the skin gives them to its
// controls: the form's own, then each declared control's, by name.
std::vector<std::pair<std::wstring, std::wstring>> FormTexts(PropertiesImpl& p, const wchar_t* form) {
  // The form's own text comes first and the declared controls follow in index order. Callers
  // compare whole vectors, so this order is what pairs entries across languages.
  std::vector<std::pair<std::wstring, std::wstring>> texts;
  texts.emplace_back(form, p.read_text(p.get_control_kind(form, form), form, form, L"Text", L""));
  for (int i = 0; i < p.get_declared_count(form); ++i) {
    const skinner::DeclaredControl control = p.get_declared_control(form, i);
    texts.emplace_back(control.name, p.read_text(control.kind, control.name, form, L"Text", L""));
  }
  return texts;
}

// Every variant of every form of both skins (upright, sideways, square and
// tall, on a Pocket PC and a Smartphone) in every language file, whole and
// changed every way: a file that decodes gives each variant the texts the
// form's first variant shows in it, in German (whole or without its final
// line end) none of them English but names alike in both; one that cannot
// be decoded is refused, and every text is English's. English lies under
// every language.
TEST_F(RecorderSkins, EveryFormVariantShowsTheLanguagesTextsOrEnglishNeverAnother) {
  const std::wstring english = OnDevice(std::string(VO_DATA_DIR) + "/English.lng", L"%my_documents%/English.lng");
  liba::StringTranslator under;
  // English is loaded once and passed as the base to every set_language call below.
  ASSERT_TRUE(under.load(english));
  const std::string german = HostFile(std::string(VO_DATA_DIR) + "/Deutsch.lng");
  std::string garbage;
  // A fixed seed and the multiplier 1103515245 with increment 12345 give the same 2000 bytes on
  // every run, each byte taken from bits 16 to 23 of the state.
  std::uint32_t seed = 99;
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 1103515245u + 12345u;
    garbage.push_back(static_cast<char>(seed >> 16));
  }
  // The German file ends with one line feed (two bytes in UTF-16).
  ASSERT_EQ(german.substr(german.size() - 2), std::string("\n\0", 2));
  // The whole flag says whether set_language takes the file, and german says whether its texts
  // must equal German's. In the odd cut, size / 2 | 1 forces an odd length: 1000 bytes would give
  // 501.
  const struct {
    const char* name;
    std::string bytes;
    bool whole;   // taken
    bool german;  // gives every German text
  } languages[] = {
      {"English", HostFile(std::string(VO_DATA_DIR) + "/English.lng"), true, false},
      {"German", german, true, true},
      {"German in Windows-1252", HostFile(std::string(VO_FIXTURES_DIR) + "/Deutsch-ansi.lng"), true, true},
      {"German in UTF-8", HostFile(std::string(VO_RESOURCES_DIR) + "/languages/Deutsch.txt"), true, true},
      {"German without its final line end", german.substr(0, german.size() - 2), true, true},
      {"German cut at an even length inside its last line", german.substr(0, german.size() - 4), true, false},
      {"German, a byte more", german + "x", false, false},
      {"German, a byte less", german.substr(0, german.size() - 1), false, false},
      {"German cut at an odd length", german.substr(0, german.size() / 2 | 1), false, false},
      {"garbage", garbage, false, false},
  };
  // One device file is rewritten for each row, so every reader below opens the same path.
  const std::wstring file = L"%my_documents%/Language.lng";
  const struct {
    const char* skin;
    std::vector<const wchar_t*> forms;
  } skins[] = {{"default", {L"FormMain"}}, {"settings", {L"About", L"MessageOk", L"MessageYesNo"}}};
  // Texts both languages spell alike.
  const std::vector<std::wstring> alike = {L"", L"Vocamo", L"OK", L"www.example.org"};
  for (const auto& skin : skins) {
    // The German file's texts, which it gives in every encoding.
    std::map<std::wstring, std::vector<std::pair<std::wstring, std::wstring>>> in_german;
    const std::wstring name(skin.skin, skin.skin + std::strlen(skin.skin));
    // Placed at a different device path from the test above, but it holds the same archive.
    const std::wstring path = OnDevice(Zip(skin.skin), L"%my_documents%/skins/" + name + L".skin");
    for (const auto& language : languages) {
      SCOPED_TRACE(std::string(skin.skin) + " in " + language.name);
      WriteDeviceFile(file, language.bytes);
      // The first variant, upright on a Pocket PC, in English and in this
      // file.
      g_workarea = {240, 268};
      g_smartphone = false;
      skinner::set_device_info({[] { return g_smartphone; }, nullptr, [] { return g_workarea; }});
      PropertiesImpl first(path, L"", {240, 320});
      // The English texts are recorded before the switch, as the reference for refused files and
      // the contrast for German ones.
      first.set_language(english, &under);
      std::map<std::wstring, std::vector<std::pair<std::wstring, std::wstring>>> in_english;
      for (const wchar_t* form : skin.forms) in_english[form] = FormTexts(first, form);
      EXPECT_EQ(first.set_language(file, &under), language.whole);
      const bool in_a_german_file = language.german;
      for (const wchar_t* form : skin.forms) {
        // The plain German row comes right after English, so in_german is filled before any other
        // German row compares against it; the plain German row compares against itself.
        if (std::string(language.name) == "German") in_german[form] = FormTexts(first, form);
        if (in_a_german_file) {
          EXPECT_EQ(FormTexts(first, form), in_german[form]);
        }
      }
      for (const bool smartphone : {false, true}) {
        for (const skinner::Point screen :
             {skinner::Point{240, 320}, skinner::Point{320, 240}, skinner::Point{240, 240}, skinner::Point{480, 480},
              skinner::Point{240, 400}, skinner::Point{400, 240}}) {
          // For example, 400x240 gives 400 / 320 = 1 and 480x480 gives 2.
          const int scale = screen.x > screen.y ? screen.x / 320 : screen.x / 240;
          // Unlike the test above, a Smartphone bar here is always 27 pixels per scale step.
          const int bar = !smartphone ? 26 * scale : 27 * scale;
          g_workarea = {screen.x, screen.y - 2 * bar};
          g_smartphone = smartphone;
          PropertiesImpl p(path, L"", screen);
          // The result is not checked here, because the first reader already checked it for the
          // same file.
          p.set_language(file, &under);
          for (const wchar_t* form : skin.forms) {
            SCOPED_TRACE(std::string(form, form + std::wcslen(form)) + (smartphone ? " on a Smartphone " : " ") +
                         std::to_string(screen.x) + "x" + std::to_string(screen.y));
            const auto texts = FormTexts(p, form);
            const auto& english_texts = in_english[form];
            // A refused file leaves every text as English gave it.
            if (!language.whole) {
              EXPECT_EQ(texts, english_texts);
              continue;
            }
            // The callbacks answer whatever the globals hold when called, so they are set back to
            // the first variant while first is read, then restored to this variant.
            g_workarea = {240, 268};
            g_smartphone = false;
            const auto first_texts = FormTexts(first, form);
            g_workarea = {screen.x, screen.y - 2 * bar};
            g_smartphone = smartphone;
            EXPECT_EQ(texts, first_texts);
            if (!in_a_german_file) continue;
            ASSERT_EQ(texts.size(), english_texts.size());
            for (std::size_t i = 0; i < texts.size(); ++i) {
              // Texts spelt alike in both languages are skipped. Index i names the same control in
              // both vectors because FormTexts keeps one order.
              if (std::find(alike.begin(), alike.end(), english_texts[i].second) != alike.end()) continue;
              EXPECT_NE(texts[i].second, english_texts[i].second)
                  << std::string(texts[i].first.begin(), texts[i].first.end()) << " shows English";
            }
          }
        }
      }
    }
  }
  // As in the test above, the Smartphone callback is dropped and only the work area callback is
  // kept.
  skinner::set_device_info({nullptr, nullptr, [] { return g_workarea; }});
}

}  // namespace
