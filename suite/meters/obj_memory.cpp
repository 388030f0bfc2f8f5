/*
 * Measures program memory and storage for two bank meters and draws them at three sizes.
 * CObjMemory::Update reads physical memory and the root volume, feeds the program percent into the
 * history and plays the low-space alert; its Draw shows program memory, storage, or both in turn,
 * as a picture, text and gauge. CObjStorage::Update scans the root for storage cards, fills the
 * card slots with sizes and remembered pictures, and plays a per-card alert; its Draw shows one
 * card per bank or cycles through them. Action and SecondAction change and save the per-bank
 * settings that the Draw methods read.
 */
#include "obj_memory.h"

#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace pelmora {
namespace {

// While the tick count is under 10 s, just after boot or after the 32-bit count wraps, updates do
// nothing.
constexpr DWORD kMemoryBootQuiet = 10000;

std::wstring FormatMemory(const wchar_t* format, ...) {
  wchar_t buffer[64];
  va_list args;
  va_start(args, format);
  std::vswprintf(buffer, 64, format, args);
  va_end(args);
  return buffer;
}

// A text shorter than the prefix never matches; an empty prefix always does.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  for (std::size_t i = 0; prefix[i] != 0; ++i) {
    if (i >= text.size() || std::towlower(text[i]) != std::towlower(prefix[i])) return false;
  }
  return true;
}

bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
  return a.size() == std::wcslen(b) && StartsWithNoCase(a, b);
}

POINT PictureOffset(int size) {
  if (size == kBig) return {Scale(8), Scale(2)};
  if (size == kSmall) return {Scale(3), Scale(2)};
  return {Scale(4), Scale(1)};
}

POINT GaugeOffset(int size) { return size == kSmall ? POINT{Scale(18), Scale(12)} : POINT{Scale(18), Scale(3)}; }

// Draws the shared horizontal gauge reversed; its digits appear only when the pim setting is on.
void DrawGauge(HDC dc, CBarGauge& gauge, int x, int y, int value) {
  const SharedBars& bars = Bars();
  gauge.x = x;
  gauge.y = y;
  gauge.value = value;
  gauge.reverse = 1;
  const MeterBitmap none;
  gauge.Draw(dc, bars.frameH.Bitmap(), bars.barH.Bitmap(), CMeterSettings::Get().pim ? bars.digitsH.Bitmap() : none,
             none, 0);
}

}  // namespace

CObjMemory& Memory() {
  static CObjMemory memory;
  return memory;
}
CObjStorage& Storage() {
  static CObjStorage storage;
  return storage;
}

// A zero total gives 0, and free space above the total gives 0% used. Truncating the free share
// rounds the used share up: 1 free of 3 gives 100 - 33 = 67.
int UsedPercent(std::uint64_t freeKb, std::uint64_t totalKb) {
  if (totalKb == 0) return 0;
  if (freeKb > totalKb) freeKb = totalKb;
  return 100 - static_cast<int>(freeKb * 100 / totalKb);
}

std::wstring MemoryText(bool percentFlag, int usedPercent, std::int64_t freeKb, bool card) {
  if (percentFlag) {
    if (usedPercent >= 0 && usedPercent <= 100) return FormatMemory(L"     %d%%     ", usedPercent);
    return L"          ?          ";
  }
  // A card with a negative free amount shows blank; otherwise an amount of zero or less shows a
  // question mark.
  if (card && freeKb < 0) return L"              ";
  if (freeKb <= 0) return L"          ?          ";
  const std::int64_t mb = freeKb / 1024;
  // Above 9 MB, or 99 MB for a card, whole megabytes are shown; below that, one truncated tenth:
  // 5500 KB is 5 MB plus 380 KB, 380 x 10 / 1024 = 3, so 5.3 MB.
  if (mb > (card ? 99 : 9)) return FormatMemory(L"     %d MB     ", static_cast<int>(mb));
  const int tenths = static_cast<int>((freeKb % 1024) * 10 / 1024);
  return FormatMemory(L"     %d.%d MB     ", static_cast<int>(mb), tenths);
}

BOOL CObjMemory::Init(HINSTANCE instance, HWND window) {
  CObjMeter::Init(instance, window);
  m_pictures[0].Load(instance, L"PM_Memory_0.bmp", 101, 98);
  m_pictures[1].Load(instance, L"PM_Memory_1.bmp", 102, 99);
  m_pictures[2].Load(instance, L"PM_Memory_2.bmp", 103, 100);
  m_alternateTick = GetTickCount();
  return 1;
}

void CObjMemory::Measure() {
  MEMORYSTATUS status{};
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  programTotalKb = status.dwTotalPhys >> 10;
  programFreeKb = status.dwAvailPhys / 1024;
  programUsed = UsedPercent(programFreeKb, programTotalKb);
  ULARGE_INTEGER available{}, total{}, free{};
  // Storage is the root volume with all its free bytes; a failed query leaves both values at 0 and
  // storageUsed at 0.
  if (GetDiskFreeSpaceExW(L"\\", &available, &total, &free)) {
    storageTotalKb = total.QuadPart / 1024;
    storageFreeKb = free.QuadPart / 1024;
  } else {
    storageTotalKb = 0;
    storageFreeKb = 0;
  }
  storageUsed = UsedPercent(storageFreeKb, storageTotalKb);
}

BOOL CObjMemory::Update() {
  if (GetTickCount() < kMemoryBootQuiet) return 0;
  const int oldProgram = programUsed;
  const int oldStorage = storageUsed;
  Measure();
  // Only what was measured goes into the history.
  history.Sample(MonotonicMs(), programUsed);
  const CMeterSettings& settings = CMeterSettings::Get();
  // The alert is rearmed only while both program memory and storage have more free percent than
  // vmlv. With vmlv 10, 92% program used leaves 8% free, so the alert plays at the vml interval.
  if (static_cast<int>(settings.vmlv) < 100 - storageUsed && static_cast<int>(settings.vmlv) < 100 - programUsed) {
    m_alertPlayed = 0;
  } else {
    PlayAlert(settings.vml, &m_alertPlayed, L"MIL.wav");
  }
  // True when either percent moved, so the caller redraws.
  return oldProgram != programUsed || oldStorage != storageUsed;
}

BOOL CObjMemory::Draw(HDC dc, const RECT& bank, HFONT normalFont, HFONT, int size, int bankIndex, BOOL selected) {
  // Bad input draws nothing yet reports success.
  if (dc == nullptr || size < 0 || size > 2) return 1;
  const CMeterSettings& settings = CMeterSettings::Get();
  const int b = bankIndex >= 0 && bankIndex < kBankCount ? bankIndex : 0;
  const DWORD mode = settings.mt[b];
  const DWORD since = GetTickCount() - m_alternateTick;
  // Mode 0 shows storage and mode 1 program memory; mode 2 shows program memory for 5 s, then
  // storage until 10 s, when the clock restarts. The clock is shared by every bank.
  bool storage = mode == 0 || (mode == 2 && since > 5000);
  if (since > 10000) m_alternateTick = GetTickCount();
  const int left = bank.left;
  const int top = bank.top;
  const MeterBitmap picture = m_pictures[size].Bitmap();
  if (picture.dc != nullptr) {
    const int half = picture.width / 2;
    const POINT at = PictureOffset(size);
    // The picture's left half is program memory and its right half storage.
    CopyTransparent(dc, left + at.x, top + at.y, half, picture.height, picture.dc, storage ? half : 0, 0);
  }
  const int used = storage ? storageUsed : programUsed;
  const std::int64_t freeKb = storage ? static_cast<std::int64_t>(storageFreeKb) : programFreeKb;
  // Tiny banks get no text and big banks get no gauge.
  if (size != kTiny) {
    const RECT text = size == kBig ? RECT{left, top + Scale(29), left + Scale(49) - 1, top + Scale(45)}
                                   : RECT{left, top + Scale(20), left + Scale(49) - 1, top + Scale(36)};
    DrawBankFigure(dc, bank, text, MemoryText(settings.mn[b] != 0, used, freeKb, false), normalFont, selected,
                   DT_VCENTER);
  }
  if (size != kBig) {
    const POINT at = GaugeOffset(size);
    DrawGauge(dc, m_gauge, left + at.x, top + at.y, used);
  }
  return 1;
}

BOOL CObjMemory::Action(int bankIndex) {
  if (bankIndex < 0 || bankIndex >= kBankCount) return 1;
  CMeterSettings& settings = CMeterSettings::Get();
  // Steps 0, 1, 2 and back to 0; a stored value above 2 also goes to 0.
  settings.mt[bankIndex] = settings.mt[bankIndex] >= 2 ? 0 : settings.mt[bankIndex] + 1;
  settings.Save();
  return 1;
}

BOOL CObjMemory::SecondAction(int bankIndex) {
  if (bankIndex < 0 || bankIndex >= kBankCount) return 1;
  CMeterSettings& settings = CMeterSettings::Get();
  // Switches between percent and free amount.
  settings.mn[bankIndex] = settings.mn[bankIndex] ? 0 : 1;
  settings.Save();
  return 1;
}

BOOL CObjStorage::Init(HINSTANCE instance, HWND window) {
  CObjMeter::Init(instance, window);
  m_pictures[0].Load(instance, L"PM_StgCard_0.bmp", 105, 197);
  m_pictures[1].Load(instance, L"PM_StgCard_1.bmp", 106, 198);
  m_pictures[2].Load(instance, L"PM_StgCard_2.bmp", 107, 199);
  for (DWORD& t : m_stepTick) t = GetTickCount();
  return 1;
}

BOOL CObjStorage::Update() {
  if (GetTickCount() < kMemoryBootQuiet) return 0;
  CMeterSettings& settings = CMeterSettings::Get();
  BOOL changed = 0;
  int found = 0;
  bool cardsChanged = false;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(L"\\*", &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const DWORD card = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY;
      // Entries that are both directory and temporary count as cards, except names starting with
      // network; the scan stops once the slots are full.
      if ((data.dwFileAttributes & card) != card) continue;
      const std::wstring name = data.cFileName;
      if (StartsWithNoCase(name, L"network")) continue;
      if (found >= kCardSlots) break;
      StorageCard& c = cards[found];
      const BYTE before = c.used;
      if (c.name != name) c.name = name;  // the UI thread reads it while this runs
      ULARGE_INTEGER available{}, total{}, free{};
      const std::wstring path = L"\\" + name;
      // On a failed query the card stays listed with zero size and 0% used.
      if (GetDiskFreeSpaceExW(path.c_str(), &available, &total, &free)) {
        c.totalKb = total.QuadPart / 1024;
        c.freeKb = static_cast<std::int64_t>(free.QuadPart / 1024);
        c.used = static_cast<BYTE>(UsedPercent(free.QuadPart / 1024, c.totalKb));
      } else {
        c.totalKb = 0;
        c.freeKb = 0;
        c.used = 0;
      }
      // The picture remembered for a card of this size, or a new entry.
      int slot = -1;
      // Pictures are remembered by size alone, so cards of equal size share one; a stored picture
      // of 12 or more falls back to 4.
      for (int i = 0; i < kCardSlots; ++i) {
        if (settings.sci[i].picture != 255 && settings.sci[i].totalKb == static_cast<std::uint32_t>(c.totalKb)) {
          slot = i;
          break;
        }
      }
      if (slot >= 0) {
        c.picture = settings.sci[slot].picture < 12 ? settings.sci[slot].picture : 4;
      } else {
        // A new size takes the next entry round-robin, overwriting the oldest, and the table is
        // saved once after the scan; built-in store names get picture 0 and other cards 4.
        settings.lsci = (settings.lsci + 1) % kCardSlots;
        const bool builtIn = EqualsNoCase(name, L"iPAQ File Store") || EqualsNoCase(name, L"hp safe store") ||
                             EqualsNoCase(name, L"Built-in Storage");
        c.picture = builtIn ? 0 : 4;
        settings.sci[settings.lsci] = {static_cast<std::uint32_t>(c.totalKb), c.picture};
        cardsChanged = true;
      }
      if (before != c.used) changed = 1;
      // Each card's alert is rearmed while its free percent exceeds vmlv, and otherwise plays at
      // the vsl interval.
      if (static_cast<int>(settings.vmlv) < 100 - c.used) {
        c.alertPlayed = 0;
      } else {
        PlayAlert(settings.vsl, &c.alertPlayed, L"SCL.wav");
      }
      ++found;
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  // Slots past the cards found are cleared; a slot whose percent was not 255 counts as a change.
  for (int i = found; i < kCardSlots; ++i) {
    if (cards[i].used != 255) changed = 1;
    cards[i] = StorageCard{};
  }
  if (found != cardCount) changed = 1;
  cardCount = found;
  if (cardsChanged) settings.SaveCards();
  return changed;
}

BOOL CObjStorage::Draw(HDC dc, const RECT& bank, HFONT normalFont, HFONT, int size, int bankIndex, BOOL selected) {
  if (dc == nullptr || size < 0 || size > 2) return 1;
  const CMeterSettings& settings = CMeterSettings::Get();
  const int b = bankIndex >= 0 && bankIndex < kBankCount ? bankIndex : 0;
  // A bank pointing past the list, or at a slot without a card (used above 100), returns to the
  // first card.
  if (shown[b] >= kCardSlots || cards[shown[b]].used > 100) shown[b] = 0;
  const StorageCard& card = cards[shown[b]];
  const int left = bank.left;
  const int top = bank.top;
  const MeterBitmap picture = m_pictures[size].Bitmap();
  if (picture.dc != nullptr && card.picture < 12) {
    // The picture is a strip of 12 columns, one per picture index.
    const int column = picture.width / 12;
    const POINT at = PictureOffset(size);
    CopyTransparent(dc, left + at.x, top + at.y, column, picture.height, picture.dc, column * card.picture, 0);
  }
  if (size != kTiny) {
    const RECT text = size == kBig ? RECT{left, top + Scale(30), left + Scale(49) - 1, top + Scale(55)}
                                   : RECT{left, top + Scale(20), left + Scale(49) - 1, top + Scale(45)};
    DrawBankFigure(dc, bank, text, MemoryText(settings.cfn[b] != 0, card.used, card.freeKb, true), normalFont, selected,
                   DT_VCENTER);
  }
  if (card.used > 100) return 1;
  // While cycling, every 5 s the bank steps to the next card, wrapping at cardCount; the new card
  // shows on the next draw.
  if (settings.cc[b] && GetTickCount() - m_stepTick[b] > 5000) {
    shown[b] = static_cast<BYTE>((shown[b] + 1) % (cardCount > 0 ? cardCount : 1));
    m_stepTick[b] = GetTickCount();
  }
  if (size != kBig) {
    const POINT at = GaugeOffset(size);
    DrawGauge(dc, m_gauge, left + at.x, top + at.y, card.used);
  }
  return 1;
}

BOOL CObjStorage::Action(int bankIndex) {
  if (bankIndex < 0 || bankIndex >= kBankCount) return 1;
  CMeterSettings& settings = CMeterSettings::Get();
  // With two cards, taps go card 0, card 1, cycling from card 0, then fixed at card 0 again. Only
  // the cycling switch is saved, and a cycling bank with no cards stays unchanged.
  if (settings.cc[bankIndex]) {
    if (cardCount == 0) return 1;
    settings.cc[bankIndex] = 0;
    shown[bankIndex] = 0;
    settings.Save();
  } else if (shown[bankIndex] + 1 < cardCount) {
    ++shown[bankIndex];
  } else {
    settings.cc[bankIndex] = 1;
    shown[bankIndex] = 0;
    settings.Save();
  }
  return 1;
}

BOOL CObjStorage::SecondAction(int bankIndex) {
  if (bankIndex < 0 || bankIndex >= kBankCount) return 1;
  CMeterSettings& settings = CMeterSettings::Get();
  settings.cfn[bankIndex] = settings.cfn[bankIndex] ? 0 : 1;
  settings.Save();
  return 1;
}

}  // namespace pelmora
