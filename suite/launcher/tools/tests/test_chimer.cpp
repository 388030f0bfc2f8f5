// Chimer: the reminder list read from a pinned notification store, the
// record rules (time order, 1024 records, timer slots), the playing round
// (muted device, the "Quiet then louder" ramp, a dismissed reminder), and
// the dialog's Done and Cancel.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ce/mmsystem.h"
#include "ce/notify.h"
#include "ce/testing.h"
#include "chimer.h"
#include "reminder_player.h"
#include "test_host.h"

namespace tessivo {
namespace {

using test::RunSteps;
using test::TestHost;

constexpr std::uint64_t kStart2026 = 134000000000000000ull;  // a day of 2026 (FILETIME units)

// Every time the tests build falls on one fixed day, with milliseconds and weekday left zero, so
// records compare only by hour, minute and second unless a test changes the day.
SYSTEMTIME Time(WORD hour, WORD minute, WORD second = 0) {
  SYSTEMTIME t{};
  t.wYear = 2026;
  t.wMonth = 5;
  t.wDay = 14;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  return t;
}

// The first call passes no buffer, so it only reports the handle count in `needed`. The second
// call fills the vector. With an empty store nothing is cleared. SetUp and TearDown both call
// this, so each test starts and ends with no notifications.
void ClearStore() {
  DWORD needed = 0;
  CeGetUserNotificationHandles(nullptr, 0, &needed);
  std::vector<HANDLE> handles(needed);
  if (needed != 0 && CeGetUserNotificationHandles(handles.data(), needed, &needed)) {
    for (HANDLE h : handles) CeClearUserNotification(h);
  }
}

// Makes a one-off time notification that starts and ends at `local` (local time). The name is
// copied into a wstring because lpszApplication takes a non-const pointer. The tests check the
// returned handle against nullptr.
HANDLE AddNotification(const wchar_t* application, const SYSTEMTIME& local, DWORD actions) {
  std::wstring app = application;
  CE_NOTIFICATION_TRIGGER trigger{};
  trigger.dwSize = sizeof(trigger);
  trigger.dwType = CNT_TIME;
  trigger.lpszApplication = app.data();
  trigger.stStartTime = local;
  trigger.stEndTime = local;
  CE_USER_NOTIFICATION user{};
  user.ActionFlags = actions;
  return CeSetUserNotificationEx(nullptr, &trigger, &user);
}

// Turns a local time into UTC through FILETIME, using the device's current bias. This is the form
// the player keeps in its records' `due`.
SYSTEMTIME ToUtc(const SYSTEMTIME& local) {
  FILETIME a{}, b{};
  SystemTimeToFileTime(&local, &a);
  LocalFileTimeToFileTime(&a, &b);
  SYSTEMTIME utc{};
  FileTimeToSystemTime(&b, &utc);
  return utc;
}

// A 16-bit mono WAV of `ms` milliseconds at 8 kHz in the device's \Windows.
void WriteSound(const wchar_t* path, unsigned ms) {
  // At 8000 samples a second and 2 bytes a sample, one millisecond is 16 bytes, so 200 ms gives
  // 3200 bytes of samples.
  const std::vector<std::uint8_t> samples(static_cast<std::size_t>(ms) * 16, 0x10);
  const auto image = ce::testing::MakeWav({1, 8000, 16}, samples);
  // The result is ignored, so a \Windows that already exists does no harm.
  CreateDirectoryW(L"\\Windows", nullptr);
  // CREATE_ALWAYS replaces a file left by an earlier test with the same name.
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, image.data(), static_cast<DWORD>(image.size()), &written, nullptr);
  CloseHandle(file);
}

// The device volume each play started with, one entry a play.
std::vector<std::uint32_t> PlayVolumes() {
  // The buffers of one play share a stream number and come one after another. Only the first
  // buffer of each new stream adds an entry. Tests call TakePlayedAudio alone before a play to
  // drop earlier audio, so each call here sees only the plays since the last take.
  std::vector<std::uint32_t> volumes;
  std::uint64_t stream = 0;
  for (const auto& buffer : ce::testing::TakePlayedAudio()) {
    if (buffer.stream == stream) continue;
    stream = buffer.stream;
    volumes.push_back(buffer.volume);
  }
  return volumes;
}

class Chimer : public ::testing::Test {
 protected:
  // NT is the Chimer on/off setting that the dialog's enable box writes, and every test starts
  // with it on. KeepPlayedAudio makes the played buffers available to PlayVolumes.
  void SetUp() override {
    ClearStore();
    m_host.options.NT = 1;
    ce::testing::KeepPlayedAudio();
  }
  // The tests set the device volume to 0 or 0x80008000, so it goes back to full here. The dialog
  // instance is deleted so the next test opens a new one.
  void TearDown() override {
    ClearStore();
    CChimerDialog::DeleteInstance();
    waveOutSetVolume(nullptr, 0xFFFFFFFF);
  }
  TestHost m_host;
};

TEST(ChimerRules, RampMinuteTimerAndVolumes) {
  const struct {
    DWORD seconds, soundMs;
    int step, level;
  } ramps[] = {{10, 1500, 44, 35}, {10, 20000, 0, 255}, {0, 1500, 0, 255}, {59, 0, 1, 137}};
  for (const auto& r : ramps) {
    int step = -1, level = -1;
    RampStart(r.seconds, r.soundMs, &step, &level);
    EXPECT_EQ(step, r.step) << r.seconds << " " << r.soundMs;
    EXPECT_EQ(level, r.level) << r.seconds << " " << r.soundMs;
  }
  SYSTEMTIME at = Time(12, 0, 37);
  at.wMilliseconds = 250;
  // The delay runs to the next whole minute plus 10 s. From 12:00:37.250 that is 60000 − 37250 +
  // 10000 = 32750 ms. From exactly 12:00:00 it is 60000 + 10000 = 70000 ms.
  EXPECT_EQ(MinuteTimerDelay(at), 32750u);
  EXPECT_EQ(MinuteTimerDelay(Time(12, 0, 0)), 70000u);
  EXPECT_EQ(VolumeFromLevels(0x2020), 0x20202020u);
  EXPECT_EQ(VolumeFromLevels(0x5050), 0x50505050u);
  EXPECT_EQ(VolumeFromLevels(0xFFFF), 0xFFFFFFFFu);
  // A level times 257 is that byte written twice (35 × 257 = 0x2323). The result repeats it in
  // both 16-bit channel halves of the waveOut volume.
  EXPECT_EQ(VolumeFromLevels(35 * 257), 0x23232323u);
}

TEST_F(Chimer, RecordsKeepTimeOrderAndStopAt1024) {
  CReminderPlayer player(nullptr, false);
  for (int i = 0; i < kMaxReminders; ++i) {
    // Hours fall while minutes rise: i = 0 gives 23:00, i = 59 gives 23:59, i = 60 gives 22:00.
    // The records therefore arrive out of time order. For i below 1440, the day stays 1, the
    // second stays 0, and every time is distinct.
    SYSTEMTIME t = Time(static_cast<WORD>(23 - i / 60 % 24), static_cast<WORD>(i % 60), static_cast<WORD>(i / 1440));
    t.wDay = static_cast<WORD>(1 + i / 60 / 24);
    ASSERT_TRUE(player.AddOrUpdate(t, kReminderCalendar, reinterpret_cast<HANDLE>(0x1000 + i), true));
  }
  // The list is full, so one record more is refused and the count does not change.
  EXPECT_FALSE(player.AddOrUpdate(Time(1, 1), kReminderCalendar, reinterpret_cast<HANDLE>(0x9000), true));
  EXPECT_EQ(player.Count(), kMaxReminders);
  // Each record must be strictly earlier than the next, which proves the player sorted what it was
  // given.
  for (int i = 1; i < player.Count(); ++i) {
    FILETIME a{}, b{};
    const SYSTEMTIME earlier = player.Record(i - 1).due, later = player.Record(i).due;
    SystemTimeToFileTime(&earlier, &a);
    SystemTimeToFileTime(&later, &b);
    ASSERT_LT(CompareFileTime(&a, &b), 0) << i;
  }
  // Without a time or a handle nothing is kept; the same time updates.
  CReminderPlayer small(nullptr, false);
  EXPECT_FALSE(small.AddOrUpdate(SYSTEMTIME{}, 0, reinterpret_cast<HANDLE>(1), true));
  EXPECT_FALSE(small.AddOrUpdate(Time(9, 0), 0, nullptr, true));
  EXPECT_TRUE(small.AddOrUpdate(Time(9, 0), 0, reinterpret_cast<HANDLE>(1), true));
  EXPECT_TRUE(small.AddOrUpdate(Time(9, 0), 0, reinterpret_cast<HANDLE>(2), false));
  EXPECT_EQ(small.Count(), 1);
  // The update at the same time takes the last call's sound flag (false) and keeps one record.
  EXPECT_FALSE(small.Record(0).sound);
}

TEST_F(Chimer, ThePinnedStoreGivesTheReminderListAndSlots) {
  const HANDLE meeting = AddNotification(L"\\Windows\\calendar.exe", Time(10, 30), PUN_SOUND | PUN_DIALOG);
  const HANDLE task = AddNotification(L"tasks.exe", Time(9, 0), PUN_SOUND);
  const HANDLE alarm = AddNotification(L"Windows\\Clock.exe", Time(7, 15), PUN_SOUND | PUN_LED);
  // With no PUN_SOUND this notification is left out, so three of the four make records.
  AddNotification(L"\\Windows\\calendar.exe", Time(8, 0), PUN_LED);  // asks for no sound
  ASSERT_NE(meeting, nullptr);
  CReminderPlayer player(m_host.BarWindow(), false);
  player.Rescan();
  // Records are ordered by time, not by insertion: the alarm at 7:15, the task at 9:00, the
  // meeting at 10:30. The kind follows the application path, including the path without a leading
  // separator.
  ASSERT_EQ(player.Count(), 3);
  const struct {
    HANDLE handle;
    int kind;
    SYSTEMTIME local;
  } expected[] = {{alarm, kReminderAlarm, Time(7, 15)},
                  {task, kReminderTask, Time(9, 0)},
                  {meeting, kReminderCalendar, Time(10, 30)}};
  for (int i = 0; i < 3; ++i) {
    const ReminderRecord r = player.Record(i);
    EXPECT_EQ(r.notification, expected[i].handle) << i;
    EXPECT_EQ(r.kind, expected[i].kind) << i;
    const SYSTEMTIME utc = ToUtc(expected[i].local);
    EXPECT_EQ(r.due.wHour, utc.wHour) << i;
    EXPECT_EQ(r.due.wMinute, utc.wMinute) << i;
    // No record holds a timer slot until it is started.
    EXPECT_EQ(r.slot, -1);
  }
  // Each started reminder takes the smallest slot no other record holds.
  player.StartReminder(0);
  player.StartReminder(1);
  player.StartReminder(2);
  EXPECT_EQ(player.Record(0).slot, 0);
  EXPECT_EQ(player.Record(1).slot, 1);
  EXPECT_EQ(player.Record(2).slot, 2);
  // The alarm asked for its sound: the alarm setting's file.
  WCHAR sound[MAX_PATH];
  player.SoundName(sound);
  EXPECT_STREQ(sound, L"\\Windows\\Alarm4.wav");  // the last request: the meeting's calendar sound

  // Once the task's notification is gone, a rescan drops its record and the meeting moves up to
  // index 1.
  ASSERT_TRUE(CeClearUserNotification(task));
  player.Rescan();
  ASSERT_EQ(player.Count(), 2);
  EXPECT_EQ(player.Record(1).notification, meeting);
  const HANDLE late = AddNotification(L"tasks.exe", Time(11, 0), PUN_SOUND);
  player.Rescan();
  ASSERT_EQ(player.Count(), 3);
  player.StartReminder(2);
  EXPECT_EQ(player.Record(2).notification, late);
  // The alarm holds slot 0 and the meeting slot 2, and the task's slot 1 was freed, so 1 is the
  // smallest free slot.
  EXPECT_EQ(player.Record(2).slot, 1);
}

TEST_F(Chimer, AMutedDeviceDropsTheRequestUnlessAskedToPlay) {
  ce::testing::UseVirtualClock(0, kStart2026);
  WriteSound(L"\\Windows\\Short.wav", 200);
  // NWC names the sound without its extension, so "Short" is the file just written. NT1 is the
  // play time in seconds, as the dialog's play-seconds list writes it.
  lstrcpyW(m_host.options.NWC, L"Short");
  m_host.options.NT1 = 1;
  const HANDLE meeting = AddNotification(L"\\Windows\\calendar.exe", Time(10, 30), PUN_SOUND);
  CReminderPlayer player(nullptr, false);
  player.Rescan();
  // Drops any audio from before the loop, so each round counts only its own play.
  ce::testing::TakePlayedAudio();
  for (DWORD playWhenMuted : {0u, 1u}) {
    m_host.options.NM = playWhenMuted;
    waveOutSetVolume(nullptr, 0);
    player.RequestSound(0);
    ASSERT_TRUE(player.PlayRequestPending());
    player.PlayRequested();
    EXPECT_FALSE(player.PlayRequestPending());
    EXPECT_EQ(PlayVolumes().empty(), playWhenMuted == 0) << playWhenMuted;
    DWORD volume = 1;
    waveOutGetVolume(nullptr, &volume);
    // In both rounds the device volume is back at 0 after the request, whether or not a play
    // happened.
    EXPECT_EQ(volume, 0u);
  }
  (void)meeting;
  ce::testing::UseRealClock();
}

TEST_F(Chimer, QuietThenLouderRampsAndADismissedReminderStopsAfterThePlay) {
  ce::testing::UseVirtualClock(0, kStart2026);
  WriteSound(L"\\Windows\\Ramp.wav", 1500);
  lstrcpyW(m_host.options.NWC, L"Ramp");
  // NV 3 selects the ramp named in the test's title. The device volume is set to 0x80008000 below,
  // so the test can see that it is restored afterwards.
  m_host.options.NV = 3;
  m_host.options.NT1 = 10;
  const HANDLE meeting = AddNotification(L"\\Windows\\calendar.exe", Time(10, 30), PUN_SOUND);
  CReminderPlayer player(nullptr, false);
  player.Rescan();
  waveOutSetVolume(nullptr, 0x80008000);
  ce::testing::TakePlayedAudio();
  player.RequestSound(0);
  player.PlayRequested();
  // Quiet first; then n = 10000 / 2000 = 5 plays fit, step 44 from 35.
  const std::vector<std::uint32_t> expected = {0x20202020u, VolumeFromLevels(79 * 257), VolumeFromLevels(123 * 257),
                                               VolumeFromLevels(167 * 257), VolumeFromLevels(211 * 257)};
  EXPECT_EQ(PlayVolumes(), expected);
  DWORD volume = 0;
  waveOutGetVolume(nullptr, &volume);
  EXPECT_EQ(volume, 0x80008000u);

  // Dismissed (the notification gone): the play under way is the last.
  player.RequestSound(0);
  ASSERT_TRUE(CeClearUserNotification(meeting));
  player.PlayRequested();
  // The request taken after the notification was cleared still plays once, then stops.
  EXPECT_EQ(PlayVolumes().size(), 1u);
  ce::testing::UseRealClock();
}

TEST_F(Chimer, DoneStoresTheControlsCancelPutsThemBack) {
  WriteSound(L"\\Windows\\Alarm2.wav", 100);
  WriteSound(L"\\Windows\\Chime.Two.wav", 100);
  CReminderPlayer player(m_host.BarWindow(), false);
  m_host.player = &player;
  m_host.options.NT = 0;
  for (bool done : {true, false}) {
    SCOPED_TRACE(done);
    m_host.options.NT = 0;
    lstrcpyW(m_host.options.NWT, L"Alarm2");
    m_host.options.NT1 = 10;
    RunSteps({[done] {
      HWND dialog = CChimerDialog::Existing()->Window();
      WCHAR text[64] = {};
      EXPECT_TRUE(CToolLogic::GetListText(dialog, kIdTaskSound, text, 64));
      EXPECT_STREQ(text, L"Alarm2");
      // Names lose the part from the last ".".
      EXPECT_EQ(CToolLogic::FindListString(dialog, kIdTaskSound, L"Chime"), -1);
      EXPECT_GE(CToolLogic::FindListString(dialog, kIdTaskSound, L"Chime.Two"), 0);
      EXPECT_EQ(CToolLogic::GetListSelection(dialog, kIdVolume), 3);
      CheckDlgButton(dialog, kIdChimerEnable, BST_CHECKED);
      CToolLogic::SetListSelection(dialog, kIdTaskSound,
                                   CToolLogic::FindListString(dialog, kIdTaskSound, L"Chime.Two"));
      CToolLogic::SetListSelection(dialog, kIdPlaySeconds, 30);
      if (done) {
        PostMessageW(dialog, WM_COMMAND, kCmdDone, 0);
      } else {
        // Live edits made meanwhile go back with Cancel.
        GetToolHost()->Options().NT1 = 45;
        PostMessageW(dialog, WM_COMMAND, kCmdCancel, 0);
      }
    }});
    CChimerDialog::Instance()->Show(nullptr);
    EXPECT_EQ(m_host.options.NT, done ? 1u : 0u);
    EXPECT_STREQ(m_host.options.NWT, done ? L"Chime.Two" : L"Alarm2");
    EXPECT_EQ(m_host.options.NT1, done ? 30u : 10u);
    // In the Cancel round, `saved` would still hold 30 from the Done round unless Cancel also
    // saved. Equality there shows the restored 10 was written.
    EXPECT_EQ(m_host.saved.NT1, m_host.options.NT1);
  }
  m_host.player = nullptr;
}

TEST_F(Chimer, RepeatTimersAreSetOnTheBarEvenFromThePlayerThreadAndNotWithoutRepeats) {
  // A reminder already due: the player's own thread starts it.
  const HANDLE due = AddNotification(L"\\Windows\\calendar.exe", Time(0, 0), PUN_SOUND);
  ASSERT_NE(due, nullptr);
  for (DWORD repeat : {5u, 0u}) {
    SCOPED_TRACE(repeat);
    m_host.options.NT2 = repeat;
    CReminderPlayer player(m_host.BarWindow(), false);
    player.Rescan();
    ASSERT_EQ(player.Count(), 1);
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
          static_cast<CReminderPlayer*>(p)->CheckDue();
          return 0;
        },
        &player, 0, nullptr);
    // Waits up to 10 s for CheckDue to return on its own thread before any record is checked.
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(player.Record(0).slot, 0);
    EXPECT_TRUE(player.Record(0).played);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // KillTimer succeeds only for a timer that exists, and it also removes the timer before the
    // next round.
    EXPECT_EQ(KillTimer(m_host.BarWindow(), kRepeatTimerBase) != FALSE, repeat != 0);
    EXPECT_EQ(KillTimer(m_host.BarWindow(), kStopTimerBase) != FALSE, repeat != 0);
  }
}

DWORD ReminderOptions() {
  HKEY key = nullptr;
  RegOpenKeyExW(HKEY_CURRENT_USER, L"ControlPanel\\Notifications\\Reminders", 0, KEY_READ, &key);
  // 0xDEAD stays when the key or value is missing, so a missing value fails the comparisons
  // instead of reading as 0.
  DWORD value = 0xDEAD, size = sizeof(value), type = 0;
  RegQueryValueExW(key, L"Options", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return value;
}

TEST_F(Chimer, TheBarStartAndTheDialogSwitchThePlatformSoundAndTheMinuteTimer) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"ControlPanel\\Notifications\\Reminders", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            0);
  const DWORD options = 0x31;
  RegSetValueExW(key, L"Options", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&options), sizeof(options));
  RegCloseKey(key);
  AddNotification(L"tasks.exe", Time(9, 0), PUN_SOUND);
  CReminderPlayer player(m_host.BarWindow(), false);
  m_host.player = &player;
  // Start-up with Chimer on: the platform's own sound off, the list read,
  // the minute timer set.
  player.OnBarStart();
  // Start-up clears only the lowest bit, 0x31 to 0x30.
  EXPECT_EQ(ReminderOptions(), 0x30u);
  EXPECT_EQ(player.Count(), 1);
  EXPECT_TRUE(KillTimer(m_host.BarWindow(), kMinuteTimer));
  // Turned off in the dialog: the platform's sound back, the timer gone.
  player.ArmMinuteTimer(m_host.BarWindow());
  RunSteps({[] {
    HWND dialog = CChimerDialog::Existing()->Window();
    CheckDlgButton(dialog, kIdChimerEnable, BST_UNCHECKED);
    PostMessageW(dialog, WM_COMMAND, kCmdDone, 0);
  }});
  CChimerDialog::Instance()->Show(nullptr);
  EXPECT_EQ(m_host.options.NT, 0u);
  EXPECT_EQ(ReminderOptions(), 0x31u);
  EXPECT_FALSE(KillTimer(m_host.BarWindow(), kMinuteTimer));
  m_host.player = nullptr;
}

TEST_F(Chimer, TheAlarmSoundsAreWrittenWhereMissingAndTheThreadStops) {
  CreateDirectoryW(L"\\Windows", nullptr);
  for (const wchar_t* sound : {L"\\Windows\\Alarm1.wav", L"\\Windows\\Alarm2.wav", L"\\Windows\\Alarm4.wav"}) {
    DeleteFileW(sound);
  }
  WriteSound(L"\\Windows\\Alarm3.wav", 100);
  WIN32_FILE_ATTRIBUTE_DATA kept{};
  ASSERT_TRUE(GetFileAttributesExW(L"\\Windows\\Alarm3.wav", GetFileExInfoStandard, &kept));
  // GetModuleHandleW(nullptr) is the test program itself, so the sounds come from its own
  // resources.
  InstallAlarmSounds(GetModuleHandleW(nullptr));
  for (const wchar_t* sound : {L"\\Windows\\Alarm1.wav", L"\\Windows\\Alarm2.wav", L"\\Windows\\Alarm4.wav"}) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(sound, GetFileExInfoStandard, &data));
    EXPECT_GT(data.nFileSizeLow, 10000u);  // a second or more of sound
  }
  WIN32_FILE_ATTRIBUTE_DATA after{};
  ASSERT_TRUE(GetFileAttributesExW(L"\\Windows\\Alarm3.wav", GetFileExInfoStandard, &after));
  // Alarm3.wav existed before the call, and its size shows it was left as it was.
  EXPECT_EQ(after.nFileSizeLow, kept.nFileSizeLow);
  // No ".new" file is left beside the written sounds.
  EXPECT_FALSE(test::DeviceFileExists(L"\\Windows\\Alarm1.wav.new"));

  // The player's own thread runs, waits between its checks, and ends at once
  // when the player goes, not at its next check: on the virtual clock the
  // wait for it shows which, however long a busy machine takes to run it.
  ce::testing::UseVirtualClock(0, kStart2026);
  std::optional<CReminderPlayer> player(std::in_place, m_host.BarWindow());
  ce::testing::AdvanceClock(1000);
  const DWORD before = GetTickCount();
  player.reset();
  // A destruction that waited for the thread's next check would move the virtual clock further
  // than this, however slowly the machine ran.
  EXPECT_LT(GetTickCount() - before, 1000u);
  ce::testing::UseRealClock();
}

}  // namespace
}  // namespace tessivo
