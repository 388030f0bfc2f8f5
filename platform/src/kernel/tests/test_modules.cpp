#include <elf.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "ce/objbase.h"
#include "ce/shlobj.h"
#include "ce/strconv.h"
#include "ce/winbase.h"
#include "ce/winreg.h"
#include "child_process.h"
#include "fifo_wait.h"
#include "kernel/library_file.h"
#include "modules/com_plugin.h"
#include "scoped_setting.h"
#include "temp_device.h"
#include "temp_folder.h"

namespace {

using ce::test::ScopedSetting;
using ce::test::TempDevice;

// The device name of this test program, as its folder is mounted.
std::wstring ProgramName() {
  return ce::WideFromUtf8(std::filesystem::read_symlink("/proc/self/exe").filename().string());
}

TEST(Modules, ProgramFileNameIsADevicePath) {
  const std::wstring expected = L"\\Program Files\\" + ProgramName() + L"\\" + ProgramName() + L".exe";
  wchar_t buffer[MAX_PATH] = {};
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, MAX_PATH), expected.size());
  EXPECT_EQ(buffer, expected);
  HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(GetModuleFileNameW(self, buffer, MAX_PATH), expected.size());
  EXPECT_EQ(GetModuleHandleW((ProgramName() + L".exe").c_str()), self);

  // The program file and what lies beside it are found through that path.
  HANDLE file = CreateFileW(expected.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  WIN32_FIND_DATAW data{};
  const std::wstring pattern = expected.substr(0, expected.rfind(L'\\') + 1) + L"*.exe";
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.cFileName, ProgramName() + L".exe");
  FindClose(find);
  EXPECT_NE(GetFileAttributesW(L"\\Program Files"), INVALID_FILE_ATTRIBUTES);

  ScopedSetting name("DEVICE_PROGRAM_NAME", "Kestrune");
  EXPECT_GT(GetModuleFileNameW(nullptr, buffer, MAX_PATH), 0u);
  EXPECT_EQ(buffer, L"\\Program Files\\Kestrune\\" + ProgramName() + L".exe");
}

// The home screen is part of the device: its folder is "\Windows", where its
// installed files are read-only and the device's own files stay usable.
TEST(Modules, SystemProgramLivesInTheWindowsFolder) {
  TempDevice device;
  ScopedSetting name("DEVICE_PROGRAM_NAME", "Home");
  const std::wstring expected = L"\\Windows\\" + ProgramName() + L".exe";
  wchar_t buffer[MAX_PATH] = {};
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, MAX_PATH), expected.size());
  EXPECT_EQ(buffer, expected);
  EXPECT_NE(GetFileAttributesW(expected.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(L"\\Program Files\\Home"), INVALID_FILE_ATTRIBUTES);

  // Installed files cannot be deleted; the device's own file there can be
  // written, read back and deleted.
  SetLastError(0);
  EXPECT_FALSE(DeleteFileW(expected.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE file = CreateFileW(L"\\Windows\\chime.wav", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "RIFF", 4, &written, nullptr));
  CloseHandle(file);
  EXPECT_TRUE(std::filesystem::is_regular_file(device.HostPath("Windows/chime.wav")));
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(L"\\Windows\\chime.wav", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  EXPECT_TRUE(DeleteFileW(L"\\Windows\\chime.wav"));
  EXPECT_FALSE(RemoveDirectoryW(L"\\Windows"));
}

TEST(Modules, FileNameSizeRules) {
  const std::wstring full = L"\\Program Files\\" + ProgramName() + L"\\" + ProgramName() + L".exe";
  const DWORD length = static_cast<DWORD>(full.size());
  const struct {
    DWORD size;
    DWORD result;
    DWORD error;
  } cases[] = {
      {length + 1, length, 0},           {length, length, ERROR_INSUFFICIENT_BUFFER},  // no room for the terminator
      {5, 5, ERROR_INSUFFICIENT_BUFFER}, {1, 1, ERROR_INSUFFICIENT_BUFFER},           {0, 0, ERROR_INSUFFICIENT_BUFFER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    wchar_t buffer[MAX_PATH];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, c.size), c.result);
    EXPECT_EQ(GetLastError(), c.error);
    if (c.size > 0) {
      EXPECT_EQ(std::wstring(buffer), full.substr(0, std::min(length, c.size - 1)));
    }
    EXPECT_EQ(buffer[c.size], L'#') << "nothing is written past the buffer";
  }
}

class Libraries : public ::testing::Test {
 protected:
  TempDevice device;
  const std::string library = CE_SAMPLE_LIBRARY;
  const std::string folder = std::filesystem::path(library).parent_path().string();
};

TEST_F(Libraries, LoadByPathAndExportsByNameAndOrdinal) {
  ScopedSetting mounts("DEVICE_PROGRAM_FOLDERS", "Samples=" + folder);
  HMODULE module = LoadLibraryW(L"\\program files\\samples\\samplelib.dll");
  ASSERT_NE(module, nullptr);
  FARPROC answer = GetProcAddressW(module, L"SampleAnswer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  // The library's entry point was called with its own handle.
  FARPROC attachedAs = GetProcAddressW(module, L"SampleAttachedAs");
  ASSERT_NE(attachedAs, nullptr);
  EXPECT_EQ(attachedAs(), reinterpret_cast<INT_PTR>(module));
  FARPROC seven = GetProcAddressW(module, MAKEINTRESOURCE(7));
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven(), 7);

  SetLastError(0);
  EXPECT_EQ(GetProcAddressW(module, L"NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  SetLastError(0);
  EXPECT_EQ(GetProcAddressW(module, MAKEINTRESOURCE(8)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

  wchar_t path[MAX_PATH] = {};
  EXPECT_GT(GetModuleFileNameW(module, path, MAX_PATH), 0u);
  EXPECT_STREQ(path, L"\\Program Files\\Samples\\SampleLib.dll");
  EXPECT_EQ(GetModuleHandleW(L"SAMPLELIB.DLL"), module);
  EXPECT_EQ(GetModuleHandleW(L"SampleLib"), module);

  // Each load counts; the library stays until the last FreeLibrary.
  EXPECT_EQ(LoadLibraryW(L"\\Program Files\\Samples\\SampleLib"), module);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(GetModuleHandleW(L"SampleLib.dll"), module);
  EXPECT_TRUE(FreeLibrary(module));
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(L"SampleLib.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  SetLastError(0);
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  SetLastError(0);
  EXPECT_EQ(GetProcAddressW(module, L"SampleAnswer"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Libraries, BareNamesSearchTheProgramFolderThenWindows) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(L"SampleLib.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  std::filesystem::copy_file(library, device.HostPath("Windows/ossvcs.dll"));
  HMODULE fromWindows = LoadLibraryW(L"OSSVCS.DLL");
  ASSERT_NE(fromWindows, nullptr);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(fromWindows, path, MAX_PATH);
  EXPECT_STREQ(path, L"\\Windows\\ossvcs.dll");
  EXPECT_TRUE(FreeLibrary(fromWindows));

  ScopedSetting programFolder("DEVICE_PROGRAM_FOLDER", folder);
  HMODULE beside = LoadLibraryW(L"SampleLib.dll");
  ASSERT_NE(beside, nullptr);
  EXPECT_TRUE(FreeLibrary(beside));

  device.WriteHostFile("Windows/broken.dll", "not a library");
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(L"broken.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(L"\\Windows\\coredll.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(0x1234)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A FIFO (or any entry that is no regular file, a folder too) where a
// library should be is refused at once: the host's loader would block for
// good in a FIFO's open.
// A bare name then goes on to the next folder.
TEST_F(Libraries, AnEntryThatIsNoRegularFileIsNoLibrary) {
  ScopedSetting programFolder("DEVICE_PROGRAM_FOLDER", folder);
  const std::string program = "Program Files/" + ce::Utf8FromWide(ProgramName());
  std::filesystem::create_directories(device.HostPath(program));
  std::filesystem::create_directories(device.HostPath("Windows"));
  const std::string pipe = device.HostPath("Windows/Piped.dll");
  const std::string shadow = device.HostPath(program + "/SampleLib.dll");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(shadow.c_str(), 0600), 0);
  std::filesystem::copy_file(library, device.HostPath("Windows/SampleLib.dll"));

  struct Load {
    HMODULE module;
    DWORD error;
  };
  const auto load = [](const wchar_t* name) {
    return std::async(std::launch::async, [name] {
      SetLastError(0);
      HMODULE module = LoadLibraryW(name);
      return Load{module, GetLastError()};
    });
  };

  auto piped = load(L"\\Windows\\Piped.dll");
  ASSERT_TRUE(ce::test::EndsWithoutAWriter(piped, pipe)) << "LoadLibraryW blocked in a FIFO";
  const Load refused = piped.get();
  EXPECT_EQ(refused.module, nullptr);
  EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));

  std::filesystem::create_directories(device.HostPath("Windows/Folder.dll"));
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(L"\\Windows\\Folder.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  auto shadowed = load(L"SampleLib.dll");
  ASSERT_TRUE(ce::test::EndsWithoutAWriter(shadowed, shadow)) << "LoadLibraryW blocked in a FIFO";
  const Load found = shadowed.get();
  ASSERT_NE(found.module, nullptr) << "the library in \\Windows, past the FIFO in the program's folder";
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(found.module, path, MAX_PATH);
  EXPECT_STREQ(path, L"\\Windows\\SampleLib.dll");
  EXPECT_TRUE(FreeLibrary(found.module));
}

// A library's file damaged one way: cut short, bits flipped in its headers
// and in what the loader reads of its sections, empty, or made for another
// machine; or a sound library whose start ends its process, crashes or
// never ends (`start`, see start_library.cpp); or a link in the library's
// place that leads out of the device (`link`). `mayLoad`: a damage the
// loader can pass over (the library may load); every other one is refused,
// and a person is told `said` (a pattern) of it.
struct Damage {
  std::string name;
  std::string bytes;
  bool mayLoad = false;
  std::string said = "(it is not a library this device can load|its file is damaged: .+)";
  std::string start{};
  std::string link{};
};

template <class T>
T At(const std::string& bytes, std::size_t offset) {
  T value{};
  if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

template <class T>
std::string With(std::string bytes, std::size_t offset, T value) {
  if (offset + sizeof value <= bytes.size()) std::memcpy(bytes.data() + offset, &value, sizeof value);
  return bytes;
}

std::vector<Damage> DamagedLibraries(const std::string& good) {
  const auto header = At<Elf64_Ehdr>(good, 0);
  // The program headers the loader maps by: the first two loaded segments
  // and the dynamic one, and where the dynamic section's entries lie.
  std::vector<std::size_t> loads;
  std::size_t dynamic = 0;
  std::size_t dynamicAt = 0;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    const std::size_t at = header.e_phoff + i * sizeof(Elf64_Phdr);
    const auto program = At<Elf64_Phdr>(good, at);
    if (program.p_type == PT_LOAD) loads.push_back(at);
    if (program.p_type == PT_DYNAMIC) {
      dynamic = at;
      dynamicAt = program.p_offset;
    }
  }
  // The dynamic entry of a tag, by its value's place in the file.
  const auto entry = [&](std::int64_t tag) -> std::size_t {
    for (std::size_t at = dynamicAt; at + sizeof(Elf64_Dyn) <= good.size(); at += sizeof(Elf64_Dyn)) {
      const auto dyn = At<Elf64_Dyn>(good, at);
      if (dyn.d_tag == DT_NULL) break;
      if (dyn.d_tag == tag) return at + offsetof(Elf64_Dyn, d_un);
    }
    return 0;
  };
  // The file's end as the loader sees it: past its last loaded segment
  // lie only what it never reads (section headers, debugging data).
  std::size_t size = 0;
  for (const std::size_t at : loads) {
    const auto load = At<Elf64_Phdr>(good, at);
    size = std::max<std::size_t>(size, load.p_offset + load.p_filesz);
  }
  const std::size_t headersEnd = header.e_phoff + header.e_phnum * sizeof(Elf64_Phdr);
  const Elf64_Off far = 0x7fff0000;
  std::string flipped = good;
  flipped[size / 2] = static_cast<char>(flipped[size / 2] ^ 0x08);
  // A loaded segment the loader maps but never reads (read-only data, where
  // a library's resources lie), moved past the file's end as far as keeps
  // it on its page.
  std::size_t readOnly = loads.at(1);
  for (std::size_t i = 1; i < loads.size(); ++i) {
    if (At<Elf64_Phdr>(good, loads[i]).p_flags == PF_R) readOnly = loads[i];
  }
  const auto readOnlyAt = At<Elf64_Phdr>(good, readOnly).p_offset;
  const std::string pastTheEnd = "its file is damaged: a loaded segment lies past the end of its file";
  // The second loaded segment at the first's address and offset: the loader
  // lays the library out over itself and ends the process.
  auto repeated = At<Elf64_Phdr>(good, loads.at(1));
  const auto first = At<Elf64_Phdr>(good, loads.at(0));
  repeated.p_offset = first.p_offset;
  repeated.p_vaddr = first.p_vaddr;
  repeated.p_paddr = first.p_paddr;
  return {
      {"empty", ""},
      {"cut in its header", good.substr(0, 16)},
      {"cut after its program headers", good.substr(0, headersEnd)},
      {"cut to an eighth", good.substr(0, size / 8)},
      {"cut to a half", good.substr(0, size / 2)},
      {"cut by its last loaded byte", good.substr(0, size - 1), true},
      {"made for another machine", With<Elf64_Half>(good, offsetof(Elf64_Ehdr, e_machine), EM_AARCH64)},
      {"of the 32-bit class", With<unsigned char>(good, EI_CLASS, ELFCLASS32)},
      {"with its program headers past its end", With(good, offsetof(Elf64_Ehdr, e_phoff), far)},
      {"with a segment longer than the file", With(good, loads.at(1) + offsetof(Elf64_Phdr, p_filesz), far)},
      {"with a segment moved", With<Elf64_Addr>(good, loads.at(1) + offsetof(Elf64_Phdr, p_vaddr), far << 8)},
      {"with its dynamic section moved", With<Elf64_Addr>(good, dynamic + offsetof(Elf64_Phdr, p_vaddr), far << 8)},
      {"with its symbol table moved", With<Elf64_Addr>(good, entry(DT_SYMTAB), far << 8)},
      {"with its string table moved", With<Elf64_Addr>(good, entry(DT_STRTAB), far << 8)},
      {"with its relocations moved", With<Elf64_Addr>(good, entry(DT_RELA), far << 8)},
      {"with its section headers past its end", With(good, offsetof(Elf64_Ehdr, e_shoff), far), true},
      {"with a bit flipped in its middle", flipped, true},
      {"with a segment's bytes past its end", With(good, loads.at(0) + offsetof(Elf64_Phdr, p_offset), far), false,
       pastTheEnd},
      {"with its read-only data past its end",
       With<Elf64_Off>(good, readOnly + offsetof(Elf64_Phdr, p_offset), 0x10000000 + (readOnlyAt & 0xfff)), false,
       pastTheEnd},
      {"with its second loaded segment over its first", With(good, loads.at(1), repeated), false,
       "its file is damaged: two of its loaded segments overlap"},
  };
}

// A program that loads a damaged library from each place a library is
// looked up: by its bare name from the program's folder and from
// "\Windows", and as the registered server of a class. What it got for
// each: the module or LoadLibraryW's error and what a person is told of it,
// CoCreateInstance's result.
CE_TEST_CHILD(LoadsADamagedLibrary) {
  if (std::freopen(args.at(0).c_str(), "w", stderr) == nullptr) return 1;
  std::string got;
  for (const wchar_t* name : {L"InProgram.dll", L"InWindows.dll"}) {
    SetLastError(0);
    HMODULE module = LoadLibraryW(name);
    got += module != nullptr
               ? std::string("loaded; ")
               : "refused " + std::to_string(GetLastError()) + ": " + ce::Utf8FromWide(ce::LibraryLoadFailure()) + "; ";
  }
  CoInitializeEx(nullptr, 0);
  void* object = nullptr;
  const HRESULT hr = CoCreateInstance(CLSID_SampleObject, nullptr, CLSCTX_INPROC_SERVER, IID_ISample, &object);
  if (object != nullptr) static_cast<IUnknown*>(object)->Release();
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  ce::test::Report(got + text);
  return 0;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The damaged libraries' table as four tests, by kind of damage, so that
// their program starts (each with a trial a place) spread over the test
// program's shards; a start that never returns waits out its trial in each
// place, alone.
enum class DamageKind { kFile, kStart, kStartNeverReturns, kLink };

class DamagedLibraryKinds : public ::testing::TestWithParam<DamageKind> {};

// Each damaged library, in each place, is refused with its reason through
// two starts of the program, which goes on; a library whose start ends,
// crashes or never ends is started once a place, in its trial, whatever the
// number of starts: the refusal is kept for the unchanged file.
TEST_P(DamagedLibraryKinds, AreRefusedWithTheReasonWhereverTheyAreLookedUpAndCrashNothing) {
  TempDevice device;
  const std::string good = ReadWhole(CE_COM_PLUGIN);
  ASSERT_GT(good.size(), 4096u);
  ScopedSetting programFolder("DEVICE_PROGRAM_FOLDER", std::filesystem::path(CE_COM_PLUGIN).parent_path().string());
  const std::string program = "Program Files/" + ce::Utf8FromWide(ProgramName());
  // The class's server is registered as a library in the documents.
  {
    wchar_t braced[39];
    ASSERT_EQ(StringFromGUID2(CLSID_SampleObject, braced, 39), 39);
    HKEY server = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + braced + L"\\InprocServer32").c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &server, nullptr),
              ERROR_SUCCESS);
    const std::wstring path = L"\\My Documents\\Registered.dll";
    ASSERT_EQ(RegSetValueExW(server, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(server);
    ASSERT_EQ(RegFlushKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
  }
  std::vector<Damage> damages;
  const std::string starting = ReadWhole(CE_START_LIBRARY);
  ASSERT_GT(starting.size(), 1024u);
  const std::string ended = "its file is damaged: its start ended the program \\(status ";
  // A crash a sanitizer catches ends the process with its status.
  const std::string crashed =
      "its file is damaged: (it crashed as it was loaded \\(.+\\)|its start ended the program \\(status [0-9]+\\))";
  const std::string linkOut = "its file is a link that leads out of the device";
  // A sound library, but outside the device (and its programs' folders).
  const ce::test::TempFolder outside("outside");
  const std::string outsideCopy = (outside.path() / "Sound.dll").string();
  switch (GetParam()) {
    case DamageKind::kFile:
      damages = DamagedLibraries(good);
      break;
    case DamageKind::kStart:
      // exit() runs the exit handlers, of a sanitizer too, which may end the
      // process with its own status.
      damages.push_back({"whose start calls exit(0)", starting, false, ended + "[0-9]+\\)", "exit0"});
      damages.push_back({"whose start calls _exit(0)", starting, false, ended + "0\\)", "_exit0"});
      damages.push_back({"whose start calls exit(3)", starting, false, ended + "[0-9]+\\)", "exit3"});
      damages.push_back({"whose start aborts", starting, false, crashed, "abort"});
      damages.push_back({"whose start crashes", starting, false, crashed, "crash"});
      break;
    case DamageKind::kStartNeverReturns:
      damages.push_back({"whose start never returns", starting, false,
                         "its file is damaged: its start did not finish within [0-9]+ s", "hang"});
      break;
    case DamageKind::kLink:
      damages.push_back({"as a link to /dev/zero", {}, false, linkOut, {}, "/dev/zero"});
      damages.push_back({"as a link to /dev/urandom", {}, false, linkOut, {}, "/dev/urandom"});
      std::filesystem::copy_file(CE_COM_PLUGIN, outsideCopy);
      damages.push_back({"as a link out of the device", {}, false, linkOut, {}, outsideCopy});
      break;
  }
  ASSERT_FALSE(damages.empty());
  const std::string places[] = {program + "/InProgram.dll", "Windows/InWindows.dll", "My Documents/Registered.dll"};
  for (const Damage& damage : damages) {
    SCOPED_TRACE("a library " + damage.name);
    for (const std::string& place : places) {
      std::filesystem::remove(device.HostPath(place));
      if (damage.link.empty()) {
        device.WriteHostFile(place, damage.bytes);
      } else {
        std::filesystem::create_directories(std::filesystem::path(device.HostPath(place)).parent_path());
        std::filesystem::create_symlink(damage.link, device.HostPath(place));
      }
    }
    const std::string starts = device.HostPath("starts.txt");
    std::filesystem::remove(starts);
    ScopedSetting start("CE_TEST_LIBRARY_START", damage.start);
    ScopedSetting noted("CE_TEST_LIBRARY_STARTS", starts);
    for (const char* run : {"first start", "second start"}) {
      SCOPED_TRACE(run);
      ce::test::ChildProcess child;
      ASSERT_TRUE(child.Start("LoadsADamagedLibrary", {device.HostPath("told.txt")}));
      const std::string got = child.ReadLine();
      const std::optional<int> status = child.Wait();
      ASSERT_TRUE(status.has_value());
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the program ended with status " << *status;
      if (damage.mayLoad && got.starts_with("loaded; loaded; 0x00000000")) continue;
      // Refused as no library (the loader says so), as a damaged one (it
      // crashed, ended or held up its trial, or lies partly outside its
      // file) or as a link out of the device, each library named with the
      // reason.
      const std::string told = device.ReadHostFile("told.txt");
      const std::string refused = "refused (5|11|193): " + damage.said + "; ";
      EXPECT_TRUE(std::regex_match(got, std::regex(refused + refused + "0x800401F8"))) << got;
      for (const char* name : {"InProgram.dll", "InWindows.dll", "Registered.dll"}) {
        EXPECT_TRUE(std::regex_search(told, std::regex(std::string(name) + R"( \(.*\) cannot be loaded: .+)")))
            << name << " is not named with a reason:\n"
            << told;
      }
    }
    if (!damage.start.empty()) {
      const std::string noted = ReadWhole(starts);
      EXPECT_EQ(std::count(noted.begin(), noted.end(), '\n'), 3) << "started once a place, in its trial";
    }
  }
  std::filesystem::remove(device.HostPath("starts.txt"));
}

std::string DamageKindName(const ::testing::TestParamInfo<DamageKind>& info) {
  static constexpr const char* kNames[] = {"file", "start", "start_never_returns", "link"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedLibraryKinds,
                         ::testing::Values(DamageKind::kFile, DamageKind::kStart, DamageKind::kStartNeverReturns,
                                           DamageKind::kLink),
                         DamageKindName);

// The checks that cost nothing, which are all a library installed with the
// program gets, refuse program headers that break the ELF rules the loader
// relies on (it crashes or ends the process on them rather than refusing),
// each with its reason, and pass a sound library.
TEST(LibraryFiles, ProgramHeadersAgainstTheElfRules) {
  const std::string good = ReadWhole(CE_COM_PLUGIN);
  const auto header = At<Elf64_Ehdr>(good, 0);
  std::vector<std::size_t> loads;
  std::size_t dynamic = 0;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    const std::size_t at = header.e_phoff + i * sizeof(Elf64_Phdr);
    if (At<Elf64_Phdr>(good, at).p_type == PT_LOAD) loads.push_back(at);
    if (At<Elf64_Phdr>(good, at).p_type == PT_DYNAMIC) dynamic = at;
  }
  ASSERT_GE(loads.size(), 3u);
  ASSERT_NE(dynamic, 0u);
  const auto load = [&](std::size_t i) { return At<Elf64_Phdr>(good, loads.at(i)); };
  const std::size_t last = loads.size() - 1;
  const auto edited = [&](std::size_t i, auto edit) {
    Elf64_Phdr segment = load(i);
    edit(segment);
    return With(good, loads.at(i), segment);
  };
  const Elf64_Phdr lastLoad = load(last);
  // A file of the other byte order is left to the loader, which refuses it:
  // its numbers would read as others here.
  std::string otherOrder = good;
  otherOrder[EI_DATA] = static_cast<char>(ELFDATA2MSB);
  const struct {
    const char* name;
    std::string bytes;
    const char* fault;
    bool read = true;  // its segments read
  } rows[] = {
      {"sound", good, ""},
      {"of the other byte order", otherOrder, "", false},
      {"second over the first",
       edited(1,
              [&](Elf64_Phdr& s) {
                s.p_offset = load(0).p_offset;
                s.p_vaddr = s.p_paddr = load(0).p_vaddr;
              }),
       "two of its loaded segments overlap"},
      {"first reaching into the second", edited(0, [&](Elf64_Phdr& s) { s.p_memsz = load(1).p_vaddr - s.p_vaddr + 1; }),
       "two of its loaded segments overlap"},
      {"last two swapped", With(With(good, loads.at(last - 1), lastLoad), loads.at(last), load(last - 1)),
       "its loaded segments are not in address order"},
      {"longer in the file than in memory", edited(last, [](Elf64_Phdr& s) { s.p_memsz = s.p_filesz / 2; }),
       "a loaded segment is longer in its file than in memory"},
      {"address and offset apart within a page", edited(1, [](Elf64_Phdr& s) { s.p_vaddr += 16; }),
       "a loaded segment's address and its offset in its file differ within a page"},
      {"reaching past the end of memory", edited(last, [](Elf64_Phdr& s) { s.p_memsz = ~Elf64_Xword{0}; }),
       "a loaded segment runs past the end of memory"},
      {"dynamic section past the loaded segments",
       With<Elf64_Addr>(good, dynamic + offsetof(Elf64_Phdr, p_vaddr), lastLoad.p_vaddr + lastLoad.p_memsz + 4096),
       "its dynamic section lies outside its loaded segments"},
      {"dynamic section across the end of its segment",
       With<Elf64_Addr>(good, dynamic + offsetof(Elf64_Phdr, p_vaddr), lastLoad.p_vaddr + lastLoad.p_filesz - 8),
       "its dynamic section lies outside its loaded segments"},
  };
  for (const auto& row : rows) {
    const int fd = ::memfd_create("library", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, row.bytes.data(), row.bytes.size()), static_cast<ssize_t>(row.bytes.size()));
    const ce::kernel::LibraryFileCheck check = ce::kernel::CheckLibraryFile(fd);
    ::close(fd);
    EXPECT_EQ(check.fault, row.fault) << row.name;
    EXPECT_EQ(check.segments.empty(), *row.fault != '\0' || !row.read) << row.name;
  }
}

TEST(SpecialFolders, FixedPathsCreatedOnDemand) {
  TempDevice device;
  const struct {
    int csidl;
    const wchar_t* path;
  } cases[] = {
      {CSIDL_PERSONAL, L"\\My Documents"},         {CSIDL_WINDOWS, L"\\Windows"},
      {CSIDL_STARTUP, L"\\Windows\\StartUp"},      {CSIDL_PROGRAMS, L"\\Windows\\Start Menu\\Programs"},
      {CSIDL_STARTMENU, L"\\Windows\\Start Menu"}, {CSIDL_PROGRAM_FILES, L"\\Program Files"},
      {CSIDL_APPDATA, L"\\Application Data"},
  };
  for (const auto& c : cases) {
    wchar_t path[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, c.csidl, FALSE));
    EXPECT_STREQ(path, c.path);
    EXPECT_EQ(GetFileAttributesW(path), FILE_ATTRIBUTE_DIRECTORY);

    LPITEMIDLIST list = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, c.csidl, &list), S_OK);
    wchar_t fromList[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDList(list, fromList));
    EXPECT_STREQ(fromList, c.path);
    std::free(list);
  }
  wchar_t path[MAX_PATH] = L"x";
  EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, path, 0x7777, TRUE));
  EXPECT_STREQ(path, L"");
  EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, nullptr, CSIDL_PERSONAL, TRUE));
  LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(&path);
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x7777, &list), E_INVALIDARG);
  EXPECT_EQ(list, nullptr);
  EXPECT_FALSE(SHGetPathFromIDList(nullptr, path));
}

}  // namespace
