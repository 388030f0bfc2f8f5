// The four save files: exact sizes and layouts, the old careers form, the
// preference rules, writes that never tear a save, and refusal of damaged
// files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "ce/testing.h"
#include "save_test_support.h"
#include "saves/byte_io.h"
#include "saves/save_file.h"
#include "saves/save_store.h"

namespace {

using namespace ks::app;
using apptest::DeviceFileExists;
using apptest::ReadDeviceFile;
using apptest::WriteDeviceFile;

// Device key codes passed to LoadPrefs and DefaultKeys. The first-start test finds its entries 4,
// 0 and 3 at key map slots 5, 8 and 11, so changing it changes those expectations.
constexpr std::array<std::uint8_t, 5> kGapi = {0x26, 0x28, 0x25, 0x27, 13};

// A career as the game makes one: it always has a nickname.
CareerRecord Named(const char* nickname) {
  // Copies in only the nickname's characters, without a terminator. The result is a terminated
  // string only if the byte after them is already zero in the fresh record. A nickname as long as
  // the array would overrun it.
  CareerRecord r = CareerRecord::Fresh();
  std::memcpy(r.nickname.data(), nickname, std::strlen(nickname));
  return r;
}

// Fixture for every test. Each test starts with both folders present, no save file, staged write
// or kept copy in either, and no write limit. m_Store is shared within one test; tests that must
// see what a fresh start reports build their own SaveStore.
class Saves : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folders may already exist from an earlier test, so a failure to create them here is
    // expected and ignored.
    CreateDirectoryW(L"\\Docs", nullptr);
    CreateDirectoryW(L"\\Prog", nullptr);
    for (const wchar_t* name : {kCareersFile, kPrefsFile, kPlayersFile, kQuickPlayFile}) {
      DeleteFileW(Docs(name).c_str());
      DeleteFileW((Docs(name) + L".new").c_str());
      DeleteFileW((Docs(name) + L".bad").c_str());
      // Copies of a damaged file are named .bad, then .bad2, .bad3 and on. Removing up to .bad9
      // covers the three copies EachDamageKeepsACopyOfItsOwn makes.
      for (int n = 2; n < 10; ++n) DeleteFileW((Docs(name) + L".bad" + std::to_wstring(n)).c_str());
      DeleteFileW(Prog(name).c_str());
    }
    // -1 lifts the write limit. TearDown repeats it so a test that fails while a limit is set
    // cannot cut the next test's writes.
    SetSaveWriteLimitForTesting(-1);
  }
  void TearDown() override { SetSaveWriteLimitForTesting(-1); }
  static std::wstring Docs(const wchar_t* name) { return SavePath(L"\\Docs", name); }
  static std::wstring Prog(const wchar_t* name) { return SavePath(L"\\Prog", name); }
  // The documents folder is passed first and the program folder second.
  // FilesFromTheProgramFolderServeAsDefaults shows the first is preferred and the second is only
  // read.
  SaveStore m_Store{L"\\Docs", L"\\Prog"};
};

// Each file through the store as the game reads and writes it.
struct FileUse {
  SaveFile file;
  std::function<void(SaveStore&)> load;
  std::function<bool(SaveStore&)> save;
};

// Gives each save file content the store accepts: one named career, default preferences with kGapi
// keys, a player with id 3, and a full quick-play state.
std::vector<FileUse> FileUses() {
  QuickPlaySave match;
  match.state.assign(kQuickPlayStateSize, 0x21);
  Careers careers;
  careers.records.push_back(Named("kay"));
  Prefs prefs;
  prefs.Defaults();
  prefs.DefaultKeys(kGapi);
  Players players{};
  players[0].id = 3;
  return {
      {SaveFile::kCareers, [](SaveStore& s) { s.LoadCareers(); }, [=](SaveStore& s) { return s.SaveCareers(careers); }},
      {SaveFile::kPrefs, [](SaveStore& s) { s.LoadPrefs(kGapi); }, [=](SaveStore& s) { return s.SavePrefs(prefs); }},
      {SaveFile::kPlayers, [](SaveStore& s) { s.LoadPlayers(); }, [=](SaveStore& s) { return s.SavePlayers(players); }},
      {SaveFile::kQuickPlay, [](SaveStore& s) { s.LoadQuickPlay(); },
       [=](SaveStore& s) { return s.SaveQuickPlay(match); }},
  };
}

// The predicate accepts every notice, so this drains the store's queue. Tests call it to discard
// earlier notices before counting the ones a step raises.
std::vector<SaveNotice> AllNotices(SaveStore& store) {
  return store.TakeNotices([](const SaveNotice&) { return true; });
}

// On a first start, loading careers and preferences writes their defaults to the documents folder,
// while loading players writes nothing.
TEST_F(Saves, FirstStartWritesEmptyCareersAndDefaultPrefsButNoPlayers) {
  const Careers careers = m_Store.LoadCareers();
  EXPECT_TRUE(careers.records.empty());
  const Prefs prefs = m_Store.LoadPrefs(kGapi);
  m_Store.LoadPlayers();

  const std::vector<std::uint8_t> c = ReadDeviceFile(Docs(kCareersFile));
  // 22152 is the 8-byte header (marker, then count) plus 16 empty slots of 1384 bytes: 8 + 16 *
  // 1384. The file holds all sixteen slots even with a count of 0.
  ASSERT_EQ(c.size(), 22152u);
  EXPECT_EQ(GetU32(c.data(), 0), 0xAA55u);
  EXPECT_EQ(GetU32(c.data(), 4), 0u);
  EXPECT_TRUE(std::all_of(c.begin() + 8, c.end(), [](std::uint8_t b) { return b == 0; }));

  const std::vector<std::uint8_t> p = ReadDeviceFile(Docs(kPrefsFile));
  // 140 bytes: the magic in bytes 0-1, the preference block up to the version at 104, and a
  // 32-byte key map from 108 to 139.
  ASSERT_EQ(p.size(), 140u);
  EXPECT_EQ(GetU16(p.data(), 0), 5648);
  EXPECT_EQ(GetU32(p.data(), 104), 0xA7C40000u);
  // Each pair is a byte offset in the file and the default it must hold. Offsets not listed are
  // not checked here.
  const std::pair<int, int> defaults[] = {{2, 128}, {3, 0},   {4, 50},  {5, 5},  {6, 2},  {10, 7}, {11, 1},
                                          {12, 8},  {15, 1},  {16, 10}, {17, 1}, {19, 1}, {22, 1}, {23, 2},
                                          {24, 3},  {26, 50}, {28, 1},  {29, 1}, {21, 0}, {36, 0}, {40, 0}};
  for (const auto& [at, value] : defaults) EXPECT_EQ(p[static_cast<std::size_t>(at)], value) << "byte " << at;
  // Key map: fixed codes and the device's GAPI keys.
  const std::uint8_t* keys = p.data() + 108;
  // Slots 0, 15 and 29 hold fixed codes; slots 5, 8 and 11 come from kGapi.
  EXPECT_EQ(keys[0], 0x73);
  EXPECT_EQ(keys[5], 13);
  EXPECT_EQ(keys[8], 0x26);
  EXPECT_EQ(keys[11], 0x27);
  EXPECT_EQ(keys[15], 27);
  EXPECT_EQ(keys[29], 0x77);
  // Checked on the returned Prefs rather than on the file's bytes.
  EXPECT_EQ(prefs.keys[28], 0x78);

  // Loading players creates no file. PlayersRoundTripAndUnterminatedNamesAreCut shows such a load
  // returns records whose id is 255.
  EXPECT_FALSE(DeviceFileExists(Docs(kPlayersFile)));
}

TEST_F(Saves, OldCareersFileConvertsAndTheNextSaveWritesTheCurrentForm) {
  // Old form: a bare u32 count with no marker, then records of kOldCareerRecordSize bytes, 868 as
  // the refusal cases use. Two records here.
  std::vector<std::uint8_t> old(4 + 2 * kOldCareerRecordSize, 0);
  PutU32(old.data(), 0, 2);
  for (int r = 0; r < 2; ++r) {
    std::uint8_t* rec = old.data() + 4 + r * kOldCareerRecordSize;
    PutS32(rec, 0, 1000 + r);
    PutU16(rec, 6, 1300);
    PutU16(rec, 8, 7);
    PutU16(rec, 10, 9);
    // Eleven distinct bytes, so the converted record shows where its first and last land: 14 and
    // 24.
    for (int i = 0; i < 11; ++i) rec[14 + i] = static_cast<std::uint8_t>(0x40 + i);
    rec[25] = 2;                                       // game type
    rec[26] = 1;                                       // difficulty
    rec[29] = 3;                                       // level
    rec[31] = 1;                                       // held
    rec[32] = 2;                                       // room
    // The old bet is 16 bits. -25 is stored as its two's-complement u16 and must come back as a
    // 32-bit -25 at new offset 36.
    PutU16(rec, 34, static_cast<std::uint16_t>(-25));  // a negative bet
    rec[36] = 0x11;
    rec[37] = 0x12;
    rec[38] = 0x13;
    rec[39] = 4;  // chosen row
    std::memcpy(rec + 40, "oldtimer", 9);
    for (int i = 0; i < 20; ++i) rec[72 + i] = static_cast<std::uint8_t>(i + 1);
    // i * 7 is truncated to a byte, so position 775 holds 5425 mod 256 = 49. The check below
    // applies the same cast.
    for (int i = 0; i < 776; ++i) rec[92 + i] = static_cast<std::uint8_t>(i * 7);
  }
  WriteDeviceFile(Docs(kCareersFile), old);

  Careers careers = m_Store.LoadCareers();
  ASSERT_EQ(careers.records.size(), 2u);
  // Saving the converted careers writes the current form. The file grows from 4 + 2 * 868 bytes to
  // the full kCareersFileSize.
  ASSERT_TRUE(m_Store.SaveCareers(careers));
  const std::vector<std::uint8_t> now = ReadDeviceFile(Docs(kCareersFile));
  ASSERT_EQ(now.size(), kCareersFileSize);
  EXPECT_EQ(GetU32(now.data(), 0), 0xAA55u);
  EXPECT_EQ(GetU32(now.data(), 4), 2u);
  // Every field from the bet on sits 4 bytes later than in the old form, because the bet grew from
  // 2 to 4 bytes. Old 36 moves to 40, old 39 to 43, the nickname from 40 to 44, the 20 bytes from
  // 72 to 76, and the 776 bytes from 92 to 96.
  const std::uint8_t* rec = now.data() + 8 + kCareerRecordSize;  // the second record
  EXPECT_EQ(GetS32(rec, 0), 1001);
  EXPECT_EQ(GetU16(rec, 6), 1300);
  EXPECT_EQ(GetU16(rec, 10), 9);
  EXPECT_EQ(rec[14], 0x40);
  // 0x4A is 0x40 + 10, the last of the eleven bytes.
  EXPECT_EQ(rec[24], 0x4A);
  EXPECT_EQ(rec[25], 2);
  EXPECT_EQ(rec[29], 3);
  EXPECT_EQ(rec[32], 2);
  EXPECT_EQ(GetS32(rec, 36), -25) << "the bet is sign-extended";
  EXPECT_EQ(rec[40], 0x11);
  EXPECT_EQ(rec[43], 4);
  EXPECT_STREQ(reinterpret_cast<const char*>(rec + 44), "oldtimer");
  EXPECT_EQ(rec[76], 1);
  EXPECT_EQ(rec[95], 20);
  // rec[95] is the last of the twenty bytes; rec[96] is the first of the 776, where 0 * 7 = 0.
  EXPECT_EQ(rec[96], 0);
  EXPECT_EQ(rec[96 + 775], static_cast<std::uint8_t>(775 * 7));
  // The old record has nothing for bytes 872 to 1383, the end of the new record's held state, so
  // they are zero.
  EXPECT_TRUE(std::all_of(rec + 872, rec + kCareerRecordSize, [](std::uint8_t b) { return b == 0; }));
}

// A fresh record's defaults appear at fixed offsets: 1100 at 6, 3 at 25, and 1 at 27 and 30.
TEST_F(Saves, CareerRecordLayoutRoundTrips) {
  Careers careers;
  careers.records.push_back(CareerRecord::Fresh());
  CareerRecord& r = careers.records[0];
  r.money = -5;
  r.bet = 123456;
  std::strcpy(r.nickname.data(), "shark");
  // heldState[1287] lands on record byte 1383, the last of the 1384 bytes, so the held state runs
  // from offset 96 to the end.
  r.heldState[1287] = 0xEE;
  ASSERT_TRUE(m_Store.SaveCareers(careers));
  const std::vector<std::uint8_t> bytes = ReadDeviceFile(Docs(kCareersFile));
  const std::uint8_t* rec = bytes.data() + 8;
  EXPECT_EQ(GetS32(rec, 0), -5);
  EXPECT_EQ(GetU16(rec, 6), 1100);
  EXPECT_EQ(rec[25], 3);
  EXPECT_EQ(rec[27], 1);
  EXPECT_EQ(rec[30], 1);
  EXPECT_EQ(GetS32(rec, 36), 123456);
  EXPECT_EQ(rec[1383], 0xEE);
  const Careers back = m_Store.LoadCareers();
  ASSERT_EQ(back.records.size(), 1u);
  EXPECT_STREQ(back.records[0].nickname.data(), "shark");
}

// A file from which no named career can be read loads as empty and is reported as kRefused. It is
// logged by file name, copied to .bad, and left in place until a save replaces it.
TEST_F(Saves, CareersFilesWithNoCareerToReadAreRefusedLoggedAndKept) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Starts from the current form with no careers: 22152 bytes with a count of 0.
  std::vector<std::uint8_t> good = Careers{}.Serialise();
  auto with = [&](auto change) {
    std::vector<std::uint8_t> b = good;
    change(b);
    return b;
  };
  // 22153 bytes matches the exact size of neither form.
  cases.push_back({"no career, one byte too many", with([](auto& b) { b.push_back(0); })});
  cases.push_back({"old form, short", with([](auto& b) {
                     // One byte short of a single old-form record (4 + 868), under a count of 1.
                     b.assign(4 + 868 - 1, 0);
                     PutU32(b.data(), 0, 1);
                   })});
  cases.push_back({"old form, no career and bytes after it", with([](auto& b) {
                     b.assign(4 + 100, 0);
                     PutU32(b.data(), 0, 0);
                   })});
  cases.push_back({"count 3, cut inside the first career", with([](auto& b) {
                     PutU32(b.data(), 4, 3);
                     b.resize(8 + 1000);
                   })});
  // A count of 3 over empty slots. Without a nickname a slot is no career, so nothing is read.
  cases.push_back({"count 3, no career named", with([](auto& b) { PutU32(b.data(), 4, 3); })});
  cases.push_back({"marker and no count", with([](auto& b) { b.resize(6); })});
  cases.push_back({"two bytes", {0x55, 0xAA}});
  for (const Case& c : cases) {
    apptest::LogCapture log;
    WriteDeviceFile(Docs(kCareersFile), c.bytes);
    // Removing the previous case's copy keeps this one's name at .bad; otherwise the store would
    // move on to .bad2.
    DeleteFileW((Docs(kCareersFile) + L".bad").c_str());
    // Preset to kWhole, which no case expects, so the check below proves LoadCareers set the
    // value.
    SaveStore::CareersRead how = SaveStore::CareersRead::kWhole;
    const Careers careers = m_Store.LoadCareers(&how);
    EXPECT_TRUE(careers.records.empty()) << c.what;
    EXPECT_EQ(how, SaveStore::CareersRead::kRefused) << c.what;
    EXPECT_NE(log.Text().find(L"ksCareers.dat"), std::wstring::npos) << c.what;
    EXPECT_EQ(ReadDeviceFile(Docs(kCareersFile)), c.bytes) << c.what << ": the file is left until a save";
    EXPECT_EQ(ReadDeviceFile(Docs(kCareersFile) + L".bad"), c.bytes) << c.what;
    const auto notices = m_Store.TakeNotices([](const SaveNotice&) { return true; });
    ASSERT_EQ(notices.size(), 1u) << c.what;
    EXPECT_EQ(notices[0].kind, SaveNotice::Kind::kDamaged) << c.what;
    EXPECT_NE(notices[0].Text().find(L"No career could be read"), std::wstring::npos) << c.what;
  }
}

// A damaged file gives up every whole, named career it holds, at most 16
// from its start; a copy of it as it was is kept whenever it was not read
// whole, and only then.
TEST_F(Saves, DamagedCareersFilesGiveUpTheirWholeCareers) {
  Careers three;
  // The nicknames start with 'a', 'b' and 'c', which the checks below match by position.
  for (const char* name : {"ann", "bob", "cy"}) three.records.push_back(Named(name));
  const std::vector<std::uint8_t> full = three.Serialise();
  // The old form with three records, each named by one letter at old offset 40.
  std::vector<std::uint8_t> oldForm(4 + 3 * kOldCareerRecordSize, 0);
  PutU32(oldForm.data(), 0, 3);
  for (int i = 0; i < 3; ++i) oldForm[4 + i * kOldCareerRecordSize + 40] = static_cast<std::uint8_t>('a' + i);
  // Twenty whole careers under a count of 20: the form holds sixteen.
  std::vector<std::uint8_t> twenty(8 + 20 * kCareerRecordSize, 0);
  // All twenty are whole and named, but only the first sixteen, 'a' to 'p', are read.
  PutU32(twenty.data(), 0, kCareersMarker);
  PutU32(twenty.data(), 4, 20);
  for (int i = 0; i < 20; ++i) {
    Named("a").Write(twenty.data() + 8 + i * kCareerRecordSize);
    twenty[8 + i * kCareerRecordSize + 44] = static_cast<std::uint8_t>('a' + i);
  }
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::size_t careers;
    bool copyKept;
  };
  auto with = [](std::vector<std::uint8_t> b, auto change) {
    change(b);
    return b;
  };
  // careers is how many are read, in file order. copyKept marks a load that was not whole: it must
  // report kPartial, keep a .bad copy and raise one notice. A file cut inside the empty slots
  // after its last career still reads whole, as in "cut past the last career" and "empty and cut".
  const Case cases[] = {
      {"whole", full, 3, false},
      {"one byte appended", with(full, [](auto& b) { b.push_back(0x5C); }), 3, true},
      {"a kilobyte appended", with(full, [](auto& b) { b.resize(b.size() + 1024, 0x77); }), 3, true},
      {"count 20 with 20 whole careers", twenty, 16, true},
      {"count 17", with(full, [](auto& b) { PutU32(b.data(), 4, 17); }), 3, true},
      {"count with a damaged byte", with(full, [](auto& b) { b[5] = 0x40; }), 3, true},
      {"count 0xFFFFFFFF", with(full, [](auto& b) { PutU32(b.data(), 4, 0xFFFFFFFFu); }), 3, true},
      {"count 0, three careers stored", with(full, [](auto& b) { PutU32(b.data(), 4, 0); }), 3, true},
      {"count 5, three careers stored", with(full, [](auto& b) { PutU32(b.data(), 4, 5); }), 3, true},
      {"marker damaged", with(full, [](auto& b) { b[0] = 0x54; }), 3, true},
      {"marker damaged, cut past the third career",
       with(full,
            [](auto& b) {
              // A damaged marker alone does not stop the careers after the header from being read.
              b[0] = 0x54;
              b.resize(8 + 3 * 1384);
            }),
       3, true},
      {"marker damaged, cut inside the third career",
       with(full,
            [](auto& b) {
              b[1] = 0xA8;
              // 8 + 2 * 1384 + 700 stops 700 bytes into the third record, so only the first two
              // are whole.
              b.resize(8 + 2 * 1384 + 700);
            }),
       2, true},
      {"marker zeroed, cut past the third career",
       with(full,
            [](auto& b) {
              PutU32(b.data(), 0, 0);
              b.resize(8 + 3 * 1384 + 10);
            }),
       3, true},
      {"cut inside the third career", with(full, [](auto& b) { b.resize(8 + 2 * 1384 + 700); }), 2, true},
      {"count 5, three careers and no more",
       with(full,
            [](auto& b) {
              // A count of 5 over exactly three records disagrees with what is stored, so a copy
              // is kept even though every stored career is read.
              PutU32(b.data(), 4, 5);
              b.resize(8 + 3 * 1384);
            }),
       3, true},
      {"cut past the last career", with(full, [](auto& b) { b.resize(8 + 3 * 1384 + 10); }), 3, false},
      {"empty and cut", with(Careers{}.Serialise(), [](auto& b) { b.resize(b.size() - 1); }), 0, false},
      {"old form", oldForm, 3, false},
      {"old form cut inside the third career", with(oldForm, [](auto& b) { b.resize(b.size() - 1); }), 2, true},
      {"old form, count 17", with(oldForm, [](auto& b) { PutU32(b.data(), 0, 17); }), 3, true},
      {"old form, bytes after its last career", with(oldForm, [](auto& b) { b.push_back(7); }), 3, true},
  };
  // Each case writes its bytes, clears the last case's copy and loads. The file itself must stay
  // byte for byte as written.
  for (const Case& c : cases) {
    apptest::LogCapture log;
    WriteDeviceFile(Docs(kCareersFile), c.bytes);
    DeleteFileW((Docs(kCareersFile) + L".bad").c_str());
    // Preset to kRefused, which no case here expects.
    SaveStore::CareersRead how = SaveStore::CareersRead::kRefused;
    const Careers careers = m_Store.LoadCareers(&how);
    ASSERT_EQ(careers.records.size(), c.careers) << c.what;
    EXPECT_EQ(how, c.copyKept ? SaveStore::CareersRead::kPartial : SaveStore::CareersRead::kWhole) << c.what;
    // 'a' + i checks that careers come back in file order.
    for (std::size_t i = 0; i < c.careers; ++i)
      EXPECT_EQ(careers.records[i].nickname[0], static_cast<char>('a' + i)) << c.what << ", career " << i;
    EXPECT_EQ(ReadDeviceFile(Docs(kCareersFile)), c.bytes) << c.what << ": the file is left until a save";
    EXPECT_EQ(DeviceFileExists(Docs(kCareersFile) + L".bad"), c.copyKept) << c.what;
    const auto notices = m_Store.TakeNotices([](const SaveNotice&) { return true; });
    EXPECT_EQ(notices.size(), c.copyKept ? 1u : 0u) << c.what;
    if (c.copyKept) {
      EXPECT_EQ(ReadDeviceFile(Docs(kCareersFile) + L".bad"), c.bytes) << c.what;
      EXPECT_NE(log.Text().find(L"ksCareers.dat"), std::wstring::npos) << c.what;
      ASSERT_EQ(notices.size(), 1u) << c.what;
      // The notice's read count matches the number of careers returned.
      EXPECT_EQ(notices[0].read, c.careers) << c.what;
      EXPECT_NE(notices[0].Text().find(L"kept as ksCareers.dat.bad"), std::wstring::npos) << c.what;
    }
  }
}

// Out-of-range fields in the first record are brought back within range instead of refusing the
// career. The second record shows that a won career's level is not cut back.
TEST_F(Saves, OutOfRangeCareerFieldsAndUnterminatedNicknamesAreTamed) {
  Careers careers;
  careers.records.push_back(Named("a"));
  careers.records.push_back(Named("b"));
  careers.records[1].level = 6;  // a career won: every champion beaten
  std::vector<std::uint8_t> bytes = careers.Serialise();
  std::uint8_t* rec = bytes.data() + 8;
  rec[25] = 9;
  rec[26] = 200;
  rec[29] = 40;
  rec[32] = 6;
  rec[43] = 77;
  // Fills all 32 nickname bytes, 44 to 75, so none is a terminator. The load cuts the name to 31
  // characters.
  std::memset(rec + 44, 'x', 32);  // no terminator
  WriteDeviceFile(Docs(kCareersFile), bytes);
  const Careers back = m_Store.LoadCareers();
  ASSERT_EQ(back.records.size(), 2u);
  const CareerRecord& r = back.records[0];
  EXPECT_LT(r.gameType, 6);
  EXPECT_LT(r.difficulty, 4);
  EXPECT_LE(r.level, kFinalLevel);
  EXPECT_EQ(back.records[1].level, kFinalLevel) << "a won career stays won";
  EXPECT_LT(r.currentRoom, 6);
  EXPECT_LT(r.chosenRow, 6);
  EXPECT_EQ(std::strlen(r.nickname.data()), 31u);
}

// A file is accepted when its magic is 5648 and the high half of its version is 0xA7C4; the low
// half is not compared.
TEST_F(Saves, PreferencesMagicVersionAndForcedBytes) {
  Prefs stored;
  stored.Defaults();
  stored.DefaultKeys(kGapi);
  stored[pref::kVolume] = 3;
  // Music and stroke factor are stored at values no case expects back. Every case reads 0 and 8,
  // so the load forces these bytes whatever the file says.
  stored[pref::kMusic] = 1;
  stored[pref::kStrokeFactor] = 2;
  stored.keys[0] = 0x41;  // the user's own assignment
  struct Case {
    const char* what;
    std::uint16_t magic;
    std::uint32_t version;
    int volume;      // expected byte 16 after the load
    int key0;        // expected key map entry 0
    bool rewritten;  // the file was written again at once
  };
  // A wrong version keeps the block but resets the key map, bringing slot 0 back to 0x73. A wrong
  // magic resets both, with volume going to its default of 10. Either one makes the store write
  // the file again at once with the accepted version.
  const Case cases[] = {
      {"accepted", 5648, 0xA7C40000u, 3, 0x41, false},
      {"any low half", 5648, 0xA7C41234u, 3, 0x41, false},
      {"wrong version keeps the block", 5648, 0x12340000u, 3, 0x73, true},
      {"wrong magic resets all", 1234, 0xA7C40000u, 10, 0x73, true},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = stored.Serialise();
    PutU16(bytes.data(), 0, c.magic);
    PutU32(bytes.data(), 104, c.version);
    WriteDeviceFile(Docs(kPrefsFile), bytes);
    const Prefs p = m_Store.LoadPrefs(kGapi);
    EXPECT_EQ(p[pref::kVolume], c.volume) << c.what;
    EXPECT_EQ(p.keys[0], c.key0) << c.what;
    EXPECT_EQ(p[pref::kMusic], 0) << c.what;
    EXPECT_EQ(p[pref::kStrokeFactor], 8) << c.what;
    const std::vector<std::uint8_t> after = ReadDeviceFile(Docs(kPrefsFile));
    ASSERT_EQ(after.size(), 140u);
    // A load that accepts the file leaves it byte for byte. After a rewrite the file differs from
    // what was written.
    EXPECT_EQ(after != bytes, c.rewritten) << c.what;
    if (c.rewritten) {
      EXPECT_EQ(GetU32(after.data(), 104), 0xA7C40000u) << c.what;
    }
  }
}

// A damaged preferences file gives up every byte it holds of the block
// and the key map, a copy of it as it was is kept, and it is written again
// whole at once.
TEST_F(Saves, DamagedPreferencesKeepWhatTheyHold) {
  // No quick-play file exists here, since SetUp removed it, so the held value read comes only from
  // the preferences.
  Prefs stored;
  stored.Defaults();
  stored.DefaultKeys(kGapi);
  stored[pref::kVolume] = 4;
  stored[pref::kQuickPlaySaved] = 1;
  stored.keys[0] = 0x41;
  stored.keys[31] = 0x42;
  const std::vector<std::uint8_t> whole = stored.Serialise();
  auto with = [&](auto change) {
    std::vector<std::uint8_t> b = whole;
    change(b);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int volume, held, key0, key31;
    bool copyKept;
  };
  // Bytes are read as far as the file holds them. Cut at 30, the volume (byte 16) and the held
  // flag survive; cut at 21, the flag is lost, so it lies at 21 through 29. The key map is read
  // only when the file reaches past the version, and only the slots it holds: cut at 120, slot 0
  // is kept but slot 31 reads 0.
  const Case cases[] = {
      {"whole", whole, 4, 1, 0x41, 0x42, false},
      {"one byte longer", with([](auto& b) { b.push_back(1); }), 4, 1, 0x41, 0x42, true},
      {"4000 bytes", with([](auto& b) { b.resize(4000, 0x7F); }), 4, 1, 0x41, 0x42, true},
      {"cut inside the key map", with([](auto& b) { b.resize(120); }), 4, 1, 0x41, 0, true},
      {"cut inside the version", with([](auto& b) { b.resize(106); }), 4, 1, 0x73, 0, true},
      {"cut inside the block", with([](auto& b) { b.resize(30); }), 4, 1, 0x73, 0, true},
      {"cut before the held match", with([](auto& b) { b.resize(21); }), 4, 0, 0x73, 0, true},
      {"empty", {}, 10, 0, 0x73, 0, true},
      {"no magic", with([](auto& b) { b[0] ^= 0xFF; }), 10, 0, 0x73, 0, true},
  };
  for (const Case& c : cases) {
    WriteDeviceFile(Docs(kPrefsFile), c.bytes);
    // Clears the last case's copy so this one's is named .bad.
    DeleteFileW((Docs(kPrefsFile) + L".bad").c_str());
    const Prefs p = m_Store.LoadPrefs(kGapi);
    EXPECT_EQ(p[pref::kVolume], c.volume) << c.what;
    EXPECT_EQ(p[pref::kQuickPlaySaved], c.held) << c.what;
    EXPECT_EQ(p.keys[0], c.key0) << c.what;
    EXPECT_EQ(p.keys[31], c.key31) << c.what;
    EXPECT_EQ(p.keys[8], 0x26) << c.what << ": a key the file did not hold is the default";
    // Every load here leaves a 140-byte file, because a damaged file is written again whole at
    // once.
    EXPECT_EQ(ReadDeviceFile(Docs(kPrefsFile)).size(), 140u) << c.what;
    EXPECT_EQ(DeviceFileExists(Docs(kPrefsFile) + L".bad"), c.copyKept) << c.what;
    if (c.copyKept) {
      EXPECT_EQ(ReadDeviceFile(Docs(kPrefsFile) + L".bad"), c.bytes) << c.what;
    }
    const auto notices = m_Store.TakeNotices([](const SaveNotice&) { return true; });
    ASSERT_EQ(notices.size(), c.copyKept ? 1u : 0u) << c.what;
    if (c.copyKept) {
      // The defaults' volume: nothing of the file was read.
      const wchar_t* says = c.volume == 10 ? L"Nothing could be read from ksPref.dat" : L"what it held whole was read";
      EXPECT_NE(notices[0].Text().find(says), std::wstring::npos) << c.what;
    }
  }
}

// The quick-play save on the device says whether a match is held: a whole
// save is one whatever the preferences say of it (their note could not be
// written, or they are damaged), and a save without its match is none.
TEST_F(Saves, AWholeQuickPlaySaveIsAHeldMatchWhateverThePreferencesSay) {
  // Written once and reused as the whole save in each case.
  QuickPlaySave save;
  save.state.assign(kQuickPlayStateSize, 0x11);
  save.setup.secondPlayer = 1;
  ASSERT_TRUE(m_Store.SaveQuickPlay(save));
  const std::vector<std::uint8_t> match = ReadDeviceFile(Docs(kQuickPlayFile));
  Prefs stored;
  stored.Defaults();
  stored[pref::kQuickPlaySaved] = 0;  // the note of the match could not be written
  const std::vector<std::uint8_t> whole = stored.Serialise();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> prefs;
    std::vector<std::uint8_t> quickPlay;
    int held;
  };
  // held is 1 exactly when a whole quick-play save exists. That holds whether the preferences are
  // whole with the flag at 0, lack the magic, or are cut to 12 bytes before the flag. 700 bytes
  // stop before the set-up at 784, so that save holds no match.
  const Case cases[] = {
      {"whole preferences without the note, a whole save", whole, match, 1},
      {"whole preferences without the note, no save", whole, {}, 0},
      {"no magic, a whole save", std::vector<std::uint8_t>(140, 0x33), match, 1},
      {"cut before the flag, a whole save", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 12), match, 1},
      {"no magic, a save without its match", std::vector<std::uint8_t>(140, 0x33),
       std::vector<std::uint8_t>(match.begin(), match.begin() + 700), 0},
  };
  for (const Case& c : cases) {
    WriteDeviceFile(Docs(kPrefsFile), c.prefs);
    DeleteFileW(Docs(kQuickPlayFile).c_str());
    // An empty vector means no quick-play file at all.
    if (!c.quickPlay.empty()) WriteDeviceFile(Docs(kQuickPlayFile), c.quickPlay);
    EXPECT_EQ(m_Store.LoadPrefs(kGapi)[pref::kQuickPlaySaved], c.held) << c.what;
    // Loading preferences neither writes nor deletes the quick-play file.
    EXPECT_EQ(ReadDeviceFile(Docs(kQuickPlayFile)), c.quickPlay) << c.what;
    // Drains the preferences' damage notices so the next case starts clean; their content is not
    // checked here.
    m_Store.TakeNotices([](const SaveNotice&) { return true; });
  }
}

// Every file the game reads, damaged every way a store or a copy damages
// it: whatever is whole is read, what is not is kept in "<name>.bad" as the
// file was before the next save replaces it, the notice says what happened
// and comes only with a copy, and the file written again reads whole.
TEST_F(Saves, EveryFileDamagedEveryWayLosesNothing) {
  // Known content for each file, so the value read after a load shows how much survived.
  Careers careers;
  for (const char* name : {"ann", "bob", "cy"}) careers.records.push_back(Named(name));
  Prefs prefs;
  prefs.Defaults();
  prefs.DefaultKeys(kGapi);
  prefs[pref::kVolume] = 4;
  Players players{};
  players[0].id = 3;
  QuickPlaySave match;
  match.state.assign(kQuickPlayStateSize, 0x21);
  match.setup.room = 2;
  struct File {
    SaveFile file;
    std::vector<std::uint8_t> whole;
    // What the game holds of the file after a load: the careers, the
    // volume, the first player's id, the match's room (-1: no match).
    std::function<int(SaveStore&)> load;
    // kept is the value after a load that reads anything of the file; lost is the value after one
    // that reads nothing. For careers, preferences, players and quick-play those are no careers,
    // the default volume 10, the empty id 255, and no match.
    int kept, lost;
    std::size_t least;  // the fewest bytes that hold something of it
  };
  // Careers need the header plus one whole record, 8 + 1384 = 1392 bytes. Preferences need only
  // their 2-byte magic, players one whole 80-byte record, and a quick-play save kQuickPlayHeldSize
  // bytes.
  const File files[] = {
      {SaveFile::kCareers, careers.Serialise(),
       [](SaveStore& s) { return static_cast<int>(s.LoadCareers().records.size()); }, 3, 0, 8 + kCareerRecordSize},
      {SaveFile::kPrefs, prefs.Serialise(), [](SaveStore& s) { return int{s.LoadPrefs(kGapi)[pref::kVolume]}; }, 4, 10,
       2},
      {SaveFile::kPlayers, SerialisePlayers(players), [](SaveStore& s) { return int{s.LoadPlayers()[0].id}; }, 3, 255,
       kPlayerRecordSize},
      {SaveFile::kQuickPlay, SerialiseQuickPlay(match),
       [](SaveStore& s) {
         const auto m = s.LoadQuickPlay();
         return m ? int{m->setup.room} : -1;
       },
       2, -1, kQuickPlayHeldSize},
  };
  struct Damage {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
  };
  // Cutting to 70 bytes falls below least for careers and players but not preferences, whose
  // volume survives it.
  const Damage damages[] = {
      {"one byte longer", [](auto& b) { b.push_back(0xE5); }},
      {"4 KB longer", [](auto& b) { b.resize(b.size() + 4096, 0xE5); }},
      {"one byte shorter", [](auto& b) { b.pop_back(); }},
      {"cut in half", [](auto& b) { b.resize(b.size() / 2); }},
      {"cut to 70 bytes", [](auto& b) { b.resize(70); }},
      {"empty", [](auto& b) { b.clear(); }},
  };
  for (const File& f : files) {
    const std::wstring path = Docs(SaveFileName(f.file));
    for (const Damage& d : damages) {
      SCOPED_TRACE(ce::Utf8FromWide(SaveFileName(f.file)) + ", " + d.what);
      std::vector<std::uint8_t> bytes = f.whole;
      d.change(bytes);
      WriteDeviceFile(path, bytes);
      DeleteFileW((path + L".bad").c_str());
      // A new store for each damage, so the notices and state of one load do not carry into the
      // next.
      SaveStore store{L"\\Docs", L"\\Prog"};
      const int held = f.load(store);
      const bool nothing = bytes.size() < f.least;
      EXPECT_EQ(held, nothing ? f.lost : f.kept);
      // The careers file's last slots are empty: cut there, nothing is lost.
      const bool whole =
          f.file == SaveFile::kCareers && bytes.size() >= 8 + 3 * kCareerRecordSize && bytes.size() <= f.whole.size();
      // For careers, "one byte shorter" (22151) and "cut in half" (11076) both keep all three
      // records, which end at 8 + 3 * 1384 = 4160. They raise no notice and keep no copy.
      const std::vector<SaveNotice> notices = AllNotices(store);
      if (whole) {
        EXPECT_TRUE(notices.empty());
        EXPECT_FALSE(DeviceFileExists(path + L".bad"));
        continue;
      }
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_EQ(notices[0].kind, SaveNotice::Kind::kDamaged);
      // The notice says "was damaged;" when something was read. When nothing was, the careers file
      // and the other files word it differently.
      const wchar_t* says = !nothing                       ? L"was damaged;"
                            : f.file == SaveFile::kCareers ? L"No career could be read."
                                                           : L"Nothing could be read from";
      EXPECT_NE(notices[0].Text().find(says), std::wstring::npos) << ce::Utf8FromWide(notices[0].Text());
      ASSERT_EQ(ReadDeviceFile(path + L".bad"), bytes);
      // The next save, and the next start: the file whole, the copy kept.
      switch (f.file) {
        case SaveFile::kCareers:
          // When nothing was read the game holds no careers, so the save writes an empty careers
          // file rather than the three.
          EXPECT_TRUE(store.SaveCareers(nothing ? Careers{} : careers));
          break;
        case SaveFile::kPrefs:
          break;  // written again at once
        case SaveFile::kPlayers:
          EXPECT_TRUE(store.SavePlayers(players));
          break;
        case SaveFile::kQuickPlay:
          EXPECT_TRUE(store.SaveQuickPlay(match));
          break;
      }
      // Only a load that read something gets the original bytes back on the next save. After
      // reading nothing, the rewritten file holds defaults.
      if (!nothing) {
        EXPECT_EQ(ReadDeviceFile(path), f.whole);
      }
      // A second start reads the rewritten file without a notice, and the copy made by the first
      // load is still unchanged.
      SaveStore next{L"\\Docs", L"\\Prog"};
      f.load(next);
      EXPECT_TRUE(AllNotices(next).empty());
      EXPECT_EQ(ReadDeviceFile(path + L".bad"), bytes);
    }
    // Removes the rewritten file so it does not stay in the documents folder while the next file
    // is tested.
    DeleteFileW(path.c_str());
  }
}

// Something in a save's place that is no file the game can read: it is
// left exactly as it is, no save goes over it, nothing is waited on, and
// the person is told once.
// A file damaged again after its first copy was kept gets a copy of its
// own: no copy is ever written over, and each notice names the copy it
// made.
TEST_F(Saves, EachDamageKeepsACopyOfItsOwn) {
  // Each file is loaded three times with 1, 2 and 3 extra bytes. Each load makes the next free
  // copy, .bad, .bad2 then .bad3, and names it in its notice; the save that follows leaves every
  // earlier copy as it was.
  for (const FileUse& use : FileUses()) {
    const std::wstring name = SaveFileName(use.file), path = Docs(name.c_str());
    SCOPED_TRACE(ce::Utf8FromWide(name));
    SaveStore first{L"\\Docs", L"\\Prog"};
    ASSERT_TRUE(use.save(first));
    const std::vector<std::uint8_t> whole = ReadDeviceFile(path);
    std::vector<std::vector<std::uint8_t>> damaged;
    for (std::uint8_t extra = 1; extra <= 3; ++extra) {
      std::vector<std::uint8_t> bytes = whole;
      // The lengths differ, so each copy can be matched to the load that made it.
      bytes.resize(bytes.size() + extra, 0xE5);
      damaged.push_back(bytes);
      WriteDeviceFile(path, bytes);
      SaveStore store{L"\\Docs", L"\\Prog"};
      use.load(store);
      // The first copy has no number; later ones are .bad followed by the count of damages so far.
      const std::wstring copy = name + (extra == 1 ? L".bad" : L".bad" + std::to_wstring(extra));
      const std::vector<SaveNotice> notices = AllNotices(store);
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_EQ(notices[0].copy, copy);
      EXPECT_NE(notices[0].Text().find(L"kept as " + copy + L"."), std::wstring::npos)
          << ce::Utf8FromWide(notices[0].Text());
      ASSERT_TRUE(use.save(store));
      for (std::size_t k = 0; k < damaged.size(); ++k) {
        const std::wstring kept = path + (k == 0 ? L".bad" : L".bad" + std::to_wstring(k + 1));
        EXPECT_EQ(ReadDeviceFile(kept), damaged[k]) << "copy " << k + 1;
      }
    }
  }
}

// In a save's place go a folder, a FIFO, a link to a missing file, and a 140-byte file with no
// permissions. Loading and two saves leave each as it was, make no copy, and raise one kUnreadable
// notice for all three attempts.
TEST_F(Saves, WhatCannotBeReadIsLeftAloneAndToldOnce) {
  const std::string docs = ce::testing::DeviceRoot() + "/Docs/";
  struct Kind {
    const char* what;
    std::function<bool(const std::string&)> make;
    mode_t type;
  };
  const Kind kinds[] = {
      {"a folder", [](const std::string& at) { return ::mkdir(at.c_str(), 0700) == 0; }, S_IFDIR},
      {"a FIFO", [](const std::string& at) { return ::mkfifo(at.c_str(), 0600) == 0; }, S_IFIFO},
      {"a link leading nowhere",
       [&docs](const std::string& at) { return ::symlink((docs + "nowhere").c_str(), at.c_str()) == 0; }, S_IFLNK},
      {"a file that may not be read",
       [](const std::string& at) {
         WriteDeviceFile(L"\\Docs\\unread", std::vector<std::uint8_t>(140, 0x42));
         // Written under a scratch name through the device helper, then renamed into place and
         // stripped of all permissions, so the store meets a regular file it may not open.
         return ::rename((ce::testing::DeviceRoot() + "/Docs/unread").c_str(), at.c_str()) == 0 &&
                ::chmod(at.c_str(), 0) == 0;
       },
       S_IFREG},
  };
  for (const FileUse& use : FileUses()) {
    const std::string name = ce::Utf8FromWide(SaveFileName(use.file));
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(name + " in place of " + kind.what);
      // Root ignores a zero mode, so the store could read the file and the case would not show a
      // refusal.
      if (kind.type == S_IFREG && ::geteuid() == 0) continue;  // root reads every file
      const std::string at = docs + name;
      ASSERT_TRUE(kind.make(at));
      SaveStore store{L"\\Docs", L"\\Prog"};
      // A FIFO opened for reading in blocking mode waits for a writer, so a store that opened it
      // that way would hang here.
      use.load(store);
      EXPECT_FALSE(use.save(store));
      // Two failed saves, yet only one notice below: the notice is given once per file per store.
      EXPECT_FALSE(use.save(store));
      struct stat st {};
      // lstat reports the link's own type, where stat would fail on a link that leads nowhere.
      ASSERT_EQ(::lstat(at.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, kind.type);
      if (kind.type == S_IFREG) {
        EXPECT_EQ(st.st_size, 140);
      }
      EXPECT_FALSE(DeviceFileExists(Docs(SaveFileName(use.file)) + L".bad"));
      const std::vector<SaveNotice> notices = AllNotices(store);
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_EQ(notices[0].file, use.file);
      EXPECT_EQ(notices[0].kind, SaveNotice::Kind::kUnreadable);
      EXPECT_NE(notices[0].Text().find(L"could not be read"), std::wstring::npos);
      // Removes what was made so the next kind can be made at the same path.
      if (kind.type == S_IFDIR) {
        ::rmdir(at.c_str());
      } else {
        ::unlink(at.c_str());
      }
    }
  }
}

// A save that cannot be written leaves the file as it was, and the person
// is told once, and why; that the file as it was is kept only where there
// was one. The next save that can be written is.
TEST_F(Saves, ASaveThatCannotBeWrittenKeepsTheOldFileAndIsToldOnce) {
  // Runs each file and cause with and without an earlier file. Two saves fail, and the file stays
  // as it was or stays absent. One kNotSaved notice gives the cause and says the old file is kept
  // only when there was one; once the cause is undone, the next save succeeds with no notice.
  const std::string docs = ce::testing::DeviceRoot() + "/Docs";
  struct Cause {
    const char* what;
    std::function<void(const std::wstring&)> make, undo;
    bool asRoot;
    const wchar_t* why;
  };
  const Cause causes[] = {
      {"a full store", [](const std::wstring&) { SetSaveWriteLimitForTesting(100); },
       [](const std::wstring& path) {
         SetSaveWriteLimitForTesting(-1);
         DeleteFileW((path + L".new").c_str());
       },
       true, L"the device is full"},
      {"a full device", [](const std::wstring&) { ::setenv("DEVICE_FREE_BYTES", "0", 1); },
       [](const std::wstring&) { ::unsetenv("DEVICE_FREE_BYTES"); }, true, L"the device is full"},
      {"a folder where the new file goes",
       [](const std::wstring& path) { CreateDirectoryW((path + L".new").c_str(), nullptr); },
       [](const std::wstring& path) { RemoveDirectoryW((path + L".new").c_str()); }, true,
       L"the device refused to write it"},
      {"a folder that may not be written", [&docs](const std::wstring&) { ::chmod(docs.c_str(), 0500); },
       [&docs](const std::wstring&) { ::chmod(docs.c_str(), 0700); }, false, L"the device refused to write it"},
  };
  for (const FileUse& use : FileUses()) {
    const std::wstring path = Docs(SaveFileName(use.file));
    for (const Cause& cause : causes) {
      for (const bool earlier : {true, false}) {
        SCOPED_TRACE(ce::Utf8FromWide(SaveFileName(use.file)) + ", " + cause.what +
                     (earlier ? ", over an earlier file" : ", no earlier file"));
        // Root may create files in a 0500 folder, so no refusal would happen.
        if (!cause.asRoot && ::geteuid() == 0) continue;  // root writes every folder
        SaveStore store{L"\\Docs", L"\\Prog"};
        // The first save creates the file each case starts from; when earlier is false it is
        // deleted again before the failure.
        ASSERT_TRUE(use.save(store));
        use.load(store);
        if (!earlier) DeleteFileW(path.c_str());
        // Discards notices from the set-up so that only the failure's are counted.
        AllNotices(store);
        const std::vector<std::uint8_t> before = ReadDeviceFile(path);
        cause.make(path);
        EXPECT_FALSE(use.save(store));
        EXPECT_FALSE(use.save(store));
        cause.undo(path);
        EXPECT_EQ(ReadDeviceFile(path), before);
        // Without an earlier file, the failed saves create none.
        EXPECT_EQ(DeviceFileExists(path), earlier);
        const std::vector<SaveNotice> notices = AllNotices(store);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].file, use.file);
        EXPECT_EQ(notices[0].kind, SaveNotice::Kind::kNotSaved);
        const std::wstring text = notices[0].Text();
        EXPECT_NE(text.find(std::wstring(L"could not be saved: ") + cause.why + L"."), std::wstring::npos)
            << ce::Utf8FromWide(text);
        EXPECT_EQ(text.find(L"as it was before is kept") != std::wstring::npos, earlier) << ce::Utf8FromWide(text);
        // With the cause undone, the save works and raises no further notice.
        EXPECT_TRUE(use.save(store));
        EXPECT_TRUE(AllNotices(store).empty());
      }
    }
  }
}

// With no preferences in the documents folder, the program folder's copy is loaded. Once the
// person saves, the documents copy is read first and the program folder's copy is left unwritten.
TEST_F(Saves, FilesFromTheProgramFolderServeAsDefaults) {
  Prefs shipped;
  shipped.Defaults();
  shipped[pref::kVolume] = 6;
  WriteDeviceFile(Prog(kPrefsFile), shipped.Serialise());
  EXPECT_EQ(m_Store.LoadPrefs(kGapi)[pref::kVolume], 6);
  Prefs mine = shipped;
  mine[pref::kVolume] = 2;
  ASSERT_TRUE(m_Store.SavePrefs(mine));
  EXPECT_EQ(m_Store.LoadPrefs(kGapi)[pref::kVolume], 2) << "the documents folder comes first";
  EXPECT_EQ(ReadDeviceFile(Prog(kPrefsFile)), shipped.Serialise()) << "the shipped copy is never written";
}

// A write cut at 5000 bytes, far short of the 22152-byte careers file, fails and leaves the
// earlier file with its single career.
TEST_F(Saves, AFailedOrInterruptedWriteLeavesTheOldFileWhole) {
  Careers one;
  one.records.push_back(Named("one"));
  ASSERT_TRUE(m_Store.SaveCareers(one));
  const std::vector<std::uint8_t> before = ReadDeviceFile(Docs(kCareersFile));

  Careers two = one;
  two.records.push_back(Named("two"));
  apptest::LogCapture log;
  SetSaveWriteLimitForTesting(5000);  // the write stops part-way, as a killed program's would
  EXPECT_FALSE(m_Store.SaveCareers(two));
  SetSaveWriteLimitForTesting(-1);
  // The failed write is logged.
  EXPECT_NE(log.Text().find(L"Career save fail"), std::wstring::npos);
  EXPECT_EQ(ReadDeviceFile(Docs(kCareersFile)), before);
  EXPECT_EQ(m_Store.LoadCareers().records.size(), 1u);

  // A complete write replaces it.
  ASSERT_TRUE(m_Store.SaveCareers(two));
  EXPECT_EQ(m_Store.LoadCareers().records.size(), 2u);
  // A successful save leaves no staged .new behind.
  EXPECT_FALSE(DeviceFileExists(Docs(kCareersFile) + L".new"));
}

// Moving the save to its .new name reproduces a save stopped after the old file was removed and
// before the new one was renamed. The load takes the .new and finds both careers.
TEST_F(Saves, AFinishedReplacementIsTakenWhenTheSaveItselfIsGone) {
  Careers two;
  two.records.assign(2, Named("twin"));
  ASSERT_TRUE(m_Store.SaveCareers(two));
  // Stopped between deleting the old file and renaming the new one.
  ASSERT_TRUE(MoveFileW(Docs(kCareersFile).c_str(), (Docs(kCareersFile) + L".new").c_str()));
  EXPECT_EQ(m_Store.LoadCareers().records.size(), 2u);

  // A torn first write is no save at all.
  DeleteFileW((Docs(kCareersFile) + L".new").c_str());
  // 300 bytes is less than the 8-byte header plus one 1384-byte career, so the first write is
  // torn. With no earlier save, the load finds no careers, whatever the torn write left.
  SetSaveWriteLimitForTesting(300);
  EXPECT_FALSE(m_Store.SaveCareers(two));
  SetSaveWriteLimitForTesting(-1);
  EXPECT_TRUE(m_Store.LoadCareers().records.empty());
}

TEST_F(Saves, PlayersRoundTripAndUnterminatedNamesAreCut) {
  // Without a file, every player's id reads 255.
  EXPECT_EQ(m_Store.LoadPlayers()[0].id, 255);
  Players players{};
  std::strcpy(players[3].name.data(), "Robin");
  players[3].id = 7;
  players[3].rating = 1400;
  players[3].rankIndex = 2;
  ASSERT_TRUE(m_Store.SavePlayers(players));
  std::vector<std::uint8_t> bytes = ReadDeviceFile(Docs(kPlayersFile));
  // 31 records of 80 bytes: 31 * 80 = 2480.
  ASSERT_EQ(bytes.size(), 2480u);
  // Record 3 starts at 3 * 80 = 240. Its name runs from 0 to 63, with the id at 70, the rating at
  // 72 and the rank index at 74.
  const std::uint8_t* rec = bytes.data() + 3 * 80;
  EXPECT_STREQ(reinterpret_cast<const char*>(rec), "Robin");
  EXPECT_EQ(rec[70], 7);
  EXPECT_EQ(GetU16(rec, 72), 1400);
  EXPECT_EQ(GetU16(rec, 74), 2);
  // Offset 64 of the first record holds 50 though only record 3 was set.
  EXPECT_EQ(GetU16(bytes.data(), 64), 50);

  // 64 'z' bytes leave record 0's name without a terminator; the load cuts it to 63 characters.
  std::memset(bytes.data(), 'z', 64);
  WriteDeviceFile(Docs(kPlayersFile), bytes);
  EXPECT_EQ(std::strlen(m_Store.LoadPlayers()[0].name.data()), 63u);

  // A file cut short gives up its whole records; a copy keeps the rest.
  bytes.pop_back();
  WriteDeviceFile(Docs(kPlayersFile), bytes);
  const Players cut = m_Store.LoadPlayers();
  EXPECT_EQ(cut[3].id, 7);
  EXPECT_EQ(cut[3].rating, 1400);
  EXPECT_EQ(cut[30].id, 255);
  EXPECT_EQ(ReadDeviceFile(Docs(kPlayersFile) + L".bad"), bytes);
}

TEST_F(Saves, QuickPlaySaveLayoutAndRefusals) {
  QuickPlaySave save;
  save.state.assign(kQuickPlayStateSize, 0x5A);
  save.setup.secondPlayer = 1;
  save.setup.menuGame = 1;
  save.setup.room = 2;
  ASSERT_TRUE(m_Store.SaveQuickPlay(save));
  std::vector<std::uint8_t> bytes = ReadDeviceFile(Docs(kQuickPlayFile));
  // 2892 bytes in all. The marker sits at 0 and the 776-byte match state runs from 8 to 783. The
  // set-up follows from 784, with the second player at 784 and the room at 802, then reserved
  // bytes.
  ASSERT_EQ(bytes.size(), 2892u);
  EXPECT_EQ(GetU32(bytes.data(), 0), 0x101010u);
  EXPECT_EQ(bytes[8], 0x5A);
  EXPECT_EQ(bytes[783], 0x5A);
  EXPECT_EQ(GetU16(bytes.data(), 784), 1);
  EXPECT_EQ(GetU16(bytes.data(), 784 + 18), 2);
  EXPECT_EQ(bytes[804], 0);
  ASSERT_TRUE(m_Store.LoadQuickPlay().has_value());

  // matchRead says whether the damaged file still yields the match. Cutting only into the reserved
  // bytes or adding a byte keeps it. A changed marker, a cut inside the set-up, an empty file, or
  // an out-of-range room or opponent refuses it.
  const struct {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
    bool matchRead;
  } damage[] = {
      {"marker", [](auto& b) { PutU32(b.data(), 0, 0x101011); }, false},
      {"cut in the reserved bytes", [](auto& b) { b.resize(2888); }, true},
      {"one byte longer", [](auto& b) { b.push_back(0); }, true},
      {"cut inside the set-up", [](auto& b) { b.resize(790); }, false},
      {"empty", [](auto& b) { b.clear(); }, false},
      {"room 9", [](auto& b) { PutU16(b.data(), 784 + 18, 9); }, false},
      {"opponent 400", [](auto& b) { PutU16(b.data(), 784 + 8, 400); }, false},
  };
  for (const auto& [what, change, matchRead] : damage) {
    std::vector<std::uint8_t> bad = bytes;
    change(bad);
    WriteDeviceFile(Docs(kQuickPlayFile), bad);
    // Clears the last case's copy so this one's is named .bad.
    DeleteFileW((Docs(kQuickPlayFile) + L".bad").c_str());
    const std::optional<QuickPlaySave> read = m_Store.LoadQuickPlay();
    ASSERT_EQ(read.has_value(), matchRead) << what;
    if (matchRead) {
      EXPECT_EQ(read->state, save.state) << what;
      EXPECT_EQ(read->setup.room, 2) << what;
    }
    // Read or not, a damaged save is kept as it was before a match is saved
    // over it.
    EXPECT_EQ(ReadDeviceFile(Docs(kQuickPlayFile) + L".bad"), bad) << what;
    ASSERT_TRUE(m_Store.SaveQuickPlay(save)) << what;
    // The save over the damaged file does not overwrite its copy.
    EXPECT_EQ(ReadDeviceFile(Docs(kQuickPlayFile) + L".bad"), bad) << what;
    // Drains the damage notices so each case counts only its own.
    m_Store.TakeNotices([](const SaveNotice&) { return true; });
  }
}

}  // namespace
