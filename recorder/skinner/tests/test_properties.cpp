/*
 * Checks PropertiesImpl, which answers typed lookups from a compiled skin image. A key is sought
 * on the control, then on its kind and that kind's bases, or on a form and its base, and the
 * caller's default is returned when none answers. The tests also cover the scale picked from the
 * screen, form variants picked from device info, texts translated through language files, and
 * damaged archives or images being refused or answered with defaults. The fixture turns fatal
 * errors into thrown Fatal values and restores the handler and device info after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "liba/error.h"
#include "os/file.h"
#include "skin_test_files.h"
#include "skin_compiler.h"
#include "skinner/font.h"
#include "skinner/properties.h"

namespace {

using skinner::Colour;
using skinner::Point;
using skinner::PropertiesImpl;
using skintest::WriteFile;

// Caption and text of a fatal message, carried out of the code under test by the fixture's
// handler.
struct Fatal {
  std::wstring where;
  std::wstring what;
};

// Fatal errors throw instead of ending the test program.
class PropertiesTest : public ::testing::Test {
 protected:
  // Installed before any skin is built, so a fatal error unwinds as an exception instead of ending
  // the run. The old handler is kept for TearDown.
  void SetUp() override {
    previous_ = liba::set_fatal_message_box([](const std::wstring& text, const std::wstring& caption) {
      throw Fatal{caption, text};
    });
  }
  void TearDown() override {
    // Both are restored so that handlers and device callbacks set in one test cannot reach later
    // tests.
    liba::set_fatal_message_box(previous_);
    skinner::set_device_info({});
  }
  liba::FatalMessageBox previous_ = nullptr;
};

std::vector<std::uint8_t> Compile(const std::string& source) {
  std::vector<std::uint8_t> blob;
  std::string error;
  EXPECT_TRUE(skinc::Compile(source, blob, error)) << error;
  return blob;
}

// Returns the thrown Fatal. If f returns normally, the test fails and an empty Fatal comes back.
template <typename F>
Fatal CatchFatal(F&& f) {
  try {
    f();
  } catch (const Fatal& fatal) {
    return fatal;
  }
  ADD_FAILURE() << "no fatal error";
  return {};
}

// Depth is 1 on Base, 2 on Mid and 3 on btnOk, so a lookup's answer shows which level held the
// key.
const char kSkin[] =
    "skin \"Vocamo_1.00\"\n"
    "sizes 240x320 320x240\n"
    "kind Base\n"
    "  colour Color 10 20 30\n"
    "  int Depth 1\n"
    "  text Text \"Press\"\n"
    "  font Font \"12 1 0 0 Plain Sans\"\n"
    "kind Mid : Base\n"
    "  int Depth 2\n"
    "  int Only 5\n"
    "kind Leaf : Mid\n"
    "  size Position 3 5\n"
    "  picture Normal \"0 0 4 4 5 5 9 9 s btn\"\n"
    "form FormMain\n"
    "  size Size 240 268\n"
    "  text Title \"Main\"\n"
    "  control btnOk : Leaf class Button\n"
    "    int Depth 3\n"
    "    int Odd -7\n"
    "    text Text \"Press\"\n"
    "  control frmA class Frame\n"
    "    text Text \"Hello\"\n"
    "  child hidden : Leaf\n"
    "form About : Base\n"
    "  text Text \"Hello\"\n";

TEST_F(PropertiesTest, LookupsInheritThroughControlKindAndBaseChain) {
  // The skin is found even though it follows another member, sits in a folder and has an
  // upper-case extension.
  WriteFile(L"%my_documents%/skin.zip", skinc::StoredZip({{"readme.txt", "not this"}, {"x/Main.SKIN", [] {
                                                                                         const auto b = Compile(kSkin);
                                                                                         return std::string(b.begin(),
                                                                                                            b.end());
                                                                                       }()}}));
  PropertiesImpl p(L"%my_documents%/skin.zip", L"", {480, 640});
  ASSERT_TRUE(p.is_valid());
  // A 480×640 screen is the listed 240×320 doubled, so the scale is 2.
  EXPECT_EQ(p.get_scale(), 2.0);
  EXPECT_EQ(p.get_skin_name(), L"Vocamo_1.00");

  const struct {
    const wchar_t* kind;
    const wchar_t* control;
    const wchar_t* form;
    const wchar_t* key;
    int expected;
  } ints[] = {
      {L"Leaf", L"btnOk", L"FormMain", L"Depth", 3},   // the control's own
      {L"Leaf", L"btnOk", L"FormMain", L"Only", 5},    // kind, then its base
      {L"Leaf", L"hidden", L"FormMain", L"Depth", 2},  // the nearest kind in the chain
      {L"", L"hidden", L"FormMain", L"Depth", -1},     // the control node has no base chain
      {L"Mid", L"", L"FormMain", L"Depth", 2},         // no control: the kind alone
      {L"", L"About", L"About", L"Depth", 1},          // a form and its base
      {L"Leaf", L"btnOk", L"FormMain", L"Missing", -1},
  };
  for (const auto& c : ints) {
    EXPECT_EQ(p.read_int(c.kind, c.control, c.form, c.key, -1), c.expected) << c.control << "." << c.key;
  }
  // Color comes from Base through Leaf's chain, with alpha 255. frmA has no kind, so the default
  // stays.
  EXPECT_EQ(p.read_colour(L"Leaf", L"btnOk", L"FormMain", L"Color", {}), (Colour{10, 20, 30, 255}));
  EXPECT_EQ(p.read_colour(L"", L"frmA", L"FormMain", L"Color", {1, 1, 1, 1}), (Colour{1, 1, 1, 1}));
  // Scaled readers truncate toward zero and leave the default as it is.
  EXPECT_EQ(p.read_scaled_int(L"Leaf", L"btnOk", L"FormMain", L"Odd", 0), -14);
  EXPECT_EQ(p.read_scaled_int(L"Leaf", L"btnOk", L"FormMain", L"None", 7), 7);
  EXPECT_EQ(p.read_point(L"Leaf", L"btnOk", L"FormMain", L"Position", {}), (Point{3, 5}));
  EXPECT_EQ(p.read_scaled_point(L"Leaf", L"btnOk", L"FormMain", L"Position", {}), (Point{6, 10}));
  EXPECT_EQ(p.read_scaled_point(L"", L"FormMain", L"FormMain", L"Size", {}), (Point{480, 536}));
  EXPECT_EQ(p.read_scaled_point(L"", L"frmA", L"FormMain", L"Position", {9, 9}), (Point{9, 9}));
  EXPECT_EQ(p.read_text(L"", L"FormMain", L"FormMain", L"Title", L""), L"Main");
  EXPECT_EQ(p.read_picture_text(L"Leaf", L"btnOk", L"FormMain", L"Normal", L""), L"0 0 4 4 5 5 9 9 s btn");
  EXPECT_EQ(p.read_font_text(L"Leaf", L"btnOk", L"FormMain", L"Font", L""), L"12 1 0 0 Plain Sans");
  // The font is built at the skin's scale and holds a real font handle. frmA has no Font, so no
  // font is made.
  const skinner::FontDesc font = p.read_font(L"Leaf", L"btnOk", L"FormMain", L"Font", skinner::FontDesc());
  EXPECT_EQ(font.get_scale(), 2.0);
  ASSERT_NE(font.get_font(), nullptr);
  EXPECT_NE(font.get_font()->get(), nullptr);
  EXPECT_EQ(p.read_font(L"", L"frmA", L"FormMain", L"Font", skinner::FontDesc()).get_font(), nullptr);

  // hidden is declared with child, not control, so only btnOk and frmA count, in source order.
  // Index 2 is past the end and gives an empty name.
  ASSERT_EQ(p.get_declared_count(L"FormMain"), 2);
  const skinner::DeclaredControl first = p.get_declared_control(L"FormMain", 0);
  EXPECT_EQ(first.name, L"btnOk");
  EXPECT_EQ(first.class_name, L"Button");
  EXPECT_EQ(first.kind, L"Leaf");
  EXPECT_EQ(p.get_declared_control(L"FormMain", 1).kind, L"");
  EXPECT_EQ(p.get_declared_control(L"FormMain", 2).name, L"");
  EXPECT_EQ(p.get_control_kind(L"FormMain", L"btnOk"), L"Leaf");
  EXPECT_EQ(p.get_control_kind(L"FormMain", L"frmA"), L"");
  // For a form, the kind is its base, here Base.
  EXPECT_EQ(p.get_control_kind(L"About", L"About"), L"Base");
}

// A skin that lacks a form, control or kind the program asks for ends
// nothing: the lookup answers the default, as for a missing key (a fatal
// error would throw here).
TEST_F(PropertiesTest, MissingFormControlOrKindAnswersTheDefault) {
  // Built straight from the blob with an empty screen, so no archive is needed.
  PropertiesImpl p(Compile(kSkin), {});
  EXPECT_EQ(p.read_int(L"", L"nope", L"FormMain", L"Depth", 7), 7);
  // A missing control does not stop the kind Mid from answering.
  EXPECT_EQ(p.read_int(L"Mid", L"nope", L"FormMain", L"Depth", 7), 2) << "the kind still answers";
  EXPECT_EQ(p.read_int(L"", L"Gone", L"Gone", L"Depth", 7), 7);
  EXPECT_EQ(p.read_int(L"Leaf", L"btnOk", L"Gone", L"Depth", 7), 7);
  EXPECT_EQ(p.read_int(L"NoKind", L"frmA", L"FormMain", L"Depth", 7), 7);
  EXPECT_EQ(p.read_text(L"NoKind", L"", L"FormMain", L"Text", L"x"), L"x");
  EXPECT_EQ(p.get_declared_count(L"Gone"), 0);
  EXPECT_EQ(p.get_declared_control(L"Gone", 0).name, L"");
  EXPECT_EQ(p.get_control_kind(L"Gone", L"Gone"), L"");
  EXPECT_EQ(p.get_control_kind(L"FormMain", L"nope"), L"");
  EXPECT_TRUE(p.has_form(L"FormMain"));
  EXPECT_TRUE(p.has_form(L"About"));
  EXPECT_FALSE(p.has_form(L"Gone"));
}

// Bits flipped anywhere in a skin archive: the skin is refused at loading,
// or what it answers is what the undamaged one answers (the flip hit a part
// the reader does not use: a date, the central directory).
TEST_F(PropertiesTest, AFlipAnywhereInAnArchiveIsRefusedOrHarmless) {
  const auto blob = Compile(kSkin);
  const std::string archive =
      skinc::StoredZip({{"readme.txt", "not this"}, {"x/Main.skin", std::string(blob.begin(), blob.end())}});
  // Joins an int, a text, the declared count and a form's kind into one string, so a single
  // comparison covers all four lookups.
  const auto answers = [](PropertiesImpl& p) {
    return std::to_wstring(p.read_int(L"Leaf", L"btnOk", L"FormMain", L"Only", -1)) + L"|" +
           p.read_text(L"", L"FormMain", L"FormMain", L"Title", L"") + L"|" +
           std::to_wstring(p.get_declared_count(L"FormMain")) + L"|" + p.get_control_kind(L"About", L"About");
  };
  WriteFile(L"%my_documents%/flip.zip", archive);
  PropertiesImpl whole(L"%my_documents%/flip.zip", L"", {240, 320});
  ASSERT_TRUE(whole.match_screen(L"Vocamo_1.00", {240, 320}));
  const std::wstring expected = answers(whole);
  int refused = 0;
  // Each byte is XORed with 0x24 in turn. Every damaged copy must still be found, and must then
  // either fail match_screen or give the same answers as the undamaged archive.
  for (std::size_t at = 0; at < archive.size(); ++at) {
    std::string damaged = archive;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x24);
    WriteFile(L"%my_documents%/flip.zip", damaged);
    PropertiesImpl p(L"%my_documents%/flip.zip", L"", {240, 320});
    EXPECT_TRUE(p.is_found());
    if (!p.match_screen(L"Vocamo_1.00", {240, 320})) {
      ++refused;
      continue;
    }
    EXPECT_EQ(answers(p), expected) << "a flip at " << at << " of " << archive.size() << " was taken in";
  }
  // Nearly all: the members' bytes and the headers' fields that count.
  EXPECT_GT(refused, static_cast<int>(blob.size()));
  // Cut anywhere inside the members: refused.
  for (std::size_t size : {std::size_t{30}, archive.size() / 2, blob.size()}) {
    // Each of the three cut lengths must make the skin invalid.
    WriteFile(L"%my_documents%/flip.zip", archive.substr(0, size));
    EXPECT_FALSE(PropertiesImpl(L"%my_documents%/flip.zip", L"", {240, 320}).is_valid()) << size;
  }
  // A missing file is not found at all, unlike a damaged one.
  EXPECT_FALSE(PropertiesImpl(L"%my_documents%/none.zip", L"", {240, 320}).is_found());
}

TEST_F(PropertiesTest, ScaleComesFromExactMatchOrTheCheapestFit) {
  const auto blob = Compile("skin \"S\"\nsizes 240x320 320x240\n");
  const struct {
    Point screen;
    double scale;
  } cases[] = {
      {{480, 640}, 2.0}, {{960, 720}, 3.0}, {{500, 700}, 2.0},  // widest fit, x2
      {{480, 600}, 1.0},                                        // 320x240 beats 240x320
      {{0, 0}, 1.0},     {{100, 100}, 1.0},                     // nothing fits
  };
  // The listed sizes are 240×320 and 320×240. 960×720 is 320×240 tripled, and 500×700 holds
  // 480×640 but neither tripled size. 0×0 and 100×100 hold neither size even at scale 1, so 1.0 is
  // answered.
  for (const auto& c : cases) {
    EXPECT_EQ(PropertiesImpl(blob, c.screen).get_scale(), c.scale) << c.screen.x << "x" << c.screen.y;
  }
  // With a 0×0 entry listed, the answer is 1.0 even though 240×320 would fit twice.
  EXPECT_EQ(PropertiesImpl(Compile("skin \"S\"\nsizes 0x0 240x320\n"), {480, 640}).get_scale(), 1.0);

  const PropertiesImpl p(blob, {});
  EXPECT_TRUE(p.match_screen(L"", {640, 480}));
  EXPECT_TRUE(p.match_screen(L"S", {0, 0}));
  EXPECT_FALSE(p.match_screen(L"T", {0, 0}));
  EXPECT_FALSE(p.match_screen(L"S", {480, 600}));
  // A skin listing no sizes accepts any screen.
  EXPECT_TRUE(PropertiesImpl(Compile("skin \"S\"\n"), {}).match_screen(L"S", {123, 45}));
}

TEST_F(PropertiesTest, ScaledValuesPastTheIntegerRangeAreHeldAtItsEnds) {
  // At scale 4 a stored value beyond a quarter of the range would wrap;
  // font heights and picture points scale the same way.
  PropertiesImpl p(Compile("skin \"S\"\nsizes 120x160\n"
                           "form F\n  size Size 100 100\n"
                           "  control c class Frame\n    size Size 1459637500 -2147483648\n"
                           "    int Big 2147483647\n    int Low -600000000\n    int Small -7\n"
                           "form G\n  size Size 1459637500 10\n"),
                   {480, 640});
  // 120×160 times 4 is exactly 480×640.
  ASSERT_EQ(p.get_scale(), 4.0);
  const struct {
    const wchar_t* key;
    int scaled;
  } cases[] = {{L"Big", INT32_MAX}, {L"Low", INT32_MIN}, {L"Small", -28}};
  // Big and Low times 4 pass the int range and are held at its ends, while -7 × 4 = -28 stays in
  // range.
  for (const auto& c : cases) EXPECT_EQ(p.read_scaled_int(L"", L"c", L"F", c.key, 0), c.scaled) << c.key;
  // 1459637500 × 4 = 5838550000 would wrap to the positive 1543582704, but it is held at INT32_MAX
  // instead, and -2147483648 × 4 is held at INT32_MIN.
  EXPECT_EQ(p.read_scaled_point(L"", L"c", L"F", L"Size", {}), (Point{INT32_MAX, INT32_MIN}));
  // A form far wider than any screen fits none, however its size wraps.
  EXPECT_FALSE(p.has_form(L"G"));
  // truncate_to_int32 cuts toward zero and clamps. A font height of 1000000000 at scale 4 is
  // clamped the same way.
  EXPECT_EQ(skinner::truncate_to_int32(-2.9), -2);
  EXPECT_EQ(skinner::truncate_to_int32(1e300), INT32_MAX);
  LOGFONTW font{};
  ASSERT_TRUE(skinner::FontRep::parse(L"1000000000 0 0 0 Sans", 4.0, font));
  EXPECT_EQ(font.lfHeight, INT32_MAX);
}

TEST_F(PropertiesTest, VariantIsTheWidestThenTallestThatFitsTheDevice) {
  // Dlg's variants differ in size, Devices and Fullscreen, and each lookup below shows through its
  // Name which variant answered.
  PropertiesImpl p(Compile("skin \"S\"\n"
                           "form Dlg\n  size Size 200 100\n  text Name \"small\"\n"
                           "form Dlg_big\n  size Size 240 300\n  text Name \"big\"\n"
                           "form Dlg_tall\n  size Size 240 310\n  text Name \"tall\"\n"
                           "form Dlg_huge\n  size Size 300 300\n  text Name \"huge\"\n"
                           "form Dlg_sp\n  size Size 240 320\n  text Devices \"S\"\n  text Name \"phone\"\n"
                           "form Dlg_full\n  size Size 240 320\n  int Fullscreen 1\n  text Devices \"P\"\n"
                           "  text Name \"full\"\n"),
                   {});
  // The device answers are plain functions, so their values are statics,
  // set again on every run of the test.
  static bool smartphone;
  static Point workarea;
  smartphone = false;
  workarea = {240, 315};
  // Device info gives, in order, the smartphone flag, a fixed 240×320 size and the work area.
  skinner::set_device_info({[] { return smartphone; }, [] { return Point{240, 320}; }, [] { return workarea; }});
  auto name = [&](const wchar_t* form) { return p.read_text(L"", form, form, L"Name", L"-"); };
  // Pocket PC: the full-screen variant has the whole screen.
  EXPECT_EQ(name(L"Dlg"), L"full");
  EXPECT_EQ(name(L"Dlg_b"), L"big");
  EXPECT_EQ(name(L"Dlg"), L"full");
  // The variant is cached per name; a new device answer shows after a change of name.
  smartphone = true;
  // With the 240×315 work area, phone (320 high) and huge (300 wide) do not fit and full is not
  // chosen. Of big and tall, both 240 wide, the taller answers.
  EXPECT_EQ(name(L"Dlg_"), L"tall");
  workarea = {240, 320};
  // Once the work area is 240×320, phone fits and is chosen.
  EXPECT_EQ(name(L"Dlg"), L"phone");
}

TEST_F(PropertiesTest, LanguageChangeTranslatesEveryTextFromItsLiteralAgain) {
  // Written as a plain skin file, not inside an archive.
  WriteFile(L"%my_documents%/skin.skin", [] {
    const auto b = Compile(kSkin);
    return std::string(b.begin(), b.end());
  }());
  // Each line holds a literal and its translation. The third line keys one text by form, control
  // and key.
  WriteFile(L"%my_documents%/English.lng", "Press Push\r\nHello Hi\r\nform.FormMain.frmA.Text Greetings\r\n");
  WriteFile(L"%my_documents%/German.lng", "Press Druecken\r\nHello Hallo\r\n");
  skinner::Properties handle;
  // Built from the plain skin file and the English table, with an empty screen.
  skinner::Properties::create_named(handle, L"%my_documents%/skin.skin", L"%my_documents%/English.lng", {});
  ASSERT_TRUE(skinner::Properties::is_valid(handle));
  PropertiesImpl& p = *handle.get();
  auto text = [&](const wchar_t* kind, const wchar_t* control, const wchar_t* form) {
    return p.read_text(kind, control, form, L"Text", L"-");
  };
  EXPECT_EQ(text(L"", L"frmA", L"FormMain"), L"Greetings");  // the explicit key wins
  // The btnOk, About and Base texts are the literals Press and Hello, translated.
  EXPECT_EQ(text(L"", L"btnOk", L"FormMain"), L"Push");
  EXPECT_EQ(text(L"", L"About", L"About"), L"Hi");
  EXPECT_EQ(text(L"Base", L"", L"FormMain"), L"Push");

  // A missing language file is refused, and English stays in force.
  EXPECT_FALSE(skinner::Properties::set_language(handle, L"%my_documents%/French.lng"));
  EXPECT_EQ(text(L"", L"btnOk", L"FormMain"), L"Push");
  // German replaces English in every text, translated from the literal again rather than from the
  // English result.
  ASSERT_TRUE(skinner::Properties::set_language(handle, L"%my_documents%/German.lng"));
  EXPECT_EQ(text(L"", L"btnOk", L"FormMain"), L"Druecken");
  EXPECT_EQ(text(L"", L"About", L"About"), L"Hallo");
  EXPECT_EQ(text(L"Base", L"", L"FormMain"), L"Druecken");
  // The explicit key went with English: the literal's translation shows.
  EXPECT_EQ(text(L"", L"frmA", L"FormMain"), L"Hallo");
  // translate passes unknown texts through unchanged.
  EXPECT_EQ(skinner::Properties::translate(handle, L"Hello"), L"Hallo");
  EXPECT_EQ(skinner::Properties::translate(handle, L"Unknown"), L"Unknown");

  // A placeholder has a language table but no skin.
  skinner::Properties placeholder;
  placeholder.reset(skinner::Properties::create_language_only());
  EXPECT_FALSE(skinner::Properties::is_valid(placeholder));
  EXPECT_TRUE(skinner::Properties::set_language(placeholder, L"%my_documents%/German.lng"));
  EXPECT_EQ(skinner::Properties::translate(placeholder, L"Press"), L"Druecken");
}

// A tiny image laid out by hand, independently of the compiler: header, form
// "F" at 200 whose integers tree holds "X" = 7 at 308.
std::vector<std::uint8_t> HandImage() {
  // 384 zero bytes. By the damage cases below, 200 + 72 is the form's base link, 200 + 84 its
  // texts root and 308 + 68 a record's link.
  std::vector<std::uint8_t> b(384, 0);
  auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
  b[0] = 'S';
  put(64, 200);
  b[200] = 'F';
  put(200 + 76, 308);
  b[308] = 'X';
  put(308 + 72, 7);
  return b;
}

TEST_F(PropertiesTest, DamagedImagesAnswerDefaultsWithoutReadingOutside) {
  // The undamaged image answers X = 7.
  EXPECT_EQ(PropertiesImpl(HandImage(), {}).read_int(L"", L"F", L"F", L"X", 0), 7);
  std::vector<std::uint8_t> b = HandImage();
  // Cut to 199 bytes, the form record at 200 lies outside the image, and the image is invalid.
  b.resize(199);
  EXPECT_FALSE(PropertiesImpl(b, {}).is_valid());
  b = HandImage();
  // Overwriting bytes 0..63 leaves the link at 64 intact, yet the image is refused.
  for (int i = 0; i < 64; ++i) b[i] = 'A';
  EXPECT_FALSE(PropertiesImpl(b, {}).is_valid());

  auto put = [](std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t v) { std::memcpy(&image[at], &v, 4); };
  const struct {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  } damage[] = {
      {"ints root past the end", 200 + 76, 380},      {"ints root far past the end", 200 + 76, 0xFFFFFFF0u},
      {"record links to itself", 308 + 68, 308},      {"base links to itself", 200 + 72, 200},
      {"unterminated record name", 308, 0x41414141u},
  };
  // Each case damages one link or name. Looking up an absent key must still end and give the
  // default.
  for (const auto& d : damage) {
    b = HandImage();
    put(b, d.at, d.value);
    if (std::strcmp(d.what, "unterminated record name") == 0) {
      // Fills all 64 name bytes with wide 'A' characters, leaving no terminator.
      for (int i = 0; i < 64; i += 4) put(b, 308 + i, 0x00410041u);
    }
    PropertiesImpl p(b, {});
    // Searching "Z" walks right; a self link must end the walk.
    EXPECT_EQ(p.read_int(L"", L"F", L"F", L"Z", -1), -1) << d.what;
  }
  // A stored negative text length is damage, not a translation index.
  b = HandImage();
  // Extends the image with a text record T at 384, linked from the form's texts root at 200 + 84.
  // Its length at 384 + 72 is 0xFFFFFFFF, which is -1 as signed.
  b.resize(384 + 80, 0);
  put(b, 200 + 84, 384);
  b[384] = 'T';
  put(b, 384 + 72, 0xFFFFFFFFu);
  EXPECT_EQ(PropertiesImpl(b, {}).read_text(L"", L"F", L"F", L"T", L"d"), L"d");
  put(b, 384 + 72, 0x40000000u);  // longer than the image
  EXPECT_EQ(PropertiesImpl(b, {}).read_text(L"", L"F", L"F", L"T", L"d"), L"d");
}

}  // namespace
