/*
 * Stores the meters' settings and statistics as registry values under one key in
 * HKEY_CURRENT_USER, using the handle held by the CMeterSettings singleton. Open has to succeed
 * first: most loaders and savers return at once while the handle is null, and the private readers
 * and writers assume it is set. Each read helper changes its target only when the stored value
 * exists with the expected type and exact size, so any other field keeps its in-memory default.
 * The fixed records (drain statistics and the card table) are packed as little-endian 32-bit
 * words, and per-bank value names come from BankValueName.
 */
#include "meter_settings.h"
#include "runtime/le_bytes.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "common/reg_helper.h"

namespace pelmora {
namespace {

using ks::runtime::LoadLe32;

constexpr const wchar_t* kKeyPath = L"SOFTWARE\\Tarnwell\\Pelmora";
constexpr REGSAM kAllAccess = 0xF003F;

// Writes v least significant byte first, the layout LoadLe32 reads back; v = 0x01020304 gives
// bytes 04 03 02 01.
void PutU32(BYTE* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace

// Only bank 1 loses its digit: stem "BD" gives "BD0", "BD", "BD2" and so on for banks 0, 1 and 2.
void BankValueName(const wchar_t* stem, int bank, wchar_t* out, int outChars) {
  if (bank == 1) {
    std::swprintf(out, static_cast<std::size_t>(outChars), L"%ls", stem);
  } else {
    std::swprintf(out, static_cast<std::size_t>(outChars), L"%ls%d", stem, bank);
  }
}

CMeterSettings& CMeterSettings::Get() {
  static CMeterSettings settings;
  return settings;
}

// The bank-type defaults in d are reset on every call, even when the key is already open, so a
// later Load is what restores stored choices. The third bank's type depends on the connection
// flags; with neither flag set, the fourth bank's type is also cleared.
BOOL CMeterSettings::Open(bool networkConnected, bool vendorUtilities) {
  d[0] = 1;
  d[1] = 2;
  d[3] = 4;
  d[4] = 0;
  d[5] = 0;
  if (networkConnected) {
    d[2] = 5;
  } else if (vendorUtilities) {
    d[2] = 3;
  } else {
    d[2] = 4;
    d[3] = 0;
  }
  // A second Open keeps the existing handle instead of opening another.
  if (m_key != nullptr) return TRUE;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, kAllAccess, nullptr, &m_key, &disposition) !=
      ERROR_SUCCESS) {
    // Nulls the handle so IsOpen and every null-handle guard treat a failed open as closed.
    m_key = nullptr;
    return FALSE;
  }
  return TRUE;
}

void CMeterSettings::Close() {
  if (m_key == nullptr) return;
  RegCloseKey(m_key);
  m_key = nullptr;
}

// Leaves *value untouched on a missing value, a different type or a size other than four bytes,
// which is how defaults survive.
void CMeterSettings::ReadDword(const wchar_t* name, DWORD* value) {
  DWORD type = 0;
  DWORD read = 0;
  DWORD size = sizeof read;
  if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof read) {
    *value = read;
  }
}

void CMeterSettings::WriteDword(const wchar_t* name, DWORD value) {
  RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Requires exactly 12 bytes of REG_BINARY; anything else leaves all three fields as they were,
// never partly updated.
void CMeterSettings::ReadStats(const wchar_t* name, DrainStats* stats) {
  BYTE bytes[12] = {};
  DWORD type = 0;
  DWORD size = sizeof bytes;
  if (RegQueryValueExW(m_key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS || type != REG_BINARY ||
      size != sizeof bytes) {
    return;
  }
  stats->average = LoadLe32(bytes);
  stats->count = LoadLe32(bytes + 4);
  stats->last = LoadLe32(bytes + 8);
}

void CMeterSettings::WriteStats(const wchar_t* name, const DrainStats& stats) {
  BYTE bytes[12];
  PutU32(bytes, stats.average);
  PutU32(bytes + 4, stats.count);
  PutU32(bytes + 8, stats.last);
  RegSetValueExW(m_key, name, 0, REG_BINARY, bytes, sizeof bytes);
}

// bytes is the caller's buffer size in bytes, capped at 260 characters; DeviceName passes 260
// bytes, which is 130 characters and matches its array.
void CMeterSettings::ReadString(const wchar_t* name, wchar_t* buffer, DWORD bytes) {
  wchar_t temp[260] = {};
  const DWORD chars = std::min<DWORD>(bytes / 2, 260);
  if (chars == 0) return;
  DWORD type = 0;
  DWORD size = chars * static_cast<DWORD>(sizeof(wchar_t));
  if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(temp), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return;
  }
  // The size returned is the device's: two bytes a character.
  const DWORD stored = size / 2;
  // Terminates after the stored characters, or at the last slot when the value filled the buffer.
  // The copy below then writes exactly chars characters, so buffer must hold that many.
  temp[stored < chars ? stored : chars - 1] = L'\0';
  std::wmemcpy(buffer, temp, chars);
}

void CMeterSettings::WriteString(const wchar_t* name, const wchar_t* text, DWORD maxBytes) {
  const std::size_t length = std::wcslen(text);
  // Counts the terminator and caps at maxBytes; a longer text is stored truncated to maxBytes.
  DWORD bytes = static_cast<DWORD>((length + 1) * 2);
  if (bytes > maxBytes) bytes = maxBytes;
  RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
}

void CMeterSettings::Load() {
  if (m_key == nullptr) return;
  ReadDword(L"DLT", &dlt);
  ReadDword(L"GBS", &gbs);
  ReadDword(L"GMS", &gms);
  ReadDword(L"GNS", &gns);
  ReadDword(L"DisableNetMon", &disableNetMon);
  // Statistics go back to their defaults before reading, so a value missing from the registry
  // restores the default instead of keeping stale numbers.
  bl = {144, 1, 144};
  bl2 = bl;
  bc = {90, 1, 90};
  ReadStats(L"BL", &bl);
  ReadStats(L"BL2", &bl2);
  ReadStats(L"BC", &bc);
  ReadAlerts();
  LoadSCI();
  ReadDword(L"UR", &ur);
  // The previous bar style is captured before BS is read, so callers can compare the old and new
  // values.
  previousBs = bs;
  ReadDword(L"BS", &bs);
  ReadDword(L"PIM", &pim);
  ReadDword(L"BT", &bt);
  ReadDword(L"MTB", &mtb);
  ReadDword(L"BBP", &bbp);
  // Any stored bar style above 1 is treated as 2.
  if (bs > 1) bs = 2;
  ReadDword(L"TBB", &tbb);
  ReadDword(L"TBM", &tbm);
  wchar_t name[16];
  // Bank values use BankValueName, while the D values always carry the index, so bank 1's type is
  // "D1" but its display mode is "BD".
  for (int i = 0; i < kBankCount; ++i) {
    BankValueName(L"BD", i, name, 16);
    ReadDword(name, &bd[i]);
    BankValueName(L"MT", i, name, 16);
    ReadDword(name, &mt[i]);
    BankValueName(L"MN", i, name, 16);
    ReadDword(name, &mn[i]);
    BankValueName(L"CFN", i, name, 16);
    ReadDword(name, &cfn[i]);
    BankValueName(L"CC", i, name, 16);
    ReadDword(name, &cc[i]);
    std::swprintf(name, 16, L"D%d", i);
    ReadDword(name, &d[i]);
  }
  ReadString(L"InstallDir", installDir, 520);
  ReadString(L"Explore", explore, 520);
  ReadString(L"DeviceName", deviceName, 260);
}

void CMeterSettings::ReadAlerts() {
  ReadDword(L"VBL", &vbl);
  ReadDword(L"VBC", &vbc);
  ReadDword(L"VML", &vml);
  ReadDword(L"VSL", &vsl);
  ReadDword(L"VBLV", &vblv);
  ReadDword(L"VMLV", &vmlv);
  ReadDword(L"VFreq", &vfreq);
}

// Each of the ten slots takes 8 bytes: the size as a little-endian word at offset 0 and the
// picture byte at offset 4; the other three bytes are not read.
bool CMeterSettings::ReadCards(CardInfo (&cards)[kCardSlots]) {
  BYTE bytes[80] = {};
  DWORD type = 0;
  DWORD size = sizeof bytes;
  if (RegQueryValueExW(m_key, L"SCI", nullptr, &type, bytes, &size) != ERROR_SUCCESS || type != REG_BINARY ||
      size != sizeof bytes) {
    return false;
  }
  for (int i = 0; i < kCardSlots; ++i) {
    cards[i].totalKb = LoadLe32(bytes + 8 * i);
    cards[i].picture = bytes[8 * i + 4];
  }
  return true;
}

void CMeterSettings::LoadSCI() {
  if (m_key == nullptr) return;
  ReadCards(sci);
  ReadDword(L"LSCI", &lsci);
}

// This reads only a subset of Load's values; strings, statistics and positions are left as they
// are in memory.
void CMeterSettings::ReloadOptions() {
  if (m_key == nullptr) return;
  ReadDword(L"UR", &ur);
  ReadDword(L"BS", &bs);
  if (bs > 1) bs = 2;
  ReadDword(L"PIM", &pim);
  wchar_t name[16];
  for (int i = 0; i < kBankCount; ++i) {
    std::swprintf(name, 16, L"D%d", i);
    ReadDword(name, &d[i]);
  }
  ReadDword(L"DisableNetMon", &disableNetMon);
  ReadAlerts();
  ReadDword(L"BT", &bt);
  ReadDword(L"TBB", &tbb);
  ReadDword(L"MTB", &mtb);
  ReadDword(L"TBM", &tbm);
  // A card's picture, while its slot still holds the same card.
  CardInfo stored[kCardSlots];
  if (!ReadCards(stored)) return;
  for (int i = 0; i < kCardSlots; ++i) {
    // A slot whose stored size differs from the one in memory keeps its in-memory picture.
    if (stored[i].totalKb == sci[i].totalKb) sci[i].picture = stored[i].picture;
  }
}

void CMeterSettings::SaveCards() {
  if (m_key == nullptr) return;
  // Zero-filled so the three unused bytes of each slot are stored as zero.
  BYTE bytes[80] = {};
  for (int i = 0; i < kCardSlots; ++i) {
    PutU32(bytes + 8 * i, sci[i].totalKb);
    bytes[8 * i + 4] = sci[i].picture;
  }
  RegSetValueExW(m_key, L"SCI", 0, REG_BINARY, bytes, sizeof bytes);
  WriteDword(L"LSCI", lsci);
}

void CMeterSettings::LoadPositions() {
  if (m_key == nullptr) return;
  ReadDword(L"PBBX", &pbbx);
  ReadDword(L"PBBY", &pbby);
  ReadDword(L"PBMX", &pbmx);
  ReadDword(L"PBMY", &pbmy);
}

DWORD CMeterSettings::ReadExternalBattery() {
  DWORD value = 0;
  ReadDword(L"ExternalBatt", &value);
  return value;
}

LONG CMeterSettings::Save() {
  if (m_key == nullptr) return ERROR_INVALID_HANDLE;
  // Every write below goes through the CRegSave object, and its End result is this method's return
  // value.
  suite::CRegSave save;
  WriteDword(L"DLT", dlt);
  WriteDword(L"GBS", gbs);
  WriteDword(L"GMS", gms);
  WriteDword(L"GNS", gns);
  WriteDword(L"DisableNetMon", disableNetMon);
  WriteString(L"DeviceName", deviceName, 260);
  WriteDword(L"VBL", vbl);
  WriteDword(L"VBC", vbc);
  WriteDword(L"VML", vml);
  WriteDword(L"VSL", vsl);
  WriteDword(L"VBLV", vblv);
  WriteDword(L"VMLV", vmlv);
  WriteDword(L"VFreq", vfreq);
  SaveCards();
  WriteDword(L"UR", ur);
  WriteDword(L"BS", bs);
  WriteDword(L"PIM", pim);
  WriteDword(L"BT", bt);
  WriteDword(L"MTB", mtb);
  WriteDword(L"TBB", tbb);
  WriteDword(L"TBM", tbm);
  WriteDword(L"BBP", bbp);
  wchar_t name[16];
  for (int i = 0; i < kBankCount; ++i) {
    BankValueName(L"BD", i, name, 16);
    WriteDword(name, bd[i]);
    BankValueName(L"MT", i, name, 16);
    WriteDword(name, mt[i]);
    BankValueName(L"MN", i, name, 16);
    WriteDword(name, mn[i]);
    BankValueName(L"CFN", i, name, 16);
    WriteDword(name, cfn[i]);
    BankValueName(L"CC", i, name, 16);
    WriteDword(name, cc[i]);
    std::swprintf(name, 16, L"D%d", i);
    WriteDword(name, d[i]);
  }
  // Written last, after every other value of the save.
  WriteDword(L"Updated", 1);
  return save.End();
}

void CMeterSettings::LoadElapsed() {
  if (m_key != nullptr) ReadDword(L"SE", &se);
}

void CMeterSettings::SaveElapsed() {
  if (m_key != nullptr) WriteDword(L"SE", se);
}

// Statistics are saved apart from Save, and are not written by it.
void CMeterSettings::SaveStatistics() {
  if (m_key == nullptr) return;
  WriteStats(L"BL", bl);
  WriteStats(L"BL2", bl2);
  WriteStats(L"BC", bc);
}

int CMeterSettings::RepeatMinutes() const {
  // vfreq indexes kRepeatMinutes; vfreq 3 gives 5 minutes, and anything from 7 up gives 0.
  return vfreq < sizeof kRepeatMinutes / sizeof kRepeatMinutes[0] ? kRepeatMinutes[vfreq] : 0;
}

DWORD CMeterSettings::BankType(int bank) const {
  if (bank < 0 || bank >= kBankCount) return 0;
  // Stored types above 7 read as 0.
  return d[bank] <= 7 ? d[bank] : 0;
}

}  // namespace pelmora
