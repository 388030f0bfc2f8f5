/*
 * Converts the 31 fixed 80-byte player records to and from one flat byte buffer. SerialisePlayers
 * places each record's Write output at its index times 80. DeserialisePlayers hands each whole
 * record's bytes to Read. Write and Read each spell out the same byte offsets, one per direction,
 * so a change to the layout must be made in both.
 */
#include "saves/players.h"

#include <algorithm>
#include <cstring>

#include "saves/byte_io.h"

namespace ks::app {

void PlayerRecord::Write(std::uint8_t* out) const {
  // All 64 name bytes are copied, including the terminator and any trailing zeros, so bytes 0 to
  // 63 are always fully written.
  std::memcpy(out, name.data(), name.size());
  PutU16(out, 64, word64);
  PutU16(out, 66, word66);
  PutU16(out, 68, word68);
  out[70] = id;
  out[71] = byte71;
  PutU16(out, 72, rating);
  PutU16(out, 74, rankIndex);
  PutU16(out, 76, word76);
  PutU16(out, 78, word78);
}

PlayerRecord PlayerRecord::Read(const std::uint8_t* in) {
  PlayerRecord r;
  // At most 63 characters are taken, stopping at the first zero byte, so name[63] stays zero even
  // when the file's name fills all 64 bytes.
  for (std::size_t i = 0; i + 1 < r.name.size() && in[i] != 0; ++i) r.name[i] = static_cast<char>(in[i]);
  r.word64 = GetU16(in, 64);
  r.word66 = GetU16(in, 66);
  r.word68 = GetU16(in, 68);
  r.id = in[70];
  r.byte71 = in[71];
  r.rating = GetU16(in, 72);
  r.rankIndex = GetU16(in, 74);
  // A stored 9 is read as 5, the highest index kept.
  if (r.rankIndex > 5) r.rankIndex = 5;  // it indexes the skill and rank tables
  r.word76 = GetU16(in, 76);
  r.word78 = GetU16(in, 78);
  return r;
}

std::vector<std::uint8_t> SerialisePlayers(const Players& players) {
  std::vector<std::uint8_t> out(kPlayersFileSize, 0);
  for (std::size_t i = 0; i < kPlayerCount; ++i) players[i].Write(out.data() + i * kPlayerRecordSize);
  return out;
}

bool DeserialisePlayers(const std::vector<std::uint8_t>& bytes, Players& players) {
  // A 200-byte buffer gives 2 whole records. Slot 2 is not read from the 40 bytes left over, and
  // slots 2 to 30 keep what they held.
  const std::size_t whole = std::min(bytes.size() / kPlayerRecordSize, kPlayerCount);
  for (std::size_t i = 0; i < whole; ++i) players[i] = PlayerRecord::Read(bytes.data() + i * kPlayerRecordSize);
  return bytes.size() == kPlayersFileSize;
}

}  // namespace ks::app
