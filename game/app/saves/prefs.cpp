/*
 * Holds the preferences file in memory as a raw 104-byte block, a 32-bit version and a 32-byte key
 * map, and moves it to and from the 140-byte file layout. ParsePrefs lays the block defaults down
 * first, copies whatever prefix the file holds over them, and then calls Sanitise so indexed
 * values stay in range. Serialise writes the three parts back in that order. ParsePrefs never
 * resets the key map, so the caller must fill it with DefaultKeys beforehand or a cut or foreign
 * file leaves the keys as they were.
 */
#include "saves/prefs.h"

#include <algorithm>

#include "match_setup.h"
#include "saves/byte_io.h"

namespace ks::app {

std::uint32_t Prefs::RenderMethod() const { return GetU32(block.data(), pref::kRenderMethod); }
void Prefs::SetRenderMethod(std::uint32_t method) { PutU32(block.data(), pref::kRenderMethod, method); }

void Prefs::Defaults() {
  // Zeroing covers bytes 36 to 40 too, which the table below leaves out apart from byte 40.
  std::fill(block.begin(), block.begin() + 41, 0);
  PutU16(block.data(), 0, kPrefsMagic);
  const std::pair<std::size_t, std::uint8_t> values[] = {{2, 128}, {3, 0},  {4, 50}, {5, 5},  {6, 2},  {7, 0},  {8, 0},
                                                         {9, 0},   {10, 7}, {11, 1}, {12, 8}, {13, 0}, {14, 0}, {15, 1},
                                                         {16, 10}, {17, 1}, {18, 0}, {19, 1}, {20, 0}, {21, 0}, {22, 1},
                                                         {23, 2},  {24, 3}, {28, 1}, {29, 1}, {30, 0}, {40, 0}};
  for (const auto& [at, v] : values) block[at] = v;
  // Written as a little word, this covers both bytes 26 and 27.
  PutU16(block.data(), 26, 50);
  // Bytes 36 to 39 are one word, set to method 0.
  SetRenderMethod(0);
}

void Prefs::DefaultKeys(const std::array<std::uint8_t, 5>& gapi) {
  // Entries 24, 25, 30 and 31 have no default and keep what they hold.
  const std::pair<int, std::uint8_t> values[] = {
      {0, 0x73},  {1, 0x70},    {2, 1},       {3, 0x72},     {4, 0},        {5, gapi[4]}, {6, 0x30},
      {7, 0x30},  {8, gapi[0]}, {9, gapi[1]}, {10, gapi[2]}, {11, gapi[3]}, {12, 0x32},   {13, 0x31},
      {14, 2},    {15, 27},     {16, 0x71},   {17, 3},       {18, 0x37},    {19, 0x34},   {20, 0x35},
      {21, 0x36}, {22, 0x38},   {23, 0x39},   {26, 0x33},    {27, 4},       {28, 0x78},   {29, 0x77}};
  for (const auto& [at, v] : values) keys[static_cast<std::size_t>(at)] = v;
}

bool Prefs::Sanitise() {
  bool changed = false;
  auto limit = [&](std::size_t at, std::uint8_t max, std::uint8_t fallback) {
    if (block[at] > max) {
      block[at] = fallback;
      changed = true;
    }
  };
  // The fallback is what replaces an out-of-range byte, and it need not be the default set by
  // Defaults.
  limit(pref::kPlayerOne, kOpponentCount - 1, 128);
  limit(pref::kOpponent, kOpponentCount - 1, 0);
  limit(pref::kMenuGame, kMenuGameCount - 1, 2);
  limit(pref::kSecondPlayer, 3, 0);
  limit(pref::kRoom, kRoomCount - 1, 0);
  // An effects volume of 11 becomes 7, while a volume of 11 becomes 10.
  limit(pref::kEffectsVolume, 10, 7);
  limit(pref::kVolume, 10, 10);
  limit(pref::kLastRoom, kRoomCount - 1, 0);
  limit(pref::kBestLevel, kFinalLevel, 0);
  if (block[pref::kGameGoal] == 0) {
    block[pref::kGameGoal] = 5;
    changed = true;
  }
  // Only the low three bits are kept first. A stored 10 masks to 2 and keeps it, while 13 masks to
  // 5, is still over 3 and becomes 0.
  if (RenderMethod() > 3) {
    SetRenderMethod(RenderMethod() & 7u);
    if (RenderMethod() > 3) SetRenderMethod(0);
    changed = true;
  }
  return changed;
}

std::vector<std::uint8_t> Prefs::Serialise() const {
  std::vector<std::uint8_t> out(kPrefsFileSize, 0);
  std::copy(block.begin(), block.end(), out.begin());
  // The version goes at byte 104 and the key map at 108 to 139.
  PutU32(out.data(), kPrefsBlockSize, version);
  std::copy(keys.begin(), keys.end(), out.begin() + kPrefsBlockSize + 4);
  return out;
}

PrefsParse ParsePrefs(const std::vector<std::uint8_t>& bytes, Prefs& prefs) {
  // Anything past the file's size is not the file's.
  const std::size_t size = std::min(bytes.size(), kPrefsFileSize);
  // Fewer than 2 bytes cannot hold the magic word.
  if (size < 2 || GetU16(bytes.data(), 0) != kPrefsMagic) {
    prefs.Defaults();
    return PrefsParse::kDefaults;
  }
  // Each preference and each key is one whole byte (the render method, a
  // word, is read only when all of it is there): whatever the file holds is
  // taken over the defaults.
  prefs.Defaults();
  const std::size_t block = std::min(size, kPrefsBlockSize);
  // This is taken before the copy so it can be put back when the file ends inside the method word.
  const std::uint32_t defaultMethod = prefs.RenderMethod();
  std::copy_n(bytes.begin(), block, prefs.block.begin());
  // A 38-byte file copies only two of the word's four bytes, so the half-read value is replaced by
  // the default.
  if (block < pref::kRenderMethod + 4) prefs.SetRenderMethod(defaultMethod);
  // This is decided from the size alone, so a file ending anywhere inside the version or key map
  // is kCut.
  PrefsParse result = size == kPrefsFileSize ? PrefsParse::kOk : PrefsParse::kCut;
  if (size >= kPrefsBlockSize + 4) {
    prefs.version = GetU32(bytes.data(), kPrefsBlockSize);
    // Only the high 16 bits are compared, so files differing only in the low half are read as this
    // version.
    if ((prefs.version >> 16) != (kPrefsVersion >> 16)) {
      // Another version's key map is not this one's: the defaults stay.
      prefs.Sanitise();
      return PrefsParse::kKeysReset;
    }
    // The user's own assignment, as far as it goes.
    std::copy(bytes.begin() + kPrefsBlockSize + 4, bytes.begin() + size, prefs.keys.begin());
  } else {
    // A file too short to hold a version is treated as the current one.
    prefs.version = kPrefsVersion;
  }
  prefs.Sanitise();
  return result;
}

}  // namespace ks::app
