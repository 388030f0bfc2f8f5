// ksMain's saves: careers, preferences, players and the quick-play save,
// through the save store; and holding or saving an interrupted match.
#include <algorithm>
#include <functional>

#include "ce/winmain.h"
#include "display/display_s16.h"
#include "engine/log.h"
#include "ks_main.h"
#include "ui/dlg_man.h"
#include "play/control.h"
#include "simulation/table.h"

void ksMain::LoadCareers() {
  m_Careers = m_Saves->LoadCareers(&m_CareersRead);
  std::uint8_t best = 0;
  for (const ks::app::CareerRecord& r : m_Careers.records) best = std::max(best, r.level);
  if (best > m_Prefs[ks::app::pref::kBestLevel]) m_Prefs[ks::app::pref::kBestLevel] = best;
  m_CurrentCareer = 0;
}

void ksMain::ShowCareersNotice() {
  if (m_Saves) ShowSaveNotices([](const ks::app::SaveNotice& n) { return n.file == ks::app::SaveFile::kCareers; });
}

void ksMain::ShowSaveNotices() {
  // What the careers file was found to be is told over Career Play's list.
  using Kind = ks::app::SaveNotice::Kind;
  if (m_Saves)
    ShowSaveNotices([](const ks::app::SaveNotice& n) {
      return n.file != ks::app::SaveFile::kCareers || n.kind == Kind::kNotSaved || n.kind == Kind::kHeldRefused;
    });
}

void ksMain::ShowSaveNotices(const std::function<bool(const ks::app::SaveNotice&)>& which) {
  using ks::app::SaveFile;
  // The boxes stack: the first to arise is pushed last, so it is read first.
  const std::vector<ks::app::SaveNotice> notices = m_Saves->TakeNotices(which);
  for (auto n = notices.rbegin(); n != notices.rend(); ++n) {
    ShowMessage(n->Title(), n->Text().c_str());
    // Once told, a damaged file is written again with what was read (its
    // copy keeps the rest), so the next start finds it whole.
    using Kind = ks::app::SaveNotice::Kind;
    if ((n->kind != Kind::kDamaged && n->kind != Kind::kHeldRefused) || !m_Saves->AwaitsRewrite(n->file)) continue;
    switch (n->file) {
      case SaveFile::kCareers:
        SaveCareers();
        break;
      case SaveFile::kPrefs:
        SavePrefs();
        break;
      case SaveFile::kPlayers:
        SavePlayers();
        break;
      case SaveFile::kQuickPlay:
        m_Saves->RewriteDamagedQuickPlay();
        break;
    }
  }
}

void ksMain::SaveCareers() {
  if (m_Saves) m_Saves->SaveCareers(m_Careers);
}

ks::app::CareerRecord* ksMain::AddCareer() {
  if (m_Careers.records.size() >= ks::app::kMaxCareers) return nullptr;
  m_Careers.records.push_back(ks::app::CareerRecord::Fresh());
  return &m_Careers.records.back();
}

void ksMain::DeleteCareer(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= m_Careers.records.size()) return;
  m_Careers.records.erase(m_Careers.records.begin() + index);
  if (static_cast<std::size_t>(m_CurrentCareer) >= m_Careers.records.size()) m_CurrentCareer = 0;
  if (m_Prefs[ks::app::pref::kLastCareer] >= m_Careers.records.size()) m_Prefs[ks::app::pref::kLastCareer] = 0;
}

void ksMain::LoadPrefs() {
  m_Prefs = m_Saves->LoadPrefs(m_GapiKeys);
  m_PrefsVersion = m_Prefs.version;
}

void ksMain::SavePrefs() {
  if (m_Saves) m_Saves->SavePrefs(m_Prefs);
}

void ksMain::DefaultPrefs() { m_Prefs.Defaults(); }

void ksMain::DefaultKeyMap() { m_Prefs.DefaultKeys(m_GapiKeys); }

void ksMain::LoadPlayers() { m_Players = m_Saves->LoadPlayers(); }

void ksMain::SavePlayers() {
  if (m_Saves) m_Saves->SavePlayers(m_Players);
}

std::uint32_t ksMain::ZipToEnd() { return m_Control ? m_Control->Settle() : 0; }

bool ksMain::HoldCareerGame() {
  ks::app::CareerRecord* career = CurrentCareer();
  ks::Pool* p = Pool();
  if (career == nullptr || p == nullptr || !m_Saves) return false;
  ZipToEnd();
  const ks::app::CareerRecord before = *career;
  const std::uint8_t flags = p->rules.TurnFlags;
  career->held = 1;
  p->rules.TurnFlags = static_cast<std::uint8_t>(flags & ~8u);
  p->SaveBallState();
  career->heldState.fill(0);
  p->WriteState(career->heldState.data(), career->heldState.size());
  m_MatchSetup.Write(career->heldSetup.data());
  if (!m_Saves->SaveCareers(m_Careers)) {
    // Not kept: the career stays as its file has it, and the match goes on.
    *career = before;
    p->rules.TurnFlags = flags;
    return false;
  }
  m_CareerHeld = true;
  p->rules.TurnFlags = static_cast<std::uint8_t>(flags | 8u);
  p->OnGameEvent(13);
  m_ReturnScreen = ReturnScreen::kMainMenu;
  return true;
}

bool ksMain::SaveQuickPlay() {
  ks::Pool* p = Pool();
  if (p == nullptr || !m_Saves) return false;
  ZipToEnd();
  const std::uint8_t flags = p->rules.TurnFlags;
  p->rules.TurnFlags = static_cast<std::uint8_t>(flags & ~8u);
  p->SaveBallState();
  ks::app::QuickPlaySave save;
  save.state.assign(ks::app::kQuickPlayStateSize, 0);
  p->WriteState(save.state.data(), save.state.size());
  save.setup = m_MatchSetup;
  // Not kept: the match goes on as it was.
  const auto notKept = [&] {
    WriteLog(2, L"Quick-play save fail %s", ks::app::SavePath(m_Saves->Documents(), ks::app::kQuickPlayFile).c_str());
    p->rules.TurnFlags = flags;
    return false;
  };
  if (!m_Saves->WriteQuickPlay(save)) return notKept();
  // The save is marked present only once it was written whole, and before
  // it takes the old one's place: a program killed in between leaves the
  // finished "<name>.new", which the next start puts in place. Where the
  // new file cannot take the old one's place, the old one stays, and so
  // does the mark as it was for it. A mark that cannot be written loses no
  // match: the next start takes the save on the device for a held match.
  const std::uint8_t held = m_Prefs[ks::app::pref::kQuickPlaySaved];
  m_Prefs[ks::app::pref::kQuickPlaySaved] = 1;
  SavePrefs();
  if (!m_Saves->CommitQuickPlay()) {
    m_Prefs[ks::app::pref::kQuickPlaySaved] = held;
    SavePrefs();
    return notKept();
  }
  m_ResumedFromSave = false;
  p->rules.TurnFlags = static_cast<std::uint8_t>(flags | 8u);
  p->OnGameEvent(13);
  return true;
}

bool ksMain::HoldMatch() {
  const bool career = m_CareerPlay;
  if (career ? HoldCareerGame() : SaveQuickPlay()) return true;
  if (!m_Saves) return false;
  const NotKept why = RefusalOf(career ? ks::app::SaveFile::kCareers : ks::app::SaveFile::kQuickPlay,
                                L"The match was not put on hold.");
  ShowMessage(L"Not Put On Hold", (why.text + L" The match goes on.").c_str());
  return false;
}

ksMain::NotKept ksMain::RefusalOf(ks::app::SaveFile file, const wchar_t* lead) {
  NotKept out;
  out.where = ks::app::SavePath(m_Saves->Documents(), ks::app::SaveFileName(file));
  const std::optional<ks::app::SaveNotice> refusal = m_Saves->TakeRefusal(file);
  out.text = std::wstring(lead) + L" " +
             (refusal ? refusal->Text() : std::wstring(ks::app::SaveFileName(file)) + L" could not be saved.");
  return out;
}

std::vector<ksMain::NotKept> ksMain::KeepAtClose() {
  std::vector<NotKept> lost;
  if (m_Kept) return lost;
  m_Kept = true;
  using ks::app::SaveFile;
  // A match on screen (also under its in-game menu) is kept.
  if (m_InPlay && m_Control && m_Saves) {
    WriteLog(2, L"Saving current game");
    if (m_CareerPlay ? !HoldCareerGame() : !SaveQuickPlay())
      lost.push_back(
          RefusalOf(m_CareerPlay ? SaveFile::kCareers : SaveFile::kQuickPlay,
                    m_CareerPlay ? L"The career's match could not be put on hold." : L"The match could not be kept."));
    EndPlay();
  }
  if (m_Saves) {
    if (!m_Saves->SavePlayers(m_Players))
      lost.push_back(RefusalOf(SaveFile::kPlayers, L"The players could not be kept."));
    if (!m_Saves->SavePrefs(m_Prefs)) lost.push_back(RefusalOf(SaveFile::kPrefs, L"The settings could not be kept."));
  }
  if (!RestoreBacklight())
    lost.push_back({L"HKEY_CURRENT_USER\\ControlPanel\\Backlight",
                    L"The backlight's time-outs could not be put back: the device's settings could not be written. "
                    L"They are put back at the next start."});
  for (const NotKept& n : lost) WriteReport(L"Not kept at the close: %s: %s", n.where.c_str(), n.text.c_str());
  return lost;
}

void ksMain::Quit() {
  if (!Close()) m_State = AppState::kQuit;
}

bool ksMain::Close() {
  if (m_Closing) return false;
  const std::vector<NotKept> lost = KeepAtClose();
  if (lost.empty() || ce::EndingUnattended() || !m_DlgMan || !m_Display) {
    m_State = AppState::kQuit;
    return false;
  }
  // The first to be read is pushed last; the program ends when the screens
  // under them are on top again (a screen that has ended goes first).
  while (m_DlgMan->CloseFinished() != 0) {}
  m_CloseDepth = m_DlgMan->Count();
  bool shown = false;
  for (auto n = lost.rbegin(); n != lost.rend(); ++n) shown = ShowMessage(L"Not Saved", n->text.c_str()) || shown;
  if (!shown) {
    m_State = AppState::kQuit;
    return false;
  }
  m_Closing = true;
  m_State = AppState::kMenus;
  DrawScreens();
  return true;
}

ks::app::SaveStore::QuickPlayRead ksMain::ResumeQuickPlay() {
  // The mark of a held match follows the save on the device: a save with
  // no match to resume loses it at once; a match resumed keeps it while it
  // is on the table, since its save stays as it was until the match is
  // kept again (a close that cannot keep it leaves that match to be
  // resumed) or played out (FinishMatch).
  ks::app::SaveStore::QuickPlayRead read = ks::app::SaveStore::QuickPlayRead::kMissing;
  const std::optional<ks::app::QuickPlaySave> save = m_Saves->LoadQuickPlay(&read);
  if (!save) {
    m_Prefs[ks::app::pref::kQuickPlaySaved] = 0;
    return read;
  }
  // The table checks the state it is to resume from: one it refuses is no
  // match to resume, as a damaged save is not.
  if (!ks::Table(TableSetupOf(save->setup), this).pool().ReadState(save->state.data(), save->state.size())) {
    WriteLog(2, L"Saved table state refused: %s",
             ks::app::SavePath(m_Saves->Documents(), ks::app::kQuickPlayFile).c_str());
    m_Saves->RefuseHeldMatch(ks::app::SaveFile::kQuickPlay);
    m_Prefs[ks::app::pref::kQuickPlaySaved] = 0;
    return ks::app::SaveStore::QuickPlayRead::kRefused;
  }
  m_ResumedFromSave = true;
  m_MatchSetup = save->setup;
  m_PendingState = save->state;
  m_MatchStartMode = StartMode::kQuickPlayResumed;
  m_PlayMode = StartMode::kQuickPlayResumed;
  m_State = AppState::kLoading;
  m_ReturnScreen = ReturnScreen::kMainMenu;
  return read;
}

void ksMain::KeepAlive(WaitBlock* block) {
  static WaitBlock defaultBlock;
  static WaitBlock* current = &defaultBlock;
  WaitBlock* previous = current;
  current = block;
  *block = WaitBlock{};
  while (block->done == 0) {
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The quit message belongs to the main loop: post it again and leave.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  current = previous;
}
