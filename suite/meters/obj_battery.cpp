/*
 * Runs the battery meter. It polls the system power status at most every ten seconds, learns drain
 * and charge rates from changes in percent, keeps a ring of sampled levels, plays alert sounds and
 * draws the meter with its label in three bank sizes. Update is the periodic entry point:
 * CheckExternal refreshes m_status, counts elapsed time off power and runs the alerts, then Learn
 * and the history ring use the new percent. Rates, counters and display choices live in the
 * CMeterSettings singleton, which each step reads and saves, so TimeRemaining and LabelText work
 * from what Learn stored. Nothing is polled or played while the tick count is below ten seconds.
 */
#include "obj_battery.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "ce/crt.h"
#include "common/iss_utility.h"
#include "common/launch.h"
#include "common/module_state.h"
#include "meter_settings.h"
#include "title_bar_meters.h"

namespace pelmora {
namespace {

constexpr DWORD kBootQuiet = 10000;
constexpr ULONGLONG kSampleMs = 10000;

}  // namespace

// Extends the 32-bit tick count to 64 bits by adding each unsigned difference, which stays correct
// across a wrap as long as calls come less than one wrap period apart. The first call returns the
// current tick count.
ULONGLONG MonotonicMs() {
  static DWORD last = GetTickCount();
  static ULONGLONG total = last;
  const DWORD now = GetTickCount();
  total += static_cast<DWORD>(now - last);
  last = now;
  return total;
}

namespace {

bool IsModelH2200() {
  wchar_t model[64] = {};
  SystemParametersInfoW(SPI_GETOEMINFO, 64, model, 0);
  // Case-insensitive match of the OEM info string against one fixed model name; this only affects
  // the external-battery term in TimeRemaining.
  return _wcsicmp(model, L"hp iPAQ h2200") == 0;
}

std::wstring Format(const wchar_t* format, ...) {
  wchar_t buffer[128];
  va_list args;
  va_start(args, format);
  // Output is truncated to 127 characters.
  std::vswprintf(buffer, 128, format, args);
  va_end(args);
  return buffer;
}

std::wstring HoursMinutes(DWORD minutes, wchar_t mark, bool minutesOnly) {
  // The spaces pad the text around its centre. For example, 125 minutes gives "2h 5m" followed by
  // the mark, unless minutesOnly forces "125m".
  if (minutes >= 60 && !minutesOnly) return Format(L"     %luh %lum %lc    ", minutes / 60, minutes % 60, mark);
  return Format(L"          %lum %lc         ", minutes, mark);
}

}  // namespace

// The ring overwrites its oldest slot once index wraps; count keeps growing because Sample uses it
// as the number of slots filled since startMs.
void HistoryRing::Push(BYTE value) {
  samples[index] = value;
  ++index;
  ++count;
  if (index >= kHistorySize) {
    index = 0;
    wrapped = true;
  }
  last = value;
}

void HistoryRing::Sample(ULONGLONG nowMs, int current) {
  if (current > 100) current = 100;
  if (current < 0) current = 0;
  if (!started) {
    started = true;
    startMs = nowMs;
    count = 0;
    Push(static_cast<BYTE>(current));
    return;
  }
  // Here count is set to 1, meaning only the slot at the new startMs is treated as filled.
  if (nowMs < startMs) {
    // A clock that went back: the newest sample stands for now.
    startMs = nowMs;
    count = 1;
    return;
  }
  // One slot per 10 s since the start, counting the slot now in progress; at 25 s, due is 3.
  const ULONGLONG due = (nowMs - startMs) / kSampleMs + 1;  // slots begun so far
  if (due <= count) return;
  ULONGLONG k = due - count;
  // After a long gap a whole day of samples is all the ring can hold.
  if (k > kHistorySize) {
    k = kHistorySize;
    count = due - k;
  }
  const int from = last;
  for (ULONGLONG i = 1; i <= k; ++i) {
    // Linear steps from the previous sample to the current one: from 80 to 70 over k = 2 gives 75
    // and then 70.
    const int value = from + (current - from) * static_cast<int>(i) / static_cast<int>(k);
    Push(static_cast<BYTE>(value));
  }
}

// *lastPlayed at 0 or -1 means not yet played in this episode, and it plays at once. After a play,
// a repeat of 0 blocks further plays and any other repeat waits that many minutes. Both sounds
// play synchronously, so this blocks until they finish.
BOOL PlayAlert(DWORD alertOn, std::int64_t* lastPlayed, const wchar_t* fileName) {
  const DWORD now = GetTickCount();
  if (now < kBootQuiet || !alertOn) return 0;
  const int repeat = CMeterSettings::Get().RepeatMinutes();
  if (repeat == 0 && *lastPlayed != 0 && *lastPlayed != -1) return 0;
  if (*lastPlayed != -1 && *lastPlayed != 0 && repeat != 0 &&
      static_cast<DWORD>(now - static_cast<DWORD>(*lastPlayed)) < static_cast<DWORD>(repeat) * 60000u) {
    return 0;
  }
  *lastPlayed = now;
  sndPlaySoundW(L"SystemExclamation", SND_SYNC);
  wchar_t path[MAX_PATH];
  wchar_t root[MAX_PATH] = {};
  suite::IssUtility::GetInstance()->GetStorageRoot(root);
  std::swprintf(path, MAX_PATH, L"%lsApplication Data\\Home\\%ls", root, fileName);
  sndPlaySoundW(path, SND_SYNC);
  return 1;
}

// A known percent passes through. A percent of 255 is replaced by a level chosen from the flag:
// 100, 20 or 5 for three of the flags, and 101, 102 or 103 as non-percent states that the gauges
// draw differently.
int BatteryValue(BYTE percent, BYTE flag) {
  if (percent != 255) return percent;
  switch (flag) {
    case 1:
      return 100;
    case 2:
      return 20;
    case 4:
      return 5;
    case 8:
      return 101;
    case 128:
      return 103;
    default:
      return 102;
  }
}

CObjBattery& Battery() {
  static CObjBattery battery;
  return battery;
}

BOOL CObjBattery::Init(HINSTANCE instance, HWND window) {
  CObjMeter::Init(instance, window);
  // Until the first read everything is unknown (no level, no warning).
  m_status.ACLineStatus = 254;
  m_status.BatteryFlag = 255;
  m_status.BatteryLifePercent = 255;
  m_status.BackupBatteryFlag = 255;
  m_status.BackupBatteryLifePercent = 255;
  m_battery.Load(instance, L"PM_Battery.bmp", 109, 165);
  m_meterTiny.Load(instance, L"PM_Batt_Meter_Tiny.bmp", 134, 139);
  m_meterSmall.Load(instance, L"PM_Batt_Meter_Small.bmp", 190, 191);
  m_charge.Load(instance, L"PM_Charge.bmp", 110, 162);
  m_chargeLarge.Load(instance, L"PM_Charge_Large.bmp", 111, 192);
  m_charged.Load(instance, L"PM_Charged.bmp", 112, 163);
  m_chargedSmall.Load(instance, L"PM_Charged_Small.bmp", 195, 196);
  m_warning.Load(instance, L"PM_WarnIcon.bmp", 121, 182);
  return 1;
}

void CObjBattery::ResetElapsed() {
  CMeterSettings::Get().se = 0;
  m_countTick = GetTickCount();
  CMeterSettings::Get().SaveElapsed();
}

void CObjBattery::ResetTimeRemaining() {
  CMeterSettings& settings = CMeterSettings::Get();
  settings.Drain() = DrainStats{144, 1, 144};
  m_previousPercent = 255;
  settings.SaveStatistics();
}

void CObjBattery::CheckExternal(BOOL force) {
  const DWORD now = GetTickCount();
  if (now < kBootQuiet) return;
  // Rate limit: after one successful poll, the next comes no sooner than 10 s later. A failed call
  // leaves m_polled unset, so the next Update tries again.
  if (m_polled && static_cast<DWORD>(now - m_lastPollTick) < 10000) return;
  SYSTEM_POWER_STATUS_EX2 status{};
  if (GetSystemPowerStatusEx2(&status, sizeof status, force) == 0) return;
  m_polled = true;
  m_lastPollTick = now;
  CMeterSettings& settings = CMeterSettings::Get();
  // The first successful read starts the elapsed count. If the backup battery is low at that
  // moment, bbp is cleared and saved, which stops Draw's warning test, since that test requires
  // bbp.
  if (!m_statusRead) {
    m_statusRead = true;
    m_countTick = now;
    if (status.BackupBatteryFlag == 4 || status.BackupBatteryLifePercent < 10) {
      settings.bbp = 0;
      settings.Save();
    }
  }
  m_status = status;
  const bool onPower = status.BatteryFlag == 8 || status.ACLineStatus == 1;
  // Leaving power restarts the elapsed count at zero.
  if (m_onPower && !onPower) {
    m_countTick = now;
    settings.se = 0;
    settings.SaveElapsed();
  }
  m_onPower = onPower;
  const DWORD counted = static_cast<DWORD>(now - m_countTick);
  // Whole seconds are added once per minute and the leftover milliseconds are kept: 61500 ms adds
  // 61 to se and moves m_countTick back 500 ms from now.
  if (counted > 60000) {
    settings.se += counted / 1000;
    m_countTick = now - counted % 1000;
    settings.SaveElapsed();
  }
  if (m_vendor) {
    // No device library answers the external battery's status (it stays
    // "unread"), so the registry says whether one is fitted.
    m_externalState = settings.ReadExternalBattery() != 0 ? 101 : 103;
  }
  RunAlerts(status.BatteryLifePercent);
}

void CObjBattery::RunAlerts(int percent) {
  CMeterSettings& settings = CMeterSettings::Get();
  // Unknown levels (above 100) change no alert state.
  if (percent > 100) return;
  // Charged: once per arrival at 100, whatever the repeat setting.
  if (percent == 100 && m_lastPercentForAlert != 100 && m_lastPercentForAlert != -1) {
    // Setting -1 makes PlayAlert play at once, whatever is left from the last arrival.
    m_chargedPlayed = -1;
    PlayAlert(settings.vbc, &m_chargedPlayed, L"BFC.wav");
  }
  m_lastPercentForAlert = percent;
  if (static_cast<DWORD>(percent) <= settings.vblv) {
    PlayAlert(settings.vbl, &m_lowPlayed, L"BIL.wav");
  } else {
    // Rising above the threshold re-arms the low alert for the next drop.
    m_lowPlayed = 0;
  }
}

void CObjBattery::Learn(int percent) {
  if (percent < 0 || percent > 100) return;
  const DWORD now = GetTickCount();
  // Starting, full and unknown levels only set a baseline: the first step down from 99 or 100 is
  // not timed, because the time at full charge would skew the rate.
  if (m_previousPercent == 99 || m_previousPercent == 100 || m_previousPercent == 255) {
    m_previousPercent = static_cast<BYTE>(percent);
    m_changeTick = now;
    return;
  }
  if (percent == m_previousPercent) return;
  const DWORD ticks = static_cast<DWORD>(now - m_changeTick);
  CMeterSettings& settings = CMeterSettings::Get();
  const bool charging = m_status.BatteryFlag == 8 || m_onPower;
  if (!charging && percent < m_previousPercent) {
    DrainStats& drain = settings.Drain();
    // Seconds per percent over the whole step. Going from 80 to 78 in 600000 ms gives 300. With
    // count 1 and average 144, the running mean becomes (144 + 300) / 2 = 222 and count becomes 2.
    const DWORD last = ticks / static_cast<DWORD>(m_previousPercent - percent) / 1000;
    drain.last = last;
    drain.average = static_cast<std::uint32_t>((static_cast<ULONGLONG>(drain.count) * drain.average + last) /
                                               (static_cast<ULONGLONG>(drain.count) + 1));
    ++drain.count;
    settings.SaveStatistics();
  } else if (charging && percent < 99) {
    const DWORD s = ticks / static_cast<DWORD>(std::abs(percent - m_previousPercent)) / 1000;
    if (s > 29 && s <= 180) {
      DrainStats& charge = settings.bc;
      charge.last = s;
      charge.average = static_cast<std::uint32_t>((static_cast<ULONGLONG>(charge.count) * charge.average + s) /
                                                  (static_cast<ULONGLONG>(charge.count) + 1));
      ++charge.count;
      settings.SaveStatistics();
    }
  }
  // The baseline moves on every change, including a rise while off power, which is not learnt.
  m_previousPercent = static_cast<BYTE>(percent);
  m_changeTick = now;
}

BOOL CObjBattery::Update() {
  CheckExternal(0);
  if (m_statusRead) {
    const int percent = m_status.BatteryLifePercent;
    Learn(percent);
    // Without a battery there is no level to chart: Drainlog's graph stays
    // empty instead of showing the "no battery" state as a full one.
    if (m_status.BatteryFlag != BATTERY_FLAG_NO_BATTERY) {
      // Samples come in on the monotonic clock so a wrapped tick count does not look like a clock
      // going back.
      m_history.Sample(MonotonicMs(), BatteryValue(m_status.BatteryLifePercent, m_status.BatteryFlag));
    }
  }
  return 1;
}

DWORD CObjBattery::TimeRemaining() const {
  const DrainStats& drain = CMeterSettings::Get().Drain();
  DWORD rate = drain.average;
  // The learnt seconds per percent are clamped to at most 720. Anything under 108 is replaced by
  // 108 minus a value from 0 to 4, or by the test override when it is set.
  if (rate >= 108) {
    if (rate > 720) rate = 720;
  } else {
    const int r = m_randomForTesting >= 0 ? m_randomForTesting : std::rand() % 5;
    rate = static_cast<DWORD>(108 - r);
  }
  const int p = m_status.BatteryLifePercent;
  // Levels below 10 count as empty and the scale is stretched: 50% gives 50 + 5 - 10 = 45
  // percent-steps, which at 144 s each is 6480 s, or 108 minutes.
  const int adjusted = (p < 10 || p > 100) ? 0 : p + p / 10 - 10;
  DWORD seconds = static_cast<DWORD>(adjusted) * rate;
  const int external = m_externalState.load();
  // A known external level (100 or below) adds its own percent at the same rate, except on the one
  // model IsModelH2200 matches.
  if (m_vendor && external <= 100 && !IsModelH2200()) seconds += static_cast<DWORD>(external) * rate;
  return seconds;
}

std::wstring CObjBattery::LabelText(int mode, bool minutesOnly) const {
  const CMeterSettings& settings = CMeterSettings::Get();
  const int percent = m_status.BatteryLifePercent;
  switch (mode) {
    case 1: {
      // Mode 1 shows the percent, and the external battery's level as well whenever its state is
      // not 103.
      if (percent > 100) return L"          ?          ";
      const std::wstring text = percent == 100 ? std::wstring(L"Full") : Format(L"%d%%", percent);
      const int external = m_externalState.load();
      if (m_vendor && external != 103) {
        const std::wstring second = external > 100    ? std::wstring(L"?")
                                    : external == 100 ? std::wstring(L"Full")
                                                      : Format(L"%d%%", external);
        return Format(L"     %ls %ls     ", text.c_str(), second.c_str());
      }
      return Format(L"          %ls          ", text.c_str());
    }
    case 2:
      // Mode 2 shows the charge state while on power, otherwise the elapsed time since leaving
      // power.
      if (m_onPower) return Format(L"     %ls     ", m_status.BatteryFlag == 8 ? L"Charging" : L"Charged");
      {
        const DWORD minutes = settings.se / 60;
        if (minutes >= 60 && !minutesOnly) return Format(L"     %luh %lum e     ", minutes / 60, minutes % 60);
        return Format(L"          %lum e          ", minutes);
      }
    default: {
      // While charging with a learnt charge rate, this shows the time to full: at 60% with an
      // average of 90 s, 40 * 90 / 60 = 60 minutes, shown as "1h 0m c". Anything under a minute
      // shows as 1.
      if (m_status.BatteryFlag == 8 && settings.bc.count != 0 && percent <= 100) {
        DWORD minutes = static_cast<DWORD>(100 - percent) * settings.bc.average / 60;
        if (minutes == 0) minutes = 1;
        return HoursMinutes(minutes, L'c', minutesOnly);
      }
      const DWORD minutes = TimeRemaining() / 60;
      // A zero estimate (level below 10, or unknown) shows a question mark instead of "0m".
      if (minutes == 0) return L"          ? r         ";
      return HoursMinutes(minutes, L'r', minutesOnly);
    }
  }
}

namespace {

// An offset of the layout table: negative entries are the scaled value negated.
int Offset(int n) { return n < 0 ? -Scale(-n) : Scale(n); }

void DrawPicture(HDC dc, const MeterPicture& picture, int x, int y) {
  const MeterBitmap b = picture.Bitmap();
  if (b.dc != nullptr) CopyTransparent(dc, x, y, b.width, b.height, b.dc, 0, 0);
}

}  // namespace

BOOL CObjBattery::Draw(HDC dc, const RECT& bank, HFONT normalFont, HFONT, int size, int bankIndex, BOOL selected) {
  // Sizes outside 0..2 would index past the three-row layout tables, so they draw nothing.
  if (dc == nullptr || size < 0 || size > 2) return 1;
  const CMeterSettings& settings = CMeterSettings::Get();
  const int left = bank.left;
  const int top = bank.top;
  const int value = BatteryValue(m_status.BatteryLifePercent, m_status.BatteryFlag);
  const SharedBars& bars = Bars();
  const MeterBitmap none;
  // The gauge (vertical, Big only) and the Small and Tiny meters share a
  // position; the battery picture is drawn first so the meters go over it.
  static const int kGauge[3][2] = {{3, 3}, {18, 12}, {3, 3}};
  static const int kPicture[3][2] = {{16, 5}, {5, 3}, {5, 3}};
  const int gaugeX = left + Scale(kGauge[size][0]);
  const int gaugeY = top + Scale(kGauge[size][1]);
  const MeterBitmap battery = m_battery.Bitmap();
  if (battery.dc != nullptr) {
    // The battery bitmap holds three equal rows, one per size, picked by size.
    const int rowHeight = battery.height / 3;
    CopyTransparent(dc, left + Scale(kPicture[size][0]), top + Scale(kPicture[size][1]), battery.width, rowHeight,
                    battery.dc, 0, rowHeight * size);
  }
  const DWORD displayMode = bankIndex >= 0 && bankIndex < kBankCount ? settings.bd[bankIndex] : 0;
  if (size == kBig) {
    m_gauge.x = gaugeX;
    m_gauge.y = gaugeY;
    // Every non-percent state above 101 is drawn as 102.
    m_gauge.value = value > 101 ? 102 : value;
    m_gauge.vertical = 1;
    m_gauge.Draw(dc, bars.frameV.Bitmap(), bars.barV.Bitmap(), none, settings.pim ? bars.digitsV.Bitmap() : none, 0);
    const int external = m_externalState.load();
    if (m_vendor && external != 103) {
      // The external battery's own gauge beside the main one.
      m_externalGauge.x = left + Scale(35);
      m_externalGauge.y = top + Scale(3);
      m_externalGauge.value = external;
      m_externalGauge.vertical = 1;
      m_externalGauge.Draw(dc, bars.frameV.Bitmap(), bars.barV.Bitmap(), none,
                           settings.pim ? bars.digitsV.Bitmap() : none, 0);
    }
  } else {
    // Small shows the percent when "Show percent" is on; Tiny, which has no
    // label line, shows what the bank's display mode asks for.
    const int digitsMode = size == kSmall ? (settings.pim ? 1 : 3) : static_cast<int>(displayMode);
    // The time left is only worked out when it is shown.
    const int seconds = digitsMode == 0 ? static_cast<int>(TimeRemaining()) : -1;
    // Small stands one pixel lower.
    const bool small = size == kSmall;
    CTitleBarMeters::Get().DrawBatteryMeter(dc, gaugeX, gaugeY + (small ? 1 : 0),
                                            (small ? m_meterSmall : m_meterTiny).Bitmap(),
                                            small ? kSmallBatteryMeter : kTinyBatteryMeter, value, digitsMode, seconds);
  }
  // Overlays: charged or charging, and the backup-battery warning.
  static const int kCharged[3][2] = {{-1, 6}, {12, 2}, {0, 0}};
  static const int kCharging[3][2] = {{-7, 7}, {-3, 8}, {-3, 4}};
  static const int kWarning[3][2] = {{-17, -1}, {-7, -1}, {-8, -1}};
  const int px = left + Scale(kPicture[size][0]);
  const int py = top + Scale(kPicture[size][1]);
  // The full picture wins over the charging one; Tiny has no full picture, so it shows neither at
  // 100.
  if (value == 100 && size != kTiny) {
    DrawPicture(dc, size == kBig ? m_charged : m_chargedSmall, px + Offset(kCharged[size][0]),
                py + Offset(kCharged[size][1]));
  } else if (m_status.BatteryFlag == 8) {
    DrawPicture(dc, size == kBig ? m_chargeLarge : m_charge, px + Offset(kCharging[size][0]),
                py + Offset(kCharging[size][1]));
  }
  if (settings.bbp && (m_status.BackupBatteryFlag == 4 || m_status.BackupBatteryLifePercent < 10)) {
    // Negative offsets count from the bank's right edge; the top is kept inside the bank.
    const int y = top + Offset(kWarning[size][1]);
    DrawPicture(dc, m_warning, bank.right + Offset(kWarning[size][0]), y < bank.top ? bank.top : y);
  }
  if (size == kTiny) return 1;
  const int labelTop = top + (size == kBig ? Scale(30) : Scale(20));
  // Hours and minutes, else minutes alone when those do not fit.
  const int mode = displayMode <= 2 ? static_cast<int>(displayMode) : 0;
  DrawBankLabel(dc, bank, RECT{left, labelTop, left + Scale(49) - 1, labelTop + Scale(25)},
                {LabelText(mode), LabelText(mode, true)}, normalFont, selected, DT_TOP);
  return 1;
}

BOOL CObjBattery::Action(int) {
  suite::StartProgram(m_window, L"\\Windows\\settings.exe", L"power.cpl.xml");
  return 1;
}

BOOL CObjBattery::SecondAction(int bankIndex) {
  if (bankIndex < 0 || bankIndex >= kBankCount) return 1;
  CMeterSettings& settings = CMeterSettings::Get();
  // Cycles the bank's display mode 0, 1, 2 and back to 0, saving it at once.
  settings.bd[bankIndex] = settings.bd[bankIndex] >= 2 ? 0 : settings.bd[bankIndex] + 1;
  settings.Save();
  return 1;
}

}  // namespace pelmora
