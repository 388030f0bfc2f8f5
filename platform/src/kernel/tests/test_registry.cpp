#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ce/strconv.h"
#include "ce/winbase.h"
#include "ce/winreg.h"
#include "kernel/clock.h"
#include "kernel/handles.h"
#include "kernel/registry_format.h"
#include "kernel/registry_store.h"
#include "child_process.h"
#include "scoped_setting.h"
#include "temp_device.h"
#include "wait_for.h"

namespace {

namespace clock = ce::kernel::clock;
using Bytes = std::vector<std::uint8_t>;

// A host file's text, read at its size in one piece: near its size limit
// the registry's file is tens of megabytes.
std::string WholeFile(const std::string& path) {
  std::string text;
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return text;
  text.resize(size);
  std::ifstream in(path, std::ios::binary);
  in.read(text.data(), static_cast<std::streamsize>(size));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

class Registry : public ::testing::Test {
 protected:
  ce::test::TempDevice device_;

  HKEY Create(HKEY root, const wchar_t* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition), ERROR_SUCCESS)
        << ce::Utf8FromWide(path);
    return key;
  }
  static LONG SetDword(HKEY key, const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  static LONG SetText(HKEY key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * 2));
  }
  static DWORD GetDword(HKEY key, const wchar_t* name) {
    DWORD value = 0xDEADBEEF;
    DWORD size = sizeof value;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    return value;
  }
  std::string FileText() const { return WholeFile(device_.HostPath(".runtime/registry.dat")); }
};

TEST(RegistryHeader, ValuesMatchTheDevice) {
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(HKEY_CLASSES_ROOT), 0x80000000u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(HKEY_CURRENT_USER), 0x80000001u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(HKEY_LOCAL_MACHINE), 0x80000002u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(HKEY_USERS), 0x80000003u);
  const std::pair<DWORD, DWORD> values[] = {
      {REG_SZ, 1},
      {REG_EXPAND_SZ, 2},
      {REG_BINARY, 3},
      {REG_DWORD, 4},
      {REG_MULTI_SZ, 7},
      {KEY_READ, 0x20019},
      {KEY_ALL_ACCESS, 0xF003F},
      {KEY_WRITE, 0x20006},
      {REG_CREATED_NEW_KEY, 1},
      {REG_OPENED_EXISTING_KEY, 2},
      {ERROR_MORE_DATA, 234},
      {ERROR_NO_MORE_ITEMS, 259},
      {ERROR_KEY_DELETED, 1018},
      {ERROR_REGISTRY_CORRUPT, 1015},
  };
  for (const auto& [actual, expected] : values) EXPECT_EQ(actual, expected);
}

TEST_F(Registry, CreatesNestedPathsAndOpensThemAnyCase) {
  DWORD disposition = 0;
  HKEY key = Create(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\Pelmora", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  key = Create(HKEY_CURRENT_USER, L"software\\TARNWELL\\pelmora", &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(SetDword(key, L"BS", 2), ERROR_SUCCESS);
  RegCloseKey(key);

  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"\\Software\\Tarnwell\\PELMORA\\", 0, KEY_READ, &opened), ERROR_SUCCESS)
      << "a leading or trailing backslash is tolerated";
  EXPECT_EQ(GetDword(opened, L"bs"), 2u) << "value names ignore case too";
  RegCloseKey(opened);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tarnwell", 0, KEY_READ, &opened), ERROR_SUCCESS)
      << "the intermediate key exists";
  RegCloseKey(opened);

  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Missing", 0, KEY_READ, &opened), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarnwell", 0, KEY_READ, &opened), ERROR_FILE_NOT_FOUND)
      << "roots are separate";
}

TEST_F(Registry, QueryReportsSizesTypesAndMissingValues) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Zentra");
  ASSERT_EQ(SetDword(key, L"Log", 7), ERROR_SUCCESS);

  BYTE one = 0;
  DWORD size = 1;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"Log", nullptr, &type, &one, &size), ERROR_MORE_DATA);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(GetDword(key, L"Log"), 7u);

  size = 0;
  type = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"Log", nullptr, &type, nullptr, &size), ERROR_SUCCESS) << "size alone";
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegQueryValueExW(key, L"Log", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS) << "existence alone";
  EXPECT_EQ(RegQueryValueExW(key, L"Nope", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(key, L"Log", nullptr, &type, &one, nullptr), ERROR_INVALID_PARAMETER);

  // The default value answers to a null and to an empty name.
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(SetText(key, nullptr, L"Vocamo"), ERROR_SUCCESS);
  wchar_t text[16] = {};
  size = sizeof text;
  EXPECT_EQ(RegQueryValueExW(key, L"", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(text), L"Vocamo");
  EXPECT_EQ(size, 14u);
  RegCloseKey(key);
}

TEST_F(Registry, TextSizesAreUtf16Bytes) {
  HKEY key = Create(HKEY_CLASSES_ROOT, L"CLSID\\{9053E85C-7F84-4dbe-A3B7-C20FFE6BA90D}");
  ASSERT_EQ(RegSetValueExW(key, L"abc", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"abc"), 8), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, nullptr, L"Tessivo"), ERROR_SUCCESS);

  DWORD size = 0;
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueExW(key, L"abc", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8u);
  ASSERT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 16u) << "(length + 1) x 2";

  // A wchar_t buffer is passed as its real size: four characters here.
  wchar_t buffer[5] = {L'x', L'x', L'x', L'x', L'#'};
  size = 4 * sizeof(wchar_t);
  ASSERT_EQ(RegQueryValueExW(key, L"abc", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(buffer), L"abc");
  EXPECT_EQ(buffer[4], L'#') << "nothing written past four characters";
  EXPECT_EQ(size, 8u) << "the size returned is the device's";

  size = 8;  // the device's count: too small for four wchar_t on this host
  type = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"abc", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4 * sizeof(wchar_t)) << "what this call needs";
  EXPECT_EQ(type, REG_SZ);

  // A string where a DWORD was expected never overruns the DWORD.
  ASSERT_EQ(RegSetValueExW(key, L"one", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"1"), 4), ERROR_SUCCESS);
  struct {
    DWORD value = 0xDEADBEEF;
    DWORD guard = 0x600D600D;
  } dword;
  size = sizeof dword.value;
  EXPECT_EQ(RegQueryValueExW(key, L"one", nullptr, &type, reinterpret_cast<BYTE*>(&dword.value), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(dword.value, 0xDEADBEEFu);
  EXPECT_EQ(dword.guard, 0x600D600Du);

  // A count that overstates the string (sizeof of a wchar_t literal) stops
  // at its terminator; an odd count drops the half character.
  const wchar_t literal[] = L"abc";
  ASSERT_EQ(RegSetValueExW(key, L"sized", 0, REG_SZ, reinterpret_cast<const BYTE*>(literal), sizeof literal),
            ERROR_SUCCESS);
  ASSERT_EQ(RegQueryValueExW(key, L"sized", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8u);
  ASSERT_EQ(RegSetValueExW(key, L"odd", 0, REG_SZ, reinterpret_cast<const BYTE*>(literal), 7), ERROR_SUCCESS);
  ASSERT_EQ(RegQueryValueExW(key, L"odd", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  const wchar_t list[] = L"one\0two\0";
  ASSERT_EQ(RegSetValueExW(key, L"list", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list), sizeof list),
            ERROR_SUCCESS);
  ASSERT_EQ(RegQueryValueExW(key, L"list", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 18u) << "two strings and the closing terminator";
  RegCloseKey(key);
}

TEST_F(Registry, ValuesOfEveryTypeSurviveTheFileExactly) {
  struct Case {
    const wchar_t* name;
    DWORD type;
    Bytes bytes;
  };
  const Case cases[] = {
      {L"sz", REG_SZ, {'h', 0, 0xAC, 0x20, 0, 0}},
      {L"expand", REG_EXPAND_SZ, {'%', 0, 'x', 0, '%', 0, 0, 0}},
      {L"multi", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
      {L"emptymulti", REG_MULTI_SZ, {0, 0, 0, 0}},
      {L"dword", REG_DWORD, {1, 2, 3, 4}},
      {L"shortdword", REG_DWORD, {9, 9}},
      {L"binary", REG_BINARY, {0x90, 0, 0, 0, 1, 0, 0, 0, 0xFF}},
      {L"empty", REG_BINARY, {}},
      {L"unterminated", REG_SZ, {'a', 0, 'b', 0}},
      {L"odd", REG_SZ, {'a', 0, 'b'}},
      {L"lonesurrogate", REG_SZ, {0x00, 0xD8, 0, 0}},
      {L"quote\"%\n", 0x1234, {1}},
  };
  ce::kernel::registry::Roots roots = ce::kernel::registry::MakeEmptyRoots();
  auto key = std::make_shared<ce::kernel::registry::Key>();
  key->name = L"Odd name %41 [x] \u00e9\t";
  key->depth = 1;
  for (const auto& c : cases) key->values.push_back({c.name, c.type, c.bytes});
  roots[1]->subkeys.push_back(key);
  roots[3]->values.push_back({L"", REG_SZ, {'r', 0, 0, 0}});

  const std::string text = ce::kernel::registry::FormatRegistryText(roots);
  const auto parsed = ce::kernel::registry::ParseRegistryText(text);
  ASSERT_TRUE(parsed.ok) << parsed.line << ": " << parsed.reason << "\n" << text;
  ASSERT_EQ(parsed.roots[1]->subkeys.size(), 1u);
  const auto& back = *parsed.roots[1]->subkeys[0];
  EXPECT_EQ(back.name, key->name);
  ASSERT_EQ(back.values.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(back.values[i].name, cases[i].name);
    EXPECT_EQ(back.values[i].type, cases[i].type) << ce::Utf8FromWide(cases[i].name);
    EXPECT_EQ(back.values[i].data, cases[i].bytes) << ce::Utf8FromWide(cases[i].name);
  }
  ASSERT_EQ(parsed.roots[3]->values.size(), 1u);
  EXPECT_EQ(ce::kernel::registry::FormatRegistryText(parsed.roots), text) << "writing is stable";
}

TEST_F(Registry, FileReadsLikeTheKeys) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Zentra");
  ASSERT_EQ(SetDword(key, L"Log", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, L"Path", L"\\My Documents\\100%"), ERROR_SUCCESS);
  const BYTE blob[] = {0x0c, 0x00, 0xff};
  ASSERT_EQ(RegSetValueExW(key, L"BL", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
  RegCloseKey(key);
  // The device's own backlight values stand first in every device's file.
  const std::string text = FileText();
  const std::string header =
      "# The device registry. Every change rewrites this whole file.\n"
      "device-registry 1\n"
      "[HKEY_CURRENT_USER\\ControlPanel]\n"
      "[HKEY_CURRENT_USER\\ControlPanel\\Backlight]\n";
  EXPECT_EQ(text.substr(0, header.size()), header);
  const std::string ours =
      "[HKEY_CURRENT_USER\\Software]\n"
      "[HKEY_CURRENT_USER\\Software\\Zentra]\n"
      "\"Log\" = dword 0x00000001\n"
      "\"Path\" = sz \"\\My Documents\\100%25\"\n"
      "\"BL\" = binary 0c 00 ff\n";
  EXPECT_EQ(text.substr(text.size() - std::min(text.size(), ours.size())), ours);
}

TEST_F(Registry, DeletesValuesAndWholeSubtrees) {
  HKEY key = Create(HKEY_CLASSES_ROOT, L"CLSID\\{F3BE7FFF-7812-4002-B584-3C0950C6BEA3}\\InprocServer32");
  HKEY parent = Create(HKEY_CLASSES_ROOT, L"CLSID\\{F3BE7FFF-7812-4002-B584-3C0950C6BEA3}");
  ASSERT_EQ(SetDword(parent, L"x", 1), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteValueW(parent, L"X"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(parent, L"x"), ERROR_FILE_NOT_FOUND);

  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"CLSID\\{f3be7fff-7812-4002-b584-3c0950c6bea3}"), ERROR_SUCCESS)
      << "a key with subkeys goes with them";
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"CLSID\\{F3BE7FFF-7812-4002-B584-3C0950C6BEA3}"), ERROR_FILE_NOT_FOUND);
  HKEY opened = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{F3BE7FFF-7812-4002-B584-3C0950C6BEA3}\\InprocServer32", 0,
                          KEY_READ, &opened),
            ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &opened), ERROR_SUCCESS);
  RegCloseKey(opened);

  // Handles to the deleted keys stay handles, but every call says so.
  EXPECT_EQ(SetDword(key, L"y", 1), ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryValueExW(parent, L"y", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCreateKeyExW(parent, L"sub", 0, nullptr, 0, 0, nullptr, &opened, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L""), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, EnumeratesInCreationOrderWithSizeRules) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Launcher\\Items");
  for (const wchar_t* name : {L"zeta", L"Alpha", L"abc"}) RegCloseKey(Create(key, name));
  ASSERT_EQ(SetDword(key, L"Order", 10), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, L"", L"default"), ERROR_SUCCESS);

  std::vector<std::wstring> names;
  wchar_t name[64];
  for (DWORD i = 0;; ++i) {
    DWORD size = 64;
    const LONG status = RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(size, std::wcslen(name));
    names.emplace_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"zeta", L"Alpha", L"abc"}));

  DWORD size = 3;  // "abc" needs four with its terminator
  EXPECT_EQ(RegEnumKeyExW(key, 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegEnumKeyExW(key, 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(RegEnumKeyExW(key, 0, nullptr, &size, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);

  DWORD type = 0;
  DWORD value = 0;
  DWORD dataSize = sizeof value;
  size = 64;
  ASSERT_EQ(RegEnumValueW(key, 0, name, &size, nullptr, &type, reinterpret_cast<BYTE*>(&value), &dataSize),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), L"Order");
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 10u);
  size = 64;
  dataSize = 4;  // the default value's text is eight wchar_t
  EXPECT_EQ(RegEnumValueW(key, 1, name, &size, nullptr, &type, reinterpret_cast<BYTE*>(&value), &dataSize),
            ERROR_MORE_DATA);
  EXPECT_EQ(std::wstring(name), L"") << "the default value enumerates with an empty name";
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(dataSize, 8 * sizeof(wchar_t));
  wchar_t text[8];
  dataSize = sizeof text;
  size = 64;
  ASSERT_EQ(RegEnumValueW(key, 1, name, &size, nullptr, &type, reinterpret_cast<BYTE*>(text), &dataSize),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(text), L"default");
  EXPECT_EQ(dataSize, 16u);
  size = 64;
  EXPECT_EQ(RegEnumValueW(key, 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

TEST_F(Registry, BadHandlesAndBadNamesAreRefused) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Software");
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

  struct Other : ce::kernel::KernelObject {
    Other() : KernelObject(ce::kernel::HandleKind::Event) {}
  };
  HANDLE event = ce::kernel::InsertHandle(std::make_shared<Other>());
  HKEY opened = nullptr;
  for (HKEY bad : {key, static_cast<HKEY>(nullptr), reinterpret_cast<HKEY>(0x12345678), static_cast<HKEY>(event),
                   reinterpret_cast<HKEY>(0x80000004)}) {
    EXPECT_EQ(RegOpenKeyExW(bad, L"x", 0, KEY_READ, &opened), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(bad, L"x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(bad, L"x", 1), ERROR_INVALID_HANDLE);
  }
  EXPECT_EQ(RegCloseKey(static_cast<HKEY>(event)), ERROR_INVALID_HANDLE) << "not a key: left open";
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS) << "predefined keys close quietly";

  const std::wstring longest(255, L'k');
  const std::wstring tooLong(256, L'k');
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, longest.c_str(), 0, nullptr, 0, 0, nullptr, &opened, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(opened);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, tooLong.c_str(), 0, nullptr, 0, 0, nullptr, &opened, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, tooLong.c_str(), 0, KEY_READ, &opened), ERROR_INVALID_PARAMETER);
  const std::wstring longValue(16384, L'v');
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, longValue.c_str(), 1), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, longValue.substr(1).c_str(), 1), ERROR_SUCCESS);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"x", 0, nullptr, 0, 0, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, L"x", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, SeesChangesOtherProcessesWrote) {
  HKEY keep = Create(HKEY_CURRENT_USER, L"Software\\Keep");
  HKEY lose = Create(HKEY_CURRENT_USER, L"Software\\Lose");
  ASSERT_EQ(SetDword(keep, L"a", 1), ERROR_SUCCESS);
  ASSERT_EQ(RegFlushKey(keep), ERROR_SUCCESS);  // written before the other process writes

  // What another process would leave: a whole new file in place of the old.
  device_.WriteHostFile(".runtime/registry.dat.new",
                        "device-registry 1\n"
                        "[HKEY_CURRENT_USER\\Software\\Keep]\n"
                        "\"a\" = dword 0x00000002\n"
                        "[HKEY_CURRENT_USER\\Software\\New]\n");
  std::filesystem::rename(device_.HostPath(".runtime/registry.dat.new"), device_.HostPath(".runtime/registry.dat"));

  EXPECT_EQ(GetDword(keep, L"a"), 2u) << "an open key follows the new file";
  EXPECT_EQ(SetDword(lose, L"a", 1), ERROR_KEY_DELETED) << "its key is gone from the new file";
  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\New", 0, KEY_READ, &opened), ERROR_SUCCESS);
  RegCloseKey(opened);
  RegCloseKey(keep);
  RegCloseKey(lose);
}

TEST_F(Registry, CorruptFileIsRefusedAndLeftAlone) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Zentra");
  ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);  // no write-back reads the file before the report is caught
  const std::string corrupt = "device-registry 1\n[HKEY_CURRENT_USER\\Software\\Zentra]\n\"Log\" = dword zz\n";
  device_.WriteHostFile(".runtime/registry.dat", corrupt);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(SetDword(key, L"Log", 1), ERROR_REGISTRY_CORRUPT);
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find(device_.HostPath(".runtime/registry.dat") + ":3:"), std::string::npos) << report;

  HKEY opened = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"New", 0, nullptr, 0, 0, nullptr, &opened, nullptr),
            ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &opened), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software"), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(RegQueryValueExW(key, L"Log", nullptr, nullptr, nullptr, nullptr), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(device_.ReadHostFile(".runtime/registry.dat"), corrupt) << "never overwritten";

  // Repaired by hand: the registry works again, open handles included.
  device_.WriteHostFile(".runtime/registry.dat", "device-registry 1\n[HKEY_CURRENT_USER\\Software\\Zentra]\n");
  EXPECT_EQ(SetDword(key, L"Log", 1), ERROR_SUCCESS);
  RegCloseKey(key);
}

// A damaged registry file, or one the process may not read, is said on
// standard error once however many calls of every kind meet it, each of
// which is refused; once repaired the registry works again.
TEST_F(Registry, ADamagedFileIsSaidOnceHoweverManyCallsMeetIt) {
  const std::string file = device_.HostPath(".runtime/registry.dat");
  const std::string good = "device-registry 1\n[HKEY_CURRENT_USER\\Software\\Zentra]\n";
  const LONG corrupt = ERROR_REGISTRY_CORRUPT;
  const LONG failed = ERROR_REGISTRY_IO_FAILED;
  const struct {
    const char* name;
    std::function<bool()> damage;  // false: it cannot be made here
    LONG refused;
  } rows[] = {
      {"unreadable", [&] { return ::chmod(file.c_str(), 0) == 0; }, failed},
      {"write-only", [&] { return ::chmod(file.c_str(), 0200) == 0; }, failed},
      {"corrupt",
       [&] {
         device_.WriteHostFile(".runtime/registry.dat", good + "\"Log\" = dword zz\n");
         return true;
       },
       corrupt},
      {"folder", [&] { return std::filesystem::remove(file) && ::mkdir(file.c_str(), 0755) == 0; }, corrupt},
      {"fifo", [&] { return std::filesystem::remove(file) && ::mkfifo(file.c_str(), 0644) == 0; }, corrupt},
      {"larger than the limit", [&] { return ::truncate(file.c_str(), ce::kernel::registry::kMaxFileBytes + 1) == 0; },
       corrupt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(file);
    device_.WriteHostFile(".runtime/registry.dat", good);
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Zentra");
    ASSERT_EQ(SetDword(key, L"Log", 1), ERROR_SUCCESS);
    ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    if (!row.damage()) {
      std::printf("%s cannot be made here: its row is left out\n", row.name);
      RegCloseKey(key);
      continue;
    }
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 100; ++i) {
      EXPECT_EQ(SetDword(key, L"Log", 2), row.refused);
      DWORD size = 0;
      EXPECT_EQ(RegQueryValueExW(key, L"Log", nullptr, nullptr, nullptr, &size), row.refused);
      HKEY opened = nullptr;
      EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &opened), row.refused);
      EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"New", 0, nullptr, 0, 0, nullptr, &opened, nullptr), row.refused);
      WCHAR name[64];
      DWORD nameSize = 64;
      EXPECT_EQ(RegEnumKeyExW(HKEY_CURRENT_USER, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), row.refused);
      EXPECT_EQ(RegDeleteValueW(key, L"Log"), row.refused);
    }
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_NE(told.find(file), std::string::npos) << told;

    std::filesystem::remove_all(file);
    device_.WriteHostFile(".runtime/registry.dat", good);
    EXPECT_EQ(SetDword(key, L"Log", 3), ERROR_SUCCESS);
    RegCloseKey(key);
  }
}

// The registry's files are the device's own: device paths cannot reach
// them, so a program deleting or overwriting "\registry.dat" changes an
// ordinary file of its own and the registry goes on working.
TEST_F(Registry, DevicePathsCannotReachItsFiles) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Zentra");
  ASSERT_EQ(SetDword(key, L"a", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, L"a", 2), ERROR_SUCCESS);  // under the lock: its file exists too

  EXPECT_FALSE(DeleteFileW(L"\\registry.dat"));
  EXPECT_FALSE(DeleteFileW(L"\\registry.lock"));
  for (const wchar_t* path : {L"\\.runtime\\registry.dat", L"\\.RUNTIME\\registry.lock", L"\\.runtime"}) {
    SetLastError(0);
    EXPECT_FALSE(DeleteFileW(path)) << ce::Utf8FromWide(path);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << ce::Utf8FromWide(path);
    EXPECT_EQ(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  }
  HANDLE file = CreateFileW(L"\\registry.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "garbage", 7, &written, nullptr));
  CloseHandle(file);
  EXPECT_EQ(GetDword(key, L"a"), 2u);
  EXPECT_EQ(SetDword(key, L"b", 3), ERROR_SUCCESS);
  EXPECT_TRUE(DeleteFileW(L"\\registry.dat"));
  EXPECT_EQ(GetDword(key, L"b"), 3u);
  RegCloseKey(key);
  EXPECT_NE(FileText().find("Zentra"), std::string::npos);
}

// A device an earlier build used keeps its registry in the root: the first
// start moves it into the runtime folder. A temporary file a killed writer
// left behind is removed at the next start.
TEST_F(Registry, FirstStartMovesTheOldFileInAndDropsAStaleTemporary) {
  const std::string old = "device-registry 1\n[HKEY_CURRENT_USER\\Software\\Old]\n\"v\" = dword 0x00000007\n";
  device_.WriteHostFile("registry.dat", old);
  device_.WriteHostFile("registry.lock", "");
  device_.WriteHostFile(".runtime/registry.dat.tmp", "device-registry 1\n[HKEY_CURR");

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Old", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(GetDword(key, L"v"), 7u);
  RegCloseKey(key);
  // Moved, then the device's own backlight values added.
  EXPECT_NE(FileText().find("[HKEY_CURRENT_USER\\Software\\Old]\n\"v\" = dword 0x00000007\n"), std::string::npos);
  EXPECT_NE(FileText().find("[HKEY_CURRENT_USER\\ControlPanel\\Backlight]"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(device_.HostPath("registry.dat")));
  EXPECT_FALSE(std::filesystem::exists(device_.HostPath("registry.lock")));
  EXPECT_FALSE(std::filesystem::exists(device_.HostPath(".runtime/registry.dat.tmp")));
  EXPECT_EQ(GetFileAttributesW(L"\\registry.dat"), INVALID_FILE_ATTRIBUTES);
}

// Once the registry lives in the runtime folder, a file of that name the
// device made in its root is its own and stays where it is.
TEST_F(Registry, ARootFileNamedLikeTheRegistryIsLeftAloneLater) {
  device_.WriteHostFile(".runtime/registry.dat", "device-registry 1\n[HKEY_CURRENT_USER\\Software\\New]\n");
  device_.WriteHostFile("registry.dat", "my own notes");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\New", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(device_.ReadHostFile("registry.dat"), "my own notes");
}

TEST(RegistryFormat, FaultsNameTheirLine) {
  struct Case {
    const char* text;
    std::size_t line;
  };
  const Case cases[] = {
      {"", 1},
      {"hello\n", 1},
      {"# c\ndevice-registry 1\n\"v\" = dword 0x1\n", 3},
      {"device-registry 1\n[HKEY_NOWHERE\\x]\n", 2},
      {"device-registry 1\n[HKEY_USERS\\a\\\\b]\n", 2},
      {"device-registry 1\n[HKEY_USERS\\a%5Cb]\n", 2},
      {"device-registry 1\n[HKEY_USERS\\a]\n[HKEY_USERS\\A]\n", 3},
      {"device-registry 1\n[HKEY_USERS\\a]\n\"v\" = dword 0x1\n\"V\" = binary\n", 4},
      {"device-registry 1\n[HKEY_USERS\\a]\n\"\xC3\xA9\" = dword 0x1\n\"x\" = binary\n\"\xC3\x89\" = binary\n", 5},
      {"device-registry 1\n[HKEY_USERS\\\xC3\xA9\\b]\n[HKEY_USERS\\\xC3\x89]\n[HKEY_USERS\\\xC3\x89\\B]\n", 4},
      {"device-registry 1\n[HKEY_USERS\\a]\n\"v\" = binary 0g\n", 3},
      {"device-registry 1\n[HKEY_USERS\\a]\n\"v\" = binary -1\n", 3},
      {"device-registry 1\n[HKEY_USERS\\a]\n\"v\" = sz \"x%4\"\n", 3},
      {"device-registry 1\n[HKEY_USERS\\a]\n\"v\" = sz \"\xff\"\n", 3},
      {"device-registry 1\n[HKEY_USERS\\a]\n\"v\" = sz \"x\n", 3},
      {"device-registry 1\n[HKEY_USERS\\a]\n\"v\" = multi_sz \"\"\n", 3},
      {"device-registry 1\n[HKEY_USERS\\a]\n\"v\" = dword 0x100000000\n", 3},
      {"device-registry 1\n[HKEY_USERS\\a]\n\"v\" = qword 1\n", 3},
      {"device-registry 1\n[HKEY_USERS\\a]\n\"v\" = sz \"x\" extra\n", 3},
      {"device-registry 1\n[HKEY_USERS\\a]\n\"v\" = type x 00\n", 3},
      {"device-registry 1\n[HKEY_USERS\\a\n", 2},
  };
  for (const auto& c : cases) {
    const auto result = ce::kernel::registry::ParseRegistryText(c.text);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_EQ(result.line, c.line) << c.text << " -> " << result.reason;
    EXPECT_FALSE(result.reason.empty());
  }
  std::string deep = "device-registry 1\n[HKEY_USERS";
  for (int i = 0; i < 513; ++i) deep += "\\k";
  EXPECT_FALSE(ce::kernel::registry::ParseRegistryText(deep + "]\n").ok) << "nested too deep";
  EXPECT_TRUE(ce::kernel::registry::ParseRegistryText("device-registry 1\r\n[HKEY_USERS\\a]\r\n").ok)
      << "CR LF line ends";
}

// The size the writer gives a tree is known before it writes: whole trees
// of every kind of value, escaped and non-ASCII names, root values and
// deep keys.
TEST(RegistryFormat, TheWrittenSizeIsKnownBeforeWriting) {
  const char* const texts[] = {
      "device-registry 1\n",
      "device-registry 1\n[HKEY_LOCAL_MACHINE]\n\"\" = sz \"x\"\n",
      "device-registry 1\n"
      "[HKEY_CURRENT_USER\\Software\\Zentra\\Board]\n"
      "\"Tone\" = dword 0x0000002a\n"
      "\"Blob\" = binary 01 02 fe\n"
      "\"List\" = multi_sz \"a b\" \"%25c\"\n"
      "\"Raw\" = type 1 61 00 62\n"
      "\"Short\" = type 4 01 02\n"
      "[HKEY_CLASSES_ROOT\\.wav]\n"
      "\"\" = expand_sz \"%25temp%25\\\\%0d\"\n",
      "device-registry 1\n"
      "[HKEY_USERS\\x\\y%25\\z\xC3\xA9]\n"
      "\"\xC3\xA9\" = multi_sz\n"
      "\"q%22\" = sz \"\xF0\x9F\x8E\xB1 %7f\"\n"
      "[HKEY_USERS\\x]\n"
      "\"e\" = binary\n",
  };
  for (const char* text : texts) {
    const auto parsed = ce::kernel::registry::ParseRegistryText(text);
    ASSERT_TRUE(parsed.ok) << text << parsed.reason;
    EXPECT_EQ(ce::kernel::registry::FormattedBytes(parsed.roots),
              ce::kernel::registry::FormatRegistryText(parsed.roots).size())
        << text;
  }
}

// Another program writing kRounds values named "child<i>" to
// Software\\Shared as soon as it has said it is ready; its exit code is 0
// when every change was taken and written.
constexpr int kRounds = 40;
CE_TEST_CHILD(SharedKeyWriter) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return 3;
  }
  ce::test::Report("ready");
  bool allSet = true;
  for (int i = 0; i < kRounds; ++i) {
    const DWORD value = static_cast<DWORD>(i);
    allSet = allSet && RegSetValueExW(key, (L"child" + std::to_wstring(i)).c_str(), 0, REG_DWORD,
                                      reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
  }
  return allSet && RegFlushKey(key) == ERROR_SUCCESS ? 0 : 1;
}

TEST_F(Registry, TwoProcessesWritingEndWithBoth) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Shared");
  ce::test::ChildProcess child;
  ASSERT_TRUE(child.Start("SharedKeyWriter"));
  ASSERT_EQ(child.ReadLine(), "ready");
  bool allSet = true;
  for (int i = 0; i < kRounds; ++i) {
    const std::wstring name = L"parent" + std::to_wstring(i);
    allSet = allSet && SetDword(key, name.c_str(), static_cast<DWORD>(i)) == ERROR_SUCCESS;
  }
  const auto status = child.Wait();
  ASSERT_TRUE(status.has_value()) << "the other program did not end";
  ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_TRUE(allSet);
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_EQ(GetDword(key, (L"child" + std::to_wstring(i)).c_str()), static_cast<DWORD>(i));
    EXPECT_EQ(GetDword(key, (L"parent" + std::to_wstring(i)).c_str()), static_cast<DWORD>(i));
  }
  RegCloseKey(key);
}

TEST_F(Registry, ThreadsWritingAtOnceLoseNothing) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([key, t] {
      for (int i = 0; i < 25; ++i) {
        const std::wstring name = L"t" + std::to_wstring(t) + L"_" + std::to_wstring(i);
        HKEY own = nullptr;
        ASSERT_EQ(RegCreateKeyExW(key, name.c_str(), 0, nullptr, 0, 0, nullptr, &own, nullptr), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key, name.c_str(), static_cast<DWORD>(i)), ERROR_SUCCESS);
        ASSERT_EQ(RegCloseKey(own), ERROR_SUCCESS);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  DWORD count = 0;
  wchar_t name[32];
  for (DWORD size = 32; RegEnumKeyExW(key, count, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
       size = 32) {
    ++count;
  }
  EXPECT_EQ(count, 100u);
  EXPECT_EQ(GetDword(key, L"t3_24"), 24u);
  RegCloseKey(key);
}

// A program whose files may not grow past args[0] bytes stands in for one on
// a full disk: it changes Software\\Full. Its changes stay in memory,
// pending, when they cannot be written, and the write says the device is
// full. Exit code bits: 1 a change refused, 2 a failed write claimed
// success, 4 a change lost, 16 the failure said as something else.
CE_TEST_CHILD(WriterOnAFullDisk) {
  if (args.size() != 1) return 8;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Full", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 8;
  ::signal(SIGXFSZ, SIG_IGN);
  const rlim_t size = std::stoul(args[0]);
  const rlimit limit{size, size};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const std::vector<BYTE> big(4096, 0xAB);
  const DWORD two = 2;
  int code = 0;
  if (RegSetValueExW(key, L"big", 0, REG_BINARY, big.data(), static_cast<DWORD>(big.size())) != ERROR_SUCCESS ||
      RegSetValueExW(key, L"kept", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), sizeof two) != ERROR_SUCCESS) {
    code |= 1;
  }
  const LONG flushed = RegFlushKey(key);
  if (flushed == ERROR_SUCCESS) code |= 2;
  if (flushed != ERROR_SUCCESS && flushed != static_cast<LONG>(ERROR_DISK_FULL)) code |= 16;
  DWORD kept = 0;
  DWORD keptSize = sizeof kept;
  if (RegQueryValueExW(key, L"big", nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
      RegQueryValueExW(key, L"kept", nullptr, nullptr, reinterpret_cast<BYTE*>(&kept), &keptSize) != ERROR_SUCCESS ||
      kept != 2) {
    code |= 4;
  }
  // Leaves without the orderly exit's last write of what is pending.
  ::_exit(code);
}

TEST_F(Registry, FailedWriteKeepsTheOldFileAndThePendingChange) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Full");
  ASSERT_EQ(SetDword(key, L"kept", 1), ERROR_SUCCESS);
  ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  const std::string before = FileText();

  ce::test::ChildProcess child;
  ASSERT_TRUE(child.Start("WriterOnAFullDisk", {std::to_string(before.size() / 2)}));
  const auto status = child.Wait();
  ASSERT_TRUE(status.has_value()) << "the other program did not end";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0)
      << "bits: 1 a change refused, 2 a failed write claimed success, 4 a change lost, 16 not a full device";
  EXPECT_EQ(FileText(), before);
  EXPECT_FALSE(std::filesystem::exists(device_.HostPath(".runtime/registry.dat.tmp")));
  EXPECT_EQ(GetDword(key, L"kept"), 1u);
  RegCloseKey(key);
}

// Another program holds the registry's lock (args[0]) and stops there, as
// one stopped by Ctrl-Z or in a debugger while it writes; it lets go once it
// goes on.
CE_TEST_CHILD(StoppedWhileItWrites) {
  if (args.size() != 1) return 2;
  const int fd = ::open(args[0].c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 1;
  ce::test::Report("holding");
  ::raise(SIGSTOP);
  ::close(fd);
  return 0;
}

// A program stopped while it holds the registry's lock holds up no other's
// write: the write fails at once with the change kept, and the change is in
// the file once that program went on.
TEST_F(Registry, AProgramStoppedWhileItWritesIsNotWaitedFor) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Waiting");
  ce::test::ChildProcess child;
  ASSERT_TRUE(child.Start("StoppedWhileItWrites", {device_.HostPath(".runtime/registry.lock")}));
  ASSERT_EQ(child.ReadLine(), "holding");
  ASSERT_TRUE(child.WaitStopped());
  ASSERT_EQ(SetDword(key, L"kept", 7), ERROR_SUCCESS);
  // On a thread of its own: a write held for good fails the test once the
  // other program is let go, rather than hang it.
  std::atomic<LONG> flushed{-1};
  std::thread writer([&] { flushed.store(RegFlushKey(key)); });
  for (int i = 0; i < 6000 && flushed.load() == -1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  child.Continue();
  writer.join();
  EXPECT_EQ(flushed.load(), static_cast<LONG>(ERROR_REGISTRY_IO_FAILED));
  EXPECT_EQ(GetDword(key, L"kept"), 7u);
  ASSERT_TRUE(child.Wait().has_value()) << "the other program did not end";
  EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  EXPECT_NE(FileText().find("Waiting"), std::string::npos);
  RegCloseKey(key);
}

// A program whose file may grow only to half the registry's size saves
// "Software\\Full" values "big" (4 KiB) and "kept" 2 and a key "Made" as one
// save: the write at the save's end fails. Exit code bits: 1 the save was
// not refused as on a full device, 2 a value of the save stayed, 4 its key
// stayed, 8 "kept" lost its old value 1.
CE_TEST_CHILD(SaveOnAFullDisk) {
  if (args.size() != 1) return 16;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Full", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 16;
  ::signal(SIGXFSZ, SIG_IGN);
  const rlim_t size = std::stoul(args[0]);
  const rlimit limit{size, size};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const std::vector<BYTE> big(4096, 0xAB);
  const DWORD two = 2;
  ce::RegBeginSave();
  RegSetValueExW(key, L"big", 0, REG_BINARY, big.data(), static_cast<DWORD>(big.size()));
  RegSetValueExW(key, L"kept", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), sizeof two);
  HKEY made = nullptr;
  if (RegCreateKeyExW(key, L"Made", 0, nullptr, 0, 0, nullptr, &made, nullptr) == ERROR_SUCCESS) RegCloseKey(made);
  int code = ce::RegEndSave() == static_cast<LONG>(ERROR_DISK_FULL) ? 0 : 1;
  DWORD kept = 0;
  DWORD keptSize = sizeof kept;
  if (RegQueryValueExW(key, L"big", nullptr, nullptr, nullptr, nullptr) != ERROR_FILE_NOT_FOUND) code |= 2;
  if (RegOpenKeyExW(key, L"Made", 0, KEY_READ, &made) != ERROR_FILE_NOT_FOUND) code |= 4;
  if (RegQueryValueExW(key, L"kept", nullptr, nullptr, reinterpret_cast<BYTE*>(&kept), &keptSize) != ERROR_SUCCESS ||
      kept != 1) {
    code |= 8;
  }
  ::_exit(code);
}

TEST_F(Registry, ASaveWhoseWriteFailsLeavesNothingOfIt) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Full");
  ASSERT_EQ(SetDword(key, L"kept", 1), ERROR_SUCCESS);
  ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  const std::string before = FileText();
  ce::test::ChildProcess child;
  ASSERT_TRUE(child.Start("SaveOnAFullDisk", {std::to_string(before.size() / 2)}));
  const auto status = child.Wait();
  ASSERT_TRUE(status.has_value()) << "the other program did not end";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0)
      << "bits: 1 not refused as on a full device, 2 a value stayed, 4 a key stayed, 8 an old value lost";
  EXPECT_EQ(FileText(), before);
  RegCloseKey(key);
}

// A save near the registry's size limit is kept whole or not at all. With
// room for its first value only (a settings dialog's Done: "NumLines", then
// "Date" and the items), the save is refused as on a full device and leaves
// nothing of it, in the file or in what the program reads, keys it made
// included; a change made before the save stays and is written. A save
// that fits is written whole at its end.
TEST_F(Registry, ASaveNearTheSizeLimitIsKeptWholeOrNotAtAll) {
  namespace reg = ce::kernel::registry;
  auto dword = [](DWORD n) { return Bytes{static_cast<std::uint8_t>(n), 0, 0, 0}; };
  HKEY first = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"ControlPanel", 0, KEY_READ, &first), ERROR_SUCCESS);
  RegCloseKey(first);
  ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  reg::ParseResult model = reg::ParseRegistryText(FileText());
  ASSERT_TRUE(model.ok) << model.reason;
  auto software = std::make_shared<reg::Key>();
  software->name = L"Software";
  software->depth = 1;
  auto fill = std::make_shared<reg::Key>();
  fill->name = L"Fill";
  fill->depth = 2;
  for (DWORD i = 0; i < 3; ++i) fill->values.push_back({L"early" + std::to_wstring(i), REG_DWORD, dword(i)});
  fill->values.push_back({L"b", REG_BINARY, {}});
  software->subkeys.push_back(fill);
  model.roots[1]->subkeys.push_back(software);
  const std::size_t room = reg::ValueLineBytes(L"NumLines", REG_DWORD, dword(2)) + 5;
  const std::size_t rest = reg::kMaxFileBytes - room - reg::FormatRegistryText(model.roots).size();
  fill->values.back().name.assign(1 + rest % 3, L'b');
  fill->values.back().data = Bytes(rest / 3, 0x5A);
  const std::string before = reg::FormatRegistryText(model.roots);
  ASSERT_EQ(before.size(), reg::kMaxFileBytes - room);
  device_.WriteHostFile(".runtime/registry.dat", before);
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Fill");
  // Pending when the saves begin, and never part of them.
  ASSERT_EQ(SetDword(key, L"early0", 7), ERROR_SUCCESS);

  const struct {
    const char* name;
    std::function<void()> save;
    LONG result;
  } rows[] = {
      {"values",
       [&] {
         SetDword(key, L"NumLines", 2);
         SetDword(key, L"Date", 1);
         SetText(key, L"F0", L"\\Windows\\Start Menu\\Programs\\Zentra.lnk");
       },
       ERROR_DISK_FULL},
      {"a value and keys",
       [&] {
         SetDword(key, L"NumLines", 2);
         HKEY made = nullptr;
         if (RegCreateKeyExW(key, L"Made\\Deeper", 0, nullptr, 0, 0, nullptr, &made, nullptr) == ERROR_SUCCESS) {
           RegCloseKey(made);
         }
       },
       ERROR_DISK_FULL},
      {"a value that fits, one set again and one deleted",
       [&] {
         SetDword(key, L"NumLines", 2);
         SetDword(key, L"early1", 9);
         RegDeleteValueW(key, L"early2");
         RegDeleteValueW(key, L"never");  // nothing to delete fails nothing
       },
       ERROR_SUCCESS},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ::testing::internal::CaptureStderr();
    ce::RegBeginSave();
    row.save();
    EXPECT_EQ(ce::RegEndSave(), row.result);
    ::testing::internal::GetCapturedStderr();
    const bool kept = row.result == ERROR_SUCCESS;
    EXPECT_EQ(RegQueryValueExW(key, L"NumLines", nullptr, nullptr, nullptr, nullptr),
              kept ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(key, L"Date", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(key, L"F0", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    HKEY made = nullptr;
    EXPECT_EQ(RegOpenKeyExW(key, L"Made", 0, KEY_READ, &made), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetDword(key, L"early0"), 7u) << "a change made before the save is lost";
    EXPECT_EQ(GetDword(key, L"early1"), kept ? 9u : 1u);
    // What the file holds is what the program reads.
    ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    reg::ParseResult file = reg::ParseRegistryText(FileText());
    ASSERT_TRUE(file.ok) << file.reason;
    reg::Key* stored = reg::FindSubkey(*reg::FindSubkey(*file.roots[1], L"Software"), L"Fill");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(reg::FindValue(*stored, L"NumLines") != nullptr, kept);
    EXPECT_EQ(reg::FindValue(*stored, L"Date"), nullptr);
    EXPECT_EQ(reg::FindSubkey(*stored, L"Made"), nullptr);
    EXPECT_EQ(reg::FindValue(*stored, L"early2") == nullptr, kept);
    ASSERT_NE(reg::FindValue(*stored, L"early0"), nullptr);
    EXPECT_EQ(reg::FindValue(*stored, L"early0")->data, dword(7));
  }
  RegCloseKey(key);
}

// A digest of a value's bytes, for comparing values without sending them.
std::uint64_t Digest(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = 14695981039346656037ull;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  return hash;
}

std::string ValueLine(const std::wstring& name, DWORD type, const std::uint8_t* data, std::size_t size) {
  return "value " + ce::Utf8FromWide(name) + " " + std::to_string(type) + " " + std::to_string(size) + " " +
         std::to_string(Digest(data, size));
}

// A program started after a write near the size limit: it reads the file as
// any program's first registry call does, and reports a line for each value
// of Software\Fill and of HKEY_LOCAL_MACHINE itself and for each subkey of
// Software\Fill, then "end". Its exit code is 1 when the registry fails.
CE_TEST_CHILD(LimitReader) {
  HKEY fill = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Fill", 0, KEY_READ, &fill) != ERROR_SUCCESS) return 1;
  for (HKEY key : {fill, HKEY_LOCAL_MACHINE}) {
    for (DWORD i = 0;; ++i) {
      WCHAR name[64];
      DWORD nameSize = 64;
      DWORD type = 0;
      DWORD size = 0;
      if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
      std::vector<std::uint8_t> data(size);
      if (RegQueryValueExW(key, name, nullptr, nullptr, data.data(), &size) != ERROR_SUCCESS) return 1;
      ce::test::Report(ValueLine(name, type, data.data(), size));
    }
  }
  WCHAR name[256];
  DWORD nameSize = 256;
  for (DWORD i = 0; RegEnumKeyExW(fill, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
       ++i, nameSize = 256) {
    ce::test::Report("key " + ce::Utf8FromWide(name));
  }
  ce::test::Report("end");
  RegCloseKey(fill);
  return 0;
}

// The lines LimitReader reports for a tree.
std::vector<std::string> LimitReaderLines(const ce::kernel::registry::Roots& roots) {
  using ce::kernel::registry::FindSubkey;
  std::vector<std::string> lines;
  const auto* software = FindSubkey(*roots[1], L"Software");
  const auto* fill = software ? FindSubkey(*software, L"Fill") : nullptr;
  if (!fill) return lines;
  for (const ce::kernel::registry::Key* key : {fill, static_cast<const ce::kernel::registry::Key*>(roots[2].get())}) {
    for (const auto& value : key->values) {
      lines.push_back(ValueLine(value.name, value.type, value.data.data(), value.data.size()));
    }
  }
  for (const auto& child : fill->subkeys) lines.push_back("key " + ce::Utf8FromWide(child->name));
  lines.push_back("end");
  return lines;
}

// Whether the host file at path holds exactly text, read a piece at a time.
bool FileHolds(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::vector<char> piece(1 << 20);
  std::size_t at = 0;
  bool same = true;
  while (same) {
    const std::size_t got = std::fread(piece.data(), 1, piece.size(), file);
    if (got == 0) break;
    same = at + got <= text.size() && std::memcmp(piece.data(), text.data() + at, got) == 0;
    at += got;
  }
  std::fclose(file);
  return same && at == text.size();
}

// Each case is a test of its own: a case writes and reads a file of the
// registry's whole size several times.
enum class LimitWrite {
  kValue,      // a new value of Software\Fill whose line is `size` bytes
  kKey,        // a new subkey of Software\Fill whose line is `size` bytes
  kTwoKeys,    // "a\<size letters>" made at once below Software\Fill
  kRootValue,  // the first value of HKEY_LOCAL_MACHINE itself, which brings the root's line
  kReplace,    // "early0" (a DWORD) set again as `size` binary bytes
};
struct LimitCase {
  std::size_t room;  // the limit less the file's size
  LimitWrite write;
  std::size_t size;
};
constexpr LimitCase kLimitCases[] = {
    {1024, LimitWrite::kValue, 13},   {1024, LimitWrite::kValue, 1024},  {1024, LimitWrite::kValue, 1025},
    {1024, LimitWrite::kValue, 2048}, {1024, LimitWrite::kRootValue, 0}, {40, LimitWrite::kValue, 40},
    {40, LimitWrite::kValue, 41},     {40, LimitWrite::kKey, 40},        {40, LimitWrite::kKey, 41},
    {40, LimitWrite::kTwoKeys, 1},    {40, LimitWrite::kRootValue, 0},   {1, LimitWrite::kValue, 13},
    {0, LimitWrite::kReplace, 3},     {0, LimitWrite::kReplace, 4},      {0, LimitWrite::kKey, 36},
};

class RegistryAtItsLimit : public Registry, public ::testing::WithParamInterface<LimitCase> {};

// A registry file at any distance under its size limit, and one write of
// any size and kind: a write that would make the file larger than the
// limit is refused as on a full device before anything changes, and told
// on standard error; one that fits, up to the last byte, is written. Either
// way the file is what the writer makes of the tree, and the next program
// reads it with every value.
TEST_P(RegistryAtItsLimit, AWriteThatWouldPassTheSizeLimitIsRefusedAsAFullDevice) {
  namespace reg = ce::kernel::registry;
  using reg::kMaxFileBytes;
  using Write = LimitWrite;
  auto binary = [](std::size_t size) { return Bytes(size, 0x5A); };
  auto dword = [](DWORD n) { return Bytes{static_cast<std::uint8_t>(n), 0, 0, 0}; };
  const LimitCase& c = GetParam();
  {
    SCOPED_TRACE("room " + std::to_string(c.room) + ", write " + std::to_string(static_cast<int>(c.write)) + " of " +
                 std::to_string(c.size));
    ce::test::TempDevice device;
    // The device's first registry call fills in its own values; the file
    // made here holds them, so only the write under test changes it.
    HKEY first = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"ControlPanel", 0, KEY_READ, &first), ERROR_SUCCESS);
    RegCloseKey(first);
    reg::ParseResult model = reg::ParseRegistryText(device.ReadHostFile(".runtime/registry.dat"));
    ASSERT_TRUE(model.ok) << model.reason;
    auto software = std::make_shared<reg::Key>();
    software->name = L"Software";
    software->depth = 1;
    auto fill = std::make_shared<reg::Key>();
    fill->name = L"Fill";
    fill->depth = 2;
    for (DWORD i = 0; i < 3; ++i) fill->values.push_back({L"early" + std::to_wstring(i), REG_DWORD, dword(i)});
    // A binary value brings the file to its size: 12 bytes of its line, its
    // name of 1 to 3 letters, and 3 a byte.
    fill->values.push_back({L"b", REG_BINARY, {}});
    software->subkeys.push_back(fill);
    model.roots[1]->subkeys.push_back(software);
    const std::size_t rest = kMaxFileBytes - c.room - reg::FormatRegistryText(model.roots).size();
    fill->values.back().name.assign(1 + rest % 3, L'b');
    fill->values.back().data = binary(rest / 3);
    const std::string before = reg::FormatRegistryText(model.roots);
    ASSERT_EQ(before.size(), kMaxFileBytes - c.room);
    device.WriteHostFile(".runtime/registry.dat", before);

    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Fill");
    ::testing::internal::CaptureStderr();
    LONG result = ERROR_SUCCESS;
    switch (c.write) {
      case Write::kValue: {
        const std::wstring name(1 + (c.size - 13) % 3, L'n');
        const Bytes data = binary((c.size - 12 - name.size()) / 3);
        fill->values.push_back({name, REG_BINARY, data});
        result = RegSetValueExW(key, name.c_str(), 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
        break;
      }
      case Write::kKey:
      case Write::kTwoKeys: {
        auto made = std::make_shared<reg::Key>();
        made->name = c.write == Write::kKey ? std::wstring(c.size - 35, L'k') : L"a";
        if (c.write == Write::kTwoKeys) {
          made->subkeys.push_back(std::make_shared<reg::Key>());
          made->subkeys.back()->name.assign(c.size, L'k');
        }
        fill->subkeys.push_back(made);
        const std::wstring path = made->name + (c.write == Write::kTwoKeys ? L"\\" + made->subkeys[0]->name : L"");
        HKEY opened = nullptr;
        result = RegCreateKeyExW(key, path.c_str(), 0, nullptr, 0, 0, nullptr, &opened, nullptr);
        if (result == ERROR_SUCCESS) RegCloseKey(opened);
        break;
      }
      case Write::kRootValue:
        model.roots[2]->values.push_back({L"r", REG_DWORD, dword(7)});
        result = SetDword(HKEY_LOCAL_MACHINE, L"r", 7);
        break;
      case Write::kReplace: {
        const Bytes data = binary(c.size);
        fill->values[0] = {L"early0", REG_BINARY, data};
        result = RegSetValueExW(key, L"early0", 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
        break;
      }
    }
    const std::string told = ::testing::internal::GetCapturedStderr();
    const std::string after = reg::FormatRegistryText(model.roots);
    const bool fits = after.size() <= kMaxFileBytes;
    EXPECT_EQ(result, fits ? ERROR_SUCCESS : static_cast<LONG>(ERROR_DISK_FULL)) << after.size() - before.size();
    EXPECT_EQ(told.find("refused as on a full device") != std::string::npos, !fits) << told;
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string& made = fits ? after : before;
    const std::string file = device.HostPath(".runtime/registry.dat");
    EXPECT_EQ(std::filesystem::file_size(file), made.size());
    EXPECT_TRUE(FileHolds(file, made)) << "the file is not what the writer makes of the tree";

    // The next program reads every value.
    if (!fits) model = reg::ParseRegistryText(before);
    ce::test::ChildProcess child;
    ASSERT_TRUE(child.Start("LimitReader"));
    std::vector<std::string> lines;
    while (lines.empty() || (lines.back() != "end" && lines.back() != "<nothing>")) lines.push_back(child.ReadLine());
    EXPECT_EQ(lines, LimitReaderLines(model.roots));
    const auto status = child.Wait();
    ASSERT_TRUE(status.has_value()) << "the next program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  }
}

// "room40_key_41": the room left, the write and its size.
std::string LimitCaseName(const ::testing::TestParamInfo<LimitCase>& info) {
  static constexpr const char* kWrites[] = {"value", "key", "two_keys", "root_value", "replace"};
  return "room" + std::to_string(info.param.room) + "_" + kWrites[static_cast<int>(info.param.write)] + "_" +
         std::to_string(info.param.size);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryAtItsLimit, ::testing::ValuesIn(kLimitCases), LimitCaseName);

// Under the virtual clock, the file changes only when the clock passes the
// write-back delay, a key is flushed, or the last key handle closes; a burst
// of changes is one write of the file.
class RegistryWriteBack : public Registry {
 protected:
  void SetUp() override { clock::UseVirtualClock(0, ce::kernel::kFileTimeUnixEpoch); }
  // Written out while the clock is still virtual: a write-back left due in
  // virtual time would be due at once on the host clock, in the next test.
  void TearDown() override {
    EXPECT_EQ(ce::kernel::registry::FlushPending(), ERROR_SUCCESS);
    clock::UseRealClock();
  }

  ino_t FileIdentity() const {
    struct stat info {};
    return ::stat(device_.HostPath(".runtime/registry.dat").c_str(), &info) == 0 ? info.st_ino : 0;
  }
  bool FileHas(const std::string& text) const { return FileText().find(text) != std::string::npos; }
  // The write-back runs on a thread of its own once the clock has passed.
  bool EventuallyHas(const std::string& text) const {
    return ce::test::WaitFor([&] { return FileHas(text); });
  }
  // The write-back thread is no platform thread, so an advance of the clock
  // does not wait for it: a write it should not make is looked for a while.
  bool StaysWithout(const std::string& text) const {
    for (int tries = 0; tries < 20 && !FileHas(text); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !FileHas(text);
  }
};

TEST_F(RegistryWriteBack, ABurstIsOneWriteOfTheFile) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Burst");
  ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  const ino_t first = FileIdentity();
  ASSERT_NE(first, 0u);
  for (DWORD i = 0; i < 500; ++i) ASSERT_EQ(SetDword(key, (L"v" + std::to_wstring(i)).c_str(), i), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, L"v7"), ERROR_SUCCESS);
  EXPECT_EQ(GetDword(key, L"v499"), 499u) << "the program sees its changes at once";
  EXPECT_EQ(FileIdentity(), first) << "nothing written before the delay";

  ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  const ino_t second = FileIdentity();
  EXPECT_NE(second, first);
  EXPECT_TRUE(FileHas("\"v499\" = dword 0x000001f3\n"));
  EXPECT_FALSE(FileHas("\"v7\""));
  EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  EXPECT_EQ(FileIdentity(), second) << "nothing pending, nothing written";

  ASSERT_EQ(SetDword(key, L"late", 5), ERROR_SUCCESS);
  clock::Advance(ce::kernel::registry::kWriteBackDelayMs - 1);
  EXPECT_FALSE(FileHas("late"));
  clock::Advance(1);
  EXPECT_TRUE(EventuallyHas("\"late\" = dword 0x00000005")) << "written once the delay has passed";

  ASSERT_EQ(SetDword(key, L"closed", 6), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(FileHas("\"closed\" = dword 0x00000006")) << "the last handle closed writes back";
  EXPECT_EQ(RegFlushKey(reinterpret_cast<HKEY>(key)), ERROR_INVALID_HANDLE);
}

// A flush ends the write-back it made unnecessary: a change made after it
// waits its own delay, whether the flush was asked for or came with the last
// handle's close, and none rides on the wake of a change already written.
TEST_F(RegistryWriteBack, AChangeAfterAFlushWaitsItsOwnDelay) {
  constexpr auto kHalf = ce::kernel::registry::kWriteBackDelayMs / 2;
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Again");
  ASSERT_EQ(SetDword(key, L"first", 1), ERROR_SUCCESS);
  ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  clock::Advance(kHalf);
  ASSERT_EQ(SetDword(key, L"second", 2), ERROR_SUCCESS);
  clock::Advance(kHalf);
  EXPECT_TRUE(StaysWithout("second")) << "written before its delay, with the flushed change's wake";
  clock::Advance(kHalf);
  EXPECT_TRUE(EventuallyHas("\"second\" = dword 0x00000002")) << "written once its own delay has passed";

  ASSERT_EQ(SetDword(key, L"third", 3), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(FileHas("\"third\" = dword 0x00000003"));
  clock::Advance(kHalf);
  key = Create(HKEY_CURRENT_USER, L"Software\\Again");
  ASSERT_EQ(SetDword(key, L"fourth", 4), ERROR_SUCCESS);
  clock::Advance(kHalf);
  EXPECT_TRUE(StaysWithout("fourth")) << "written before its delay, with the closed key's wake";
  clock::Advance(kHalf);
  EXPECT_TRUE(EventuallyHas("\"fourth\" = dword 0x00000004"));
  RegCloseKey(key);
}

// Another process replaced the file while changes were pending: they are
// made again on what it wrote, and both end up in the file.
TEST_F(RegistryWriteBack, PendingChangesAreMadeAgainOnAnotherProcessesFile) {
  HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Mine");
  HKEY gone = Create(HKEY_CURRENT_USER, L"Software\\Gone");
  ASSERT_EQ(SetDword(gone, L"old", 1), ERROR_SUCCESS);
  ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);

  ASSERT_EQ(SetDword(key, L"a", 1), ERROR_SUCCESS);
  HKEY made = Create(key, L"New\\Deeper");
  ASSERT_EQ(SetDword(made, L"b", 2), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Dropped"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(SetDword(gone, L"lost", 3), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(gone, L"old"), ERROR_SUCCESS);

  // The other process's file: our key with its own value, "Gone" removed,
  // "Theirs" and "Dropped" added.
  device_.WriteHostFile(".runtime/registry.dat.new",
                        "device-registry 1\n"
                        "[HKEY_CURRENT_USER\\Software\\Mine]\n"
                        "\"theirs\" = dword 0x00000009\n"
                        "[HKEY_CURRENT_USER\\Software\\Theirs]\n"
                        "[HKEY_CURRENT_USER\\Software\\Dropped]\n");
  std::filesystem::rename(device_.HostPath(".runtime/registry.dat.new"), device_.HostPath(".runtime/registry.dat"));
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Dropped"), ERROR_SUCCESS);

  EXPECT_EQ(GetDword(key, L"a"), 1u);
  EXPECT_EQ(GetDword(key, L"theirs"), 9u);
  EXPECT_EQ(GetDword(made, L"b"), 2u) << "a key made here keeps its handle";
  EXPECT_EQ(SetDword(gone, L"x", 1), ERROR_KEY_DELETED) << "their removal stands";
  ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  const auto parsed = ce::kernel::registry::ParseRegistryText(FileText());
  ASSERT_TRUE(parsed.ok);
  EXPECT_TRUE(FileHas("[HKEY_CURRENT_USER\\Software\\Mine]\n\"theirs\" = dword 0x00000009\n\"a\" = dword 0x00000001\n"))
      << FileText();
  EXPECT_TRUE(FileHas("[HKEY_CURRENT_USER\\Software\\Mine\\New\\Deeper]\n\"b\" = dword 0x00000002\n"));
  EXPECT_TRUE(FileHas("[HKEY_CURRENT_USER\\Software\\Theirs]"));
  EXPECT_FALSE(FileHas("Gone"));
  EXPECT_FALSE(FileHas("Dropped"));
  RegCloseKey(made);
  RegCloseKey(gone);
  RegCloseKey(key);
}

// Switching devices writes what is pending to the device it was made on.
TEST_F(RegistryWriteBack, PendingChangesStayWithTheirDevice) {
  ASSERT_EQ(SetDword(HKEY_CURRENT_USER, L"first", 1), ERROR_SUCCESS);
  {
    ce::test::TempDevice other;
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, L"second", 2), ERROR_SUCCESS);
    EXPECT_TRUE(FileHas("\"first\" = dword 0x00000001"));
  }
  EXPECT_FALSE(FileHas("second"));
  EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, L"second", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, L"first"), 1u);
}

// Other programs: the test program in its own program folder.
class RegistryPrograms : public Registry {
 protected:
  ce::test::ScopedSetting folders_{"DEVICE_PROGRAM_FOLDERS", std::string("Child=") + CE_CHILD_PROGRAM_FOLDER};
  ce::test::ScopedSetting clock_{"DEVICE_CLOCK", "real"};

  PROCESS_INFORMATION Start(const std::wstring& commandLine) {
    std::wstring line = commandLine;
    PROCESS_INFORMATION info{};
    EXPECT_TRUE(CreateProcessW(L"\\Program Files\\Child\\Child.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &info))
        << GetLastError();
    return info;
  }
  // The counter in the file as it stands, parsed on its own: 0 before any.
  DWORD CounterInFile() {
    const std::string text = FileText();
    if (text.empty()) return 0;  // no file yet
    const auto parsed = ce::kernel::registry::ParseRegistryText(text);
    EXPECT_TRUE(parsed.ok) << "the file is whole";
    if (!parsed.ok) return 0;
    auto* counter = ce::kernel::registry::FindSubkey(*parsed.roots[1], L"Software");
    if (counter) counter = ce::kernel::registry::FindSubkey(*counter, L"Counter");
    const auto* n = counter ? ce::kernel::registry::FindValue(*counter, L"n") : nullptr;
    DWORD value = 0;
    if (n && n->data.size() == sizeof value) std::memcpy(&value, n->data.data(), sizeof value);
    return value;
  }
};

TEST_F(RegistryPrograms, ExitWritesBackWhatIsPending) {
  const PROCESS_INFORMATION info = Start(L"registry-set fromChild");
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  EXPECT_EQ(code, 9u);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Child", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(GetDword(key, L"fromChild"), 1u);
  RegCloseKey(key);
}

// A program killed (SIGKILL) at any moment, while it writes all the time,
// leaves a whole file; each one started after goes on from what it holds.
TEST_F(RegistryPrograms, AKilledWriterNeverDamagesTheFile) {
  DWORD seen = 0;
  for (int round = 0; round < 5; ++round) {
    const PROCESS_INFORMATION info = Start(L"registry-count");
    // Killed once its write-back has reached the file, at a moment that
    // falls anywhere within its writes.
    const DWORD before = seen;
    for (int tries = 0; tries < 3000 && CounterInFile() <= before; ++tries) Sleep(10);
    seen = CounterInFile();
    ASSERT_GT(seen, before) << "round " << round << ": its changes never reached the file";
    Sleep(static_cast<DWORD>(round * 37 % 100));
    ASSERT_TRUE(TerminateProcess(info.hProcess, 1));
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
    CloseHandle(info.hProcess);
    const DWORD after = CounterInFile();
    EXPECT_GE(after, seen) << "round " << round;
    seen = after;
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Counter", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(GetDword(key, L"n"), seen);
  RegCloseKey(key);
}

}  // namespace
