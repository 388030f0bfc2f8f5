#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include "ce/homeplugin.h"
#include "ce/strconv.h"
#include "ce/testing.h"
#include "ce/windows.h"
#include "common/color_scheme.h"
#include "meter_settings.h"
#include "obj_banks.h"
#include "obj_banks_meters.h"
#include "obj_battery.h"
#include "obj_memory.h"
#include "obj_meter.h"
#include "obj_network.h"
#include "title_bar_meters.h"
#include "scoped_setting.h"

namespace pelmora {
void RequestRedraw() {}
}  // namespace pelmora

namespace {

using namespace pelmora;

void WriteDword(HKEY key, const wchar_t* name, DWORD value) {
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

TEST(MeterSettings, DefaultsClampAndRoundTrip) {
  RegDeleteKeyW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\Pelmora");
  CMeterSettings s;
  ASSERT_TRUE(s.Open(false, false));
  EXPECT_EQ(s.d[2], 4u);
  EXPECT_EQ(s.d[3], 0u);
  s.Open(true, false);
  EXPECT_EQ(s.d[2], 5u);
  s.Open(false, true);
  EXPECT_EQ(s.d[2], 3u);
  EXPECT_EQ(s.d[3], 4u);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\Pelmora", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  WriteDword(key, L"BS", 5);
  WriteDword(key, L"BD", 2);  // bank 1 carries no digit
  WriteDword(key, L"BD2", 1);
  RegCloseKey(key);
  s.Load();
  EXPECT_EQ(s.bs, 2u) << "any size above 1 is Tiny";
  EXPECT_EQ(s.bd[1], 2u);
  EXPECT_EQ(s.bd[2], 1u);
  EXPECT_EQ(s.bc.average, 90u);
  EXPECT_EQ(s.bc.count, 1u);
  EXPECT_EQ(s.bl.average, 144u);
  EXPECT_STREQ(s.deviceName, L"");
  EXPECT_EQ(s.sci[3].picture, 255);

  s.bl = {200, 5, 180};
  s.vfreq = 9;
  std::wcscpy(s.deviceName, L"wlan0");
  s.SaveStatistics();
  s.Save();
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\Pelmora", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  const std::wstring folder = L"\\Program Files\\Suite Folder";
  RegSetValueExW(key, L"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>((folder.size() + 1) * 2));
  RegCloseKey(key);
  CMeterSettings t;
  t.Open(false, false);
  t.Load();
  // Texts come back whole: the registry counts two bytes a character.
  EXPECT_STREQ(t.deviceName, L"wlan0");
  EXPECT_EQ(t.installDir, folder);
  EXPECT_EQ(t.bl.average, 200u);
  EXPECT_EQ(t.bl.count, 5u);
  EXPECT_EQ(t.RepeatMinutes(), 0) << "an out-of-range repeat index means no repeat";
  DWORD updated = 0;
  DWORD size = sizeof updated;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\Pelmora", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, L"Updated", nullptr, nullptr, reinterpret_cast<BYTE*>(&updated), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(updated, 1u);
  RegCloseKey(key);
  t.Close();
  s.Close();
  t.Save();  // a closed key ignores saves
}

TEST(MeterBase, SizesAndDigitTablesFollowTheDpi) {
  struct Case {
    int dpi, width, bigMain, bigLabel, smallMain, smallLabel, tiny;
  };
  for (const Case c : {Case{96, 49, 30, 13, 21, 12, 15}, Case{192, 98, 60, 26, 42, 24, 30}}) {
    SetDpiForTesting(c.dpi);
    CObjMeter m;
    EXPECT_EQ(m.GetWidth(), c.width);
    EXPECT_EQ(m.GetMainHeight(kBig), c.bigMain);
    EXPECT_EQ(m.GetLabelHeight(kBig), c.bigLabel);
    EXPECT_EQ(m.GetMainHeight(kSmall), c.smallMain);
    EXPECT_EQ(m.GetLabelHeight(kSmall), c.smallLabel);
    EXPECT_EQ(m.GetMainHeight(kTiny), c.tiny);
    EXPECT_EQ(m.GetLabelHeight(kTiny), 0);
  }
  SetDpiForTesting(96);
  const BYTE h[12] = {0, 4, 7, 11, 15, 19, 23, 27, 31, 35, 39, 44};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(HorizontalDigitOffsets()[i], h[i]);
  for (int k = 0; k < 13; ++k) EXPECT_EQ(VerticalDigitOffsets()[k], 5 * k);
}

// A bitmap of three rows of distinct colours in its own DC.
MeterBitmap MakeRows(HDC screen, int width, int rowHeight, const COLORREF rows[3]) {
  MeterBitmap b;
  b.dc = CreateCompatibleDC(screen);
  SelectObject(b.dc, CreateCompatibleBitmap(screen, width, rowHeight * 3));
  for (int r = 0; r < 3; ++r) {
    RECT rect = {0, r * rowHeight, width, (r + 1) * rowHeight};
    HBRUSH brush = CreateSolidBrush(rows[r]);
    FillRect(b.dc, &rect, brush);
    DeleteObject(brush);
  }
  b.width = width;
  b.height = rowHeight * 3;
  return b;
}

TEST(BarGauge, ColourRowsLengthsAndFrameStates) {
  SetDpiForTesting(96);
  HDC screen = GetDC(nullptr);
  const COLORREF barRows[3] = {0x0000FF, 0x00FFFF, 0x00FF00};
  const COLORREF frameRows[3] = {0xFF0000, 0x000000, 0xFFFF00};
  const MeterBitmap bar = MakeRows(screen, 40, 6, barRows);
  const MeterBitmap frame = MakeRows(screen, 44, 10, frameRows);
  HDC target = CreateCompatibleDC(screen);
  SelectObject(target, CreateCompatibleBitmap(screen, 60, 20));
  struct Case {
    int value;
    BOOL reverse;
    COLORREF barColour;
    int length;
  };
  for (const Case c : {Case{35, 0, 0x0000FF, 14}, Case{36, 0, 0x00FFFF, 14}, Case{50, 0, 0x00FFFF, 20},
                       Case{51, 0, 0x00FF00, 20}, Case{80, 1, 0x0000FF, 32}}) {
    RECT all = {0, 0, 60, 20};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(target, &all, white);
    DeleteObject(white);
    CBarGauge gauge;
    gauge.value = c.value;
    gauge.reverse = c.reverse;
    gauge.Draw(target, frame, bar, {}, {}, 0);
    // The bar starts at the 2-pixel inset and is value% of the bar wide.
    EXPECT_EQ(GetPixel(target, 2, 2) & 0xFFFFFF, c.barColour) << c.value;
    EXPECT_EQ(GetPixel(target, 2 + c.length - 1, 3) & 0xFFFFFF, c.barColour) << c.value;
    EXPECT_EQ(GetPixel(target, 2 + c.length, 3) & 0xFFFFFF, 0xFF0000u) << c.value;
  }
  for (const int state : {101, 102}) {
    CBarGauge gauge;
    gauge.value = state;
    gauge.Draw(target, frame, bar, {}, {}, 0);
    EXPECT_EQ(GetPixel(target, 2, 2) & 0xFFFFFF, state == 101 ? 0x000000u : 0xFFFF00u);
  }
  ReleaseDC(nullptr, screen);
}

TEST(Battery, ValueMappingAndLabels) {
  EXPECT_EQ(BatteryValue(42, 1), 42);
  const std::pair<BYTE, int> flags[] = {{1, 100}, {2, 20}, {4, 5}, {8, 101}, {128, 103}, {0, 102}};
  for (const auto& [flag, value] : flags) EXPECT_EQ(BatteryValue(255, flag), value) << int(flag);
}

TEST(Battery, LabelsFromPinnedPowerStatus) {
  ce::testing::UseVirtualClock(20000, 0);
  CMeterSettings& s = CMeterSettings::Get();
  s.bl = {144, 1, 144};
  s.bc = {90, 1, 90};
  struct Case {
    const char* percent;
    const char* flag;
    const char* ac;
    int mode;
    const wchar_t* label;
  };
  const Case cases[] = {
      {"50", "1", "0", 0, L"     1h 48m r    "},        {"9", "4", "0", 0, L"          ? r         "},
      {"70", "8", "1", 0, L"          45m c         "}, {"100", "1", "1", 1, L"          Full          "},
      {"70", "8", "1", 2, L"     Charging     "},
  };
  for (const Case& c : cases) {
    ce::test::ScopedSetting percent{"DEVICE_POWER_BATTERY_PERCENT", c.percent};
    ce::test::ScopedSetting flag{"DEVICE_POWER_BATTERY_FLAG", c.flag};
    ce::test::ScopedSetting ac{"DEVICE_POWER_AC_LINE", c.ac};
    ce::testing::AdvanceClock(11000);
    CObjBattery b;
    b.Init(nullptr, nullptr);
    b.Update();
    EXPECT_EQ(b.LabelText(c.mode), c.label) << c.percent << " mode " << c.mode;
  }
  ce::testing::UseRealClock();
}

// A device without a battery charts nothing: no sample says "full".
TEST(Battery, NoBatteryLeavesTheHistoryEmpty) {
  ce::testing::UseVirtualClock(20000, 0);
  for (const char* percent : {"none", "40"}) {
    ce::test::ScopedSetting battery{"DEVICE_BATTERY_PERCENT", percent};
    CObjBattery b;
    b.Init(nullptr, nullptr);
    for (int i = 0; i < 4; ++i) {
      ce::testing::AdvanceClock(11000);
      b.Update();
    }
    const HistoryRing& ring = b.History();
    if (std::string(percent) == "none") {
      EXPECT_EQ(b.Status().BatteryFlag, BATTERY_FLAG_NO_BATTERY);
      EXPECT_EQ(ring.index, 0);
      EXPECT_FALSE(ring.wrapped);
    } else {
      ASSERT_GT(ring.index, 0);
      EXPECT_EQ(ring.samples[ring.index - 1], 40);
    }
  }
  ce::testing::UseRealClock();
}

TEST(Memory, TextsAndPercentages) {
  struct Case {
    bool percent;
    int used;
    std::int64_t freeKb;
    bool card;
    const wchar_t* text;
  };
  const Case cases[] = {
      {false, 0, 9 * 1024 + 973, false, L"     9.9 MB     "},  // 9.95 MB
      {false, 0, 10 * 1024, false, L"     10 MB     "},
      {false, 0, 10 * 1024, true, L"     10.0 MB     "},
      {false, 0, 100 * 1024, true, L"     100 MB     "},
      {false, 0, 0, false, L"          ?          "},
      {false, 255, -1, true, L"              "},
      {true, 42, 0, false, L"     42%     "},
      {true, 255, -1, true, L"          ?          "},
  };
  for (const Case& c : cases) EXPECT_EQ(MemoryText(c.percent, c.used, c.freeKb, c.card), c.text) << c.freeKb;
  EXPECT_EQ(UsedPercent(25, 100), 75);
  EXPECT_EQ(UsedPercent(0, 0), 0) << "an empty total is not a division";
}

TEST(Storage, CardsAreScannedAndNetworkSharesSkipped) {
  ce::testing::UseVirtualClock(20000, 0);
  ce::test::ScopedSetting cards{"DEVICE_STORAGE_CARDS", "SD Card;Network Share;Built-in Storage"};
  CreateDirectoryW(L"\\SD Card", nullptr);
  CreateDirectoryW(L"\\Network Share", nullptr);
  CreateDirectoryW(L"\\Built-in Storage", nullptr);
  CMeterSettings& s = CMeterSettings::Get();
  for (CardInfo& info : s.sci) info = CardInfo{};
  CObjStorage storage;
  storage.Init(nullptr, nullptr);
  EXPECT_TRUE(storage.Update());
  ASSERT_EQ(storage.cardCount, 2);
  const StorageCard& first = storage.cards[0];
  EXPECT_LE(first.used, 100);
  EXPECT_EQ(first.picture, first.name == L"Built-in Storage" ? 0 : 4);
  // Both folders live on the same host volume, so they have one size: the
  // second is matched to the picture remembered for that size.
  EXPECT_EQ(storage.cards[1].picture, first.picture);
  EXPECT_NE(storage.cards[1].name.find(L"Network"), 0u);
  EXPECT_EQ(storage.cards[2].used, 255);
  EXPECT_FALSE(storage.Update()) << "nothing changed";
  ce::testing::UseRealClock();
}

TEST(Network, NumberTextsAndHistoryValues) {
  const std::pair<double, const wchar_t*> counts[] = {
      {1000, L"1000 b"}, {1001, L"1.0 Kb"}, {1000000, L"1000.0 Kb"}, {1000001, L"1.0 Mb"}, {1000000001, L"1.0 Gb"}};
  for (const auto& [count, text] : counts) EXPECT_EQ(NetworkNumberText(count, false), text);
  EXPECT_EQ(NetworkNumberText(1001, true), L"1.0 Kbps");
  // The chart's scale: 400000 B/s fills it.
  EXPECT_EQ(RateHistoryValue(400000), 100);
  EXPECT_EQ(RateHistoryValue(60000), 15);
  EXPECT_EQ(RateHistoryValue(1e9), 100);
}

// The pinned adapter has a name no host adapter has: the platform carries
// each adapter's counters on across the program's life, so counters pinned
// below an earlier reading (the host's own, in another test) would count as
// a host reset.
TEST(Network, ActivityStatesFromPinnedCounters) {
  ce::testing::UseVirtualClock(20000, 0);
  // An adapter of its own for each run in the process, whose counters start
  // where they are pinned.
  static int run = 0;
  const std::string adapter = "pin" + std::to_string(run++);
  std::string upper = adapter;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string inName = "DEVICE_NETWORK_" + upper + "_IN_OCTETS";
  const std::string outName = "DEVICE_NETWORK_" + upper + "_OUT_OCTETS";
  ce::test::ScopedSetting interfaces{"DEVICE_NETWORK_INTERFACES", adapter + " wlan0"};
  CMeterSettings& s = CMeterSettings::Get();
  s.disableNetMon = 0;
  std::wcscpy(s.deviceName, L"gone0");
  CObjNetwork net;
  {
    ce::test::ScopedSetting in{inName, "1000"};
    ce::test::ScopedSetting out{outName, "500"};
    net.Init(nullptr, nullptr);
  }
  EXPECT_EQ(std::wstring(s.deviceName), std::wstring(adapter.begin(), adapter.end()))
      << "a missing saved name falls back to the first adapter";
  struct Step {
    const char* in;
    const char* out;
    int state;
  };
  const Step steps[] = {
      {"1000", "500", 0}, {"3000", "500", 1}, {"3000", "900", 2}, {"4000", "1900", 3}, {"4000", "1900", 0}};
  for (const Step& step : steps) {
    ce::test::ScopedSetting in{inName, step.in};
    ce::test::ScopedSetting out{outName, step.out};
    ce::testing::AdvanceClock(1000);
    net.Update();
    EXPECT_EQ(net.state, step.state) << step.in << "/" << step.out;
  }
  EXPECT_EQ(net.Text(0), L"4.0 Kb");
  s.disableNetMon = 1;
  EXPECT_TRUE(net.Update());
  EXPECT_EQ(net.state, 4);
  EXPECT_FALSE(net.Update()) << "already off";
  s.disableNetMon = 0;
  ce::testing::UseRealClock();
}

TEST(Alerts, PlayOnceOrOnTheRepeatInterval) {
  ce::testing::UseVirtualClock(5000, 0);
  CMeterSettings& s = CMeterSettings::Get();
  s.vfreq = 0;
  std::int64_t last = 0;
  EXPECT_FALSE(PlayAlert(1, &last, L"BIL.wav")) << "quiet in the first 10 seconds";
  ce::testing::AdvanceClock(6000);
  EXPECT_FALSE(PlayAlert(0, &last, L"BIL.wav")) << "alert off";
  EXPECT_TRUE(PlayAlert(1, &last, L"BIL.wav"));
  ce::testing::AdvanceClock(600000);
  EXPECT_FALSE(PlayAlert(1, &last, L"BIL.wav")) << "no repeat: once per low period";
  last = 0;  // the level rose above the threshold
  EXPECT_TRUE(PlayAlert(1, &last, L"BIL.wav"));
  std::int64_t oneOff = -1;
  EXPECT_TRUE(PlayAlert(1, &oneOff, L"BFC.wav")) << "the charged alert plays without a repeat setting";
  s.vfreq = 1;  // one minute
  ce::testing::AdvanceClock(30000);
  EXPECT_FALSE(PlayAlert(1, &last, L"BIL.wav"));
  ce::testing::AdvanceClock(31000);
  EXPECT_TRUE(PlayAlert(1, &last, L"BIL.wav"));
  s.vfreq = 0;
  ce::testing::UseRealClock();
}

// The colour a pixel of `colour` reads back as on this screen's format.
COLORREF AsStored(HDC screen, COLORREF colour) {
  HDC scratch = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 1, 1);
  HGDIOBJ old = SelectObject(scratch, bitmap);
  SetPixel(scratch, 0, 0, colour);
  const COLORREF stored = GetPixel(scratch, 0, 0);
  SelectObject(scratch, old);
  DeleteObject(bitmap);
  DeleteDC(scratch);
  return stored;
}

// A white off-screen picture of the screen's format, selected into a DC.
struct WhiteCanvas {
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  WhiteCanvas(HDC screen, int width, int height)
      : dc(CreateCompatibleDC(screen)), bitmap(CreateCompatibleBitmap(screen, width, height)) {
    old = SelectObject(dc, bitmap);
    RECT all = {0, 0, width, height};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &all, white);
    DeleteObject(white);
  }
  ~WhiteCanvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  WhiteCanvas(const WhiteCanvas&) = delete;
  WhiteCanvas& operator=(const WhiteCanvas&) = delete;
};

// How many pixels of `shown` differ from the same picture with the label's
// place cleared and `text` drawn there alone in `font`, as the banks draw
// theirs.
int PixelsOtherThanText(HDC screen, const WhiteCanvas& shown, int width, int height, RECT label, HFONT font,
                        const wchar_t* text) {
  const WhiteCanvas expected(screen, width, height);
  BitBlt(expected.dc, 0, 0, width, height, shown.dc, 0, 0, SRCCOPY);
  HBRUSH white = CreateSolidBrush(0xFFFFFF);
  FillRect(expected.dc, &label, white);
  DeleteObject(white);
  SetBkMode(expected.dc, TRANSPARENT);
  HGDIOBJ old = SelectObject(expected.dc, font);
  SetTextColor(expected.dc, BankTextColour(FALSE));
  DrawTextW(expected.dc, text, -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(expected.dc, old);
  int differing = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) differing += GetPixel(shown.dc, x, y) != GetPixel(expected.dc, x, y) ? 1 : 0;
  }
  return differing;
}

// Counts the pixels of `colour` in a box.
int CountPixels(HDC dc, int x, int y, int width, int height, COLORREF colour) {
  int count = 0;
  for (int j = y; j < y + height; ++j) {
    for (int i = x; i < x + width; ++i) count += GetPixel(dc, i, j) == colour ? 1 : 0;
  }
  return count;
}

TEST(Battery, SmallAndTinyMetersShowTheLevelAndTheDigitsMode) {
  ce::testing::UseVirtualClock(20000, 0);
  ce::test::ScopedSetting ac{"DEVICE_POWER_AC_LINE", "0"};
  CMeterSettings& s = CMeterSettings::Get();
  s.bl = {144, 1, 144};
  HDC screen = GetDC(nullptr);
  const COLORREF fill = AsStored(screen, 0x50B040);
  const COLORREF over = AsStored(screen, 0x40C0F0);
  const COLORREF ink = AsStored(screen, 0x101010);
  // Small shows digits by "Show percent", Tiny by the bank's display mode
  // (0 time left, 1 percent, 2 none). -1: above 100, the third row whole.
  struct Case {
    int size;
    const char* percent;
    const char* flag;
    DWORD setting;
    int filled;
    bool digits;
  };
  const Case cases[] = {
      {kSmall, "0", "2", 0, 0, false},  {kSmall, "50", "1", 0, 50, false},  {kSmall, "100", "1", 0, 100, false},
      {kSmall, "50", "1", 1, 50, true}, {kSmall, "255", "0", 1, -1, false}, {kTiny, "0", "2", 2, 0, false},
      {kTiny, "50", "1", 2, 50, false}, {kTiny, "100", "1", 2, 100, false}, {kTiny, "50", "1", 1, 50, true},
      {kTiny, "50", "1", 0, 50, true},  {kTiny, "255", "0", 1, -1, false},
  };
  HINSTANCE self = GetModuleHandleW(nullptr);
  for (const int scale : {1, 2}) {
    SetDpiForTesting(96 * scale);
    CTitleBarMeters::Get().Release();
    CTitleBarMeters::Get().LoadPictures(screen);
    for (const Case& c : cases) {
      ce::test::ScopedSetting percent{"DEVICE_POWER_BATTERY_PERCENT", c.percent};
      ce::test::ScopedSetting flag{"DEVICE_POWER_BATTERY_FLAG", c.flag};
      ce::testing::AdvanceClock(11000);
      s.pim = c.setting;
      s.bd[0] = c.setting;
      CObjBattery battery;
      battery.Init(self, nullptr);
      battery.Update();
      const WhiteCanvas canvas(screen, 120, 80);
      HDC dc = canvas.dc;
      const RECT bank = {0, 0, 49 * scale, (c.size == kSmall ? 33 : 15) * scale};
      battery.Draw(dc, bank, nullptr, nullptr, c.size, 0, 0);
      // Small sits at (18, 12) and one pixel lower, Tiny at (3, 3).
      const BatteryMeterLayout& layout = c.size == kSmall ? kSmallBatteryMeter : kTinyBatteryMeter;
      const int x = (c.size == kSmall ? 18 : 3) * scale;
      const int y = (c.size == kSmall ? 12 * scale + 1 : 3 * scale);
      const int barX = x + layout.barX * scale;
      const int barY = y + layout.barY * scale;
      const int barWidth = layout.barWidth * scale;
      const int barHeight = layout.barHeight * scale;
      const std::string where = std::string(c.size == kSmall ? "Small " : "Tiny ") + c.percent + " setting " +
                                std::to_string(c.setting) + " at x" + std::to_string(scale);
      if (c.filled < 0) {
        EXPECT_EQ(CountPixels(dc, barX, barY, barWidth, barHeight, over), barWidth * barHeight) << where;
      } else {
        // Fill pixels under the digits are covered; the row count of the
        // widest row is the filled width.
        int widest = 0;
        for (int row = 0; row < barHeight; ++row) {
          widest = std::max(widest, CountPixels(dc, barX, barY + row, barWidth, 1, fill));
        }
        if (c.digits) {
          EXPECT_LE(widest, barWidth * c.filled / 100) << where;
          EXPECT_GT(widest, 0) << where;
        } else {
          EXPECT_EQ(widest, barWidth * c.filled / 100) << where;
        }
      }
      const int digitPixels = CountPixels(dc, x, y, layout.width * scale, layout.height * scale, ink);
      EXPECT_EQ(digitPixels > 0, c.digits) << where;
    }
  }
  // Without its pictures the bank draws nothing where the meter goes, and
  // a picture smaller than the layout is refused.
  SetDpiForTesting(96);
  CTitleBarMeters::Get().Release();
  CTitleBarMeters::Get().LoadPictures(screen);
  s.pim = 1;
  s.bd[0] = 1;
  ce::test::ScopedSetting percent{"DEVICE_POWER_BATTERY_PERCENT", "50"};
  ce::test::ScopedSetting flag{"DEVICE_POWER_BATTERY_FLAG", "1"};
  ce::testing::AdvanceClock(11000);
  CObjBattery bare;
  bare.Init(nullptr, nullptr);
  bare.Update();
  const WhiteCanvas canvas(screen, 60, 20);
  HDC dc = canvas.dc;
  const COLORREF blank = AsStored(screen, 0xFFFFFF);
  bare.Draw(dc, RECT{0, 0, 49, 15}, nullptr, nullptr, kTiny, 0, 0);
  EXPECT_EQ(CountPixels(dc, 0, 0, 49, 15, blank), 49 * 15);
  const WhiteCanvas small(screen, 20, 8);
  CTitleBarMeters::Get().DrawBatteryMeter(dc, 0, 0, MeterBitmap{small.dc, 20, 8}, kTinyBatteryMeter, 50, 1, -1);
  EXPECT_EQ(CountPixels(dc, 0, 0, 49, 15, blank), 49 * 15);
  CTitleBarMeters::Get().Release();
  s.pim = 1;
  s.bd[0] = 0;
  ReleaseDC(nullptr, screen);
  ce::testing::UseRealClock();
}

// What the icon banks draw stays inside their banks at both DPIs, and the
// Big battery gauge fits between the bank's top and the label line, left of
// the battery picture.
TEST(Banks, IconsAndTheBigGaugeStayInsideTheirBanks) {
  HDC screen = GetDC(nullptr);
  const COLORREF blank = AsStored(screen, 0xFFFFFF);
  for (const int scale : {1, 2}) {
    SetDpiForTesting(96 * scale);
    for (CObjMeter* meter : {static_cast<CObjMeter*>(&LeftIcon()), static_cast<CObjMeter*>(&RightIcons())}) {
      meter->Init(GetModuleHandleW(nullptr), nullptr);  // the pictures of this DPI
      for (int size = 0; size < 3; ++size) {
        const int width = meter->GetWidth();
        const int height = meter->GetMainHeight(size) + meter->GetLabelHeight(size);
        const WhiteCanvas canvas(screen, 100 * scale, 50 * scale);
        meter->Draw(canvas.dc, RECT{0, 0, width, height}, nullptr, nullptr, size, -1, 0);
        const int inside = CountPixels(canvas.dc, 0, 0, width, height, blank);
        const int all = CountPixels(canvas.dc, 0, 0, 100 * scale, 50 * scale, blank);
        EXPECT_LT(inside, width * height) << "scale " << scale << " size " << size << ": nothing drawn";
        EXPECT_EQ(all - inside, 100 * scale * 50 * scale - width * height)
            << "scale " << scale << " size " << size << ": drawn outside the bank";
      }
    }
    SharedBars bars;
    bars.Load(GetModuleHandleW(nullptr));
    const MeterBitmap frame = bars.frameV.Bitmap();
    const MeterBitmap bar = bars.barV.Bitmap();
    ASSERT_NE(frame.dc, nullptr);
    ASSERT_NE(bar.dc, nullptr);
    EXPECT_LE(Scale(3) + frame.height / 3, Scale(30)) << "scale " << scale;
    EXPECT_LE(Scale(3) + frame.width, Scale(16)) << "scale " << scale;
    EXPECT_LE(2 * Scale(2) + bar.height / 3, frame.height / 3) << "scale " << scale;
    EXPECT_LE(2 * Scale(2) + bar.width, frame.width) << "scale " << scale;
  }
  SetDpiForTesting(96);
  ReleaseDC(nullptr, screen);
}

bool Within(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// At Big, on a screen 240 and 480 pixels wide, no bank's text lies over
// the selection frame of its upper or lower area, in any display mode, and
// the network's labels keep off its picture. The texts are drawn in a
// colour of their own; the frame is the two pixels inside the selected
// area's edge, and the picture is what the bank shows where its texts are
// left out (the "no interface" state).
TEST(Banks, BigTextsLieOverNeitherPicturesNorTheSelectionFrame) {
  ce::testing::UseVirtualClock(20000, 0);
  ce::test::ScopedSetting percent{"DEVICE_POWER_BATTERY_PERCENT", "95"};
  ce::test::ScopedSetting flag{"DEVICE_POWER_BATTERY_FLAG", "1"};
  ce::test::ScopedSetting ac{"DEVICE_POWER_AC_LINE", "0"};
  ce::testing::AdvanceClock(11000);
  HDC screen = GetDC(nullptr);
  HINSTANCE self = GetModuleHandleW(nullptr);
  CMeterSettings& s = CMeterSettings::Get();
  const CMeterSettings saved = s;
  COLORREF scheme[suite::CColorScheme::kColorCount];
  for (int i = 0; i < suite::CColorScheme::kColorCount; ++i) scheme[i] = SchemeColour(i);
  const COLORREF background = AsStored(screen, RGB(16, 32, 48));
  const COLORREF ink = AsStored(screen, RGB(200, 4, 96));
  COLORREF colours[suite::CColorScheme::kColorCount];
  std::copy(std::begin(scheme), std::end(scheme), colours);
  colours[suite::CColorScheme::kHomeText] = ink;
  colours[suite::CColorScheme::kHomeHighlightText] = ink;
  SetSchemeColours(colours);
  CObjNetwork& network = Network();
  const int savedState = network.state;
  const int savedMode = network.mode[0];
  const struct {
    DWORD type;
    const char* name;
    DWORD* mode;  // the bank's display mode setting
    DWORD modes;
  } banks[] = {{1, "battery", &s.bd[0], 3},
               {2, "memory", &s.mt[0], 3},
               {3, "storage", &s.cfn[0], 2},
               {4, "clock", nullptr, 1},
               {5, "network", nullptr, 5}};
  for (const int scale : {1, 2}) {
    SetDpiForTesting(96 * scale);
    HFONT font = CreateFontW((13 * Dpi() + 48) / 96, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, L"Nina");
    Battery().Init(self, nullptr);
    Battery().Update();
    Memory().Init(self, nullptr);
    Memory().programFreeKb = 12 * 1024;
    Memory().programTotalKb = 64 * 1024;
    Memory().programUsed = 81;
    Memory().storageFreeKb = 20 * 1024;
    Memory().storageTotalKb = 128 * 1024;
    Memory().storageUsed = 84;
    Storage().Init(self, nullptr);
    Storage().cards[0].name = L"Storage Card";
    Storage().cards[0].used = 50;
    Storage().cards[0].freeKb = 999 * 1024;
    Storage().cards[0].picture = 4;
    Storage().cardCount = 1;
    network.Init(self, nullptr);
    network.state = 1;
    for (const auto& b : banks) {
      for (DWORD mode = 0; mode < b.modes; ++mode) {
        if (b.mode != nullptr) *b.mode = mode;
        network.mode[0] = static_cast<int>(mode);
        network.texts[mode % 5] = L"123.4 Kbps";
        for (DWORD& t : s.d) t = 0;
        s.d[0] = b.type;
        s.bs = kBig;
        CObjBanks row;
        row.screenWidth = 240 * scale;
        ASSERT_TRUE(row.Init(self, nullptr, font, nullptr, 1));
        const int w = 240 * scale;
        const int h = row.GetHeight();
        // The network's picture: the box of what the bank draws in its
        // upper area without texts.
        RECT picture{0, 0, 0, 0};
        if (b.type == 5) {
          network.state = 4;
          const WhiteCanvas bare(screen, w, h);
          RECT all{0, 0, w, h};
          HBRUSH fill = CreateSolidBrush(background);
          FillRect(bare.dc, &all, fill);
          DeleteObject(fill);
          row.Draw(bare.dc, all, FALSE);
          const RECT& area = row.banks[1].upper;
          picture = RECT{area.right, area.bottom, area.left, area.top};
          for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
              if (GetPixel(bare.dc, x, y) == background) continue;
              picture = RECT{std::min<LONG>(picture.left, x), std::min<LONG>(picture.top, y),
                             std::max<LONG>(picture.right, x + 1), std::max<LONG>(picture.bottom, y + 1)};
            }
          }
          ASSERT_LT(picture.left, picture.right) << "no picture at x" << scale;
          network.state = 1;
        }
        for (const int upper : {1, 0}) {
          row.focus = 1;
          row.focusUpper = upper;
          const WhiteCanvas shown(screen, w, h);
          RECT all{0, 0, w, h};
          HBRUSH fill = CreateSolidBrush(background);
          FillRect(shown.dc, &all, fill);
          row.Draw(shown.dc, all, TRUE);
          const RECT area = upper ? row.banks[1].upper : row.banks[1].lower;
          const RECT inside = {area.left + 2, area.top + 2, area.right - 2, area.bottom - 2};
          int texts = 0;
          int over = 0;
          for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
              if (GetPixel(shown.dc, x, y) != ink) continue;
              ++texts;
              const POINT at{x, y};
              if (Within(area, at) && !Within(inside, at)) ++over;
              if (Within(picture, at)) ++over;
            }
          }
          DeleteObject(fill);
          const std::string where = std::string(b.name) + " mode " + std::to_string(mode) + " at x" +
                                    std::to_string(scale) + (upper ? ", upper area" : ", lower area") + " selected";
          EXPECT_EQ(texts > 0, b.type != 4) << where << ": text shown or not";
          EXPECT_EQ(over, 0) << where << ": text over a picture or the frame";
        }
      }
    }
    DeleteObject(font);
  }
  SetSchemeColours(scheme);
  s = saved;
  // The shared meters get their pictures of 96 DPI back.
  SetDpiForTesting(96);
  for (CObjMeter* meter : {static_cast<CObjMeter*>(&Battery()), static_cast<CObjMeter*>(&Memory()),
                           static_cast<CObjMeter*>(&Storage()), static_cast<CObjMeter*>(&network)}) {
    meter->Init(self, nullptr);
  }
  Storage().cardCount = 0;
  network.state = savedState;
  network.mode[0] = savedMode;
  for (std::wstring& text : network.texts) text.clear();
  SetDpiForTesting(96);
  ReleaseDC(nullptr, screen);
  ce::testing::UseRealClock();
}

// A meter that records which of its actions ran, and for which bank.
class RecordingMeter : public CObjMeter {
 public:
  explicit RecordingMeter(bool single = false) : m_single(single) {}
  BOOL Action(int bank) override {
    last = L"action " + std::to_wstring(bank);
    return 1;
  }
  BOOL SecondAction(int bank) override {
    last = L"second " + std::to_wstring(bank);
    return 1;
  }
  BOOL IsSingleAction() override { return m_single ? 1 : 0; }
  std::wstring last;

 private:
  bool m_single;
};

// The pen acts on the bank area it lands on, not on the focus the keys
// left: the upper area's action, the lower area's second action, a single
// action anywhere in its bank; a hold only moves the focus; the scroll
// arrows scroll.
TEST(Banks, ThePenActsOnTheAreaUnderIt) {
  SetDpiForTesting(96);
  CMeterSettings::Get().bs = kSmall;
  RecordingMeter meters[6] = {RecordingMeter(), RecordingMeter(), RecordingMeter(true),
                              RecordingMeter(), RecordingMeter(), RecordingMeter()};
  CObjBanks row;
  row.active = 1;
  row.screenWidth = 240;  // six banks of 49 pixels do not fit: the row scrolls
  for (int i = 0; i < 6; ++i) row.banks[i].meter = &meters[i];
  row.count = 6;
  row.FindLastVisible();
  row.LayoutRects();
  ASSERT_EQ(row.lastVisible, 3);
  const int upper = row.banks[1].upper.bottom - 2;
  const int lower = row.banks[1].lower.top + 2;
  const struct {
    int x, y;
    BOOL hold;
    int focus, focusUpper;
    int meter;  // the meter whose action ran, -1 none
    const wchar_t* ran;
  } cases[] = {
      {60, upper, FALSE, 1, 1, 1, L"action 0"},  {60, lower, FALSE, 1, 0, 1, L"second 0"},
      {110, lower, FALSE, 2, 1, 2, L"action 1"},  // a single action takes its whole bank
      {160, lower, TRUE, 3, 0, -1, nullptr},      // a hold moves the focus only
      {5, upper, FALSE, 0, 1, 0, L"action -1"},
  };
  for (const auto& c : cases) {
    for (RecordingMeter& m : meters) m.last.clear();
    row.OnPen(c.x, c.y, c.hold);
    EXPECT_EQ(row.focus, c.focus) << c.x << "," << c.y;
    EXPECT_EQ(row.focusUpper, c.focusUpper) << c.x << "," << c.y;
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(meters[i].last, i == c.meter ? std::wstring(c.ran) : std::wstring()) << c.x << "," << c.y;
    }
  }
  // The right arrow scrolls the row on; the left one, shown then, back.
  for (RecordingMeter& m : meters) m.last.clear();
  row.OnPen(row.screenWidth - 2, upper, FALSE);
  EXPECT_EQ(row.first, 1);
  EXPECT_EQ(row.focus, 1) << "the focus stays on a shown bank";
  EXPECT_EQ(row.banks[1].whole.left, Scale(7)) << "room for the left arrow";
  row.OnPen(2, upper, FALSE);
  EXPECT_EQ(row.first, 0);
  for (RecordingMeter& m : meters) EXPECT_TRUE(m.last.empty());
}

// A row wider than the screen shows a scroll arrow at each end it can
// scroll towards, at both DPIs.
TEST(Banks, ScrollArrowsShowWhereTheRowGoesOn) {
  HDC screen = GetDC(nullptr);
  const COLORREF arrow = AsStored(screen, 0x704830);  // the arrows' blue, as a COLORREF
  for (const int scale : {1, 2}) {
    SetDpiForTesting(96 * scale);
    CMeterSettings::Get().bs = kSmall;
    RecordingMeter meters[6];
    CObjBanks row;
    row.active = 1;
    row.screenWidth = 240 * scale;
    for (int i = 0; i < 6; ++i) row.banks[i].meter = &meters[i];
    row.count = 6;
    row.LoadArrows(GetModuleHandleW(nullptr));
    row.FindLastVisible();
    row.LayoutRects();
    const int height = Scale(33);
    const auto arrowsAt = [&](int left) {
      const WhiteCanvas canvas(screen, row.screenWidth, height);
      row.Draw(canvas.dc, RECT{0, 0, row.screenWidth, height}, FALSE);
      return CountPixels(canvas.dc, left, 0, Scale(7), height, arrow);
    };
    EXPECT_EQ(arrowsAt(0), 0) << "scale " << scale << ": nothing to the left yet";
    EXPECT_GT(arrowsAt(row.screenWidth - Scale(7)), 4 * scale * scale) << "scale " << scale;
    row.OnPen(row.screenWidth - 1, Scale(15), FALSE);
    row.OnPen(row.screenWidth - 1, Scale(15), FALSE);
    EXPECT_GT(arrowsAt(0), 4 * scale * scale) << "scale " << scale;
    EXPECT_EQ(row.lastVisible, row.count - 1);
    EXPECT_EQ(arrowsAt(row.screenWidth - Scale(7)), 0) << "scale " << scale << ": the row ends on the screen";
  }
  SetDpiForTesting(96);
  ReleaseDC(nullptr, screen);
}

// Every bank with the longest figures it shows, at Big and Small, at 96
// and 192 DPI: nothing is drawn outside the bank, and no label reaches the
// bank's last columns, where a cut text would end.
TEST(Banks, TheLongestFiguresStayInsideTheirBanks) {
  ce::testing::UseVirtualClock(20000, 0);
  ce::test::ScopedSetting percent{"DEVICE_POWER_BATTERY_PERCENT", "95"};
  ce::test::ScopedSetting flag{"DEVICE_POWER_BATTERY_FLAG", "1"};
  ce::test::ScopedSetting ac{"DEVICE_POWER_AC_LINE", "0"};
  ce::testing::AdvanceClock(11000);
  CMeterSettings& s = CMeterSettings::Get();
  s.bl = {720, 1, 720};  // the slowest drain: the longest time left, "18h 48m r"
  s.se = 999 * 3600 + 59 * 60;
  HDC screen = GetDC(nullptr);
  const COLORREF ink = AsStored(screen, BankTextColour(FALSE));
  HINSTANCE self = GetModuleHandleW(nullptr);
  for (const int scale : {1, 2}) {
    SetDpiForTesting(96 * scale);
    HFONT font = CreateFontW((13 * Dpi() + 48) / 96, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, L"Nina");
    CObjBattery battery;
    battery.Init(self, nullptr);
    battery.Update();
    CObjMemory memory;
    memory.Init(self, nullptr);
    memory.programFreeKb = 29218 * 1024 + 1000;
    memory.storageFreeKb = 99999u * 1024;
    CObjStorage storage;
    storage.Init(self, nullptr);
    storage.cards[0].name = L"Storage Card";
    storage.cards[0].used = 50;
    storage.cards[0].freeKb = 99999 * 1024;
    storage.cards[0].picture = 4;
    storage.cardCount = 1;
    const struct {
      CObjMeter* meter;
      const char* name;
      DWORD* mode;
      DWORD modes;
    } banks[] = {
        {&battery, "battery", &s.bd[0], 3}, {&memory, "memory", &s.mt[0], 2}, {&storage, "storage", &s.cfn[0], 2}};
    for (const auto& b : banks) {
      for (DWORD mode = 0; mode < b.modes; ++mode) {
        *b.mode = mode;
        for (const int size : {int{kBig}, int{kSmall}}) {
          const int width = b.meter->GetWidth();
          const int height = b.meter->GetMainHeight(size) + b.meter->GetLabelHeight(size);
          const WhiteCanvas canvas(screen, 3 * width, height + Scale(20));
          const RECT bank = {width, 0, 2 * width, height};
          b.meter->Draw(canvas.dc, bank, font, nullptr, size, 0, FALSE);
          const std::string where = std::string(b.name) + " mode " + std::to_string(mode) + " size " +
                                    std::to_string(size) + " at x" + std::to_string(scale);
          const int outside = 3 * width * (height + Scale(20)) - width * height;
          const COLORREF white = AsStored(screen, 0xFFFFFF);
          EXPECT_EQ(CountPixels(canvas.dc, 0, 0, 3 * width, height + Scale(20), white) -
                        CountPixels(canvas.dc, width, 0, width, height, white),
                    outside)
              << where << ": drawn outside the bank";
          const int labelTop = b.meter->GetMainHeight(size) - Scale(2);
          EXPECT_EQ(CountPixels(canvas.dc, 2 * width - Scale(1) - 1, labelTop, Scale(1) + 1, height - labelTop, ink), 0)
              << where << ": the label reaches the bank's edge";
          EXPECT_GT(CountPixels(canvas.dc, width, labelTop, width, height - labelTop, ink), 2) << where << ": no label";
        }
      }
    }
    DeleteObject(font);
  }
  s.bd[0] = s.mt[0] = s.cfn[0] = 0;
  SetDpiForTesting(96);
  ReleaseDC(nullptr, screen);
  ce::testing::UseRealClock();
}

// The network's rate too wide for its bank keeps a unit: its first letter.
// What the bank shows in its label's place is compared pixel for pixel with
// the expected short text drawn there alone.
TEST(Banks, ARateTooWideForItsBankKeepsAUnit) {
  HDC screen = GetDC(nullptr);
  SetDpiForTesting(96);
  HFONT font = CreateFontW((13 * Dpi() + 48) / 96, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, L"Nina");
  CObjNetwork& network = Network();
  const int savedState = network.state;
  const int savedMode = network.mode[0];
  network.state = 1;
  network.mode[0] = 1;  // download rate
  network.texts[1] = L"123.5 Mbps";
  const int width = network.GetWidth();
  const int height = network.GetMainHeight(kBig) + network.GetLabelHeight(kBig);
  const RECT bank = {0, 0, width, height};
  const WhiteCanvas shown(screen, width, height);
  network.Draw(shown.dc, bank, font, nullptr, kBig, 0, FALSE);
  // The label line inside the lower area's selection frame.
  const RECT label = {kFocusFrameWidth, Scale(30) + kFocusFrameWidth, width - kFocusFrameWidth,
                      height - kFocusFrameWidth};
  EXPECT_EQ(PixelsOtherThanText(screen, shown, width, height, label, font, L"123.5M"), 0)
      << "the network bank does not show 123.5M";
  network.state = savedState;
  network.mode[0] = savedMode;
  network.texts[1].clear();
  DeleteObject(font);
  ReleaseDC(nullptr, screen);
}

// Free memory and storage read as their formats give them, "%d MB" with
// its space and unit whatever the figure, from nothing to several
// terabytes, inside the bank, at Big and Small and at 96 and 192 DPI: the
// label's place holds exactly the text drawn whole in the bank's font, its
// letters as wide as they are or narrower. At every size (Tiny shows no
// figure) nothing of it comes within a pixel of the bank's sides, so it
// never touches the text of the bank beside it.
TEST(Banks, MemoryAndStorageFiguresReadWholeInTheirFormat) {
  HDC screen = GetDC(nullptr);
  HINSTANCE self = GetModuleHandleW(nullptr);
  CMeterSettings& s = CMeterSettings::Get();
  s.mt[0] = 0;  // storage memory
  s.mn[0] = 0;  // free megabytes
  s.cfn[0] = 0;
  constexpr std::uint64_t kTbKb = 1024ull * 1024 * 1024;
  const struct {
    bool card;
    std::uint64_t freeKb;
    const wchar_t* expected;
  } cases[] = {
      {false, 0, L"?"},                         // nothing free
      {false, 9ull * 1024 + 973, L"9.9 MB"},    // one decimal below 10 MB
      {false, 3813ull * 1024, L"3813 MB"},      // with its space
      {false, 238530ull * 1024, L"238530 MB"},  // a large store: no gigabytes
      {false, 8 * kTbKb, L"8388608 MB"},        // several terabytes
      {false, 64 * kTbKb, L"67108864 MB"},
      {true, 99ull * 1024 + 512, L"99.5 MB"},  // a card's decimal up to 99 MB
      {true, 99999ull * 1024, L"99999 MB"},
      {true, 8 * kTbKb, L"8388608 MB"},
  };
  for (const int scale : {1, 2}) {
    SetDpiForTesting(96 * scale);
    HFONT font = CreateFontW((13 * Dpi() + 48) / 96, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, L"Nina");
    TEXTMETRICW metrics{};
    HGDIOBJ was = SelectObject(screen, font);
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, was);
    const COLORREF ink = AsStored(screen, BankTextColour(FALSE));
    const COLORREF white = AsStored(screen, 0xFFFFFF);
    CObjMemory memory;
    memory.Init(self, nullptr);
    CObjStorage storage;
    storage.Init(self, nullptr);
    for (const auto& c : cases) {
      memory.storageTotalKb = 100 * kTbKb;
      memory.storageFreeKb = c.freeKb;
      memory.storageUsed = 50;
      storage.cards[0].name = L"Storage Card";
      storage.cards[0].used = 50;
      storage.cards[0].freeKb = static_cast<std::int64_t>(c.freeKb);
      storage.cards[0].picture = 4;
      storage.cardCount = 1;
      CObjMeter* meter = c.card ? static_cast<CObjMeter*>(&storage) : &memory;
      for (const int size : {int{kBig}, int{kSmall}, int{kTiny}}) {
        const std::string where =
            ce::Utf8FromWide(c.expected) + " size " + std::to_string(size) + " at x" + std::to_string(scale);
        const int width = meter->GetWidth();
        const int height = meter->GetMainHeight(size) + meter->GetLabelHeight(size);
        // The bank between two others' places, on white.
        const WhiteCanvas row(screen, 3 * width, height);
        meter->Draw(row.dc, RECT{width, 0, 2 * width, height}, font, nullptr, size, 0, FALSE);
        const int inside = CountPixels(row.dc, width + Scale(1), 0, width - 2 * Scale(1), height, white);
        const int all = CountPixels(row.dc, 0, 0, 3 * width, height, white);
        EXPECT_EQ(all - inside, 3 * width * height - (width - 2 * Scale(1)) * height)
            << where << ": drawn within a pixel of the bank's sides or beyond";
        if (size == kTiny) continue;
        // The label's place, as the bank lays it out, a pixel in at each side.
        const WhiteCanvas shown(screen, width, height);
        BitBlt(shown.dc, 0, 0, width, height, row.dc, width, 0, SRCCOPY);
        const int top = c.card ? (size == kBig ? 30 : 20) : (size == kBig ? 29 : 20);
        const int bottom = c.card ? top + 25 : top + 16;
        const RECT label = {Scale(1), Scale(top), std::min(width, Scale(49) - 1) - Scale(1),
                            std::min(height, Scale(bottom))};
        EXPECT_GT(CountPixels(shown.dc, label.left, label.top, label.right - label.left, label.bottom - label.top, ink),
                  0)
            << where << ": no figure";
        bool matched = false;
        for (int average = metrics.tmAveCharWidth; average > 0 && !matched; --average) {
          LOGFONTW look{};
          GetObjectW(font, sizeof(look), &look);
          if (average != metrics.tmAveCharWidth) look.lfWidth = average;
          HFONT cut = CreateFontIndirectW(&look);
          HGDIOBJ old = SelectObject(shown.dc, cut);
          SIZE extent{};
          GetTextExtentPoint32W(shown.dc, c.expected, static_cast<int>(std::wcslen(c.expected)), &extent);
          SelectObject(shown.dc, old);
          // Only a text drawn whole counts.
          matched = extent.cx <= label.right - label.left &&
                    PixelsOtherThanText(screen, shown, width, height, label, cut, c.expected) == 0;
          DeleteObject(cut);
        }
        EXPECT_TRUE(matched) << where << ": the bank does not show the figure whole";
      }
    }
    DeleteObject(font);
  }
  SetDpiForTesting(96);
  ReleaseDC(nullptr, screen);
}

// The battery's charging labels read whole in the label's place under the
// battery (Big and Small share its width) at 96 and 192 DPI: narrowed, not
// cut, and centred, with a blank column left at each side.
TEST(Battery, ChargingLabelsReadWhole) {
  HDC screen = GetDC(nullptr);
  for (const int scale : {1, 2}) {
    SetDpiForTesting(96 * scale);
    HFONT font = CreateFontW((13 * Dpi() + 48) / 96, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, L"Nina");
    for (const wchar_t* label : {L"     Charging     ", L"     Charged     "}) {
      const std::string where = ce::Utf8FromWide(label) + " at x" + std::to_string(scale);
      const int width = Scale(60);
      const int height = Scale(30);
      const RECT bank = {0, 0, width, height};
      const RECT place = {0, 0, Scale(49) - 1, Scale(25)};
      const WhiteCanvas shown(screen, width, height);
      DrawBankLabel(shown.dc, bank, place, {label}, font, FALSE, DT_TOP);
      int first = width;
      int last = -1;
      for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
          if (GetPixel(shown.dc, x, y) != RGB(255, 255, 255)) {
            first = std::min(first, x);
            last = std::max(last, x);
          }
        }
      }
      ASSERT_GE(last, 0) << where << ": nothing drawn";
      // Inside the place less its pixel at each side, not up to its edges.
      EXPECT_GT(first, place.left + Scale(1)) << where;
      EXPECT_LT(last, place.right - Scale(1) - 1) << where << ": cut at the right";
    }
    DeleteObject(font);
  }
  SetDpiForTesting(96);
  ReleaseDC(nullptr, screen);
}

// The forms a figure shortens to, longest first.
TEST(Banks, ShorterFormsOfAFigure) {
  const struct {
    const wchar_t* text;
    std::vector<std::wstring> forms;
  } cases[] = {
      {L"     12 MB     ", {L"     12 MB     ", L"12MB", L"12M", L"12"}},
      {L"123.5 Mbps", {L"123.5 Mbps", L"123.5Mbps", L"123.5Mb", L"123.5M", L"123.5"}},
      {L"1000 b", {L"1000 b", L"1000b", L"1000"}},
      {L"     56%     ", {L"     56%     "}},
      {L"          ?          ", {L"          ?          "}},
  };
  for (const auto& c : cases) EXPECT_EQ(ShorterForms(c.text), c.forms) << ce::Utf8FromWide(c.text);
}

TEST(Clock, HandsAtThreeOClock) {
  const POINT c = {20, 20};
  const POINT hour = CObjClock::HandEnd(c, 8, (0.0 + 3) / 12);
  EXPECT_EQ(hour.x, 28);
  EXPECT_EQ(hour.y, 20);
  const POINT minute = CObjClock::HandEnd(c, 12, 0.0);
  EXPECT_EQ(minute.x, 20);
  EXPECT_EQ(minute.y, 8);
}

TEST(Clock, UpdatesOnceAMinute) {
  CObjClock clock;
  for (int call = 0; call < 60; ++call) ASSERT_FALSE(clock.Update()) << call;
  EXPECT_TRUE(clock.Update()) << "the 61st call redraws, then counting goes on from the current second";
}

// The history begins with the first measurement, on a device up 55 hours
// as right after its boot: nothing stands for the time before it. Later
// measurements step from the last sample, one sample per 10 seconds, and a
// long gap fills one day at most.
TEST(History, BeginsAtTheFirstMeasurementInterpolatesAndClampsLongGaps) {
  static HistoryRing ring;
  const ULONGLONG up = 55ull * 3600 * 1000;
  for (const ULONGLONG start : {ULONGLONG{0}, up}) {
    ring = HistoryRing{};
    ring.Sample(start, 50);
    ASSERT_EQ(ring.index, 1) << start;
    EXPECT_EQ(ring.samples[0], 50);
    ring.Sample(start + 9999, 70);
    EXPECT_EQ(ring.index, 1) << "still within the first sample's 10 seconds";
    ring.Sample(start + 40001, 90);  // four samples due
    ASSERT_EQ(ring.index, 5);
    EXPECT_EQ(ring.samples[1], 60);
    EXPECT_EQ(ring.samples[4], 90);
    const ULONGLONG later = start + 40001 + 10ull * 24 * 3600 * 1000;  // ten days later: one day of samples
    ring.Sample(later, 30);
    EXPECT_TRUE(ring.wrapped);
    EXPECT_EQ(ring.last, 30);
    const int index = ring.index;
    ring.Sample(later + 10000, 30);
    EXPECT_EQ(ring.index, (index + 1) % kHistorySize) << "one sample for the next 10 seconds";
  }
}

TEST(Banks, LayoutHeightsAndKeys) {
  SetDpiForTesting(96);
  CMeterSettings& s = CMeterSettings::Get();
  for (DWORD& t : s.d) t = 0;
  s.bs = kBig;
  CObjBanks row;
  row.screenWidth = 240;
  ASSERT_TRUE(row.Init(nullptr, nullptr, reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)), nullptr, 1));
  EXPECT_EQ(row.count, 2) << "six empty banks leave the two icon banks";
  const int heights[3] = {43, 33, 15};
  for (int size = 0; size < 3; ++size) {
    s.bs = static_cast<DWORD>(size);
    EXPECT_EQ(row.GetHeight(), heights[size]);
  }
  s.bs = kBig;
  s.d[0] = 1;
  s.d[1] = 1;
  row.Relayout();
  EXPECT_EQ(row.count, 4);
  EXPECT_EQ(row.banks[1].meter, row.banks[2].meter) << "two battery banks share one meter";
  EXPECT_EQ(row.focus, 0);
  EXPECT_EQ(row.OnKeyLeft(), 0);
  // Left icon: upper then lower, then the battery's two areas, then the right icons.
  EXPECT_TRUE(row.OnKeyRight());
  EXPECT_EQ(row.focusUpper, 0);
  EXPECT_TRUE(row.OnKeyRight());
  EXPECT_EQ(row.focus, 1);
  EXPECT_EQ(row.focusUpper, 1);
  s.bs = kTiny;
  row.Relayout();
  EXPECT_TRUE(row.OnKeyRight());
  EXPECT_EQ(row.focus, 2);
  EXPECT_TRUE(row.OnKeyRight());
  EXPECT_EQ(row.focus, 3);
  EXPECT_EQ(row.OnKeyRight(), 0) << "right on the last bank is the host's";
  EXPECT_EQ(OuterFocusColour(0x00FF8040, 0x00FFFFFF), 0x00FFBF9Fu);
  s.bs = 1;
}

}  // namespace
