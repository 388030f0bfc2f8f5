#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "ce/winbase.h"
#include "kernel/device.h"
#include "scoped_setting.h"
#include "temp_device.h"

namespace {

using ce::test::ScopedSetting;
using ce::test::TempDevice;

struct Found {
  std::wstring name;
  DWORD attributes;
  DWORD size;
};

// Every entry a search lists, in order; the search's closing error in *error.
std::vector<Found> Search(const wchar_t* pattern, DWORD* error = nullptr) {
  std::vector<Found> found;
  WIN32_FIND_DATAW data{};
  SetLastError(0);
  HANDLE find = FindFirstFileW(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return found;
  }
  do {
    found.push_back({data.cFileName, data.dwFileAttributes, data.nFileSizeLow});
  } while (FindNextFileW(find, &data));
  if (error) *error = GetLastError();
  EXPECT_TRUE(FindClose(find));
  return found;
}

std::vector<std::wstring> Names(const std::vector<Found>& found) {
  std::vector<std::wstring> names;
  for (const Found& f : found) names.push_back(f.name);
  return names;
}

class Find : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.wav", "B.WAV", "ab.wav", "readme", "c.txt"}) {
      device.WriteHostFile(std::string("My Documents/Rec/") + name, name);
    }
    ::mkdir(device.HostPath("My Documents/Rec/Sub").c_str(), 0777);
  }
  TempDevice device;
};

TEST_F(Find, WildcardsMatchIgnoringCase) {
  using V = std::vector<std::wstring>;
  const struct {
    const wchar_t* mask;
    V names;
  } cases[] = {
      {L"*", V{L"a.wav", L"ab.wav", L"B.WAV", L"c.txt", L"readme", L"Sub"}},
      {L"*.*", V{L"a.wav", L"ab.wav", L"B.WAV", L"c.txt", L"readme", L"Sub"}},
      {L"*.WAV", V{L"a.wav", L"ab.wav", L"B.WAV"}},
      {L"?.wav", V{L"a.wav", L"B.WAV"}},
      {L"A*", V{L"a.wav", L"ab.wav"}},
      {L"*e", V{L"readme"}},
      {L"README", V{L"readme"}},
      {L"r?a*m?", V{L"readme"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask " << std::string(c.mask, c.mask + std::wcslen(c.mask)));
    DWORD error = 0;
    const std::wstring pattern = std::wstring(L"\\my documents\\REC\\") + c.mask;
    EXPECT_EQ(Names(Search(pattern.c_str(), &error)), c.names);
    EXPECT_EQ(error, ERROR_NO_MORE_FILES);
  }
}

TEST_F(Find, NothingFoundAndBadCalls) {
  for (const wchar_t* pattern : {L"\\My Documents\\Rec\\*.mp3", L"\\My Documents\\Missing\\*", L"\\Missing\\Deeper\\*",
                                 L"\\My Documents\\Rec\\a.wav\\*", L"\\My Documents\\Rec\\"}) {
    DWORD error = 0;
    EXPECT_TRUE(Search(pattern, &error).empty());
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  }
  SetLastError(0);
  EXPECT_EQ(FindFirstFileW(L"\\*", nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  WIN32_FIND_DATAW data{};
  SetLastError(0);
  EXPECT_EQ(FindFirstFileW(L"\\..\\*", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  HANDLE find = FindFirstFileW(L"\\My Documents\\Rec\\*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(FindClose(find));
  SetLastError(0);
  EXPECT_FALSE(FindNextFileW(find, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  SetLastError(0);
  EXPECT_FALSE(FindClose(find));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE file = CreateFileW(L"\\My Documents\\Rec\\a.wav", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(FindClose(file)) << "a file handle is not a search";
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(Find, EntriesCarryAttributesSizesAndTimes) {
  const std::vector<Found> found = Search(L"\\My Documents\\Rec\\*");
  ASSERT_EQ(found.size(), 6u);
  EXPECT_EQ(found[0].attributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(found[0].size, 5u);  // "a.wav" holds its own name
  EXPECT_EQ(found[5].attributes, FILE_ATTRIBUTE_DIRECTORY) << "a plain folder is exactly the directory bit";

  HANDLE file = CreateFileW(L"\\My Documents\\Rec\\c.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  const FILETIME created{1000u, 0x01D00000u};
  ASSERT_TRUE(SetFileTime(file, &created, nullptr, nullptr));
  CloseHandle(file);
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(L"\\My Documents\\Rec\\C.TXT", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, L"c.txt");
  EXPECT_EQ(data.ftCreationTime.dwLowDateTime, created.dwLowDateTime);
  EXPECT_EQ(data.ftCreationTime.dwHighDateTime, created.dwHighDateTime);
  FindClose(find);
}

TEST_F(Find, RootListsCardsAsTemporaryFoldersAndHidesTheDevicesOwnFiles) {
  TempDevice elsewhere;  // a host folder mounted as a card
  ::setenv("DEVICE_ROOT", device.root().c_str(), 1);
  ce::device::Reset();
  ScopedSetting cards("DEVICE_STORAGE_CARDS", "Storage Card; SD Card=" + elsewhere.root());
  device.WriteHostFile("device.conf", "# settings\n");
  elsewhere.WriteHostFile("song.mp3", "x");

  const std::vector<Found> found = Search(L"\\*");
  std::vector<std::wstring> names = Names(found);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Application Data", L"My Documents", L"Program Files", L"SD Card",
                                              L"Storage Card", L"Windows"}));
  for (const Found& f : found) {
    const bool card = f.name == L"SD Card" || f.name == L"Storage Card";
    EXPECT_EQ(f.attributes, card ? FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY : FILE_ATTRIBUTE_DIRECTORY);
  }
  EXPECT_EQ(Names(Search(L"\\SD Card\\*")), std::vector<std::wstring>{L"song.mp3"});
}

// A link is listed with what it says of itself: its own time, a size of 0,
// the link mark (with the folder mark for a folder it stands for), never
// its target's size, dates or attributes, whether the target lies outside
// the device, nowhere, or inside it; by a search of a path, by a search of
// an open folder and by the attribute calls where they reach the link.
TEST_F(Find, ALinkTellsWhatItIsItselfNeverItsTarget) {
  TempDevice outside;  // another folder on the host
  ::setenv("DEVICE_ROOT", device.root().c_str(), 1);
  ce::device::Reset();
  outside.WriteHostFile("target.wav", std::string(5000, 'o'));
  device.WriteHostFile("My Documents/inside.wav", std::string(4000, 'i'));
  const struct {
    const char* name;
    std::string target;
    DWORD attributes;
  } links[] = {
      {"out.wav", outside.HostPath("target.wav"), FILE_ATTRIBUTE_REPARSE_POINT},
      {"dangling.wav", device.HostPath("My Documents/gone.wav"), FILE_ATTRIBUTE_REPARSE_POINT},
      {"in.wav", device.HostPath("My Documents/inside.wav"), FILE_ATTRIBUTE_REPARSE_POINT},
      {"sub", device.HostPath("My Documents/Rec/Sub"), FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY},
  };
  // The targets from 2001, each link from 2011.
  const timespec target_time[2] = {{978307200, 0}, {978307200, 0}};
  const timespec link_time[2] = {{1293840000, 0}, {1293840000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, outside.HostPath("target.wav").c_str(), target_time, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, device.HostPath("My Documents/inside.wav").c_str(), target_time, 0), 0);
  const std::string folder = device.HostPath("My Documents/Links");
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  for (const auto& link : links) {
    const std::string at = folder + "/" + link.name;
    ASSERT_EQ(::symlink(link.target.c_str(), at.c_str()), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, at.c_str(), link_time, AT_SYMLINK_NOFOLLOW), 0);
  }
  // 2011-01-01 as a FILETIME: 100 ns units since 1601.
  const std::uint64_t link_filetime = (1293840000ull + 11644473600ull) * 10000000ull;
  const auto seen = [&](const WIN32_FIND_DATAW& data, const char* name, DWORD attributes, const char* how) {
    SCOPED_TRACE(std::string(name) + " by " + how);
    EXPECT_EQ(data.dwFileAttributes, attributes);
    EXPECT_EQ(data.nFileSizeLow, 0u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    const std::uint64_t written =
        (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    EXPECT_EQ(written, link_filetime);
  };
  for (const auto& link : links) {
    const std::wstring path = L"\\My Documents\\Links\\" + std::wstring(link.name, link.name + std::strlen(link.name));
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(path.c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE) << link.name;
    FindClose(find);
    seen(data, link.name, link.attributes, "a search");
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
      WIN32_FIND_DATAW same{};
      same.dwFileAttributes = attributes.dwFileAttributes;
      same.ftLastWriteTime = attributes.ftLastWriteTime;
      same.nFileSizeLow = attributes.nFileSizeLow;
      same.nFileSizeHigh = attributes.nFileSizeHigh;
      seen(same, link.name, link.attributes, "its attributes");
      EXPECT_EQ(GetFileAttributesW(path.c_str()), link.attributes) << link.name;
    }
  }
  // The open folder's search never follows a link: the mark alone.
  HANDLE opened = OpenFolderW(L"\\My Documents\\Links");
  ASSERT_NE(opened, nullptr);
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileInW(opened, &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  int listed = 0;
  do {
    seen(data, "a link", FILE_ATTRIBUTE_REPARSE_POINT, "a search of its folder");
    ++listed;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  CloseHandle(opened);
  EXPECT_EQ(listed, 4);
}

// Every entry of a folder is listed under a name that leads back to it, and
// is deleted and renamed as itself: a link wherever it leads (never what it
// leads to), a FIFO, and a host name that is no valid UTF-8 text or holds
// characters the device refuses (shown with each such byte as a character
// of its own, U+F700 plus the byte, and a name whose text reads as such
// characters escaped alike, so the two never meet). A link never leaves its
// folder, where it could lead nowhere.
TEST_F(Find, EveryEntryIsListedDeletedAndRenamedAsItself) {
  TempDevice outside;  // another folder on the host
  ::setenv("DEVICE_ROOT", device.root().c_str(), 1);
  ce::device::Reset();
  outside.WriteHostFile("target.wav", "outside");
  device.WriteHostFile("My Documents/inside.wav", "inside");
  const std::string folder = device.HostPath("My Documents/Rec/");
  const struct {
    std::string host;
    std::wstring device;
    std::function<bool(const std::string&)> make;
    DWORD attributes;
    bool link;
  } rows[] = {
      {"out.wav", L"out.wav",
       [&](const std::string& at) { return ::symlink(outside.HostPath("target.wav").c_str(), at.c_str()) == 0; },
       FILE_ATTRIBUTE_REPARSE_POINT, true},
      {"dangling.wav", L"dangling.wav", [&](const std::string& at) { return ::symlink("gone.wav", at.c_str()) == 0; },
       FILE_ATTRIBUTE_REPARSE_POINT, true},
      {"in.wav", L"in.wav", [&](const std::string& at) { return ::symlink("../inside.wav", at.c_str()) == 0; },
       FILE_ATTRIBUTE_REPARSE_POINT, true},
      {"fifo.wav", L"fifo.wav", [](const std::string& at) { return ::mkfifo(at.c_str(), 0644) == 0; },
       FILE_ATTRIBUTE_HOST_SPECIAL, false},
      {"bad\xFF\xC3.wav", L"bad\xF7FF\xF7C3.wav",
       [](const std::string& at) { return static_cast<bool>(std::ofstream(at) << "bytes"); }, FILE_ATTRIBUTE_NORMAL,
       false},
      // Characters the device refuses in names, a control character too.
      {"a:b*c\x01.wav",
       L"a\xF73A"
       L"b\xF72A"
       L"c\xF701.wav",
       [](const std::string& at) { return static_cast<bool>(std::ofstream(at) << "bytes"); }, FILE_ATTRIBUTE_NORMAL,
       false},
      // Valid text of the escape characters themselves (U+F7FF).
      {"esc\xEF\x9F\xBF.wav", L"esc\xF7EF\xF79F\xF7BF.wav",
       [](const std::string& at) { return static_cast<bool>(std::ofstream(at) << "bytes"); }, FILE_ATTRIBUTE_NORMAL,
       false},
  };
  // What the host holds at a place: its kind and, for a link, where it leads.
  const auto host_entry = [](const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::string("nothing");
    std::string what = std::to_string(st.st_mode & S_IFMT);
    char target[4096];
    const ssize_t n = S_ISLNK(st.st_mode) ? ::readlink(path.c_str(), target, sizeof target) : 0;
    if (n > 0) what += " -> " + std::string(target, static_cast<std::size_t>(n));
    return what;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.host);
    const std::string host = folder + row.host;
    ASSERT_TRUE(row.make(host));
    const std::string kind = host_entry(host);
    const std::wstring path = L"\\My Documents\\Rec\\" + row.device;

    const std::vector<Found> found = Search((L"\\My Documents\\Rec\\" + row.device.substr(0, 3) + L"*").c_str());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, row.device);
    EXPECT_EQ(found[0].attributes, row.attributes);

    // Renamed in its folder and back, as itself.
    EXPECT_TRUE(MoveFileW(path.c_str(), L"\\My Documents\\Rec\\renamed.wav"));
    EXPECT_EQ(host_entry(folder + "renamed.wav"), kind);
    EXPECT_TRUE(MoveFileW(L"\\My Documents\\Rec\\renamed.wav", path.c_str()));
    EXPECT_EQ(host_entry(host), kind);
    // Elsewhere a link is refused and stays; anything else goes and comes back.
    const BOOL moved = MoveFileW(path.c_str(), (L"\\My Documents\\" + row.device).c_str());
    if (row.link) {
      EXPECT_FALSE(moved);
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
      EXPECT_EQ(host_entry(host), kind);
    } else {
      EXPECT_TRUE(moved);
      EXPECT_EQ(host_entry(device.HostPath("My Documents/" + row.host)), kind);
      EXPECT_TRUE(MoveFileW((L"\\My Documents\\" + row.device).c_str(), path.c_str()));
    }

    EXPECT_TRUE(DeleteFileW(path.c_str()));
    EXPECT_EQ(host_entry(host), "nothing");
  }
  EXPECT_EQ(host_entry(outside.HostPath("target.wav")), std::to_string(S_IFREG));
  EXPECT_EQ(host_entry(device.HostPath("My Documents/inside.wav")), std::to_string(S_IFREG));
  // The characters that would stand for a NUL or a '/' are plain text: no
  // device name reaches another folder through them.
  const HANDLE made = CreateFileW(L"\\My Documents\\Rec\\x\xF72Fy\xF700.wav", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  EXPECT_EQ(host_entry(folder + "x\xEF\x9C\xAFy\xEF\x9C\x80.wav"), std::to_string(S_IFREG));
  EXPECT_EQ(Names(Search(L"\\My Documents\\Rec\\x*")), std::vector<std::wstring>{L"x\xF72Fy\xF700.wav"});
}

}  // namespace
