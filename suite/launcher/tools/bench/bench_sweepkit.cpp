// Sweepkit's walk takes the first entry of a fresh search after each
// deletion: the cost of emptying one folder of N files.
#include <benchmark/benchmark.h>

#include <string>

#include "ce/winbase.h"
#include "sweepkit.h"
#include "temp_device.h"

namespace {

void BM_DeleteTreeOneFolder(benchmark::State& state) {
  static ce::test::TempDevice device;
  const int files = static_cast<int>(state.range(0));
  tessivo::CSweepkitLogic logic;
  for (auto _ : state) {
    state.PauseTiming();
    CreateDirectoryW(L"\\Temp", nullptr);
    for (int i = 0; i < files; ++i) {
      const std::wstring path = L"\\Temp\\file" + std::to_wstring(i) + L".tmp";
      HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      CloseHandle(file);
    }
    state.ResumeTiming();
    tessivo::CleanTally tally;
    logic.DeleteTree(L"\\Temp", tally);
    benchmark::DoNotOptimize(tally.deleted);
  }
}
BENCHMARK(BM_DeleteTreeOneFolder)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

// One search of a folder of N files: a clean asked to end stops between two
// entries, but a search reads its whole folder first, so this is about the
// longest a clean takes to stop.
void BM_SearchOfOneFolder(benchmark::State& state) {
  static ce::test::TempDevice device;
  const int files = static_cast<int>(state.range(0));
  CreateDirectoryW(L"\\Temp", nullptr);
  for (int i = 0; i < files; ++i) {
    const std::wstring path = L"\\Temp\\file" + std::to_wstring(i) + L".tmp";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(file);
  }
  for (auto _ : state) {
    WIN32_FIND_DATAW found;
    HANDLE folder = OpenFolderW(L"\\Temp");
    HANDLE find = FindFirstFileInW(folder, &found);
    benchmark::DoNotOptimize(find);
    FindClose(find);
    CloseHandle(folder);
  }
}
BENCHMARK(BM_SearchOfOneFolder)->Arg(5000)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
