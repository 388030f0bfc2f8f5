// Sweepkit: the cleaner empties only its own folders. A folder the registry
// names is taken only when, compared by canonical path, it is one of the
// cleanable folders or lies below one and holds or lies in nothing the
// user or the system keeps; any other value, however it is spelled or
// wherever its links lead, falls back to the fixed folder, and everything
// outside the cleanable folders stays as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ce/testing.h"
#include "sweepkit.h"
#include "temp_device.h"
#include "temp_folder.h"
#include "test_host.h"

namespace tessivo {
namespace {

using test::DeviceFileExists;
using test::RunSteps;
using test::TestHost;
using test::WriteDeviceFile;

constexpr wchar_t kShellFolders[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr wchar_t kGuestCookies[] = L"\\Storage\\Windows\\Profiles\\guest\\Cookies";

void MakeFolders(const wchar_t* path) {
  std::wstring partial;
  for (const wchar_t* p = path; *p; ++p) {
    if (*p == L'\\' && !partial.empty()) CreateDirectoryW(partial.c_str(), nullptr);
    partial += *p;
  }
  CreateDirectoryW(partial.c_str(), nullptr);
}

void SetShellFolder(const wchar_t* name, const wchar_t* value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, 0, nullptr, &key, nullptr), 0);
  if (value == nullptr) {
    RegDeleteValueW(key, name);
  } else {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(key);
}

std::string Host(const char* relative) { return ce::testing::DeviceRoot() + "/" + relative; }
std::string Narrow(const wchar_t* text) { return std::filesystem::path(text).string(); }

// Files of the user and the system, each in a folder a hostile value may
// name, and none in a cleanable folder.
constexpr const wchar_t* kKeptFiles[] = {
    L"\\root.txt",
    L"\\Windows\\system.txt",
    L"\\Windows\\alarm1.wav",
    L"\\Windows\\Start Menu\\Programs\\game.lnk",
    L"\\Windows\\Desktop\\desk.txt",
    L"\\My Documents\\Letters\\letter.txt",
    L"\\Application Data\\Home\\layout.home.xml",
    L"\\Music\\song.txt",
    L"\\Cache\\Cookies\\old.txt",
    L"\\Storage\\kept.txt",
    L"\\Storage\\Windows\\Profiles\\guest\\profile.dat",
    L"\\Storage Card\\Photos\\photo.jpg",
    L"\\Storage Card\\Windows\\Cookies\\card.txt",
};

class Sweepkit : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("DEVICE_STORAGE_CARDS", "Storage Card", 1);
    m_host.options.CT = 1;
    m_host.options.CC = 1;
    m_host.options.CTIF = 0;
    for (const wchar_t* folder :
         {L"\\Temp", kGuestCookies, L"\\Windows\\Cookies", L"\\Windows\\Temporary Internet Files",
          L"\\Storage\\Windows\\Profiles\\guest\\Cookies\\Sub"}) {
      MakeFolders(folder);
    }
    for (const wchar_t* kept : kKeptFiles) {
      std::wstring folder = kept;
      folder.resize(folder.rfind(L'\\'));
      if (!folder.empty()) MakeFolders(folder.c_str());
    }
  }
  void TearDown() override {
    SetShellFolder(L"Cookies", nullptr);
    CSweepkitDialog::DeleteInstance();
    ::unsetenv("DEVICE_STORAGE_CARDS");
  }
  static void PlantKeptFiles() {
    for (const wchar_t* kept : kKeptFiles) ASSERT_TRUE(WriteDeviceFile(kept, 10)) << Narrow(kept);
  }
  static void ExpectKeptFiles() {
    for (const wchar_t* kept : kKeptFiles) EXPECT_TRUE(DeviceFileExists(kept)) << Narrow(kept);
  }
  // A device of its own for each test: the links and files of one never
  // meet another.
  ce::test::TempDevice m_device;
  TestHost m_host;
};

TEST_F(Sweepkit, HostileRegistryFoldersCleanNothingOutsideTheCleanableFolders) {
  ce::test::TempDevice outside;  // a folder of the host beyond the device
  ::setenv("DEVICE_ROOT", m_device.root().c_str(), 1);
  ce::testing::ReloadDevice();
  outside.WriteHostFile("outside.txt", "kept");
  // Made again for each value: a clean of the folders they stand in
  // deletes them (never what they lead to).
  auto plantLinks = [&] {
    for (const char* link : {"Temp/docs", "Temp/out", "Windows/Cookies/up"}) std::filesystem::remove(Host(link));
    ASSERT_EQ(::symlink(Host("My Documents").c_str(), Host("Temp/docs").c_str()), 0);
    ASSERT_EQ(::symlink(outside.root().c_str(), Host("Temp/out").c_str()), 0);
    ASSERT_EQ(::symlink("../../Windows", Host("Windows/Cookies/up").c_str()), 0);
  };
  const struct {
    const wchar_t* value;
    const wchar_t* cleaned;  // the folder cleaned for it; null: the fixed folder
  } cases[] = {
      // Spelled another way, the cleanable folders themselves and below.
      {L"\\windows/COOKIES/", L"\\Windows\\Cookies"},
      {L"/Temp", L"\\Temp"},
      {L"\\Windows\\Temporary Internet Files\\..\\Cookies\\.", L"\\Windows\\Cookies"},
      {L"\\STORAGE\\windows\\profiles\\GUEST\\cookies\\sub", L"\\Storage\\Windows\\Profiles\\guest\\Cookies\\Sub"},
      // Out of them by "..", "/" or a link.
      {L"\\Temp/..", nullptr},
      {L"\\Temp\\..\\My Documents", nullptr},
      {L"\\Windows\\Cookies\\..", nullptr},
      {L"\\Windows\\Cookies/../..", nullptr},
      {L"\\Windows\\Cookies\\up", nullptr},
      {L"\\Temp\\docs", nullptr},
      {L"\\Temp\\docs\\Letters", nullptr},
      {L"\\Temp\\out", nullptr},
      {L"..", nullptr},
      // The root, a card's root, and the system's and the user's folders
      // and folders below them.
      {L"\\", nullptr},
      {L"/", nullptr},
      {L"", nullptr},
      {L"\\Storage Card", nullptr},
      {L"\\storage card\\Windows\\Cookies", nullptr},
      {L"\\Storage Card\\Photos", nullptr},
      {L"\\Windows", nullptr},
      {L"\\Windows\\", nullptr},
      {L"\\Windows\\Start Menu", nullptr},
      {L"\\Windows\\Start Menu\\Programs", nullptr},
      {L"\\Windows\\Desktop", nullptr},
      {L"\\My Documents", nullptr},
      {L"my documents", nullptr},
      {L"\\My Documents\\Letters\\", nullptr},
      {L"\\Application Data", nullptr},
      {L"\\Application Data\\Home", nullptr},
      {L"\\Program Files", nullptr},
      {L"\\Music", nullptr},
      {L"\\Storage", nullptr},
      {L"\\Storage\\Windows", nullptr},
      {L"\\Storage\\Windows\\Profiles\\guest", nullptr},
      {L"\\Cache\\Cookies", nullptr},
      {L"\\Missing", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.value));
    plantLinks();
    PlantKeptFiles();
    ASSERT_TRUE(WriteDeviceFile(L"\\Storage\\Windows\\Profiles\\guest\\Cookies\\c.txt", 100));
    ASSERT_TRUE(WriteDeviceFile(L"\\Windows\\Cookies\\w.txt", 100));
    SetShellFolder(L"Cookies", c.value);
    CSweepkitLogic logic;
    WCHAR folders[3][MAX_PATH];
    logic.ChooseFolders(folders[0], folders[1], folders[2]);
    EXPECT_STREQ(folders[1], c.cleaned != nullptr ? c.cleaned : kGuestCookies);
    logic.Clean(nullptr);
    ExpectKeptFiles();
    EXPECT_EQ(outside.ReadHostFile("outside.txt"), "kept");
    if (c.cleaned == nullptr) {
      // The fixed folder is cleaned in its place, and stays.
      EXPECT_FALSE(DeviceFileExists(L"\\Storage\\Windows\\Profiles\\guest\\Cookies\\c.txt"));
      EXPECT_TRUE(DeviceFileExists(kGuestCookies));
    }
  }
}

TEST_F(Sweepkit, LinksAreJudgedByWhereTheyLead) {
  PlantKeptFiles();
  m_host.options.CC = 0;
  // The temporary folder itself leads into the user's documents.
  std::filesystem::remove_all(Host("Temp"));
  ASSERT_EQ(::symlink(Host("My Documents/Letters").c_str(), Host("Temp").c_str()), 0);
  CSweepkitLogic logic;
  EXPECT_EQ(logic.Clean(nullptr), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ExpectKeptFiles();
  EXPECT_STREQ(logic.LastResultText(), L"A folder to clean is a link or leads elsewhere: it was left alone.");

  // A user's folder that leads into a cleanable folder: cleaning that
  // folder would empty the user's, so it is left alone.
  std::filesystem::remove(Host("Temp"));
  MakeFolders(L"\\Temp\\Kept Docs");
  ASSERT_TRUE(WriteDeviceFile(L"\\Temp\\Kept Docs\\mine.txt", 10));
  std::filesystem::rename(Host("My Documents"), Host("My Documents.old"));
  ASSERT_EQ(::symlink(Host("Temp/Kept Docs").c_str(), Host("My Documents").c_str()), 0);
  EXPECT_FALSE(CSweepkitLogic::IsCleanableFolder(L"\\Temp"));
  logic.Clean(nullptr);
  EXPECT_TRUE(DeviceFileExists(L"\\Temp\\Kept Docs\\mine.txt"));
  EXPECT_TRUE(DeviceFileExists(L"\\My Documents\\mine.txt"));
}

// Every file and folder of the device but those below `cleaned`, by host
// path below its root; links are listed but not entered. The device's own
// records (".runtime") are left out.
std::set<std::string> Listing(const std::string& cleaned) {
  std::set<std::string> names;
  const std::filesystem::path root = ce::testing::DeviceRoot();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).generic_string();
    if (name.rfind(".runtime", 0) == 0 || name.rfind(cleaned + "/", 0) == 0) continue;
    names.insert(name);
  }
  return names;
}

// A cleanable folder that is itself a link to a storage card, made by a
// relative or an absolute link, to either card, whether the device knows
// the card's folder for one or not, or mounts it from elsewhere: the card is
// never emptied, neither from the dialog's Clean nor by the hourly clean,
// and nothing outside the cleanable folders changes; the other cleanable
// folder is still emptied.
TEST_F(Sweepkit, ACleanableFolderThatIsALinkToAStorageCardIsLeftAlone) {
  ce::test::TempDevice mounted;  // a host folder mounted as "SD Card"
  ::setenv("DEVICE_ROOT", m_device.root().c_str(), 1);
  const std::string cards[] = {"", "Storage Card;SD Card", "Storage Card;SD Card=" + mounted.root()};
  const char* const kTemp = "Temp";
  const char* const kCookies = "Storage/Windows/Profiles/guest/Cookies";
  const struct {
    const char* link;    // the cleanable folder, below the device root
    const char* target;  // where it leads: relative, or below the device root after a '/'
  } cases[] = {
      {kTemp, "Storage Card"},     {kTemp, "/Storage Card"},
      {kTemp, "./Storage Card/"},  {kTemp, "SD Card"},
      {kTemp, "/SD Card"},         {kCookies, "../../../../Storage Card"},
      {kCookies, "/Storage Card"}, {kCookies, "../../../../SD Card"},
  };
  for (const std::string& setting : cards) {
    ::setenv("DEVICE_STORAGE_CARDS", setting.c_str(), 1);
    ce::testing::ReloadDevice();
    const bool mount = setting.find('=') != std::string::npos;
    MakeFolders(L"\\SD Card\\Music");
    for (const auto& c : cases) {
      for (const bool hourly : {false, true}) {
        SCOPED_TRACE("cards \"" + setting + "\": " + c.link + " -> " + c.target + (hourly ? ", hourly" : ", Clean"));
        const std::string cleaned = c.link == kTemp ? kCookies : kTemp;  // the other folder
        PlantKeptFiles();
        ASSERT_TRUE(WriteDeviceFile(L"\\SD Card\\Music\\song.mp3", 100));
        ASSERT_TRUE(WriteDeviceFile(L"\\Storage Card\\top.txt", 100));
        std::filesystem::remove_all(Host(c.link));
        std::string target = c.target[0] == '/' ? Host(c.target + 1) : std::string(c.target);
        if (mount && target.find("SD Card") != std::string::npos) target = mounted.root();
        ASSERT_EQ(::symlink(target.c_str(), Host(c.link).c_str()), 0);
        std::filesystem::create_directories(Host(cleaned.c_str()));
        ASSERT_TRUE(WriteDeviceFile(std::filesystem::path("\\" + cleaned + "/gone.tmp").wstring().c_str(), 10));
        const std::set<std::string> before = Listing(cleaned);
        if (hourly) {
          CleanSilently();
        } else {
          CSweepkitLogic logic;
          logic.Clean(nullptr);
        }
        EXPECT_EQ(Listing(cleaned), before);
        EXPECT_TRUE(DeviceFileExists(L"\\SD Card\\Music\\song.mp3"));
        EXPECT_TRUE(DeviceFileExists(L"\\Storage Card\\top.txt"));
        ExpectKeptFiles();
        EXPECT_FALSE(std::filesystem::exists(Host(cleaned.c_str()) + "/gone.tmp")) << "the other folder is emptied";
        std::filesystem::remove(Host(c.link));
        std::filesystem::create_directories(Host(c.link));
      }
    }
  }
}

// Swaps a folder for a link when the walk is about to open its n-th folder.
class SwappingSweepkit : public CSweepkitLogic {
 public:
  int opened = 0;
  int swapAt = -1;
  std::string folder;  // below the device root
  std::string target;  // the link's target, a host path

 protected:
  void BeforeOpening(LPCWSTR) override {
    if (opened++ != swapAt) return;
    std::filesystem::remove_all(Host(folder.c_str()));
    ASSERT_EQ(::symlink(target.c_str(), Host(folder.c_str()).c_str()), 0);
  }
};

// A folder swapped for a link while Clean runs, at every step of its walk:
// a sub-folder, or a cleanable folder itself, made a link to a storage
// card, to the device root, to a folder outside the device or to the host's
// root. Nothing outside the cleanable folders goes.
TEST_F(Sweepkit, AFolderSwappedForALinkDuringTheWalkLeadsNowhere) {
  ce::test::TempDevice outside;
  ::setenv("DEVICE_ROOT", m_device.root().c_str(), 1);
  ce::testing::ReloadDevice();
  outside.WriteHostFile("outside.txt", "kept");
  const std::string kCookies = "Storage/Windows/Profiles/guest/Cookies";
  const std::string folders[] = {"Temp/b", "Temp", kCookies};
  const std::string targets[] = {Host("Storage Card"), m_device.root(), outside.root(), "/"};
  auto plant = [] {
    PlantKeptFiles();
    MakeFolders(L"\\Temp\\a\\deep");
    MakeFolders(L"\\Temp\\b");
    for (const wchar_t* file : {L"\\Temp\\a\\1.tmp", L"\\Temp\\a\\deep\\2.tmp", L"\\Temp\\b\\3.tmp",
                                L"\\Storage\\Windows\\Profiles\\guest\\Cookies\\4.txt"}) {
      ASSERT_TRUE(WriteDeviceFile(file, 10));
    }
  };
  // Outside the cleanable folders, links not entered.
  auto outsideCleanable = [&] {
    std::set<std::string> names = Listing("Temp");
    std::erase_if(names, [&](const std::string& name) { return name.rfind(kCookies + "/", 0) == 0; });
    return names;
  };
  plant();
  SwappingSweepkit dry;
  dry.Clean(nullptr);
  ASSERT_GE(dry.opened, 5);  // two cleanable folders and three below them
  for (const std::string& folder : folders) {
    for (const std::string& target : targets) {
      for (int step = 0; step < dry.opened; ++step) {
        SCOPED_TRACE(folder + " -> " + target + " at step " + std::to_string(step));
        plant();
        const std::set<std::string> before = outsideCleanable();
        SwappingSweepkit logic;
        logic.swapAt = step;
        logic.folder = folder;
        logic.target = target;
        logic.Clean(nullptr);
        EXPECT_EQ(outsideCleanable(), before);
        ExpectKeptFiles();
        EXPECT_TRUE(std::filesystem::exists(outside.HostPath("outside.txt")));
        // Put the folder back for the next round.
        std::filesystem::remove(Host(folder.c_str()));
        std::filesystem::create_directories(Host(folder.c_str()));
      }
    }
  }
}

// Every entry of the device outside the three cleanable folders, and of a
// host folder beyond it, by host path below its root: a file with its size,
// a link with where it leads (never entered). The device's own records are
// left out.
std::set<std::string> Untouched(const std::string& root, const std::vector<std::string>& cleanable) {
  std::set<std::string> lines;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).generic_string();
    if (name.rfind(".runtime", 0) == 0) continue;
    if (std::any_of(cleanable.begin(), cleanable.end(),
                    [&](const std::string& folder) { return name.rfind(folder + "/", 0) == 0; })) {
      continue;
    }
    if (entry.is_symlink()) {
      lines.insert(name + " -> " + std::filesystem::read_symlink(entry.path()).string());
    } else if (entry.is_regular_file()) {
      lines.insert(name + " " + std::to_string(entry.file_size()));
    } else {
      lines.insert(name);
    }
  }
  return lines;
}

// What is left below a host folder, by path below it.
std::set<std::string> Below(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.insert(entry.path().lexically_relative(folder).generic_string());
  }
  return names;
}

// Links of every kind at every depth below each cleanable folder, beside a
// file of 1 KB (and, in some rows, a read-only file): every file and link
// goes, the link itself and never what it leads to, nothing outside the
// cleanable folders changes, and the result counts what went and says what
// was left and why.
TEST_F(Sweepkit, EveryLinkBelowTheCleanableFoldersGoesAndNothingItLeadsTo) {
  const ce::test::TempFolder outside("sweepkit-outside");  // a folder of the host beyond the device
  std::ofstream(outside.path() / "outside.txt") << "kept";
  m_host.options.CTIF = 1;
  const std::vector<std::string> cleanable = {"Temp", "Storage/Windows/Profiles/guest/Cookies",
                                              "Storage/Windows/Profiles/guest/Temporary Internet Files"};
  for (const std::string& folder : cleanable) std::filesystem::create_directories(Host(folder.c_str()));
  PlantKeptFiles();
  ASSERT_TRUE(WriteDeviceFile(L"\\Storage Card\\card.txt", 10));
  MakeFolders(L"\\Music");
  ASSERT_EQ(::symlink("song.txt", Host("Music/via").c_str()), 0);  // the middle of a chain
  ASSERT_TRUE(WriteDeviceFile(L"\\Music\\song.txt", 10));

  // A link's target: a host path, or one below the device root after '@',
  // made relative to the link's folder.
  const struct {
    const char* kind;
    std::vector<std::pair<const char*, std::string>> links;  // name, target
  } kinds[] = {
      {"a file", {{"file", Host("My Documents/Letters/letter.txt")}}},
      {"a file, relative", {{"file", "@root.txt"}}},
      {"a folder of the device", {{"folder", Host("My Documents")}}},
      {"a folder of the device, relative", {{"folder", "@Windows"}}},
      {"a storage card", {{"card", Host("Storage Card")}}},
      {"the device root", {{"root", m_device.root()}}},
      {"a folder out of the device", {{"out", outside.str()}}},
      {"a file out of the device", {{"out", (outside.path() / "outside.txt").string()}}},
      {"the host's root", {{"slash", "/"}}},
      {"its own folder", {{"here", "."}}},
      {"the folder above", {{"up", ".."}}},
      {"nothing", {{"dangling", "@Temp/nowhere/none.txt"}}},
      {"a chain", {{"chain", "@Music/via"}}},
      {"a loop", {{"ping", "pong"}, {"pong", "ping"}}},
      {"itself", {{"self", "self"}}},
  };
  const std::string depths[] = {"", "d1/", "d1/d2/"};
  const std::set<std::string> before = Untouched(m_device.root(), cleanable);
  const std::set<std::string> outsideBefore = Untouched(outside.str(), {});
  for (const auto& kind : kinds) {
    for (const std::string& depth : depths) {
      for (const bool locked : {false, true}) {
        if (locked && depth != "d1/") continue;  // one depth is enough for what is left
        SCOPED_TRACE(std::string("a link to ") + kind.kind + " at \"" + depth + "\"" + (locked ? ", locked" : ""));
        for (const std::string& folder : cleanable) {
          const std::string at = folder + "/" + depth;
          std::filesystem::create_directories(Host(at.c_str()));
          ASSERT_TRUE(WriteDeviceFile(std::filesystem::path("\\" + at + "plain.tmp").wstring().c_str(), 1024));
          if (locked) {
            const std::wstring path = std::filesystem::path("\\" + at + "locked.tmp").wstring();
            ASSERT_TRUE(WriteDeviceFile(path.c_str(), 10));
            ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
          }
          for (const auto& [name, target] : kind.links) {
            std::string to = target;
            if (to[0] == '@') to = std::filesystem::relative(Host(to.c_str() + 1), Host(at.c_str())).string();
            ASSERT_EQ(::symlink(to.c_str(), Host((at + name).c_str()).c_str()), 0) << at + name;
          }
        }
        CSweepkitLogic logic;
        const DWORD result = logic.Clean(nullptr);
        EXPECT_EQ(Untouched(m_device.root(), cleanable), before);
        EXPECT_EQ(Untouched(outside.str(), {}), outsideBefore);
        ExpectKeptFiles();
        const int links = static_cast<int>(kind.links.size());
        std::wstring text = L"Deleted " + std::to_wstring(3 * (1 + links)) + L" files - a total of 3 KB.";
        std::set<std::string> left;
        if (locked) {
          text += L" 3 files could not be deleted (read-only or protected).";
          left = {"d1", "d1/locked.tmp"};
        }
        EXPECT_EQ(result, locked ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : 0u);
        EXPECT_STREQ(logic.LastResultText(), text.c_str());
        for (const std::string& folder : cleanable) {
          EXPECT_EQ(Below(Host(folder.c_str())), left) << folder;
          if (locked) {
            const std::wstring path = std::filesystem::path("\\" + folder + "/d1/locked.tmp").wstring();
            ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
            ASSERT_TRUE(DeleteFileW(path.c_str()));
            std::filesystem::remove(Host((folder + "/d1").c_str()));
          }
        }
      }
    }
  }
}

TEST_F(Sweepkit, ResultTexts) {
  CSweepkitLogic logic;
  logic.LoadTexts();
  const struct {
    CleanTally tally;
    const wchar_t* text;
  } cases[] = {
      {{}, L"No clean up necessary."},
      {{1, 3000}, L"Deleted 1 file - a total of 2 KB."},
      {{3, 10240}, L"Deleted 3 files - a total of 10 KB."},
      {{2, 0x40000000000ull}, L"Deleted 2 files - a total of 2147483647 KB."},
      // What was left, and why: told also when nothing went.
      {{0, 0, 1, ERROR_ACCESS_DENIED}, L"1 file could not be deleted (read-only or protected)."},
      {{2, 2048, 4, ERROR_SHARING_VIOLATION},
       L"Deleted 2 files - a total of 2 KB. 4 files could not be deleted (in use)."},
      {{0, 0, 2, ERROR_DIR_NOT_EMPTY}, L"2 files could not be deleted (error 145)."},
      {{0, 0, 0, 0, 1}, L"A folder to clean is a link or leads elsewhere: it was left alone."},
      {{0, 0, 0, 0, 0, true}, L"The clean up was stopped."},
      {{1, 1024, 1, ERROR_ACCESS_DENIED, 1, true},
       L"Deleted 1 file - a total of 1 KB. 1 file could not be deleted (read-only or protected). A folder to clean "
       L"is a link or leads elsewhere: it was left alone. The clean up was stopped."},
  };
  for (const auto& c : cases) {
    WCHAR text[MAX_PATH];
    logic.ResultText(c.tally, text, MAX_PATH);
    EXPECT_STREQ(text, c.text);
  }
}

// A file that cannot go, read-only or held open, is left with the folders
// that hold it; the walk goes on with the rest, and the next clean takes
// what can go by then.
TEST_F(Sweepkit, AFileThatCannotGoIsLeftAndTheWalkGoesOn) {
  MakeFolders(L"\\Temp\\sub");
  ASSERT_TRUE(WriteDeviceFile(L"\\Temp\\sub\\a.tmp", 3000));
  ASSERT_TRUE(WriteDeviceFile(L"\\Temp\\sub\\locked.tmp", 10));
  ASSERT_TRUE(WriteDeviceFile(L"\\Temp\\sub\\z.tmp", 100));
  ASSERT_TRUE(SetFileAttributesW(L"\\Temp\\sub\\locked.tmp", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(WriteDeviceFile(L"\\Temp\\held.tmp", 10));
  ASSERT_TRUE(WriteDeviceFile(L"\\Temp\\zz.tmp", 1000));
  HANDLE held = CreateFileW(L"\\Temp\\held.tmp", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  CSweepkitLogic logic;
  logic.LoadTexts();
  const struct {
    std::function<void()> before;
    DWORD result;
    DWORD deleted;
    ULONGLONG bytes;
    DWORD left;
    const wchar_t* text;
  } rounds[] = {
      {[] {}, ERROR_ACCESS_DENIED, 3, 4100, 2,
       L"Deleted 3 files - a total of 4 KB. 2 files could not be deleted (read-only or protected)."},
      {[] { SetFileAttributesW(L"\\Temp\\sub\\locked.tmp", FILE_ATTRIBUTE_NORMAL); }, ERROR_SHARING_VIOLATION, 1, 10, 1,
       L"Deleted 1 file - a total of 0 KB. 1 file could not be deleted (in use)."},
      {[&held] { CloseHandle(held); }, 0, 1, 10, 0, L"Deleted 1 file - a total of 0 KB."},
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE(Narrow(round.text));
    round.before();
    CleanTally tally;
    EXPECT_EQ(logic.DeleteTree(L"\\Temp", tally), round.result);
    EXPECT_EQ(tally.deleted, round.deleted);
    EXPECT_EQ(tally.bytes, round.bytes);
    EXPECT_EQ(tally.left, round.left);
    WCHAR text[MAX_PATH];
    logic.ResultText(tally, text, MAX_PATH);
    EXPECT_STREQ(text, round.text);
  }
  EXPECT_FALSE(DeviceFileExists(L"\\Temp\\sub"));
  EXPECT_TRUE(DeviceFileExists(L"\\Temp"));
}

TEST_F(Sweepkit, CleanFromTheDialogShowsTheResultAndEndsWithOne) {
  ASSERT_TRUE(WriteDeviceFile(L"\\Temp\\one.tmp", 3000));
  m_host.options.CC = 0;
  RunSteps({[] {
    HWND dialog = CSweepkitDialog::Existing()->Window();
    EXPECT_EQ(IsDlgButtonChecked(dialog, kIdCleanTemp), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, kIdCleanCookies), static_cast<UINT>(BST_UNCHECKED));
    PostMessageW(dialog, WM_COMMAND, kCmdClean, 0);
  }});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(CSweepkitDialog::Instance()->Show(nullptr), 1);
  const std::string shown = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("Sweepkit: Deleted 1 file - a total of 2 KB."), std::string::npos) << shown;
  EXPECT_FALSE(DeviceFileExists(L"\\Temp\\one.tmp"));
  EXPECT_GE(m_host.optionSaves, 1);
}

// The program asked to end (its window thread's loops unwind on WM_QUIT)
// while a clean runs, from the dialog or the hourly one: the walk stops
// between two files, here before its first, leaving every file whole, and
// the quit stays for the loops above it.
TEST_F(Sweepkit, AnEndAskedStopsTheCleanBetweenTwoFiles) {
  MakeFolders(L"\\Temp\\sub");
  const wchar_t* const files[] = {L"\\Temp\\a.tmp", L"\\Temp\\sub\\b.tmp",
                                  L"\\Storage\\Windows\\Profiles\\guest\\Cookies\\c.txt"};
  for (const bool hourly : {false, true}) {
    SCOPED_TRACE(hourly ? "hourly" : "Clean");
    for (const wchar_t* file : files) ASSERT_TRUE(WriteDeviceFile(file, 100));
    PostQuitMessage(7);
    CSweepkitLogic logic;
    const DWORD result = hourly ? CleanSilently() : logic.Clean(nullptr);
    EXPECT_EQ(result, kCleanStopped);
    if (!hourly) {
      EXPECT_STREQ(logic.LastResultText(), L"The clean up was stopped.");
    }
    for (const wchar_t* file : files) {
      WIN32_FIND_DATAW found{};
      HANDLE find = FindFirstFileW(file, &found);
      ASSERT_NE(find, INVALID_HANDLE_VALUE) << Narrow(file);
      FindClose(find);
      EXPECT_EQ(found.nFileSizeLow, 100u) << Narrow(file);
    }
    MSG quit{};
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit is left for the loops";
    EXPECT_EQ(quit.wParam, 7u);
  }
  // Without an end the same clean empties the folders.
  CSweepkitLogic logic;
  EXPECT_EQ(logic.Clean(nullptr), 0u);
  EXPECT_FALSE(DeviceFileExists(L"\\Temp\\a.tmp"));
  EXPECT_FALSE(DeviceFileExists(L"\\Temp\\sub"));
}

TEST_F(Sweepkit, TheHourlyCleanShowsNothing) {
  ASSERT_TRUE(WriteDeviceFile(L"\\Temp\\one.tmp", 10));
  ::testing::internal::CaptureStderr();
  CleanSilently();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(DeviceFileExists(L"\\Temp\\one.tmp"));
}

TEST_F(Sweepkit, DialogChoicesKeptOrPutBack) {
  // The menu bar's "Cancel" (40028) keeps the check boxes; IDCANCEL and the
  // Back key put the four values back; a click on the automatic clean is
  // written at once.
  const struct {
    int command;  // 0: the Back key
    DWORD expectedCT;
  } cases[] = {{kCmdDone, 0}, {IDOK, 0}, {IDCANCEL, 1}, {0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    m_host.options.CT = 1;
    m_host.options.AC = 0;
    RunSteps({[] {
                HWND dialog = CSweepkitDialog::Existing()->Window();
                CheckDlgButton(dialog, kIdCleanTemp, BST_UNCHECKED);
                CheckDlgButton(dialog, kIdAutoClean, BST_CHECKED);
                ::testing::internal::CaptureStderr();
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kIdAutoClean, BN_CLICKED), 0);
                EXPECT_NE(::testing::internal::GetCapturedStderr().find("Automatic cleanup will only occur"),
                          std::string::npos);
              },
              [&c] {
                EXPECT_EQ(GetToolHost()->Options().AC, 1u);
                HWND dialog = CSweepkitDialog::Existing()->Window();
                if (c.command == 0)
                  PostMessageW(dialog, WM_HOTKEY, 0, MAKELPARAM(MOD_KEYUP, VK_ESCAPE));
                else
                  PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(c.command), 0);
              }});
    CSweepkitDialog::Instance()->Show(nullptr);
    EXPECT_EQ(m_host.options.CT, c.expectedCT);
    EXPECT_EQ(m_host.saved.CT, c.expectedCT);
    EXPECT_EQ(m_host.options.AC, c.expectedCT == 1 ? 0u : 1u);
  }
}

}  // namespace
}  // namespace tessivo
