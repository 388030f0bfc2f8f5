// Cost of a burst of registry writes, as a settings dialog's Done makes them:
// 1,000 values set under one key of a registry that already holds a few
// hundred others, then the key flushed so everything is on disk.
//
// Cost of reading a large registry file, as a program's first registry call
// does: 300,000 values in one key (a file of about 35 MB), and 300,000
// subkeys of one key read again over a tree that holds them. The goal: each
// read within 3 s of the reading thread's processor time.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <string>

#include "ce/winbase.h"
#include "ce/winreg.h"
#include "temp_device.h"

namespace {

void FillOthers() {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Others", 0, nullptr, 0, 0, nullptr, &key, nullptr);
  for (DWORD i = 0; i < 300; ++i) {
    const std::wstring name = L"other" + std::to_wstring(i);
    RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i);
  }
  RegCloseKey(key);
}

void BM_RegistryThousandWritesAndFlush(benchmark::State& state) {
  ce::test::TempDevice device;
  FillOthers();
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Burst", 0, nullptr, 0, 0, nullptr, &key, nullptr);
  std::wstring names[1000];
  for (int i = 0; i < 1000; ++i) names[i] = L"icon" + std::to_wstring(i);
  DWORD round = 0;
  for (auto _ : state) {
    ++round;
    for (int i = 0; i < 1000; ++i) {
      const DWORD value = round * 1000 + static_cast<DWORD>(i);
      RegSetValueExW(key, names[i].c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    RegFlushKey(key);
  }
  RegCloseKey(key);
}
BENCHMARK(BM_RegistryThousandWritesAndFlush)->Unit(benchmark::kMillisecond);

constexpr int kLargeCount = 300000;
constexpr double kReadGoalSeconds = 3.0;

// A registry file with kLargeCount values (each line about 117 bytes) or
// subkeys in HKEY_CURRENT_USER\Software\Big.
std::string LargeRegistry(bool subkeys) {
  const std::string filler(80, 'x');
  std::string text = "device-registry 1\n[HKEY_CURRENT_USER\\Software\\Big]\n";
  for (int i = 0; i < kLargeCount; ++i) {
    if (subkeys) {
      text += "[HKEY_CURRENT_USER\\Software\\Big\\key" + std::to_string(i) + "]\n";
    } else {
      text += "\"value" + std::to_string(i) + "\" = sz \"" + filler + std::to_string(i) + "\"\n";
    }
  }
  return text;
}

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Each round writes the file anew, as another program would, and times the
// call that reads it.
void ReadLargeRegistry(benchmark::State& state, bool subkeys) {
  ce::test::TempDevice device;
  HKEY key = nullptr;
  RegOpenKeyExW(HKEY_CURRENT_USER, L"ControlPanel", 0, 0, &key);  // the device's own first values
  RegCloseKey(key);
  const std::string text = LargeRegistry(subkeys);
  double slowest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    device.WriteHostFile(".runtime/registry.dat", text);
    state.ResumeTiming();
    const double start = ThreadSeconds();
    const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Big", 0, 0, &key);
    slowest = std::max(slowest, ThreadSeconds() - start);
    if (opened != ERROR_SUCCESS) {
      state.SkipWithError("the registry was not read");
      return;
    }
    RegCloseKey(key);
  }
  if (slowest > kReadGoalSeconds) {
    state.SkipWithError(("over the goal: a read took " + std::to_string(slowest) + " s of processor time").c_str());
  }
}

void BM_RegistryReadOfOneKeyWith300000Values(benchmark::State& state) { ReadLargeRegistry(state, false); }
BENCHMARK(BM_RegistryReadOfOneKeyWith300000Values)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RegistryReadOfOneKeyWith300000Subkeys(benchmark::State& state) { ReadLargeRegistry(state, true); }
BENCHMARK(BM_RegistryReadOfOneKeyWith300000Subkeys)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
