// ksMain's rooms, movies and splash: the room a match is played in, the
// table set up for the match, the maker's splash at start-up, the plain
// sound source that carries the mixed effects, and the career movies.
#include "ce/crt.h"

#include "engine/audio/audio_wave_out.h"
#include "engine/audio/sound_source.h"
#include "display/display_s16.h"
#include "engine/log.h"
#include "ks_main.h"
#include "engine/movie/movie_player.h"
#include "play/scene_loader.h"
#include "simulation/table.h"
#include "ui/dlg_man.h"

namespace {

struct RoomSize {
  ks::Fix16 width, length;
  double nearFactor, farFactor;
};
constexpr RoomSize kRooms[ks::app::kRoomCount] = {{0x100000, 0x200000, 0.2, 5.7}, {0x100000, 0x200000, 0.2, 5.7},
                                                  {0x100000, 0x200000, 0.2, 5.7}, {0x133800, 0x267000, 0.8, 5.6},
                                                  {0x133800, 0x267000, 0.8, 5.6}, {0x133800, 0x267000, 0.8, 5.6}};

constexpr const wchar_t* kMovies[8] = {L"KSIntroM.avi",   L"HawgPenM.avi",    L"PitStopM.avi", L"DeepPocketsM.avi",
                                       L"HardTimesM.avi", L"BeachHouseM.avi", L"WinM.avi",     L"LoseM.avi"};
}  // namespace

void ksMain::LoadRoom(int index) {
  WriteLog(kAppLogLevel, L"Loading Room %d", index);
  StopMusic();
  // Any index outside kRooms falls back to room 0, so the lookup below always reads a real entry.
  if (index < 0 || index >= ks::app::kRoomCount) index = 0;
  const RoomSize& size = kRooms[index];
  // Both view distances are fractions of the room's length; every room in the second half of
  // kRooms shares one larger size and its own near factor.
  m_NearViewDistance = static_cast<std::int32_t>(size.length * size.nearFactor);
  m_FarViewDistance = static_cast<std::int32_t>(size.length * size.farFactor);
  // The room is stored before the table is built, because TableSetupOf picks the large table for
  // room 3 and above.
  m_MatchSetup.room = static_cast<std::uint16_t>(index);
  WriteLog(kAppLogLevel, L"Init Pool");
  // For a resumed career this may replace m_MatchSetup with the held one and fill m_PendingState,
  // which the block below consumes.
  PlaceRoomBalls();
  WriteLog(kAppLogLevel, L"Init Pool Complete");
  // A fresh match is asked for only in kFresh mode; PlaceRoomBalls may already have switched the
  // mode to kFresh by refusing the held game.
  SetupMatch(m_PlayMode == StartMode::kFresh);
  if (!m_PendingState.empty()) {
    // A resumed match: the table takes the saved state, which it checks.
    ks::Pool& p = *Pool();
    // The player at the table, his ball in hand and his aim are the held
    // ones: the play control carries the match on from them.
    if (p.ReadState(m_PendingState.data(), m_PendingState.size())) {
      p.RestoreBallState();
    } else {
      WriteLog(kAppLogLevel, L"Saved table state refused; the match starts afresh");
      // The held flag and state are dropped before the match is set up again, so the refused state
      // is not offered again.
      RefuseHeldMatch();
      SetupMatch(true);
    }
    // Cleared so that a later LoadRoom does not apply the same state again.
    m_PendingState.clear();
  }
  // The scene is made only after the table is final, since it is handed Pool(); any previous scene
  // is destroyed here.
  m_Scene = std::make_unique<ks::play::PlayScene>(m_Display.get(), Pool());
  const ks::play::LoadReport report = m_Scene->LoadRoom(index);
  WriteLog(kAppLogLevel, L"Got Table, Numbers, Shadow");
  // A room missing parts is only logged; loading goes on with what was found.
  if (report.roomSurfaces < 6 || !report.table || !report.stick || !report.ballTextures)
    WriteLog(kAppLogLevel, L"Room %d incomplete: surfaces %d, table %d, stick %d, balls %d", index, report.roomSurfaces,
             report.table ? 1 : 0, report.stick ? 1 : 0, report.ballTextures ? 1 : 0);
  WriteLog(kAppLogLevel, L"Balls Created");
  // The source stopped at the start of loading is started again; the name argument is ignored.
  StartMusic(L"");
  WriteLog(kAppLogLevel, L"Load Room Complete");
}

void ksMain::UnloadRoom() {
  m_Scene.reset();
  m_RoomReady = false;
}

int ksMain::PlaceRoomBalls() {
  // A fresh table for the match's game type and table size; the devices
  // stay attached.
  ks::Pool* old = Pool();
  // The devices are taken from the table about to be replaced, so the new table gets the same
  // ones.
  ks::GameSound* sound = old ? old->sound : nullptr;
  ks::MemberReader* archive = old ? old->archive : nullptr;
  m_Table = std::make_unique<ks::Table>(TableSetupOf(m_MatchSetup), this);
  ks::Pool& p = *Pool();
  p.sound = sound;
  p.archive = archive;
  // Without a sound device the table is marked silent.
  p.silent = sound ? 0 : 1;
  if (m_PlayMode == StartMode::kCareerResumed) {
    if (ks::app::CareerRecord* career = CurrentCareer()) {
      const ks::app::MatchSetup held = ks::app::MatchSetup::Read(career->heldSetup.data());
      // An invalid held setup keeps the table just built and turns the match into a fresh one.
      if (held.Valid()) {
        m_MatchSetup = held;
        m_Table = std::make_unique<ks::Table>(TableSetupOf(m_MatchSetup), this);
        m_Table->pool().sound = sound;
        m_Table->pool().archive = archive;
        m_Table->pool().silent = sound ? 0 : 1;
        // Only the first kTableStateSize bytes of the held state are kept for LoadRoom to restore.
        m_PendingState.assign(career->heldState.begin(), career->heldState.begin() + ks::Pool::kTableStateSize);
      } else {
        WriteLog(kAppLogLevel, L"Held career game refused; a new game starts");
        RefuseHeldMatch();
      }
    }
  }
  return 1;
}

void ksMain::RefuseHeldMatch() {
  m_PlayMode = StartMode::kFresh;
  if (m_Saves) m_Saves->RefuseHeldMatch(m_CareerPlay ? ks::app::SaveFile::kCareers : ks::app::SaveFile::kQuickPlay);
  // Outside career play no career record is touched; only the save file is told.
  if (ks::app::CareerRecord* career = m_CareerPlay ? CurrentCareer() : nullptr) {
    career->held = 0;
    career->heldState.fill(0);
  }
}

ks::TableSetup ksMain::TableSetupOf(const ks::app::MatchSetup& match) const {
  ks::TableSetup setup;
  const std::int16_t type = ks::app::GameTypeOfMenu(match.menuGame);
  // A menu entry whose game type is 0 plays nine-ball.
  setup.game = type != 0 ? static_cast<ks::GameKind>(type) : ks::GameKind::kNineBall;
  setup.size = match.room >= 3 ? ks::TableSize::kLarge : ks::TableSize::kSmall;
  // Both computer variants give a computer opponent; any value that is neither computer nor human
  // means practice.
  switch (static_cast<ks::app::SecondPlayer>(match.secondPlayer)) {
    case ks::app::SecondPlayer::kComputer:
    case ks::app::SecondPlayer::kComputerSecond:
      setup.opponent = ks::Opponent::kComputer;
      break;
    case ks::app::SecondPlayer::kHuman:
      setup.opponent = ks::Opponent::kHuman;
      break;
    default:
      setup.opponent = ks::Opponent::kPractice;
      break;
  }
  // The seed follows the clock's elapsed time, or is 1 when there is no clock.
  setup.seed = m_Clock ? m_Clock->Elapsed() ^ 0x5EED : 1;
  // A goal of 0 is played as a single game; a point goal of 0 leaves the setup's own value.
  setup.matchGoal = static_cast<std::int16_t>(match.gameGoal == 0 ? 1 : match.gameGoal);
  if (match.pointGoal != 0) setup.pointsGoal = static_cast<std::int16_t>(match.pointGoal);
  setup.sound = true;
  return setup;
}

int ksMain::ShowSplash() {
  ShowLoading();
  if (m_Input)
    m_Input->m_Wait = [] {
      WaitBlock block;
      ksMain::KeepAlive(&block);
    };
  m_SplashImage = m_Display ? m_Display->GetTexture(L"Orvane.tga", L"UI", L"res.ark", 0, true, false) : nullptr;
  if (m_Display) DrawFullScreenImage(m_SplashImage);
  m_SplashDeadline = GetTime() + kSplashMs;
  m_State = AppState::kSplash;
  if (m_Display) {
    WriteLog(kAppLogLevel, L"UseGDI=%d", m_Display->m_UseGdi ? 1 : 0);
    WriteLog(kAppLogLevel, L"UseRAW=%d", m_Display->m_UseRaw ? 1 : 0);
    WriteLog(kAppLogLevel, L"UseGAPI=%d", m_Display->m_UseGapi ? 1 : 0);
  }
  return 0;
}

void ksMain::StartMusic(const wchar_t*) {
  // Nothing happens without audio or while a source already exists, so repeated calls never stack
  // sources.
  if (!m_Audio || m_Music) return;
  m_Music = std::make_unique<ssSoundSource>();
  m_Music->Init();
  m_Music->SetVolume(m_Prefs[ks::app::pref::kEffectsVolume]);
  m_Audio->AttachSource(m_Music.get());
  m_Audio->PlaySource(m_Music.get());
}

void ksMain::StopMusic() {
  // The source is stopped and detached from the output before it is closed and freed.
  if (!m_Music) return;
  if (m_Audio) {
    m_Audio->StopSource(m_Music.get());
    m_Audio->DetachSource(m_Music.get());
  }
  m_Music->Close();
  m_Music.reset();
}

int ksMain::PlayMovie(int number) {
  StopMusic();
  // A movie still open is stopped and closed before a new player replaces it.
  if (m_Movie) {
    m_Movie->Stop();
    m_Movie->Close();
    m_Movie.reset();
  }
  m_Movie = std::make_unique<ssMoviePlayer>();
  m_Movie->Init(m_Display.get(), m_Audio.get(), m_Input.get());
  if (m_DlgMan) m_DlgMan->PopAll();
  m_Movie->m_Archive = m_Display ? m_Display->GetArchive() : nullptr;
  // Only numbers 0 to 7 name a movie; Open returning 0 counts as opened.
  const bool known = number >= 0 && number < 8;
  const bool opened = known && m_Movie->Open(kMovies[number], L"Movies", L"movies.ark") == 0;
  if (known) WriteLog(kAppLogLevel, L"Play %s", kMovies[number]);
  m_MovieNumber = opened ? number : -1;
  if (opened) {
    const int volume = m_Audio ? m_Audio->GetVolume() : 5;
    // The volume never goes below 5: an output volume of 3 plays at 5, 8 at 8, and no audio at 5.
    m_Movie->SetVolume(static_cast<std::uint32_t>(volume < 5 ? 5 : volume));
    m_State = AppState::kStartMovie;
  } else {
    // No movie: straight to the menus, with the effects' source back.
    m_Movie.reset();
    // An unknown or unopened movie leaves m_MovieNumber at -1 and goes straight to the career
    // menus.
    m_State = AppState::kCareerMenus;
    StartMusic(L"");
  }
  return 1;
}
