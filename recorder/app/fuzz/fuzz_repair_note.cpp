// The note that names recordings a kill cut off, read back however it was
// damaged: bytes added, cut or flipped anywhere. Every name that reads
// whole stays when a recording is named beside it and taken off again.
//   vo_app_fuzz_repair_note [-runs=N] [file...]
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_driver.h"
#include "os/file.h"
#include "os/path.h"
#include "recording_repair.h"

namespace {

const std::wstring kMarker = L"%my_documents%/Recording.txt";
const std::wstring kRecording = L"\\My Documents\\My Vocamo\\memo999.wav";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 60 * 1024) return 0;
  {
    os::File f(kMarker, 1);
    f.write(data, static_cast<std::uint32_t>(size));
  }
  const std::wstring latest = vocamo::read_unfinished(kMarker);
  if (latest.find(L'\n') != std::wstring::npos || latest.find(L'\0') != std::wstring::npos) std::abort();
  if (!vocamo::mark_unfinished(kMarker, kRecording)) std::abort();
  if (vocamo::read_unfinished(kMarker) != kRecording) std::abort();
  vocamo::clear_unfinished(kMarker, kRecording);
  // (A name that is the same recording went with it.)
  if (!os::paths_equal(latest, kRecording) && vocamo::read_unfinished(kMarker) != latest) std::abort();
  vocamo::repair_unfinished(kMarker);
  return 0;
}

std::vector<std::vector<std::uint8_t>> KsFuzzSeeds() {
  const auto utf16 = [](const std::string& text) {
    std::vector<std::uint8_t> out;
    for (char c : text) {
      out.push_back(static_cast<std::uint8_t>(c));
      out.push_back(0);
    }
    return out;
  };
  std::vector<std::uint8_t> two = utf16(
      "\\My Documents\\My Vocamo\\memo001.wav\n\\Storage Card\\My Documents\\My "
      "Vocamo\\memo002.mp3");
  std::vector<std::uint8_t> stray = two;
  stray.push_back(0x0A);
  std::vector<std::uint8_t> nul = utf16("\\My Documents\\My Vocamo\\memo001.wav\n\\My");
  nul.insert(nul.end(), {0, 0});
  const std::vector<std::uint8_t> rest = utf16("x\n\\My Documents\\My Vocamo\\memo003.mp3");
  nul.insert(nul.end(), rest.begin(), rest.end());
  return {two, stray, nul, utf16(""), utf16("\n\n\\a.wav\n")};
}

std::vector<std::string> KsFuzzDictionary() { return {std::string("\x0A\x00", 2), std::string("\\\x00", 2)}; }
