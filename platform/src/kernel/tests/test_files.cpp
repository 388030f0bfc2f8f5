/*
 * Tests of the kernel's file layer, driven through its Win32-style calls against a TempDevice
 * whose root is a host folder. Each test lays out files on the host or through the API, calls
 * CreateFileW, MoveFileW, folder-handle calls and the like, and checks the result, the last error
 * and often the host tree underneath. The Files fixture holds the device and small helpers to
 * open, write, read a whole file, and run a call that might block on a FIFO. ProgramFolders
 * extends it with a host folder mounted under Program Files; that folder is snapshotted in SetUp
 * and must be unchanged in TearDown. Device settings come from environment variables, some through
 * ScopedSetting and some set and reset by hand.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "ce/winbase.h"
#include "ce/strconv.h"
#include "kernel/device.h"
#include "kernel/work_files.h"
#include "scoped_setting.h"
#include "temp_device.h"
#include "temp_folder.h"

namespace {

using ce::test::ScopedSetting;
using ce::test::TempDevice;

// Each test gets a fresh TempDevice. The static helpers go through the device API alone, while the
// non-static ones inspect the host folders behind it.
class Files : public ::testing::Test {
 protected:
  TempDevice device;

  // Passes no security attributes or template, and share defaults to 0. A handle opened without a
  // share argument therefore shuts out every other opener until it is closed.
  static HANDLE Open(const wchar_t* path, DWORD access, DWORD disposition, DWORD share = 0) {
    return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  // True only when the call succeeds and every byte was written; a short write counts as a
  // failure.
  static bool Write(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }
  // Reads at most 4096 bytes. "<missing>" stands for any failed open, not only an absent file.
  // Sharing reading lets it work beside reader handles the test still holds.
  static std::string ReadAll(const wchar_t* path) {
    HANDLE file = Open(path, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string text(4096, '\0');
    DWORD got = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
    CloseHandle(file);
    // Trims the buffer to the bytes actually read. A failed ReadFile leaves got at 0 and yields an
    // empty string.
    text.resize(got);
    return text;
  }
  static bool WriteNew(const wchar_t* path, const std::string& bytes) {
    // CREATE_ALWAYS replaces any existing contents.
    HANDLE file = Open(path, GENERIC_WRITE, CREATE_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = Write(file, bytes);
    CloseHandle(file);
    return ok;
  }
  // Runs `call` (false: it failed) on a thread of its own and gives the
  // error it left, or "opened" when it did not fail. Should it block on the
  // FIFO at `fifo` after all, the FIFO's other end is opened so the test
  // fails instead of hanging.
  static std::string ErrorOf(const std::function<bool()>& call, const std::string& fifo) {
    // The call runs on its own thread so this one can time it out. The reference captures stay
    // valid because the future is waited on before the function returns.
    auto result = std::async(std::launch::async, [&] {
      SetLastError(0);
      return call() ? std::string("opened") : std::to_string(GetLastError());
    });
    if (result.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
      // Opening read-write and non-blocking gets the FIFO's other end without waiting for a peer,
      // which lets a blocked open return. Waiting on the result afterwards keeps `call` alive
      // until the thread is done.
      const int peer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      result.wait();
      ::close(peer);
      return "blocked";
    }
    return result.get();
  }
  static bool OpenAndClose(const wchar_t* path, DWORD access, DWORD disposition) {
    // Shares reading and writing so the helper does not collide with its own earlier opens.
    HANDLE file = Open(path, access, disposition, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
  }
  // Whether /dev/shm, where the tests put a card that moves must copy to,
  // lies on another host file system than the device.
  bool ShmIsAnotherFileSystem() const {
    struct stat here {};
    struct stat shm {};
    // Different st_dev values mean different host file systems. If either stat fails the answer is
    // false, and the callers skip.
    return ::stat(device.root().c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev;
  }
  bool HostExists(const std::string& relative) const {
    struct stat st {};
    // lstat does not follow a final link, so a link counts as existing even when it leads nowhere.
    return ::lstat(device.HostPath(relative).c_str(), &st) == 0;
  }
};

TEST_F(Files, NamesResolveIgnoringCaseAndNewNamesKeepTheirCase) {
  device.WriteHostFile("My Documents/Song.WAV", "abc");
  // Lookup ignores letter case: any spelling reaches the one host file.
  EXPECT_EQ(ReadAll(L"\\my documents\\SONG.wav"), "abc");
  EXPECT_EQ(ReadAll(L"My Documents/song.wav"), "abc") << "relative paths start at the root; '/' separates too";
  // "." and ".." are resolved in the text: x does not exist, yet "x\.." cancels out.
  EXPECT_EQ(ReadAll(L"\\My Documents\\.\\x\\..\\Song.wav"), "abc");

  ASSERT_TRUE(WriteNew(L"\\MY DOCUMENTS\\NewFile.TXT", "x"));
  EXPECT_TRUE(HostExists("My Documents/NewFile.TXT")) << "a new file keeps its case in an existing folder";
  // The existing host folder keeps its case; no second "MY DOCUMENTS" folder is made.
  EXPECT_FALSE(HostExists("MY DOCUMENTS"));
  ASSERT_TRUE(WriteNew(L"\\my documents\\newfile.txt", "yz"));
  // CREATE_ALWAYS under a name that differs only in case reuses the existing host entry.
  EXPECT_EQ(device.ReadHostFile("My Documents/NewFile.TXT"), "yz") << "the existing entry is replaced, not doubled";

  // Letters beyond ASCII fold too, without the host's locale.
  ASSERT_TRUE(WriteNew(L"\\My Documents\\\u00C4rger \u0152uvre.txt", "u"));
  // Upper- and lower-case Ä and Œ must match.
  EXPECT_EQ(ReadAll(L"\\my documents\\\u00E4RGER \u0153UVRE.TXT"), "u");
}

TEST_F(Files, PathsThatWouldLeaveTheDeviceOrAreMalformedFail) {
  // A backslash plus MAX_PATH letters is one character over the limit for a whole path.
  const std::wstring longPath = L"\\" + std::wstring(MAX_PATH, L'a');
  const std::wstring longName = L"\\" + std::wstring(256, L'a');  // a path that fits, a name that does not
  // Null is a bad parameter and empty an unknown path. Climbing above the root, or touching the
  // root's reserved .runtime and device.conf, is denied. A drive letter or a wildcard is a bad
  // name.
  const struct {
    const wchar_t* path;
    DWORD error;
  } cases[] = {
      {nullptr, ERROR_INVALID_PARAMETER},
      {L"", ERROR_PATH_NOT_FOUND},
      {L"\\..\\escape.txt", ERROR_ACCESS_DENIED},
      {L"\\My Documents\\..\\..\\escape.txt", ERROR_ACCESS_DENIED},
      {L"..\\escape.txt", ERROR_ACCESS_DENIED},
      {longPath.c_str(), ERROR_FILENAME_EXCED_RANGE},
      {longName.c_str(), ERROR_FILENAME_EXCED_RANGE},
      {L"\\C:\\x.txt", ERROR_INVALID_NAME},
      {L"\\a*b.txt", ERROR_INVALID_NAME},
      {L"\\No Such Folder\\x.txt", ERROR_PATH_NOT_FOUND},
      {L"\\.runtime\\x.txt", ERROR_ACCESS_DENIED},
      {L"\\device.conf", ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    // Labels each failure with its path; the wide path is narrowed through std::filesystem::path.
    SCOPED_TRACE(c.path ? std::filesystem::path(c.path).string() : "null");
    SetLastError(0);
    // OPEN_ALWAYS would create the file had the path resolved, so a failure shows nothing was
    // made.
    EXPECT_EQ(Open(c.path, GENERIC_WRITE, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // No escape.txt appeared on the host beside the device root.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(device.root()).parent_path() / "escape.txt"));
  // An absolute host path is a device path like any other: it stays inside.
  ASSERT_TRUE(CreateDirectoryW(L"/tmp", nullptr));
  ASSERT_TRUE(WriteNew(L"/tmp/inside.txt", "in"));
  EXPECT_TRUE(HostExists("tmp/inside.txt"));
}

TEST_F(Files, SymbolicLinksAreFollowedOnlyInsideTheDevice) {
  TempDevice outside;  // another folder on the host
  outside.WriteHostFile("secret.txt", "secret");
  ::setenv("DEVICE_ROOT", device.root().c_str(), 1);
  ce::device::Reset();
  std::filesystem::create_directories(device.HostPath("My Documents"));
  // An absolute link to a folder outside the device.
  ASSERT_EQ(::symlink(outside.root().c_str(), device.HostPath("My Documents/out").c_str()), 0);
  // An absolute link to a folder inside it.
  ASSERT_EQ(::symlink(device.HostPath("Windows").c_str(), device.HostPath("My Documents/win").c_str()), 0);
  device.WriteHostFile("Windows/inside.txt", "inside");

  SetLastError(0);
  // Reading through the outside link is refused.
  EXPECT_EQ(Open(L"\\My Documents\\out\\secret.txt", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Creating through it fails too, and nothing appears in the outside folder.
  EXPECT_EQ(Open(L"\\My Documents\\out\\new.txt", GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(std::filesystem::exists(outside.HostPath("new.txt")));
  // A link that stays inside the device is followed.
  EXPECT_EQ(ReadAll(L"\\My Documents\\win\\inside.txt"), "inside");
  // A followed link says so, by its attributes and in a search.
  EXPECT_EQ(GetFileAttributesW(L"\\My Documents\\win"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  // Only the link's own entry is marked as a reparse point; a file reached through it is not.
  EXPECT_EQ(GetFileAttributesW(L"\\My Documents\\win\\inside.txt") & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  WIN32_FIND_DATAW found{};
  // "w*" matches only the "win" link, since Windows lies at the root, not in My Documents.
  HANDLE find = FindFirstFileW(L"\\My Documents\\w*", &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(found.cFileName, L"win");
  EXPECT_EQ(found.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  FindClose(find);
}

// Folder handles reach the folder they were opened on and entries in it
// alone: a folder's name swapped for a link after it was opened, or an
// entry swapped for one before it is opened or deleted, never leads a walk
// elsewhere; a link is deleted itself, never what it leads to.
TEST_F(Files, FolderHandlesNeverFollowALink) {
  device.WriteHostFile("Temp/a/one.txt", "1");
  device.WriteHostFile("Temp/b/two.txt", "2");
  device.WriteHostFile("Storage Card/card.txt", "card");
  device.WriteHostFile("My Documents/mine.txt", "mine");
  // Docs is a link at the root leading to My Documents.
  ASSERT_EQ(::symlink(device.HostPath("My Documents").c_str(), device.HostPath("Docs").c_str()), 0);

  // A path with a link on its way is refused, as is a file.
  SetLastError(0);
  // OpenFolderW refuses a link even when it leads inside the device, while CreateFileW follows
  // such links.
  EXPECT_EQ(OpenFolderW(L"\\Docs"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(OpenFolderW(L"\\Missing"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // A file where a folder is expected gives ERROR_DIRECTORY.
  EXPECT_EQ(OpenFolderW(L"\\My Documents\\mine.txt"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);

  // The lower-case name reaches the host folder Temp.
  HANDLE temp = OpenFolderW(L"\\temp");
  ASSERT_NE(temp, nullptr);
  // OpenFolderInW takes a single entry name, looked up in the folder behind the handle.
  HANDLE a = OpenFolderInW(temp, L"a");
  ASSERT_NE(a, nullptr);
  // "b" becomes a link to the card, "\Temp" itself one to the documents.
  std::filesystem::remove_all(device.HostPath("Temp/b"));
  ASSERT_EQ(::symlink(device.HostPath("Storage Card").c_str(), device.HostPath("Temp/b").c_str()), 0);
  // After the handles are open, their folder is renamed to Temp.old and a link takes the name
  // Temp.
  std::filesystem::rename(device.HostPath("Temp"), device.HostPath("Temp.old"));
  ASSERT_EQ(::symlink(device.HostPath("My Documents").c_str(), device.HostPath("Temp").c_str()), 0);

  // The handles still reach the folders they were opened on.
  WIN32_FIND_DATAW found{};
  // The listing shows Temp.old's entries a and b, not those of the My Documents folder the new
  // link leads to.
  HANDLE find = FindFirstFileInW(temp, &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(found.cFileName, L"a");
  EXPECT_EQ(found.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(FindNextFileW(find, &found));
  EXPECT_STREQ(found.cFileName, L"b");
  // The link shows as a reparse point alone, without the directory bit, though it leads to a
  // folder.
  EXPECT_EQ(found.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_FALSE(FindNextFileW(find, &found));
  FindClose(find);
  find = FindFirstFileInW(a, &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(found.cFileName, L"one.txt");
  // one.txt holds the single byte "1".
  EXPECT_EQ(found.nFileSizeLow, 1u);
  FindClose(find);
  // The delete acts in Temp.old/a, where the handle was opened.
  EXPECT_TRUE(DeleteFileInW(a, L"one.txt"));
  EXPECT_FALSE(HostExists("Temp.old/a/one.txt"));
  EXPECT_TRUE(RemoveDirectoryInW(temp, L"a"));
  EXPECT_FALSE(HostExists("Temp.old/a"));

  // The link is neither entered nor removed as a folder; deleted, it goes
  // itself and the card stays whole.
  SetLastError(0);
  // A link entry cannot be opened as a folder (access denied) or removed as one (ERROR_DIRECTORY).
  // DeleteFileInW then removes the link itself.
  EXPECT_EQ(OpenFolderInW(temp, L"b"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(RemoveDirectoryInW(temp, L"b"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_TRUE(DeleteFileInW(temp, L"b"));
  EXPECT_FALSE(HostExists("Temp.old/b"));
  EXPECT_EQ(device.ReadHostFile("Storage Card/card.txt"), "card");
  EXPECT_EQ(device.ReadHostFile("My Documents/mine.txt"), "mine");
  // Temp is now a link, so opening it by path is refused.
  EXPECT_EQ(OpenFolderW(L"\\Temp"), nullptr);  // now a link

  // Names are one entry of the folder, never a path.
  for (const wchar_t* name : {L"", L".", L"..", L"..\\My Documents", L"x/y"}) {
    EXPECT_EQ(OpenFolderInW(temp, name), nullptr);
    EXPECT_FALSE(DeleteFileInW(temp, name));
    // Only the DeleteFileInW error is checked, since it replaces the one OpenFolderInW left.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  }
  EXPECT_FALSE(DeleteFileInW(temp, nullptr));
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_TRUE(CloseHandle(temp));
  // The handle is closed, so it is no longer valid.
  EXPECT_FALSE(DeleteFileInW(temp, L"a"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Deleting through a folder handle keeps what deleting by name keeps: a
// read-only file, a file held open without shared delete, and the device
// root's own records stay.
TEST_F(Files, FolderHandlesDeleteAsNamesDo) {
  ASSERT_TRUE(CreateDirectoryW(L"\\Temp", nullptr));
  ASSERT_TRUE(WriteNew(L"\\Temp\\locked.txt", "x"));
  ASSERT_TRUE(SetFileAttributesW(L"\\Temp\\locked.txt", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(WriteNew(L"\\Temp\\held.txt", "x"));
  ASSERT_TRUE(CreateDirectoryW(L"\\Temp\\full", nullptr));
  ASSERT_TRUE(WriteNew(L"\\Temp\\full\\f.txt", "x"));
  // The handle shares reading only, without shared delete, so deleting the file is a sharing
  // violation.
  HANDLE held = Open(L"\\Temp\\held.txt", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  HANDLE temp = OpenFolderW(L"\\Temp");
  ASSERT_NE(temp, nullptr);
  EXPECT_FALSE(DeleteFileInW(temp, L"locked.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileInW(temp, L"held.txt"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // Deleting a folder as a file is refused as access denied. Removing it while it holds a file
  // gives ERROR_DIR_NOT_EMPTY.
  EXPECT_FALSE(DeleteFileInW(temp, L"full"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(RemoveDirectoryInW(temp, L"full"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(DeleteFileInW(temp, L"missing"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  CloseHandle(held);
  // With the handle closed, the same delete succeeds.
  EXPECT_TRUE(DeleteFileInW(temp, L"held.txt"));
  // The read-only file and the non-empty folder survive.
  EXPECT_TRUE(HostExists("Temp/locked.txt"));
  EXPECT_TRUE(HostExists("Temp/full/f.txt"));
  CloseHandle(temp);

  HANDLE root = OpenFolderW(L"\\");
  ASSERT_NE(root, nullptr);
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileInW(root, &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // Every name in the root listing is checked: the reserved entries never show.
  do {
    EXPECT_NE(std::wstring(found.cFileName), L".runtime");
    EXPECT_NE(std::wstring(found.cFileName), L"device.conf");
  } while (FindNextFileW(find, &found));
  FindClose(find);
  // A null handle compares false, so this expects the open to fail.
  EXPECT_FALSE(OpenFolderInW(root, L".runtime"));
  EXPECT_FALSE(DeleteFileInW(root, L"device.conf"));
  CloseHandle(root);
}

// Every entry below a host folder with its kind, size, mode and contents, a
// link by where it leads; links are not entered.
std::vector<std::string> HostTree(const std::string& folder) {
  std::vector<std::string> lines;
  // recursive_directory_iterator does not enter linked folders by default, so a link is listed but
  // not walked.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string line = entry.path().lexically_relative(folder).generic_string();
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    if (S_ISLNK(st.st_mode)) {
      line += " -> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (S_ISREG(st.st_mode)) {
      std::ifstream in(entry.path(), std::ios::binary);
      // A regular file adds its mode in decimal and its whole contents. Folders add only their
      // path.
      line += " " + std::to_string(st.st_mode) + " " + std::string(std::istreambuf_iterator<char>(in), {});
    }
    lines.push_back(line);
  }
  // Sorted so the order of iteration does not matter when comparing.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A link of any kind in a folder is an entry of its own: a search of the
// open folder shows it as a link of no size, and deleting it, through the
// folder or by its path, removes the link alone, wherever it leads (out of
// the device, nowhere, to itself). What it leads to keeps its contents,
// attributes and room on its volume.
TEST_F(Files, ALinkIsDeletedItselfNeverWhatItLeadsTo) {
  // One card volume, Storage Card, reported with 5000 free bytes.
  ScopedSetting cards("DEVICE_STORAGE_CARDS", "Storage Card");
  ScopedSetting frees("DEVICE_STORAGE_CARD_FREE_BYTES", "5000");
  ce::test::TempFolder outside("ce-outside");
  // Written with a host stream, outside the device entirely.
  std::ofstream(outside.path() / "secret.txt") << "secret";
  ASSERT_TRUE(CreateDirectoryW(L"\\Temp", nullptr));
  ASSERT_TRUE(CreateDirectoryW(L"\\Music", nullptr));
  ASSERT_TRUE(WriteNew(L"\\Storage Card\\card.bin", std::string(1000, 'c')));
  ASSERT_TRUE(SetFileAttributesW(L"\\Storage Card\\card.bin", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(WriteNew(L"\\My Documents\\note.txt", "note"));
  ASSERT_TRUE(SetFileAttributesW(L"\\My Documents\\note.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // A relative link from Music to the read-only note, used as the second hop of the "chain" link
  // below.
  ASSERT_EQ(::symlink("../My Documents/note.txt", device.HostPath("Music/via").c_str()), 0);
  ULARGE_INTEGER free{};
  // The card's free space before any link exists, compared after each deletion.
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"\\Storage Card", &free, nullptr, nullptr));
  // Snapshots taken before any link is made in Temp. Each pass makes one link and deletes it, so
  // both trees must match these again.
  const std::vector<std::string> before = HostTree(device.root());
  const std::vector<std::string> outsideBefore = HostTree(outside.str());

  const struct {
    const char* name;
    std::string target;
  } links[] = {
      {"card-file", device.HostPath("Storage Card/card.bin")},
      {"read-only-file", "../My Documents/note.txt"},
      {"folder", device.HostPath("My Documents")},
      {"chain", "../Music/via"},
      {"out-of-the-device", outside.str()},
      {"host-root", "/"},
      {"dangling", "missing"},
      {"loop", "loop"},
  };
  // Every link is made and deleted twice: first through the Temp folder handle, then by its path
  // with DeleteFileW.
  for (const bool byPath : {false, true}) {
    for (const auto& link : links) {
      SCOPED_TRACE(std::string(link.name) + (byPath ? " by path" : " through the folder"));
      const std::string host = device.HostPath("Temp/") + link.name;
      ASSERT_EQ(::symlink(link.target.c_str(), host.c_str()), 0);
      HANDLE temp = OpenFolderW(L"\\Temp");
      ASSERT_NE(temp, nullptr);
      WIN32_FIND_DATAW found{};
      HANDLE find = FindFirstFileInW(temp, &found);
      ASSERT_NE(find, INVALID_HANDLE_VALUE);
      // The previous pass deleted its link, so Temp holds only this one.
      EXPECT_FALSE(FindNextFileW(find, &found)) << "one entry";
      FindClose(find);
      EXPECT_STREQ(found.cFileName, ce::WideFromUtf8(link.name).c_str());
      EXPECT_EQ(found.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
      // A link reports size 0 even when it leads to the 1000-byte card file.
      EXPECT_EQ(found.nFileSizeLow, 0u);
      const std::wstring name = ce::WideFromUtf8(link.name);
      // byPath picks between deleting by full path and deleting by name through the open handle.
      const BOOL deleted = byPath ? DeleteFileW((L"\\Temp\\" + name).c_str()) : DeleteFileInW(temp, name.c_str());
      CloseHandle(temp);
      EXPECT_TRUE(deleted) << GetLastError();
      EXPECT_FALSE(HostExists("Temp/" + std::string(link.name)));
      EXPECT_EQ(HostTree(device.root()), before);
      EXPECT_EQ(HostTree(outside.str()), outsideBefore);
      EXPECT_EQ(GetFileAttributesW(L"\\Storage Card\\card.bin"), FILE_ATTRIBUTE_HIDDEN);
      EXPECT_EQ(GetFileAttributesW(L"\\My Documents\\note.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
      ULARGE_INTEGER now{};
      ASSERT_TRUE(GetDiskFreeSpaceExW(L"\\Storage Card", &now, nullptr, nullptr));
      // The card's 1000-byte file still counts against the volume, so deleting a link to it freed
      // nothing.
      EXPECT_EQ(now.QuadPart, free.QuadPart) << "the card's room";
    }
  }
}

// Two paths that reach the same entry give one canonical text: separators,
// "." and "..", letter case and links inside the device are resolved once.
TEST_F(Files, CanonicalPathsSpellEachEntryOnce) {
  ScopedSetting cards("DEVICE_STORAGE_CARDS", "Storage Card");
  std::filesystem::create_directories(device.HostPath("My Documents/Letters"));
  std::filesystem::create_directories(device.HostPath("Windows/Start Menu"));
  std::filesystem::create_directories(device.HostPath("Temp"));
  std::filesystem::create_directories(device.HostPath("Storage Card/Photos"));
  device.WriteHostFile("My Documents/Letters/Note.TXT", "n");
  // docs is an absolute link to My Documents, chain a link to that link, and menu a relative link.
  ASSERT_EQ(::symlink(device.HostPath("My Documents").c_str(), device.HostPath("Temp/docs").c_str()), 0);
  ASSERT_EQ(::symlink(device.HostPath("Temp/docs").c_str(), device.HostPath("Temp/chain").c_str()), 0);
  ASSERT_EQ(::symlink("../Windows/Start Menu", device.HostPath("Temp/menu").c_str()), 0);
  TempDevice outside;
  ::setenv("DEVICE_ROOT", device.root().c_str(), 1);
  ce::device::Reset();
  // A link leading out of the device, which must be refused.
  ASSERT_EQ(::symlink(outside.root().c_str(), device.HostPath("Temp/out").c_str()), 0);

  const struct {
    const wchar_t* path;
    const wchar_t* canonical;  // null: fails with `error`
    DWORD error;
  } cases[] = {
      {L"\\My Documents", L"\\My Documents", 0},
      {L"my documents/letters\\", L"\\My Documents\\Letters", 0},
      {L"\\MY DOCUMENTS\\.\\Letters\\..\\letters\\note.txt", L"\\My Documents\\Letters\\Note.TXT", 0},
      {L"\\Temp/..", L"\\", 0},
      {L"/", L"\\", 0},
      {L"\\Temp\\docs", L"\\My Documents", 0},
      {L"\\temp\\DOCS\\Letters", L"\\My Documents\\Letters", 0},
      {L"\\Temp\\chain\\..", L"\\Temp", 0},  // ".." steps back in the text, as the device opens it
      {L"\\Temp\\chain", L"\\My Documents", 0},
      {L"\\Temp\\menu", L"\\Windows\\Start Menu", 0},
      {L"\\storage card\\PHOTOS", L"\\Storage Card\\Photos", 0},
      {L"\\My Documents\\New File.txt", L"\\My Documents\\New File.txt", 0},
      {L"\\Temp\\docs\\New.txt", L"\\My Documents\\New.txt", 0},
      {L"\\Temp\\out", nullptr, ERROR_ACCESS_DENIED},
      {L"\\..", nullptr, ERROR_ACCESS_DENIED},
      {L"\\Missing\\x", nullptr, ERROR_PATH_NOT_FOUND},
      {L"\\a*b", nullptr, ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ce::Utf8FromWide(c.path));
    wchar_t out[MAX_PATH] = {};
    SetLastError(0);
    // On success this returns the length without the terminator; on failure it returns 0 and sets
    // the error.
    const DWORD length = GetCanonicalPathNameW(c.path, out, MAX_PATH);
    if (c.canonical == nullptr) {
      EXPECT_EQ(length, 0u);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    EXPECT_STREQ(out, c.canonical);
    EXPECT_EQ(length, std::wcslen(c.canonical));
  }
  // A buffer too small is told the size needed and left alone.
  wchar_t small[4] = {L'x', 0};
  // "\My Documents" is 13 characters, so 14 with the terminator. When the buffer is too small, the
  // count includes the terminator.
  EXPECT_EQ(GetCanonicalPathNameW(L"\\my documents", small, 4), 14u);
  EXPECT_STREQ(small, L"x");
  // A null path is a bad parameter and returns 0.
  EXPECT_EQ(GetCanonicalPathNameW(nullptr, small, 4), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Files, CreateDispositions) {
  // Each row gives a disposition, whether \f.bin already held "old", whether a handle comes back,
  // the last error left, and what the file holds afterwards. OPEN_ALWAYS and CREATE_ALWAYS succeed
  // on an existing file yet leave ERROR_ALREADY_EXISTS.
  const struct {
    DWORD disposition;
    bool existed;
    bool opens;
    DWORD error;  // last error after the call
    std::string contents;
  } cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>"},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>"},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " existed " << c.existed);
    // Clears the previous row's file; when there is none, the failure is ignored.
    DeleteFileW(L"\\f.bin");
    if (c.existed) {
      ASSERT_TRUE(WriteNew(L"\\f.bin", "old"));
    }
    // The 1234 sentinel shows that every call sets the last error, ERROR_SUCCESS included.
    SetLastError(1234);
    HANDLE file = Open(L"\\f.bin", GENERIC_READ | GENERIC_WRITE, c.disposition);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    // "<missing>" means the call created nothing.
    EXPECT_EQ(ReadAll(L"\\f.bin"), c.contents);
  }
  SetLastError(0);
  // 9 is none of the five defined dispositions.
  EXPECT_EQ(Open(L"\\f.bin", GENERIC_READ, 9), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_EQ(Open(L"\\My Documents", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE) << "a folder is not a file";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(Files, ShareModesAreEnforcedBetweenHandles) {
  ASSERT_TRUE(WriteNew(L"\\shared.txt", "data"));
  // This reader shares only reading, so any opener that wants to write is refused.
  HANDLE reader = Open(L"\\shared.txt", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  HANDLE second = Open(L"\\shared.txt", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  EXPECT_NE(second, INVALID_HANDLE_VALUE) << "two readers that share reading";
  CloseHandle(second);

  const struct {
    DWORD access;
    DWORD share;
    DWORD disposition;
  } refused[] = {
      {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING},  // the reader does not share writing
      {GENERIC_READ, 0, OPEN_EXISTING},                                    // this one would not share reading
      {GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS},
  };
  for (const auto& r : refused) {
    SetLastError(0);
    // Each refused open is a sharing violation, whatever its own share mode.
    EXPECT_EQ(Open(L"\\shared.txt", r.access, r.disposition, r.share), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  SetLastError(0);
  // Deleting and moving are refused too while the reader, which does not share delete, is open.
  EXPECT_FALSE(DeleteFileW(L"\\shared.txt"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(MoveFileW(L"\\shared.txt", L"\\moved.txt"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // The refused CREATE_ALWAYS did not empty the file.
  EXPECT_EQ(ReadAll(L"\\shared.txt"), "data") << "a refused truncation leaves the file";

  CloseHandle(reader);
  // With no other handle open, even a handle that shares nothing opens.
  HANDLE writer = Open(L"\\shared.txt", GENERIC_WRITE, OPEN_EXISTING);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE) << "closing the reader lifts its share mode";
  CloseHandle(writer);
  EXPECT_TRUE(DeleteFileW(L"\\shared.txt"));
}

TEST_F(Files, ReadWriteAndFilePointer) {
  HANDLE file = Open(L"\\data.bin", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(Write(file, "0123456789"));
  // After writing ten bytes, the pointer stands at 10.
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 10u);
  // Four back from an end at 10 is 6.
  EXPECT_EQ(SetFilePointer(file, -4, nullptr, FILE_END), 6u);
  char buffer[16] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "6789") << "a read at the end is short";
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(got, 0u) << "at the end of the file a read succeeds with nothing";

  SetLastError(0);
  // Eleven back from an end at 10 would be -1.
  EXPECT_EQ(SetFilePointer(file, -11, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 10u) << "a failed seek does not move";

  LONG high = 0;
  // Given a high part, the two halves form one 64-bit offset, and the high half of the result is
  // written back.
  EXPECT_EQ(SetFilePointer(file, 3, &high, FILE_BEGIN), 3u);
  EXPECT_EQ(high, 0);
  high = -1;
  SetLastError(0);
  // High -1 with low -1 (0xFFFFFFFF) is the 64-bit -1; from 3 that is 2, with a high half of 0.
  EXPECT_EQ(SetFilePointer(file, -1, &high, FILE_CURRENT), 2u) << "high part -1 with low -1 is a step back of one";
  EXPECT_EQ(high, 0);

  // Seeking past the end and writing leaves zeros in the gap.
  EXPECT_EQ(SetFilePointer(file, 12, nullptr, FILE_BEGIN), 12u);
  ASSERT_TRUE(Write(file, "!"));
  DWORD sizeHigh = 99;
  EXPECT_EQ(GetFileSize(file, &sizeHigh), 13u);
  EXPECT_EQ(sizeHigh, 0u);

  // Cutting at 4 leaves "0123".
  EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
  ASSERT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(GetFileSize(file, nullptr), 4u);
  EXPECT_TRUE(FlushFileBuffers(file));
  CloseHandle(file);
  EXPECT_EQ(ReadAll(L"\\data.bin"), "0123");

  HANDLE readOnly = Open(L"\\data.bin", GENERIC_READ, OPEN_EXISTING);
  SetLastError(0);
  EXPECT_FALSE(Write(readOnly, "x"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  SetLastError(0);
  EXPECT_FALSE(SetEndOfFile(readOnly));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  SetLastError(0);
  // A null buffer with a non-zero length is a bad parameter, even on a handle that may read.
  EXPECT_FALSE(ReadFile(readOnly, nullptr, 4, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(readOnly);
  HANDLE writeOnly = Open(L"\\data.bin", GENERIC_WRITE, OPEN_EXISTING);
  SetLastError(0);
  // A write-only handle may not read.
  EXPECT_FALSE(ReadFile(writeOnly, buffer, 4, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(writeOnly);
}

TEST_F(Files, BadHandlesFailWithInvalidHandle) {
  HANDLE closed = Open(L"\\c.txt", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_TRUE(CloseHandle(closed));
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data;
  find = FindFirstFileW(L"\\*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // Null, INVALID_HANDLE_VALUE, a closed file handle, and a live search handle of the wrong kind
  // all fail alike.
  for (HANDLE bad : {HANDLE{nullptr}, INVALID_HANDLE_VALUE, closed, find}) {
    char byte = 0;
    // The 7 sentinel shows a failed read zeroes the count.
    DWORD count = 7;
    FILETIME time{};
    SetLastError(0);
    EXPECT_FALSE(ReadFile(bad, &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(count, 0u);
    SetLastError(0);
    EXPECT_FALSE(WriteFile(bad, &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_EQ(SetFilePointer(bad, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_EQ(GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // One reset serves the last four calls, so only the last call's error is checked.
    SetLastError(0);
    EXPECT_FALSE(SetEndOfFile(bad));
    EXPECT_FALSE(FlushFileBuffers(bad));
    EXPECT_FALSE(GetFileTime(bad, &time, nullptr, nullptr));
    EXPECT_FALSE(SetFileTime(bad, &time, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  // The search handle is still valid after being misused as a file.
  EXPECT_TRUE(FindClose(find));
}

TEST_F(Files, NullNamesFailCleanly) {
  ASSERT_TRUE(WriteNew(L"\\x.txt", "x"));
  WIN32_FILE_ATTRIBUTE_DATA info{};
  const struct {
    const char* call;
    // run takes the attribute block so the GetFileAttributesExW case has a real output buffer. The
    // lambdas capture nothing, so they convert to plain function pointers.
    bool (*run)(WIN32_FILE_ATTRIBUTE_DATA*);
  } cases[] = {
      {"DeleteFileW", [](WIN32_FILE_ATTRIBUTE_DATA*) { return DeleteFileW(nullptr) != FALSE; }},
      {"MoveFileW from", [](WIN32_FILE_ATTRIBUTE_DATA*) { return MoveFileW(nullptr, L"\\y.txt") != FALSE; }},
      {"MoveFileW to", [](WIN32_FILE_ATTRIBUTE_DATA*) { return MoveFileW(L"\\x.txt", nullptr) != FALSE; }},
      {"CopyFileW", [](WIN32_FILE_ATTRIBUTE_DATA*) { return CopyFileW(L"\\x.txt", nullptr, FALSE) != FALSE; }},
      {"CreateDirectoryW", [](WIN32_FILE_ATTRIBUTE_DATA*) { return CreateDirectoryW(nullptr, nullptr) != FALSE; }},
      {"RemoveDirectoryW", [](WIN32_FILE_ATTRIBUTE_DATA*) { return RemoveDirectoryW(nullptr) != FALSE; }},
      {"SetFileAttributesW", [](WIN32_FILE_ATTRIBUTE_DATA*) { return SetFileAttributesW(nullptr, 0) != FALSE; }},
      {"GetFileAttributesW",
       [](WIN32_FILE_ATTRIBUTE_DATA*) { return GetFileAttributesW(nullptr) != INVALID_FILE_ATTRIBUTES; }},
      {"GetFileAttributesExW",
       [](WIN32_FILE_ATTRIBUTE_DATA* data) {
         return GetFileAttributesExW(nullptr, GetFileExInfoStandard, data) != FALSE;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    SetLastError(0);
    EXPECT_FALSE(c.run(&info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // None of the calls with a null name touched the file.
  EXPECT_EQ(ReadAll(L"\\x.txt"), "x");
}

TEST_F(Files, MoveNeverReplacesAndKeepsBothFiles) {
  ASSERT_TRUE(WriteNew(L"\\My Documents\\a.wav", "A"));
  ASSERT_TRUE(WriteNew(L"\\My Documents\\b.wav", "B"));
  SetLastError(0);
  // B.WAV matches b.wav regardless of case, so the target exists and nothing is replaced.
  EXPECT_FALSE(MoveFileW(L"\\My Documents\\a.wav", L"\\My Documents\\B.WAV"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadAll(L"\\My Documents\\a.wav"), "A");
  EXPECT_EQ(ReadAll(L"\\My Documents\\b.wav"), "B");

  SetLastError(0);
  EXPECT_FALSE(MoveFileW(L"\\My Documents\\none.wav", L"\\My Documents\\c.wav"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  SetLastError(0);
  // A missing parent folder gives ERROR_PATH_NOT_FOUND, unlike a missing source, which gives
  // ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(MoveFileW(L"\\My Documents\\a.wav", L"\\Nowhere\\a.wav"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // A change of letter case only.
  ASSERT_TRUE(MoveFileW(L"\\My Documents\\a.wav", L"\\My Documents\\A.Wav"));
  EXPECT_TRUE(HostExists("My Documents/A.Wav"));
  EXPECT_FALSE(HostExists("My Documents/a.wav"));

  // Folders move with what they hold, but not into themselves.
  ASSERT_TRUE(CreateDirectoryW(L"\\My Documents\\Old", nullptr));
  // "old" resolves to the existing folder "Old".
  ASSERT_TRUE(MoveFileW(L"\\My Documents\\A.Wav", L"\\My Documents\\old\\a.wav"));
  ASSERT_TRUE(MoveFileW(L"\\My Documents\\Old", L"\\Renamed"));
  EXPECT_EQ(ReadAll(L"\\renamed\\A.WAV"), "A");
  // Moving a folder into itself is refused.
  EXPECT_FALSE(MoveFileW(L"\\Renamed", L"\\Renamed\\Inner"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The root itself cannot be moved.
  EXPECT_FALSE(MoveFileW(L"\\", L"\\Elsewhere"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(Files, MoveExReplacesAFileInOneStep) {
  ASSERT_TRUE(WriteNew(L"\\Application Data\\s.xml", "old"));
  ASSERT_TRUE(WriteNew(L"\\Application Data\\s.xml.new", "new"));
  // S.XML names the existing s.xml, which is replaced in one step while the source name
  // disappears.
  ASSERT_TRUE(MoveFileExW(L"\\Application Data\\s.xml.new", L"\\Application Data\\S.XML", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadAll(L"\\Application Data\\s.xml"), "new");
  EXPECT_EQ(ReadAll(L"\\Application Data\\s.xml.new"), "<missing>");
  // Without the flag it refuses, as MoveFileW does; a missing target is a
  // plain move.
  ASSERT_TRUE(WriteNew(L"\\Application Data\\t.xml", "t"));
  EXPECT_FALSE(MoveFileExW(L"\\Application Data\\t.xml", L"\\Application Data\\s.xml", 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileExW(L"\\Application Data\\t.xml", L"\\Application Data\\u.xml", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadAll(L"\\Application Data\\u.xml"), "t");
  // Folders are never replaced.
  ASSERT_TRUE(CreateDirectoryW(L"\\Application Data\\Dir", nullptr));
  // A folder target is refused even with the flag, and the source file stays.
  EXPECT_FALSE(MoveFileExW(L"\\Application Data\\u.xml", L"\\Application Data\\Dir", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadAll(L"\\Application Data\\u.xml"), "t");
}

TEST_F(Files, MoveAcrossHostFileSystemsCopiesThenDeletes) {
  // Without separate file systems a move is a plain rename, and there is nothing to test.
  if (!ShmIsAnotherFileSystem()) GTEST_SKIP() << "needs /dev/shm on another file system than the temporary folder";
  // mkdtemp replaces the Xs in place and makes the folder.
  char pattern[] = "/dev/shm/ce-card-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string card = pattern;
  {
    // "name=path" maps the card to the host folder. The inner scope ends the setting before that
    // folder is removed.
    ScopedSetting cards("DEVICE_STORAGE_CARDS", "Storage Card=" + card);
    ASSERT_TRUE(CreateDirectoryW(L"\\My Documents\\Rec", nullptr));
    ASSERT_TRUE(WriteNew(L"\\My Documents\\Rec\\one.wav", "one"));
    HANDLE file = Open(L"\\My Documents\\Rec\\one.wav", GENERIC_WRITE, OPEN_EXISTING);
    // A creation time that the move must carry to the copy.
    const FILETIME created{0x12345678u, 0x01D00000u};
    ASSERT_TRUE(SetFileTime(file, &created, nullptr, nullptr));
    CloseHandle(file);

    ASSERT_TRUE(MoveFileW(L"\\My Documents\\Rec\\one.wav", L"\\Storage Card\\one.wav"));
    EXPECT_EQ(ReadAll(L"\\Storage Card\\one.wav"), "one");
    EXPECT_FALSE(HostExists("My Documents/Rec/one.wav"));
    WIN32_FILE_ATTRIBUTE_DATA info{};
    ASSERT_TRUE(GetFileAttributesExW(L"\\Storage Card\\one.wav", GetFileExInfoStandard, &info));
    EXPECT_EQ(info.ftCreationTime.dwLowDateTime, created.dwLowDateTime) << "the creation time goes with the file";
    EXPECT_EQ(info.ftCreationTime.dwHighDateTime, created.dwHighDateTime);

    ASSERT_TRUE(WriteNew(L"\\My Documents\\Rec\\one.wav", "again"));
    // ONE.wav matches the card's one.wav, so the move refuses and the card's copy keeps "one".
    EXPECT_FALSE(MoveFileW(L"\\My Documents\\Rec\\one.wav", L"\\Storage Card\\ONE.wav"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadAll(L"\\Storage Card\\one.wav"), "one");

    // The folder goes across with the file written again inside it.
    ASSERT_TRUE(MoveFileW(L"\\My Documents\\Rec", L"\\Storage Card\\Rec")) << "a folder moves whole";
    EXPECT_EQ(ReadAll(L"\\Storage Card\\Rec\\one.wav"), "again");
    EXPECT_FALSE(HostExists("My Documents/Rec"));
  }
  std::filesystem::remove_all(card);
}

// A move to a card on another host file system copies the file, which
// needs it read: one the host may not read is refused there with
// ERROR_ACCESS_DENIED, as opening it for reading is, by every user, root
// too, and it stays whole where it was; a copy of it is refused alike.
// Within one host file system it is renamed unread.
TEST_F(Files, AMoveThatMustCopyRefusesAFileThatMayNotBeRead) {
  if (!ShmIsAnotherFileSystem()) GTEST_SKIP() << "needs /dev/shm on another file system than the temporary folder";
  char pattern[] = "/dev/shm/ce-card-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string card = pattern;
  {
    ScopedSetting cards("DEVICE_STORAGE_CARDS", "Storage Card=" + card);
    ASSERT_TRUE(WriteNew(L"\\My Documents\\unread.wav", "sound"));
    const std::string host = device.HostPath("My Documents/unread.wav");
    // 0200 leaves the owner write permission only.
    ASSERT_EQ(::chmod(host.c_str(), 0200), 0);
    HANDLE file = Open(L"\\My Documents\\unread.wav", GENERIC_READ, OPEN_EXISTING);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    SetLastError(0);
    EXPECT_FALSE(MoveFileW(L"\\My Documents\\unread.wav", L"\\Storage Card\\unread.wav"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    SetLastError(0);
    EXPECT_FALSE(CopyFileW(L"\\My Documents\\unread.wav", L"\\Storage Card\\copy.wav", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A refused copy leaves no partial file on the card.
    EXPECT_TRUE(std::filesystem::is_empty(card)) << "nothing is left on the card";
    struct stat st {};
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    // "sound" is 5 bytes, and the mode is unchanged.
    EXPECT_EQ(st.st_size, 5);
    EXPECT_EQ(st.st_mode & 0777, 0200u);

    // On the same file system, the move is a rename that needs no read.
    EXPECT_TRUE(MoveFileW(L"\\My Documents\\unread.wav", L"\\My Documents\\renamed.wav"));
    EXPECT_TRUE(HostExists("My Documents/renamed.wav"));
  }
  std::filesystem::remove_all(card);
}

// A move to a card on another host file system copies to a hidden work file
// beside its target and renames that into place. A process killed between
// the two leaves the work file, which no listing shows; the next start
// removes it, but never the work file of a process still running.
TEST_F(Files, AStartRemovesTheWorkFileOfAMoveKilledHalfWay) {
  if (!ShmIsAnotherFileSystem()) GTEST_SKIP() << "needs /dev/shm on another file system than the temporary folder";
  char pattern[] = "/dev/shm/ce-card-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string card = pattern;
  {
    ScopedSetting cards("DEVICE_STORAGE_CARDS", "Storage Card=" + card);
    ASSERT_TRUE(CreateDirectoryW(L"\\Storage Card\\Rec", nullptr));
    const std::string folder = card + "/Rec";
    // Lists the work files in Rec: names starting with ".ce-partial-". rfind at position 0 is a
    // prefix test.
    auto workFiles = [&] {
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".ce-partial-", 0) == 0) names.push_back(name);
      }
      std::sort(names.begin(), names.end());
      return names;
    };
    // A child process moves a large (sparse) recording and is killed as
    // soon as its work file shows; should the move be done first, again
    // with a larger one.
    const std::string source = device.HostPath("My Documents/big.wav");
    // Starts at 64 MiB and grows fourfold per attempt: 64, 256, 1024 and then 4096 MiB over at
    // most four attempts.
    std::uintmax_t size = std::uintmax_t{64} << 20;
    // Stops as soon as a killed move has left a work file.
    for (int attempt = 0; attempt < 4 && workFiles().empty(); ++attempt, size *= 4) {
      std::filesystem::remove(folder + "/big.wav");
      // Four bytes, then resize_file extends the file with zeros without writing them.
      std::ofstream(source, std::ios::binary | std::ios::trunc) << "RIFF";
      std::filesystem::resize_file(source, size);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      // The child moves the file and exits with its result. _exit skips the cleanup the child
      // inherited from the test process.
      if (child == 0) _exit(MoveFileW(L"\\My Documents\\big.wav", L"\\Storage Card\\Rec\\big.wav") ? 0 : 1);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      // Polls every 100 µs until a work file shows, the child exits by itself, or 60 s pass.
      while (std::chrono::steady_clock::now() < deadline && workFiles().empty() &&
             ::waitpid(child, nullptr, WNOHANG) == 0) {
        ::usleep(100);
      }
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    const std::vector<std::string> killed = workFiles();
    ASSERT_EQ(killed.size(), 1u) << "no kill came between the copy and the rename";
    // The loop's step multiplied size once more after the last attempt. A kill on the first try
    // leaves a 64 MiB source while size reads 256 MiB.
    EXPECT_EQ(std::filesystem::file_size(source), size / 4) << "the original stays whole";
    // One of a process still running (this one's parent) beside it.
    const std::string living = ".ce-partial-" + std::to_string(::getppid()) + "-0";
    std::ofstream(folder + "/" + living) << "half";
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(L"\\Storage Card\\Rec\\*", &found);
    // Work files are hidden, so Rec looks empty and the search finds nothing.
    EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "the listing shows a work file";
    if (find != INVALID_HANDLE_VALUE) FindClose(find);

    // Removes the killed child's work file but keeps the one whose process is alive.
    ce::kernel::fs::RemoveLeftoverWorkFiles();
    EXPECT_EQ(workFiles(), std::vector<std::string>{living});
    ce::kernel::fs::RemoveLeftoverWorkFiles();
    EXPECT_EQ(workFiles(), std::vector<std::string>{living}) << "the folder is still watched";
  }
  std::filesystem::remove_all(card);
}

TEST_F(Files, CopyFile) {
  ASSERT_TRUE(WriteNew(L"\\src.txt", "source"));
  ASSERT_TRUE(WriteNew(L"\\dst.txt", "target"));
  SetLastError(0);
  // With fail-if-exists set, DST.txt matches dst.txt, and the copy gives ERROR_FILE_EXISTS rather
  // than the ERROR_ALREADY_EXISTS a move gives.
  EXPECT_FALSE(CopyFileW(L"\\src.txt", L"\\DST.txt", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadAll(L"\\dst.txt"), "target");
  // With the flag clear, the copy overwrites the target.
  EXPECT_TRUE(CopyFileW(L"\\src.txt", L"\\DST.txt", FALSE));
  EXPECT_EQ(ReadAll(L"\\dst.txt"), "source");
  // A copy into another folder leaves the source as it was.
  EXPECT_TRUE(CopyFileW(L"\\src.txt", L"\\My Documents\\new.txt", TRUE));
  EXPECT_EQ(ReadAll(L"\\My Documents\\new.txt"), "source");
  EXPECT_EQ(ReadAll(L"\\src.txt"), "source");
  SetLastError(0);
  EXPECT_FALSE(CopyFileW(L"\\missing.txt", L"\\x.txt", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A file the host may not read is refused to readers, also to a program
// run as root, which the host itself would let through; it is still
// written, renamed and deleted.
TEST_F(Files, AFileThatMayNotBeReadIsRefusedToReaders) {
  ASSERT_TRUE(WriteNew(L"\\unread.txt", "secret"));
  // 0200: the host grants write permission only.
  ASSERT_EQ(::chmod(device.HostPath("unread.txt").c_str(), 0200), 0);
  // Read access alone and read with write are both refused.
  for (const DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_READ | GENERIC_WRITE}}) {
    EXPECT_EQ(Open(L"\\unread.txt", access, OPEN_EXISTING), INVALID_HANDLE_VALUE) << access;
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  // Write-only access is still granted.
  HANDLE file = Open(L"\\unread.txt", GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Write(file, "public"));
  CloseHandle(file);
  EXPECT_TRUE(MoveFileW(L"\\unread.txt", L"\\moved.txt"));
  EXPECT_TRUE(DeleteFileW(L"\\moved.txt"));
  EXPECT_FALSE(HostExists("moved.txt"));
}

// A FIFO where a file is expected is refused at once as "access denied",
// whichever way it is opened or copied: nothing waits for a peer.
TEST_F(Files, AFifoIsRefusedWithoutBlocking) {
  std::filesystem::create_directories(device.HostPath("My Documents"));
  const std::string fifo = device.HostPath("My Documents/fifo.wav");
  // A FIFO in place of a file, which a plain open could wait on forever.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const wchar_t* const path = L"\\My Documents\\fifo.wav";
  const struct {
    const char* what;
    std::function<bool()> call;
  } cases[] = {
      {"read", [&] { return OpenAndClose(path, GENERIC_READ, OPEN_EXISTING); }},
      {"write", [&] { return OpenAndClose(path, GENERIC_WRITE, OPEN_EXISTING); }},
      {"read and write", [&] { return OpenAndClose(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS); }},
      {"replace", [&] { return OpenAndClose(path, GENERIC_WRITE, CREATE_ALWAYS); }},
      {"truncate", [&] { return OpenAndClose(path, GENERIC_WRITE, TRUNCATE_EXISTING); }},
      {"copy", [&] { return CopyFileW(path, L"\\My Documents\\copy.wav", FALSE) != FALSE; }},
  };
  for (const auto& c : cases) {
    // Should a call block, ErrorOf opens the peer and returns "blocked", so the test fails instead
    // of hanging.
    EXPECT_EQ(ErrorOf(c.call, fifo), std::to_string(ERROR_ACCESS_DENIED)) << c.what;
  }
  // The refused copy created no target.
  EXPECT_FALSE(HostExists("My Documents/copy.wav"));
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO itself is left as it was";
}

TEST_F(Files, Folders) {
  EXPECT_TRUE(CreateDirectoryW(L"\\My Documents\\New", nullptr));
  SetLastError(0);
  // Names match regardless of case, so this folder already exists.
  EXPECT_FALSE(CreateDirectoryW(L"\\my documents\\NEW", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  SetLastError(0);
  EXPECT_FALSE(CreateDirectoryW(L"\\Missing\\New", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  ASSERT_TRUE(WriteNew(L"\\My Documents\\New\\f.txt", "f"));
  SetLastError(0);
  EXPECT_FALSE(RemoveDirectoryW(L"\\My Documents\\New"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  SetLastError(0);
  // A file where a folder is expected gives ERROR_DIRECTORY.
  EXPECT_FALSE(RemoveDirectoryW(L"\\My Documents\\New\\f.txt"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  SetLastError(0);
  // A folder cannot be deleted as a file.
  EXPECT_FALSE(DeleteFileW(L"\\My Documents\\New"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The file is found whatever the case of its name.
  EXPECT_TRUE(DeleteFileW(L"\\My Documents\\New\\F.TXT"));
  SetLastError(0);
  EXPECT_FALSE(DeleteFileW(L"\\My Documents\\New\\f.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(RemoveDirectoryW(L"\\My Documents\\New"));
  SetLastError(0);
  // The root cannot be removed.
  EXPECT_FALSE(RemoveDirectoryW(L"\\"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(Files, AttributesReadOnlyAndHidden) {
  ASSERT_TRUE(WriteNew(L"\\note.txt", "keep"));
  // A plain file reports FILE_ATTRIBUTE_NORMAL, and a folder the directory bit alone.
  EXPECT_EQ(GetFileAttributesW(L"\\note.txt"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW(L"\\My Documents"), FILE_ATTRIBUTE_DIRECTORY);
  SetLastError(0);
  EXPECT_EQ(GetFileAttributesW(L"\\none.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(SetFileAttributesW(L"\\note.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(L"\\NOTE.TXT"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  // A read-only file can be neither opened for writing nor replaced.
  for (DWORD disposition : {DWORD{OPEN_EXISTING}, DWORD{CREATE_ALWAYS}}) {
    SetLastError(0);
    EXPECT_EQ(Open(L"\\note.txt", GENERIC_WRITE, disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  SetLastError(0);
  EXPECT_FALSE(DeleteFileW(L"\\note.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The refused delete left the file.
  EXPECT_EQ(ReadAll(L"\\note.txt"), "keep");

  // Clearing read-only lets the file be deleted.
  ASSERT_TRUE(SetFileAttributesW(L"\\note.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(L"\\note.txt"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(DeleteFileW(L"\\note.txt"));

  ASSERT_TRUE(CreateDirectoryW(L"\\Hidden", nullptr));
  ASSERT_TRUE(SetFileAttributesW(L"\\Hidden", FILE_ATTRIBUTE_HIDDEN));
  // On a folder, hidden is added to the directory bit.
  EXPECT_EQ(GetFileAttributesW(L"\\Hidden"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);

  WIN32_FILE_ATTRIBUTE_DATA info{};
  ASSERT_TRUE(WriteNew(L"\\sized.bin", std::string(1000, 'x')));
  ASSERT_TRUE(GetFileAttributesExW(L"\\sized.bin", GetFileExInfoStandard, &info));
  EXPECT_EQ(info.nFileSizeLow, 1000u);
  EXPECT_EQ(info.nFileSizeHigh, 0u);
  SetLastError(0);
  // A null output block is a bad parameter.
  EXPECT_FALSE(GetFileAttributesExW(L"\\sized.bin", GetFileExInfoStandard, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Files, CreationTimeIsKeptAcrossReopenAndRename) {
  const FILETIME created{0x89ABCDEFu, 0x01C00000u};
  const FILETIME written{0x11111110u, 0x01D50000u};
  HANDLE file = Open(L"\\My Documents\\memo001.wav", GENERIC_WRITE, CREATE_NEW);
  // Sets creation and last-write times and leaves the last-access time alone.
  ASSERT_TRUE(SetFileTime(file, &created, nullptr, &written));
  CloseHandle(file);

  // The move crosses folders and changes the name; both times must survive it and the reopen.
  ASSERT_TRUE(MoveFileW(L"\\My Documents\\memo001.wav", L"\\memo002.wav"));
  file = Open(L"\\MEMO002.WAV", GENERIC_READ, OPEN_EXISTING);
  FILETIME creation{};
  FILETIME write{};
  ASSERT_TRUE(GetFileTime(file, &creation, nullptr, &write));
  CloseHandle(file);
  EXPECT_EQ(creation.dwLowDateTime, created.dwLowDateTime);
  EXPECT_EQ(creation.dwHighDateTime, created.dwHighDateTime);
  EXPECT_EQ(write.dwLowDateTime, written.dwLowDateTime);
  EXPECT_EQ(write.dwHighDateTime, written.dwHighDateTime);

  HANDLE readOnly = Open(L"\\memo002.wav", GENERIC_READ, OPEN_EXISTING);
  SetLastError(0);
  // Setting times needs write access.
  EXPECT_FALSE(SetFileTime(readOnly, &created, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(readOnly);
}

TEST_F(Files, FullDiskFailsTheWriteAndKeepsTheFile) {
  // The device volume reports 100 free bytes.
  ScopedSetting free("DEVICE_FREE_BYTES", "100");
  HANDLE file = Open(L"\\My Documents\\rec.wav", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  ASSERT_TRUE(Write(file, std::string(60, 'a')));
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  ULARGE_INTEGER totalFree{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"\\My Documents", &available, &total, &totalFree));
  // 100 less the 60 written is 40.
  EXPECT_EQ(available.QuadPart, 40u);
  EXPECT_EQ(totalFree.QuadPart, 40u);
  EXPECT_GE(total.QuadPart, 40u);

  DWORD written = 99;
  SetLastError(0);
  // 60 more bytes need 60 of the 40 left. The whole write is refused, nothing is written, and the
  // size and pointer stay at 60.
  EXPECT_FALSE(WriteFile(file, std::string(60, 'b').data(), 60, &written, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(GetFileSize(file, nullptr), 60u);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 60u);
  // Overwriting in place needs no space.
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
  // Rewriting bytes 0–59 does not grow the file.
  EXPECT_TRUE(Write(file, std::string(60, 'c')));
  CloseHandle(file);
  EXPECT_EQ(ReadAll(L"\\My Documents\\rec.wav"), std::string(60, 'c'));
  SetLastError(0);
  // A 60-byte copy needs 60 bytes of the 40 left, and no partial copy is left behind.
  EXPECT_FALSE(CopyFileW(L"\\My Documents\\rec.wav", L"\\copy.wav", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_FALSE(HostExists("copy.wav"));

  ASSERT_TRUE(DeleteFileW(L"\\My Documents\\rec.wav"));
  // A null path means the device volume, which is back to 100.
  ASSERT_TRUE(GetDiskFreeSpaceExW(nullptr, &available, nullptr, nullptr));
  EXPECT_EQ(available.QuadPart, 100u) << "a deleted file gives its space back";
}

TEST_F(Files, EachVolumeHasItsOwnFreeSpace) {
  // Two card volumes, separated by ';'.
  ScopedSetting cards("DEVICE_STORAGE_CARDS", "Storage Card;SD Card");
  ScopedSetting frees("DEVICE_STORAGE_CARD_FREE_BYTES", "5000000");
  ULARGE_INTEGER card{};
  // A trailing backslash names the same volume.
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"\\Storage Card\\", &card, nullptr, nullptr));
  EXPECT_EQ(card.QuadPart, 5000000u);
  ULARGE_INTEGER sd{};
  ULARGE_INTEGER sdTotal{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"\\sd card", &sd, &sdTotal, nullptr));
  EXPECT_GT(sd.QuadPart, 0u) << "no figure: the host's free space";
  EXPECT_GE(sdTotal.QuadPart, sd.QuadPart);
  SetLastError(0);
  // A card that is not configured is an unknown path.
  EXPECT_FALSE(GetDiskFreeSpaceExW(L"\\No Card", &card, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // A move onto a card needs room on the card, and a failed one keeps the file.
  ScopedSetting little("DEVICE_STORAGE_CARD_FREE_BYTES", "100");
  ASSERT_TRUE(WriteNew(L"\\My Documents\\big.wav", std::string(200, 'x')));
  SetLastError(0);
  // 200 bytes do not fit in the card's 100.
  EXPECT_FALSE(MoveFileW(L"\\My Documents\\big.wav", L"\\Storage Card\\big.wav"));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(ReadAll(L"\\My Documents\\big.wav"), std::string(200, 'x'));
  EXPECT_FALSE(HostExists("Storage Card/big.wav"));
  ASSERT_TRUE(WriteNew(L"\\My Documents\\small.wav", std::string(60, 'y')));
  ASSERT_TRUE(MoveFileW(L"\\My Documents\\small.wav", L"\\Storage Card\\small.wav"));
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"\\Storage Card", &card, nullptr, nullptr));
  // 100 less the 60 moved is 40.
  EXPECT_EQ(card.QuadPart, 40u);
}

// A program folder installed on the host ("Shipped"), beside the device.
class ProgramFolders : public Files {
 protected:
  // Fills a fresh host folder with data.txt, Sub/deep.txt and an owner-read-only locked.txt. It
  // mounts the folder as "Shipped" under Program Files and records its state for TearDown.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ce-installed-XXXXXX").string();
    // mkdtemp writes the real name into the string's own buffer.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    installed = pattern;
    std::filesystem::create_directories(installed + "/Sub");
    WriteHost("data.txt", "installed");
    WriteHost("Sub/deep.txt", "deep");
    WriteHost("locked.txt", "locked");
    std::filesystem::permissions(installed + "/locked.txt", std::filesystem::perms::owner_read);
    // Held in an optional so it can be made once the path is known and ended in TearDown, before
    // the folder is removed.
    setting.emplace("DEVICE_PROGRAM_FOLDERS", "Shipped=" + installed);
    before = Snapshot();
  }
  void TearDown() override {
    // Any change the device made to the installed folder fails the test.
    EXPECT_EQ(Snapshot(), before) << "the installed folder changed";
    setting.reset();
    std::filesystem::remove_all(installed);
  }
  void WriteHost(const std::string& relative, const std::string& text) const {
    std::FILE* f = std::fopen((installed + "/" + relative).c_str(), "wb");
    // The ASSERT returns from this helper only, not from SetUp.
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  // Every entry of the installed folder with its size, mode and contents.
  std::string Snapshot() const {
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(installed)) {
      // Each line holds the path and its permission bits as a number.
      std::string line = entry.path().string() + " " + std::to_string(static_cast<int>(entry.status().permissions()));
      if (entry.is_regular_file()) {
        std::FILE* f = std::fopen(entry.path().c_str(), "rb");
        char buffer[256] = {};
        // Only the first 256 bytes are compared. A file that cannot be opened adds empty contents.
        const std::size_t n = f ? std::fread(buffer, 1, sizeof buffer, f) : 0;
        if (f) std::fclose(f);
        line += " " + std::string(buffer, n);
      }
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }
  // Names in search order. The list is empty when the search fails or finds nothing.
  static std::vector<std::wstring> List(const wchar_t* pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      names.emplace_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
  }

  // Host path of the installed folder.
  std::string installed;
  std::optional<ScopedSetting> setting;
  // Snapshot compared in TearDown.
  std::string before;
};

// Installed files are read; every call that would change or remove one is
// refused, and the host folder is left exactly as it was installed.
TEST_F(ProgramFolders, InstalledEntriesAreReadOnlyToTheDevice) {
  EXPECT_EQ(ReadAll(L"\\Program Files\\Shipped\\data.txt"), "installed");
  EXPECT_EQ(ReadAll(L"\\program files\\SHIPPED\\sub\\Deep.txt"), "deep");
  struct Case {
    const char* what;
    // Each call runs once, in table order, as the array is built; the loop only checks the
    // results.
    BOOL ok;
  } cases[] = {
      {"DeleteFileW", DeleteFileW(L"\\Program Files\\Shipped\\data.txt")},
      {"DeleteFileW deep", DeleteFileW(L"\\Program Files\\Shipped\\Sub\\deep.txt")},
      {"MoveFileW out", MoveFileW(L"\\Program Files\\Shipped\\data.txt", L"\\My Documents\\stolen.txt")},
      {"MoveFileW within", MoveFileW(L"\\Program Files\\Shipped\\data.txt", L"\\Program Files\\Shipped\\b.txt")},
      {"MoveFileW folder", MoveFileW(L"\\Program Files\\Shipped\\Sub", L"\\Program Files\\Shipped\\Sub2")},
      {"RemoveDirectoryW", RemoveDirectoryW(L"\\Program Files\\Shipped\\Sub")},
      {"RemoveDirectoryW top", RemoveDirectoryW(L"\\Program Files\\Shipped")},
      {"SetFileAttributesW",
       SetFileAttributesW(L"\\Program Files\\Shipped\\data.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.ok) << c.what;
  }
  SetLastError(0);
  EXPECT_FALSE(DeleteFileW(L"\\Program Files\\Shipped\\data.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Both the installed file and the host folder are unchanged, and nothing reached My Documents.
  EXPECT_EQ(ReadAll(L"\\Program Files\\Shipped\\data.txt"), "installed");
  EXPECT_EQ(ReadAll(L"\\My Documents\\stolen.txt"), "<missing>");
  // A file installed read-only stays so in the device's copy too.
  EXPECT_EQ(Open(L"\\Program Files\\Shipped\\locked.txt", GENERIC_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
}

// A FIFO in an installed folder is never copied up for a writer: the copy
// would wait on it forever.
TEST_F(ProgramFolders, AnInstalledFifoIsRefusedWithoutBlocking) {
  const std::string fifo = installed + "/pipe.dat";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  // The FIFO was added after SetUp, so the baseline is taken again.
  before = Snapshot();
  EXPECT_EQ(
      ErrorOf([] { return OpenAndClose(L"\\Program Files\\Shipped\\pipe.dat", GENERIC_WRITE, OPEN_EXISTING); }, fifo),
      std::to_string(ERROR_ACCESS_DENIED));
  // No copy-up was made in the device's own folder.
  EXPECT_FALSE(HostExists("Program Files/Shipped/pipe.dat"));
}

// What a program writes in a program folder lands in the device's own folder
// of that name, which is looked up before the installed one.
TEST_F(ProgramFolders, WritesLandInTheDevicesOwnFolder) {
  const std::string own = "Program Files/Shipped/";
  ASSERT_TRUE(WriteNew(L"\\Program Files\\Shipped\\new.txt", "new"));
  EXPECT_TRUE(HostExists(own + "new.txt"));
  // Sub exists only in the installed folder; the write creates the device's own Sub to hold the
  // file.
  ASSERT_TRUE(WriteNew(L"\\Program Files\\Shipped\\Sub\\made.txt", "made")) << "in an installed sub-folder";
  EXPECT_EQ(device.ReadHostFile(own + "Sub/made.txt"), "made");
  ASSERT_TRUE(CreateDirectoryW(L"\\Program Files\\Shipped\\Sub\\Saves", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(device.HostPath(own + "Sub/Saves")));
  // Sub exists through the installed folder, so it cannot be created.
  EXPECT_FALSE(CreateDirectoryW(L"\\Program Files\\Shipped\\Sub", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  // Opened for writing, an installed file becomes the device's own copy.
  HANDLE file = Open(L"\\Program Files\\Shipped\\data.txt", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char head[4] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(file, head, 4, &got, nullptr));
  EXPECT_EQ(std::string(head, got), "inst") << "the copy starts as the installed file";
  ASSERT_TRUE(Write(file, "MINE"));
  CloseHandle(file);
  // "installed" has its bytes 4–7, "alle", overwritten by "MINE", which gives "instMINEd".
  EXPECT_EQ(ReadAll(L"\\Program Files\\Shipped\\data.txt"), "instMINEd");
  EXPECT_EQ(device.ReadHostFile(own + "data.txt"), "instMINEd");

  ASSERT_TRUE(WriteNew(L"\\My Documents\\a.txt", "copied"));
  // The copy replaces installed deep.txt with a device file of the same name; the installed one
  // stays as it was.
  ASSERT_TRUE(CopyFileW(L"\\My Documents\\a.txt", L"\\Program Files\\Shipped\\Sub\\deep.txt", FALSE));
  EXPECT_EQ(ReadAll(L"\\Program Files\\Shipped\\Sub\\deep.txt"), "copied");
  // locked.txt was installed read-only, so it cannot be replaced.
  EXPECT_FALSE(CopyFileW(L"\\My Documents\\a.txt", L"\\Program Files\\Shipped\\locked.txt", FALSE));
  // new.txt lives in the device's folder, so the move stays there.
  ASSERT_TRUE(MoveFileW(L"\\Program Files\\Shipped\\new.txt", L"\\Program Files\\Shipped\\Sub\\moved.txt"));
  EXPECT_EQ(device.ReadHostFile(own + "Sub/moved.txt"), "new");

  // A listing shows each name once, the device's own entry over the installed.
  EXPECT_EQ(List(L"\\Program Files\\Shipped\\*"), (std::vector<std::wstring>{L"data.txt", L"locked.txt", L"Sub"}));
  EXPECT_EQ(List(L"\\Program Files\\Shipped\\Sub\\*"),
            (std::vector<std::wstring>{L"deep.txt", L"made.txt", L"moved.txt", L"Saves"}));
  const std::vector<std::wstring> programs = List(L"\\Program Files\\*");
  // The device's Program Files/Shipped and the mount show as one entry.
  EXPECT_EQ(std::count(programs.begin(), programs.end(), L"Shipped"), 1) << "the folder and its mount are one";

  // Deleting the device's copy shows the installed file again.
  EXPECT_TRUE(DeleteFileW(L"\\Program Files\\Shipped\\data.txt"));
  EXPECT_EQ(ReadAll(L"\\Program Files\\Shipped\\data.txt"), "installed");
  // What remains is the installed file, which cannot be deleted.
  EXPECT_FALSE(DeleteFileW(L"\\Program Files\\Shipped\\data.txt"));
}

// The running program's own folder is its executable's host folder: the
// executable cannot be written or deleted, and new files go to the device.
TEST_F(Files, TheRunningProgramsFolderIsInstalledReadOnly) {
  wchar_t exe[MAX_PATH] = {};
  // The device path of the running executable.
  ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
  // Its folder is everything before the last backslash.
  const std::wstring folder = std::wstring(exe).substr(0, std::wstring(exe).rfind(L'\\'));
  EXPECT_NE(GetFileAttributesW(exe), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(DeleteFileW(exe));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Open(exe, GENERIC_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(exe, GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  const std::wstring note = folder + L"\\note.txt";
  // Writing beside the executable lands in the device's Program Files folder of the same name.
  ASSERT_TRUE(WriteNew(note.c_str(), "beside"));
  const std::string name = ce::Utf8FromWide(folder.substr(folder.rfind(L'\\') + 1));
  EXPECT_EQ(device.ReadHostFile("Program Files/" + name + "/note.txt"), "beside");
  char self[4096] = {};
  // The host path of the executable, to show nothing was written beside it on the host.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  EXPECT_FALSE(std::filesystem::exists(
      std::filesystem::path(std::string(self, static_cast<std::size_t>(n))).parent_path() / "note.txt"));
  // Deletes the device file the test wrote.
  EXPECT_TRUE(DeleteFileW(note.c_str()));
}

}  // namespace
