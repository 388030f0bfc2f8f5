/*
 * Network meter for a bank row. It picks one IP interface (the one named in the saved settings,
 * else the first), samples its byte counters on each Update, and turns them into totals, rates,
 * five display texts and three rate histories. FindInterface sets interfaceIndex, or -1 with state
 * 4 on failure. ReadCounters needs a valid index and searches for the interface again when a read
 * fails. Update compares the newest counters with the last seen ones to choose an activity state
 * from 0 to 3. The texts are guarded by m_textLock, and Action opens an information dialog that
 * Refresh fills.
 */
#include "obj_network.h"

#include <cstdio>
#include <cwchar>
#include <vector>

#include "ce/iphlpapi.h"
#include "common/module_state.h"
#include "common/ui_helpers.h"
#include "meter_settings.h"
#include "network_info_dialog.h"

namespace pelmora {

// The single instance, created on first call.
CObjNetwork& Network() {
  static CObjNetwork network;
  return network;
}

// The thresholds sit just above each power of ten: up to 1000 prints like "1000 b", 1001 to
// 1000000 in Kb (1500 gives "1.5 Kb"), then Mb, then from 1000000001 Gb. `rate` appends "ps",
// giving "1.5 Kbps".
std::wstring NetworkNumberText(double c, bool rate) {
  wchar_t buffer[48];
  if (c >= 1000000001.0) {
    std::swprintf(buffer, 48, L"%.1f Gb", c * 1e-9);
  } else if (c >= 1000001.0) {
    std::swprintf(buffer, 48, L"%.1f Mb", c * 1e-6);
  } else if (c < 1001.0) {
    std::swprintf(buffer, 48, L"%d b", static_cast<int>(c));
  } else {
    std::swprintf(buffer, 48, L"%.1f Kb", c * 0.001);
  }
  std::wstring text = buffer;
  if (rate) text += L"ps";
  return text;
}

// Maps a byte rate to 0 to 100 history points at 4000 bytes per second per point, truncated. 10000
// B/s gives 2, 400000 B/s or more gives 100, and rates of zero or below give 0.
int RateHistoryValue(double bytesPerSecond) {
  const double v = bytesPerSecond * 0.00025;
  if (v >= 100) return 100;
  if (v <= 0) return 0;
  return static_cast<int>(v);
}

// The disabled flag lives in the shared settings, not in the meter.
void CObjNetwork::SetDisabled(bool disabled) { CMeterSettings::Get().disableNetMon = disabled ? 1 : 0; }
bool CObjNetwork::IsDisabled() const { return CMeterSettings::Get().disableNetMon != 0; }

// GetInterfaceInfo is called twice: first with no buffer to learn the size, then into a buffer of
// that size. Any failure clears the saved device name, sets the index to -1 and sets state 4.
bool CObjNetwork::FindInterface() {
  CMeterSettings& settings = CMeterSettings::Get();
  ULONG size = 0;
  if (GetInterfaceInfo(nullptr, &size) != ERROR_INSUFFICIENT_BUFFER || size < sizeof(IP_INTERFACE_INFO)) {
    settings.deviceName[0] = L'\0';
    interfaceIndex = -1;
    state = 4;
    return false;
  }
  // Aligned storage for the records.
  std::vector<ULONGLONG> buffer((size + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG));
  auto* info = reinterpret_cast<IP_INTERFACE_INFO*>(buffer.data());
  if (GetInterfaceInfo(info, &size) != NO_ERROR || info->NumAdapters <= 0) {
    settings.deviceName[0] = L'\0';
    interfaceIndex = -1;
    state = 4;
    return false;
  }
  // Never reads more adapter records than the returned size holds, even if NumAdapters claims
  // more.
  const LONG maxFit = static_cast<LONG>((size - offsetof(IP_INTERFACE_INFO, Adapter)) / sizeof(IP_ADAPTER_INDEX_MAP));
  const LONG count = info->NumAdapters < maxFit ? info->NumAdapters : maxFit;
  LONG chosen = 0;
  // With a saved name and more than one adapter, the last adapter whose name matches is chosen;
  // otherwise adapter 0. The chosen name is then written back, so a saved name that matches
  // nothing is replaced by the first adapter's.
  if (settings.deviceName[0] != L'\0' && count > 1) {
    for (LONG i = 0; i < count; ++i) {
      if (std::wcsncmp(info->Adapter[i].Name, settings.deviceName, MAX_ADAPTER_NAME) == 0) chosen = i;
    }
  }
  interfaceIndex = static_cast<long>(info->Adapter[chosen].Index);
  // %.127ls limits the copy to 127 characters, and the buffer length bounds it as well.
  std::swprintf(settings.deviceName, sizeof settings.deviceName / sizeof settings.deviceName[0], L"%.127ls",
                info->Adapter[chosen].Name);
  // Only state 4 is cleared here; any other state is kept until Update recomputes it.
  if (state == 4) state = 0;
  return true;
}

// Two sample slots alternate. The new reading goes into m_nextSample while the other slot holds
// the previous one, so each rate compares the two latest readings. A failed GetIfEntry triggers
// FindInterface and returns false.
bool CObjNetwork::ReadCounters() {
  if (interfaceIndex < 0) return false;
  MIB_IFROW row{};
  row.dwIndex = static_cast<DWORD>(interfaceIndex);
  if (GetIfEntry(&row) != NO_ERROR) {
    FindInterface();
    return false;
  }
  const ULONGLONG now = MonotonicMs();
  Sample& slot = m_samples[m_nextSample];
  const Sample& other = m_samples[1 - m_nextSample];
  slot = {row.dwOutOctets, row.dwInOctets, now, true};
  m_nextSample = 1 - m_nextSample;
  // Rates need two samples apart in time; the histories begin with the
  // first rate measured.
  if (other.filled && now > other.ms) {
    const double ms = static_cast<double>(now - other.ms);
    // Bytes per second from the counter difference over the elapsed milliseconds: 5000 more bytes
    // in 500 ms gives 10000.
    downloadRate = static_cast<DWORD>(row.dwInOctets - other.received) * 1000.0 / ms;
    uploadRate = static_cast<DWORD>(row.dwOutOctets - other.sent) * 1000.0 / ms;
    const int d = RateHistoryValue(downloadRate);
    const int u = RateHistoryValue(uploadRate);
    // The total history gets the sum of the two point values, which can reach 200.
    download.Sample(now, d);
    upload.Sample(now, u);
    total.Sample(now, d + u);
  }
  {
    // The texts are rebuilt even when no rate was measured, so the first reading shows totals
    // while the rates keep their previous values.
    const std::lock_guard<std::mutex> hold(m_textLock);
    texts[0] = NetworkNumberText(row.dwInOctets, false);
    texts[1] = NetworkNumberText(downloadRate, true);
    texts[2] = NetworkNumberText(row.dwOutOctets, false);
    texts[3] = NetworkNumberText(uploadRate, true);
    // The sum is done in double, so adding the two DWORD counters cannot overflow.
    texts[4] = NetworkNumberText(static_cast<double>(row.dwInOctets) + row.dwOutOctets, false);
  }
  // Update compares these with `received` and `sent` to detect traffic.
  m_lastReceived = row.dwInOctets;
  m_lastSent = row.dwOutOctets;
  return true;
}

// The histories restart empty on each Init. When the meter is enabled and an interface reads,
// received and sent are seeded, so the first Update only flags traffic that arrives after Init.
BOOL CObjNetwork::Init(HINSTANCE instance, HWND window) {
  CObjMeter::Init(instance, window);
  m_pictures[0].Load(instance, L"PM_Net_Large.bmp", 149, 184);
  m_pictures[1].Load(instance, L"PM_Net_Small.bmp", 155, 186);
  m_pictures[2].Load(instance, L"PM_Net_Tiny.bmp", 154, 187);
  download = HistoryRing{};
  upload = HistoryRing{};
  total = HistoryRing{};
  if (!IsDisabled() && FindInterface() && ReadCounters()) {
    received = m_lastReceived;
    sent = m_lastSent;
  }
  return 1;
}

// Returns nonzero when the bank should be redrawn. When the meter is disabled or no interface can
// be found, state becomes 4 and the counters zero, and a redraw is asked for only on the change
// into state 4.
BOOL CObjNetwork::Update() {
  if (IsDisabled() || (interfaceIndex < 0 && !FindInterface())) {
    const BOOL changed = state != 4;
    state = 4;
    received = sent = 0;
    return changed;
  }
  // A failed read leaves the state as it was and asks for no redraw.
  if (!ReadCounters()) return 0;
  const bool in = m_lastReceived != received;
  const bool out = m_lastSent != sent;
  const int before = state;
  // State 1 means received only, 2 sent only, 3 both, and 0 neither.
  state = in && out ? 3 : out ? 2 : in ? 1 : 0;
  received = m_lastReceived;
  sent = m_lastSent;
  // Two idle updates in a row skip the redraw; going from activity to idle still redraws once.
  if (state == 0 && before == 0) return 0;
  // While the information dialog is open, a message is posted to the plug-in window instead of
  // returning a redraw request.
  if (infoOpen.load()) {
    PostMessageW(suite::PluginWindow(), 1044, 0, 0);
    return 0;
  }
  return 1;
}

namespace {

// Copies at most 39 characters into a 40-character buffer; a null source gives an empty string.
void Copy(wchar_t* to, const char* from) { std::swprintf(to, 40, L"%.39s", from != nullptr ? from : ""); }

// Formats a lease time, in seconds since 1970, as local "MM/dd/yy hh:mm". A time of zero or below,
// or one that fails to convert, leaves `out` empty.
void LeaseText(std::time_t seconds, wchar_t* out) {
  out[0] = L'\0';
  if (seconds <= 0) return;  // no lease known
  // Seconds since 1970 as a file time, then local time.
  FILETIME utc{};
  // 11644473600 is the number of seconds from 1601, the FILETIME epoch, to 1970. FILETIME counts
  // 100-nanosecond ticks, hence the factor of 10000000.
  const ULONGLONG ticks = (static_cast<ULONGLONG>(seconds) + 11644473600ull) * 10000000ull;
  utc.dwLowDateTime = static_cast<DWORD>(ticks);
  utc.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  FILETIME local{};
  SYSTEMTIME time{};
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &time)) return;
  wchar_t date[24] = {};
  wchar_t clock[16] = {};
  GetDateFormatW(LOCALE_USER_DEFAULT, 0, &time, L"MM/dd/yy ", date, 24);
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, L"hh:mm", clock, 16);
  std::swprintf(out, 40, L"%ls%ls", date, clock);
}

// Calls an IP Helper query once with a buffer of `first` bytes. If that returns `expected`, it
// calls again with the size the query reported. Storage is ULONGLONG words for alignment, one word
// more than needed. A final error gives an empty vector, which callers treat as no data.
template <typename Record>
std::vector<ULONGLONG> Query(DWORD (*call)(Record*, PULONG), ULONG first, DWORD expected) {
  ULONG size = first;
  std::vector<ULONGLONG> buffer((size + 7) / 8 + 1);
  DWORD result = call(reinterpret_cast<Record*>(buffer.data()), &size);
  if (result == expected) {
    buffer.assign((size + 7) / 8 + 1, 0);
    result = call(reinterpret_cast<Record*>(buffer.data()), &size);
  }
  if (result != NO_ERROR) buffer.clear();
  return buffer;
}

}  // namespace

// Fills `block` from scratch for the information dialog: counters of the adapter named in the
// settings (else the first), host and DNS parameters, then the matching adapter's addresses and
// lease times. It returns false only when the interface list cannot be read; a later query that
// fails just leaves its fields empty.
bool CObjNetwork::Refresh(NetworkInfoBlock* block) {
  if (block == nullptr) return false;
  *block = NetworkInfoBlock{};
  // The chosen adapter by name, else the first.
  ULONG size = 0;
  if (GetInterfaceInfo(nullptr, &size) != ERROR_INSUFFICIENT_BUFFER || size < sizeof(IP_INTERFACE_INFO)) return false;
  std::vector<ULONGLONG> list((size + 7) / 8);
  auto* interfaces = reinterpret_cast<IP_INTERFACE_INFO*>(list.data());
  if (GetInterfaceInfo(interfaces, &size) != NO_ERROR || interfaces->NumAdapters <= 0) return false;
  const LONG fit = static_cast<LONG>((size - offsetof(IP_INTERFACE_INFO, Adapter)) / sizeof(IP_ADAPTER_INDEX_MAP));
  const LONG count = interfaces->NumAdapters < fit ? interfaces->NumAdapters : fit;
  const wchar_t* chosenName = CMeterSettings::Get().deviceName;
  LONG chosen = 0;
  // Unlike FindInterface, matching runs even with a single adapter, and the last match wins.
  for (LONG i = 0; i < count; ++i) {
    if (std::wcsncmp(interfaces->Adapter[i].Name, chosenName, MAX_ADAPTER_NAME) == 0) chosen = i;
  }
  const DWORD index = interfaces->Adapter[chosen].Index;
  MIB_IFROW row{};
  row.dwIndex = index;
  if (GetIfEntry(&row) == NO_ERROR) {
    block->bytesReceived = row.dwInOctets;
    block->bytesSent = row.dwOutOctets;
  }
  const std::vector<ULONGLONG> params = Query<FIXED_INFO>(GetNetworkParams, 584, ERROR_BUFFER_OVERFLOW);
  if (!params.empty()) {
    const auto* fixed = reinterpret_cast<const FIXED_INFO*>(params.data());
    Copy(block->hostName, fixed->HostName);
    Copy(block->domainName, fixed->DomainName);
    Copy(block->primaryDns, fixed->DnsServerList.IpAddress.String);
    // The secondary DNS is the second entry of the server list when there is one, else empty.
    Copy(block->secondaryDns, fixed->DnsServerList.Next != nullptr ? fixed->DnsServerList.Next->IpAddress.String : "");
    block->proxyEnabled = fixed->EnableProxy != 0;
  }
  const std::vector<ULONGLONG> adapters = Query<IP_ADAPTER_INFO>(GetAdaptersInfo, 0, ERROR_BUFFER_OVERFLOW);
  // Walks the linked adapter records for the one with the chosen interface index and uses only the
  // first match.
  for (const auto* a = adapters.empty() ? nullptr : reinterpret_cast<const IP_ADAPTER_INFO*>(adapters.data());
       a != nullptr; a = a->Next) {
    if (a->Index != index) continue;
    wchar_t* mac = block->macAddress;
    const UINT length = a->AddressLength < MAX_ADAPTER_ADDRESS_LENGTH ? a->AddressLength : MAX_ADAPTER_ADDRESS_LENGTH;
    // Each byte takes three characters, "XX-", and the last byte drops the dash, so a six-byte
    // address gives 17 characters. The length is capped at MAX_ADAPTER_ADDRESS_LENGTH.
    for (UINT b = 0; b < length; ++b) std::swprintf(mac + b * 3, 4, b + 1 < length ? L"%02X-" : L"%02X", a->Address[b]);
    Copy(block->ipAddress, a->IpAddressList.IpAddress.String);
    Copy(block->subnetMask, a->IpAddressList.IpMask.String);
    Copy(block->gateway, a->GatewayList.IpAddress.String);
    Copy(block->dhcpServer, a->DhcpServer.IpAddress.String);
    Copy(block->primaryWins, a->PrimaryWinsServer.IpAddress.String);
    Copy(block->secondWins, a->SecondaryWinsServer.IpAddress.String);
    block->dhcpEnabled = a->DhcpEnabled != 0;
    LeaseText(a->LeaseObtained, block->leaseObtained);
    LeaseText(a->LeaseExpires, block->leaseExpires);
    break;
  }
  return true;
}

BOOL CObjNetwork::Draw(HDC dc, const RECT& bank, HFONT normalFont, HFONT, int size, int bankIndex, BOOL selected) {
  // Always returns 1; sizes outside Big, Small and Tiny draw nothing.
  if (dc == nullptr || size < 0 || size > 2) return 1;
  const int left = bank.left;
  const int top = bank.top;
  const int shownState = state >= 0 && state <= 4 ? state : 4;
  const MeterBitmap picture = m_pictures[size].Bitmap();
  if (picture.dc != nullptr) {
    // The picture strip is five equal columns, one per state, and the current state's column is
    // copied. Tiny shows only this picture, and state 4 shows no text.
    const int column = picture.width / 5;
    const POINT at = size == kBig     ? POINT{Scale(1), Scale(3)}
                     : size == kSmall ? POINT{Scale(1), Scale(2)}
                                      : POINT{Scale(20), Scale(1)};
    CopyTransparent(dc, left + at.x, top + at.y, column, picture.height, picture.dc, column * shownState, 0);
  }
  if (size == kTiny || shownState == 4) return 1;
  // Each of up to six banks has its own mode from 0 to 4, choosing one text and its label pair:
  // received total, download rate, sent total, upload rate, or the sum.
  const int b = bankIndex >= 0 && bankIndex < 6 ? bankIndex : 0;
  const int m = mode[b] >= 0 && mode[b] <= 4 ? mode[b] : 0;
  static const wchar_t* const kFirst[5] = {L"DL", L"DL", L"UL", L"UL", L"Tot"};
  static const wchar_t* const kSecond[5] = {L"", L"Rate", L"", L"Rate", L""};
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = SelectObject(dc, normalFont);
  SetTextColor(dc, BankTextColour(selected));
  const int labelX = left + (size == kBig ? Scale(25) : Scale(20));
  // At Small the two labels sit at the top and Scale(10) below, unclipped, and the figure goes in
  // the row from Scale(20) to Scale(33).
  if (size != kBig) {
    ExtTextOutW(dc, labelX, top, 0, nullptr, kFirst[m], static_cast<UINT>(std::wcslen(kFirst[m])), nullptr);
    ExtTextOutW(dc, labelX, top + Scale(10), 0, nullptr, kSecond[m], static_cast<UINT>(std::wcslen(kSecond[m])),
                nullptr);
    SelectObject(dc, old);
    // Shortened as the other meters shorten theirs when the bank is narrow.
    const RECT value{bank.left, top + Scale(20), bank.right, top + Scale(33)};
    DrawBankLabel(dc, bank, value, ShorterForms(Text(m)), normalFont, selected, DT_VCENTER);
    return 1;
  }
  // At Big the two areas are as high as the font, so the texts are kept
  // inside the selection frame (kFocusFrameWidth inside each area's edges):
  // the labels, right of the picture, in letters narrowed until each fits
  // there and clipped to it; the figure centred in the lower area, shortened
  // as the other meters shorten theirs when the bank is narrow, and clipped.
  const int mainBottom = top + GetMainHeight(size);
  const RECT labelRoom{labelX, top + kFocusFrameWidth, bank.right - kFocusFrameWidth, mainBottom - kFocusFrameWidth};
  const wchar_t* const labels[2] = {kFirst[m], kSecond[m]};
  // The second label is empty for modes 0, 2 and 4 and is then skipped, as is every label when the
  // room has no width.
  for (int line = 0; line < 2; ++line) {
    const int length = static_cast<int>(std::wcslen(labels[line]));
    if (length == 0 || labelRoom.right <= labelRoom.left) continue;
    // FontToFit gets no fits flag here; its font is only selected, and ETO_CLIPPED trims whatever
    // still overflows.
    SelectObject(dc,
                 suite::FontToFit(dc, normalFont, labels[line], length, labelRoom.right - labelRoom.left, 50, nullptr));
    ExtTextOutW(dc, labelX, top + line * Scale(10), ETO_CLIPPED, &labelRoom, labels[line], static_cast<UINT>(length),
                nullptr);
  }
  SelectObject(dc, old);
  // DrawBankLabel keeps Scale(1) off each side of the rectangle it is given.
  const RECT value{bank.left + kFocusFrameWidth - Scale(1), mainBottom + kFocusFrameWidth,
                   bank.right - kFocusFrameWidth + Scale(1), mainBottom + GetLabelHeight(size) - kFocusFrameWidth};
  DrawBankLabel(dc, bank, value, ShorterForms(Text(m)), normalFont, selected, DT_VCENTER);
  return 1;
}

std::wstring CObjNetwork::Text(int index) {
  // Returns a locked copy of one of the five texts; indices outside 0 to 4 give an empty string.
  const std::lock_guard<std::mutex> hold(m_textLock);
  return index >= 0 && index < 5 ? texts[index] : std::wstring();
}

// Does nothing when disabled. infoOpen is true while the dialog's Show call runs, and Update reads
// it to post a message instead of asking for a redraw.
BOOL CObjNetwork::Action(int) {
  if (IsDisabled()) return 1;
  infoOpen = true;
  CNetworkInfoDialog::Get().Show(suite::PluginWindow());
  infoOpen = false;
  return 1;
}

BOOL CObjNetwork::SecondAction(int bankIndex) {
  // Cycles the bank's mode 0, 1, 2, 3, 4 and back to 0; bank indices outside 0 to 5 are ignored.
  if (bankIndex >= 0 && bankIndex < 6) mode[bankIndex] = mode[bankIndex] >= 4 ? 0 : mode[bankIndex] + 1;
  return 1;
}

}  // namespace pelmora
