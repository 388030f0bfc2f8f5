// ksMain: construction, Init, Shutdown, the clock, the backlight, and the
// window procedure's suspend and resume.
#include "ks_main.h"

#include <cstring>

#include "engine/audio/audio_wave_out.h"
#include "engine/audio/sound_source.h"
#include "ce/gx.h"
#include "ce/pm.h"
#include "display/display_s16.h"
#include "display/font.h"
#include "engine/archive.h"
#include "engine/log.h"
#include "engine/movie/movie_player.h"
#include "play/control.h"
#include "play/scene_loader.h"
#include "simulation/table.h"
#include "ui/dlg_man.h"
#include "ui/message_dlg.h"

ksMain* g_app = nullptr;

namespace {
// Whether `inner` lies wholly inside `outer`.
bool Within(const RECT& inner, const RECT& outer) {
  // Edges count as inside, so a rectangle equal to `outer` is within it: {0,0,240,320} lies within
  // {0,0,240,320}. DrawScreens and RepaintScreens use this to ask whether a screen covers an area.
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Written to both the battery and the AC time-out while the game holds the backlight.
constexpr std::uint32_t kPlayBacklightTimeout = 1200000;
constexpr const wchar_t* kBacklightKey = L"ControlPanel\\Backlight";
constexpr const wchar_t* kBatteryTimeout = L"m_BatteryTimeout";
constexpr const wchar_t* kAcTimeout = L"m_ACTimeout";
// The device's own time-outs while the game holds them.
constexpr const wchar_t* kHeldBacklightNote = L"Software\\Kestrune\\HeldBacklight";
// The named event that is set after every write to the backlight time-outs.
constexpr const wchar_t* kBacklightEvent = L"BackLightChangeEvent";
}  // namespace

// The table's effects go to the wave-out device.
class ksMain::EffectSink final : public ks::GameSound {
 public:
  explicit EffectSink(ssAudioWaveOut* audio) : m_Audio(audio) {}
  // Channels, bits and rate are converted to unsigned before they go to the wave-out device, and
  // the final argument is always 0.
  int LoadEffect(const uint8_t* data, uint32_t samples, int channels, int bits, int rate) override {
    return m_Audio->LoadEffect(data, samples, static_cast<std::uint32_t>(channels), static_cast<std::uint32_t>(bits),
                               static_cast<std::uint32_t>(rate), 0);
  }
  // The delay is narrowed from unsigned to int for the device.
  int PlayEffect(int effect, uint32_t delay) override { return m_Audio->PlayEffect(effect, static_cast<int>(delay)); }
  void PlaySound(int number) override { m_Audio->PlaySound(number); }

 private:
  ssAudioWaveOut* m_Audio;
};

// The table reads its sounds from "UI\res.ark".
class ksMain::ArchiveReader final : public ks::MemberReader {
 public:
  explicit ArchiveReader(ssDisplayS16* display) : m_Display(display) {}
  // Returns false only when there is no archive or no such member. A member found but read short
  // still returns true, with `out` trimmed to the bytes actually read. Each byte of the name
  // becomes one wide character.
  bool ReadMember(std::string_view name, std::vector<uint8_t>& out) override {
    ssArchive* archive = m_Display->GetArchive();
    if (archive == nullptr) return false;
    const std::wstring wide(name.begin(), name.end());
    std::unique_ptr<ssFile> file = archive->OpenFile(wide.c_str(), L"UI", L"res.ark", kFileModeRead, 0);
    if (!file) return false;
    out.resize(file->GetSize());
    // An empty member skips the read: `out` stays empty and the call still succeeds.
    const std::uint32_t got = out.empty() ? 0 : file->Read(out.data(), static_cast<std::uint32_t>(out.size()));
    out.resize(got);
    return true;
  }

 private:
  ssDisplayS16* m_Display;
};

// Only the key map exists after construction; everything else waits for Init.
ksMain::ksMain() : m_KeyMap(std::make_unique<ks::play::KeyMap>()) {}

// Shutdown returns at once when Init never ran or Shutdown has already run, so this call is
// harmless in both cases.
ksMain::~ksMain() { Shutdown(); }

// 0 before Init has made the clock and after Shutdown has freed it.
std::uint32_t ksMain::GetTime() { return m_Clock ? m_Clock->Elapsed() : 0; }

ks::Pool* ksMain::Pool() { return m_Table ? &m_Table->pool() : nullptr; }

ks::app::CareerRecord* ksMain::CurrentCareer() {
  // Returns null for a negative index or one past the end. The pointer points into `records`, so
  // it holds only until that vector is resized or cleared; Shutdown clears it.
  if (m_CurrentCareer < 0 || static_cast<std::size_t>(m_CurrentCareer) >= m_Careers.records.size()) return nullptr;
  return &m_Careers.records[static_cast<std::size_t>(m_CurrentCareer)];
}

void ksMain::SetDesignSize(ssDisplay* display, int designWidth, int designHeight) {
  // A missing display or a zero or negative design size keeps the old scales and avoids a division
  // by zero.
  if (display == nullptr || designWidth <= 0 || designHeight <= 0) return;
  const bool odd = (display->m_Rotate & 1) != 0;
  display->m_DesignWidth = designWidth;
  display->m_DesignHeight = designHeight;
  // Odd rotations swap the display's width and height. A 240x320 display at rotate 1 with a
  // 320x240 design gives XScale 320/320 = 1 and YScale 240/240 = 1.
  display->m_XScale = static_cast<float>(odd ? display->m_Height : display->m_Width) / static_cast<float>(designWidth);
  display->m_YScale = static_cast<float>(odd ? display->m_Width : display->m_Height) / static_cast<float>(designHeight);
}

int ksMain::Init(HWND w, HDC, int screenWidth, int screenHeight, int bitsPerPixel, const wchar_t* programFolder,
                 int displayOption, int designWidth, int designHeight) {
  // Set first so that Shutdown still undoes the backlight, clock and display after an early
  // return. Init returns -1 when the display fails, -2 without the small font, and 0 otherwise.
  m_Initialised = true;
  m_Window = w;
  HoldBacklight();
  m_Clock = std::make_unique<ssTimer>();
  m_Clock->Start();
  m_Display = std::make_unique<ssDisplayS16>();
  GXOpenInput();
  const GXKeyList keys = GXGetDefaultKeys(GX_NORMALKEYS);
  // The default GAPI keys are kept as bytes in the order up, down, left, right, start.
  m_GapiKeys = {static_cast<std::uint8_t>(keys.vkUp), static_cast<std::uint8_t>(keys.vkDown),
                static_cast<std::uint8_t>(keys.vkLeft), static_cast<std::uint8_t>(keys.vkRight),
                static_cast<std::uint8_t>(keys.vkStart)};
  WriteLog(kAppLogLevel, L"ksMain::Init %d %d", screenWidth, screenHeight);
  m_MatchSetup = ks::app::MatchSetup{};
  m_ProgramFolder = programFolder != nullptr ? programFolder : L"";
  m_Display->m_Folder = m_ProgramFolder;
  m_Saves = std::make_unique<ks::app::SaveStore>(m_DocumentsFolder, m_ProgramFolder);
  // The table starts from the default match setup reset just above.
  m_Table = std::make_unique<ks::Table>(TableSetupOf(m_MatchSetup), this);
  m_CareerPlay = false;

  WriteLog(kAppLogLevel, L"Load Prefs");
  LoadPrefs();
  // A quick-play match whose save was cut short by the end of the program
  // is held after all when its new file was written whole.
  if (m_Saves->RecoverQuickPlay() && m_Prefs[ks::app::pref::kQuickPlaySaved] == 0) {
    m_Prefs[ks::app::pref::kQuickPlaySaved] = 1;
    SavePrefs();
  }

  // The display path: 0 lets the device choose, 1-3 force GDI, the raw
  // frame buffer or GAPI.
  std::uint32_t method = m_Prefs.RenderMethod() & 7u;
  // When the device chooses, only GDI, raw or GAPI is kept; any other answer leaves the method at
  // 0.
  if (method == 0) {
    const int chosen = m_Display->DetectMode(w);
    method = chosen == ssDisplayS16::kModeGdi || chosen == ssDisplayS16::kModeRaw || chosen == ssDisplayS16::kModeGapi
                 ? static_cast<std::uint32_t>(chosen)
                 : 0u;
  } else {
    m_Display->ForceOutput(static_cast<int>(method));
  }
  // Only the low three bits are replaced: 0x18 with method 3 becomes 0x1B.
  m_Prefs.SetRenderMethod((m_Prefs.RenderMethod() & ~7u) | method);
  // A landscape screen adds one quarter turn and the orientation preference adds two. A 320x240
  // screen with the preference set gives 3; a portrait screen without it gives 0.
  const int rotate = (screenWidth > screenHeight ? 1 : 0) + (m_Prefs[ks::app::pref::kOrientation] != 0 ? 2 : 0);

  WriteLog(kAppLogLevel, L"Open Display");
  m_Display->m_Rotate = rotate;
  // On failure the rest of Init is skipped; the backlight hold and the clock are undone by
  // Shutdown.
  if (m_Display->Init(w, screenWidth, screenHeight, bitsPerPixel, displayOption) != 0) return -1;
  SetDesignSize(m_Display.get(), designWidth, designHeight);
  // The method recorded is the one the display actually took. If several flags are set, the later
  // checks win: GAPI over raw, raw over GDI.
  if (m_Display->m_UseGdi) method = 1;
  if (m_Display->m_UseRaw) method = 2;
  if (m_Display->m_UseGapi) method = 3;
  m_Prefs.SetRenderMethod((m_Prefs.RenderMethod() & ~7u) | method);
  // The pen reports screen pixels; the screen's memory may be laid out
  // turned, so its size is taken as the screen is held.
  m_PenScaleX = static_cast<float>(m_Display->ScreenPixelsWide()) / static_cast<float>(screenWidth);
  m_PenScaleY = static_cast<float>(m_Display->ScreenPixelsHigh()) / static_cast<float>(screenHeight);
  WriteLog(kAppLogLevel, L"Rotate=%d", m_Display->m_Rotate);
  WriteLog(kAppLogLevel, L"UseGDI=%d", m_Display->m_UseGdi ? 1 : 0);
  WriteLog(kAppLogLevel, L"UseRAW=%d", m_Display->m_UseRaw ? 1 : 0);
  WriteLog(kAppLogLevel, L"UseGAPI=%d", m_Display->m_UseGapi ? 1 : 0);
  WriteLog(kAppLogLevel, L"%dx%d %dx%d %3.2fx%3.2f", screenWidth, screenHeight, m_Display->m_Width, m_Display->m_Height,
           static_cast<double>(m_Display->m_XScale), static_cast<double>(m_Display->m_YScale));

  // The display's archive reads below the program folder: "UI\res.ark",
  // "Rooms" and "Movies".
  std::array<wchar_t, 1024> oem{};
  if (SystemParametersInfoW(SPI_GETOEMINFO, static_cast<UINT>(oem.size()), oem.data(), 0)) {
    oem.back() = 0;  // a full buffer still ends
    m_DeviceName = oem.data();
  }

  m_Input = std::make_unique<ssInput>();
  m_Input->Init(w);

  WriteLog(kAppLogLevel, L"Load Fonts");
  // Only the small font is required; the medium font may stay null.
  m_SmallFont = m_Display->GetFont(L"Small Fonts6", L"UI", L"res.ark");
  m_MediumFont = m_Display->GetFont(L"Small Fonts7", L"UI", L"res.ark");
  if (m_SmallFont == nullptr) return -2;

  WriteLog(kAppLogLevel, L"Create Audio");
  m_Audio = std::make_unique<ssAudioWaveOut>();
  // The window handle is passed as an integer.
  m_Audio->GetDeviceCaps(reinterpret_cast<std::uintptr_t>(w));
  m_Effects = std::make_unique<EffectSink>(m_Audio.get());
  m_Reader = std::make_unique<ArchiveReader>(m_Display.get());
  // Both objects are owned here. Shutdown clears these pointers before the audio and the display
  // are freed.
  m_Table->pool().sound = m_Effects.get();
  m_Table->pool().archive = m_Reader.get();
  m_Table->pool().silent = 0;

  WriteLog(kAppLogLevel, L"Init Music");
  // Must come after the sound sink and the archive reader are set, since the sounds load through
  // them.
  m_Table->pool().LoadSounds();

  WriteLog(kAppLogLevel, L"Create Players");
  // Players are loaded before the opponent table is built from them and before careers are loaded.
  LoadPlayers();
  ks::app::BuildOpponentTable(m_Opponents, m_Players, m_SpareName.data());

  WriteLog(kAppLogLevel, L"Load Players");
  LoadCareers();

  // Shutdown puts this volume back, so the device's own volume is restored on exit.
  m_SavedVolume = static_cast<std::uint32_t>(m_Audio->GetVolume());
  m_Audio->SetVolume(m_Prefs[ks::app::pref::kVolume]);
  // Created last, so after a failed Init it stays null. DrawScreens, ShowScreenInFront and
  // CloseScreens check for that.
  m_DlgMan = std::make_unique<DlgMan>();
  WriteLog(kAppLogLevel, L"Init Complete");
  return 0;
}

void ksMain::Shutdown() {
  // Runs at most once, and only after Init has begun.
  if (!m_Initialised || m_ShutDown) return;
  m_ShutDown = true;
  WriteLog(kAppLogLevel, L"ksMain::Shutdown");
  // The close's saves, when the window went without a close (its window
  // destroyed, a failed start): what they could not keep is logged.
  KeepAtClose();
  // The movie is stopped and closed while the audio and display still exist.
  if (m_Movie) {
    m_Movie->Stop();
    m_Movie->Close();
    m_Movie.reset();
  }
  if (m_Audio) m_Audio->SetVolume(static_cast<int>(m_SavedVolume));
  StopMusic();
  // Fonts and textures go back to the display that made them, before the display is freed below.
  if (m_Display) {
    if (m_SmallFont) m_Display->ReleaseFont(m_SmallFont);
    if (m_MediumFont) m_Display->ReleaseFont(m_MediumFont);
    if (m_SplashImage) m_Display->ReleaseTexture(m_SplashImage);
    if (m_CopyrightImage) m_Display->ReleaseTexture(m_CopyrightImage);
  }
  m_SmallFont = m_MediumFont = nullptr;
  m_SplashImage = m_CopyrightImage = nullptr;
  WriteLog(kAppLogLevel, L"After stopping music");
  WriteLog(kAppLogLevel, L"After SavePrefs");
  m_Careers.records.clear();
  ReleaseMatchMemory();
  WriteLog(kAppLogLevel, L"After FREE Players");
  // The screens hold fonts and pictures of the display: they go before it.
  if (m_DlgMan) {
    m_DlgMan->PopAll();
    m_DlgMan->DeleteDeferred();
  }
  m_KeyMapScreen.reset();
  // Clearing these pointers keeps the table, which lives until further down, from pointing at the
  // freed audio device and archive reader.
  if (m_Table) {
    m_Table->pool().sound = nullptr;
    m_Table->pool().archive = nullptr;
  }
  m_Audio.reset();
  WriteLog(kAppLogLevel, L"After Delete m_Audio");
  m_Display.reset();
  WriteLog(kAppLogLevel, L"After Delete m_Display");
  m_Input.reset();
  WriteLog(kAppLogLevel, L"After Delete m_Input");
  // The registry time-outs are restored first, then the power request taken in HoldBacklight is
  // released.
  RestoreBacklight();
  ReleaseBacklightPower();
  m_Table.reset();
  WriteLog(kAppLogLevel, L"After Delete Pool");
  m_DlgMan.reset();
  WriteLog(kAppLogLevel, L"After Delete m_DlgMan");
  // Pairs with the GXOpenInput call in Init.
  GXCloseInput();
  m_Clock.reset();
  WriteLog(kAppLogLevel, L"ksMain::Shutdown END");
}

// Both blocks are reset to empty values.
void ksMain::ReleaseMatchMemory() {
  m_GameMemory = {};
  m_WorkBlock = {};
}

namespace {

// The backlight's two time-outs, each as the registry holds it (absent: no
// value).
struct BacklightTimeouts {
  std::optional<std::uint32_t> battery, ac;
};

// Only a four-byte REG_DWORD counts. A missing value, another type or another size all give no
// value.
std::optional<std::uint32_t> ReadTimeout(HKEY key, const wchar_t* name) {
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return std::nullopt;
  return value;
}

BacklightTimeouts ReadTimeouts(HKEY key) { return {ReadTimeout(key, kBatteryTimeout), ReadTimeout(key, kAcTimeout)}; }

// Writes both values; one that is absent is removed rather than invented.
void WriteTimeouts(HKEY key, const BacklightTimeouts& timeouts) {
  // Each time-out is handled by name: a held value is set as a REG_DWORD, and an absent one is
  // deleted.
  for (const auto& [name, value] : {std::pair{kBatteryTimeout, timeouts.battery}, std::pair{kAcTimeout, timeouts.ac}}) {
    if (value) {
      const DWORD v = *value;
      RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    } else {
      RegDeleteValueW(key, name);
    }
  }
}

// Opens the key under HKEY_CURRENT_USER, creating it if needed, with full access. Returns null on
// failure.
HKEY CreateKey(const wchar_t* path) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition) !=
      ERROR_SUCCESS)
    return nullptr;
  return key;
}

// Opens or creates the named auto-reset event, sets it, and closes the handle. If the event cannot
// be had, nothing is signalled.
void TellBacklightChanged() {
  if (HANDLE event = CreateEventW(nullptr, FALSE, FALSE, kBacklightEvent)) {
    EventModify(event, EVENT_SET);
    CloseHandle(event);
  }
}

}  // namespace

void ksMain::HoldBacklight() {
  // The power request is made whatever happens to the registry below.
  RequestBacklightPower();
  HKEY key = CreateKey(kBacklightKey);
  if (key == nullptr) return;
  // The device's own time-outs are noted in the registry before they are
  // changed, and the note goes only once they are back: a run that ended
  // without its close (killed, its display gone) leaves the note, and this
  // start takes the device's own values from it, not the ones that run held.
  BacklightTimeouts own;
  HKEY note = nullptr;
  // An existing note means a run held the time-outs and never put them back.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kHeldBacklightNote, 0, KEY_ALL_ACCESS, &note) == ERROR_SUCCESS) {
    own = ReadTimeouts(note);
    WriteLog(kAppLogLevel, L"Backlight time-outs held by a run that did not end cleanly: the device's own are kept");
  } else {
    own = ReadTimeouts(key);
    note = CreateKey(kHeldBacklightNote);
    if (note != nullptr) WriteTimeouts(note, own);
    // Without the note on file the device's setting is not touched.
    if (note == nullptr || RegFlushKey(note) != ERROR_SUCCESS) {
      WriteLog(kAppLogLevel, L"Backlight time-outs could not be noted; left as they are");
      if (note != nullptr) RegCloseKey(note);
      // A partly written note is removed, so the next start does not mistake it for one left by a
      // run.
      RegDeleteKeyW(HKEY_CURRENT_USER, kHeldBacklightNote);
      RegCloseKey(key);
      return;
    }
  }
  RegCloseKey(note);
  // Kept for RestoreBacklight, which writes exactly these values back, absent ones included.
  m_BatteryTimeout = own.battery;
  m_AcTimeout = own.ac;
  WriteTimeouts(key, {kPlayBacklightTimeout, kPlayBacklightTimeout});
  RegFlushKey(key);
  RegCloseKey(key);
  // Set only once the note is on file, so RestoreBacklight acts only after a hold that can be
  // undone.
  m_BacklightHeld = true;
  TellBacklightChanged();
}

bool ksMain::RestoreBacklight() {
  // True when nothing is held. False when the key cannot be opened or the write cannot be flushed;
  // m_BacklightHeld then stays set.
  if (!m_BacklightHeld) return true;
  HKEY key = CreateKey(kBacklightKey);
  if (key == nullptr) return false;
  WriteTimeouts(key, {m_BatteryTimeout, m_AcTimeout});
  const LONG written = RegFlushKey(key);
  RegCloseKey(key);
  TellBacklightChanged();
  if (written != ERROR_SUCCESS) {
    // The note stays: the next start puts the device's own values back.
    WriteLog(kAppLogLevel, L"Backlight time-outs could not be written back (error %d)", static_cast<int>(written));
    return false;
  }
  m_BacklightHeld = false;
  // The note is removed only after the device's values were flushed back.
  RegDeleteKeyW(HKEY_CURRENT_USER, kHeldBacklightNote);
  RegFlushKey(HKEY_CURRENT_USER);
  return true;
}

void ksMain::RequestBacklightPower() {
  HMODULE library = LoadLibraryW(L"coredll.dll");
  // The library is loaded only for this lookup and freed afterwards; the request handle is kept in
  // m_PowerRequest.
  if (library == nullptr) {
    // None there is a device without one; one that is there and cannot be
    // loaded is told of, and the game goes on without it.
    if (const std::wstring why = ce::LibraryLoadFailure(); !why.empty()) {
      MessageBoxW(m_Window, (L"The library coredll.dll could not be loaded: " + why + L".").c_str(), L"Kestrune",
                  MB_OK);
    }
    return;
  }
  using Request = HANDLE (*)(PVOID, CEDEVICE_POWER_STATE, ULONG, PVOID, ULONG);
  // The procedure address is cast through a plain function pointer to the request's signature. If
  // the function is absent, m_PowerRequest keeps its old value.
  if (auto request =
          reinterpret_cast<Request>(reinterpret_cast<void (*)()>(GetProcAddressW(library, L"SetPowerRequirement"))))
    m_PowerRequest = request(const_cast<wchar_t*>(L"BKL1:"), D0, 1, nullptr, 0);
  FreeLibrary(library);
}

void ksMain::ReleaseBacklightPower() {
  HMODULE library = LoadLibraryW(L"coredll.dll");
  if (library == nullptr) return;
  using Release = DWORD (*)(HANDLE);
  // The handle the request gave is the one released.
  if (auto release =
          reinterpret_cast<Release>(reinterpret_cast<void (*)()>(GetProcAddressW(library, L"ReleasePowerRequirement"))))
    release(m_PowerRequest);
  // Cleared whether or not the release function was found.
  m_PowerRequest = nullptr;
  FreeLibrary(library);
}

void ksMain::OnSuspendKey() {
  GXSuspend();
  m_Active = false;
  // SkipSuspendedTime measures the suspension from this tick count.
  m_SuspendTime = GetTickCount();
}

void ksMain::OnActivate(bool nowActive) {
  m_Active = nowActive;
  // Losing focus stops and pauses the audio. Regaining it restarts the audio only if it is paused,
  // then forces a full redraw of the top screen and of the match.
  if (!nowActive) {
    GXSuspend();
    if (m_Audio) {
      m_Audio->Stop();
      m_Audio->Pause(true);
    }
    return;
  }
  GXResume();
  if (m_DlgMan) m_DlgMan->InvalidateTop();
  if (m_Audio && m_Audio->Paused()) {
    m_Audio->Start();
    m_Audio->Pause(false);
  }
  if (m_Display) m_Display->m_FullRefresh = true;
  if (m_InPlay) RedrawMatch(true);
}

void ksMain::SkipSuspendedTime() {
  // Moves the clock's start forward by the suspended span, so elapsed time leaves it out.
  // Suspended at tick 10000 and skipped at 15000, the start moves 5000 later.
  if (m_Clock) m_Clock->SetStartTime(m_Clock->StartTime() + (GetTickCount() - m_SuspendTime));
}

void ksMain::FeedSound() {
  if (m_Audio) m_Audio->FillBlock();
}

void ksMain::RedrawPlay() {
  if (m_InPlay && m_Display) {
    m_Display->m_FullRefresh = true;
    RedrawMatch(true);
  }
}

void ksMain::PushScreen(Dlg* screen) { m_DlgMan->Push(screen, 0); }

void ksMain::CloseScreens() {
  if (m_DlgMan) m_DlgMan->PopAll();
}

bool ksMain::ShowMessage(const wchar_t* title, const wchar_t* text) {
  // Ended screens are closed and the front is redrawn before the message goes over it.
  ShowScreenInFront();
  return ui::ShowMessage(m_DlgMan.get(), m_Display.get(), title, text);
}

void ksMain::ShowScreenInFront() {
  if (!m_DlgMan || !m_Display) return;
  // A screen that has ended is not what the person goes on with.
  while (m_DlgMan->CloseFinished() != 0) {}
  if (m_DlgMan->Top() == nullptr) {
    // With no screen left, the uncovered area is discarded and the match frame, if one is playing,
    // is redrawn.
    m_DlgMan->TakeUncovered(nullptr);
    if (m_InPlay && m_Control) DrawMatchFrame(true);
    return;
  }
  DrawScreens();
}

void ksMain::DrawScreens() {
  if (!m_DlgMan || !m_Display) return;
  Dlg* top = m_DlgMan->Top();
  RECT uncovered{};
  // The uncovered area is taken even when there is no top screen, so it is not left over for a
  // later call.
  const bool closed = m_DlgMan->TakeUncovered(&uncovered);
  if (top == nullptr) return;
  // A closed screen that bared area outside the top screen needs the whole stack repainted.
  // Otherwise only the top screen's dirty rectangle is drawn, and nothing is drawn when that
  // rectangle is empty.
  if (closed && !ui::IsEmpty(uncovered) && !Within(uncovered, top->ScreenRect())) {
    RepaintScreens();
    return;
  }
  const RECT& dirty = top->DirtyRect();
  if (dirty.right <= dirty.left || dirty.bottom <= dirty.top) return;
  m_Display->BeginDraw();
  m_DlgMan->DrawTop();
  m_Display->EndDraw();
  m_Display->Present();
  ++m_MenuFrames;
}

void ksMain::RepaintScreens() {
  // The full display rectangle, from FracToScreen.
  const RECT display = ui::FracToScreen(m_Display.get(), RECT{0, 0, 0x10000, 0x10000});
  // The last screen that covers the display hides everything under it.
  int first = m_DlgMan->TopIndex();
  while (first > 0 && !Within(display, m_DlgMan->At(first)->ScreenRect())) --first;
  // Index 0 is checked again, since the walk stops there whether or not it covers the display.
  const bool covered = Within(display, m_DlgMan->At(first)->ScreenRect());
  // Under a menu that does not cover it, the table of the match, shown
  // only with the screens over it.
  if (!covered && m_InPlay && m_Control) DrawMatchFrame(true, false);
  m_Display->BeginDraw();
  // The display is cleared only when no screen covers it and no match lies behind.
  if (!covered && !(m_InPlay && m_Control)) m_Display->Clear();
  // Each screen from `first` to the top is made wholly dirty and drawn, bottom to top.
  for (int i = first; i <= m_DlgMan->TopIndex(); ++i) {
    Dlg* screen = m_DlgMan->At(i);
    screen->Invalidate(0);
    screen->SetDirtyFlag(false);
    screen->Draw(screen->DirtyRect(), 1);
  }
  m_Display->EndDraw();
  m_Display->Present();
  ++m_MenuFrames;
}

void ksMain::SetVolume(int volume) {
  if (m_Audio) m_Audio->SetVolume(volume, nullptr);
}

// Before Init or after Shutdown, the volume is the one saved in the preferences.
int ksMain::Volume() const { return m_Audio ? m_Audio->GetVolume() : m_Prefs[ks::app::pref::kVolume]; }

void ksMain::PauseSound(bool paused) {
  if (m_Audio) m_Audio->Pause(paused);
}

// Without an audio device, sound counts as paused.
bool ksMain::SoundPaused() const { return !m_Audio || m_Audio->Paused(); }

std::unique_ptr<ssDisplayS16> ksMain::ReplaceDisplay(std::unique_ptr<ssDisplayS16> next) {
  // The old display is handed back to the caller, and this object keeps the new one.
  m_Display.swap(next);
  return next;
}

void ksMain::LoadMatch(StartMode mode, ReturnScreen back) {
  // The resumed flag is kept only for a resumed quick-play match. Only the request is recorded
  // here and the state set to loading; no match is loaded in this method.
  if (mode != StartMode::kQuickPlayResumed) m_ResumedFromSave = false;
  m_MatchStartMode = mode;
  m_ReturnScreen = back;
  m_State = AppState::kLoading;
}

void ksMain::LoadCareerMatch(StartMode mode, ReturnScreen back) {
  m_CareerPlay = true;
  m_CareerHeld = false;
  // m_PlayMode changes only when a career match is resumed.
  if (mode == StartMode::kCareerResumed) m_PlayMode = mode;
  LoadMatch(mode, back);
}

void ksMain::ApplyKeyMapPrefs() {
  if (!m_KeyMap) return;
  // Copies the first kKeyMapSize keys from the preferences into the live key map.
  for (std::size_t i = 0; i < ks::app::kKeyMapSize; ++i) m_KeyMap->keys[i] = m_Prefs.keys[i];
}

void ksMain::SetSpareName(const char* nickname) {
  m_SpareName.fill(0);
  // Zero-filled first and copied up to one byte short of the buffer, so the name always ends with
  // a terminator. With an 8-byte buffer, "abcdefghij" becomes "abcdefg" followed by a zero.
  for (std::size_t i = 0; i + 1 < m_SpareName.size() && nickname[i] != 0; ++i) m_SpareName[i] = nickname[i];
}
