// Where the saves live and how they are read and written: the documents
// folder first, the program folder (shipped defaults) second; every file is
// checked before anything in it is used.
//
// Nothing a person made is lost to a damaged or unreadable file:
// - a damaged file gives up what it holds whole, and before anything can be
//   saved over it, a copy of it as it was on disk is kept beside it as
//   "<name>.bad" ("<name>.bad2" and on when that is taken: a copy is never
//   written over); when no copy can be made, the file is left alone and
//   nothing is saved over it while the program runs;
// - a file that is there but cannot be read (no permission, a folder, a FIFO
//   or a link leading nowhere in its place) is left alone, and nothing is
//   saved over it while the program runs;
// - a save that cannot be written leaves the old file whole.
// Each of these is noted once for the person (TakeNotices) and in the log.
#pragma once

#include <array>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "saves/careers.h"
#include "saves/players.h"
#include "saves/prefs.h"
#include "saves/quick_play_file.h"
#include "saves/save_file.h"

namespace ks::app {

inline constexpr const wchar_t* kCareersFile = L"ksCareers.dat";
inline constexpr const wchar_t* kPrefsFile = L"ksPref.dat";
inline constexpr const wchar_t* kPlayersFile = L"ksPlayers.dat";
inline constexpr const wchar_t* kQuickPlayFile = L"ksQPSave.usr";

enum class SaveFile { kCareers, kPrefs, kPlayers, kQuickPlay };
inline constexpr std::size_t kSaveFileCount = 4;
const wchar_t* SaveFileName(SaveFile file);

// Something the person is told about a save file, once.
struct SaveNotice {
  enum class Kind {
    kDamaged,         // read in part or not at all; a copy of it as it was is kept (`copy`)
    kDamagedNotKept,  // damaged, and no copy could be made: left as it is, nothing saved over it
    kUnreadable,      // could not be opened or read: left as it is, nothing saved over it
    kNotSaved,        // a save could not be written (`error`): the file as it was, if any, is kept
    kHeldRefused      // the held match's table state was refused: not resumed, a copy kept (`copy`)
  };
  SaveNotice(SaveFile about, Kind what, std::size_t gaveUp = 0) : file(about), kind(what), read(gaveUp) {}
  SaveFile file;
  Kind kind;
  // What a damaged file gave up: the careers read from the careers file;
  // 0 (nothing) or 1 (something) for the others.
  std::size_t read = 0;
  // kDamaged, kHeldRefused: the name of the copy kept beside the file.
  std::wstring copy;
  // kNotSaved: the device's error, and whether a file was there before
  // (it is then kept as it was).
  std::uint32_t error = 0;
  bool hadFile = false;

  const wchar_t* Title() const;
  std::wstring Text() const;
};

class SaveStore {
 public:
  SaveStore(std::wstring documents, std::wstring program)
      : m_Documents(std::move(documents)), m_Program(std::move(program)) {}

  // The careers, or an empty table when there is no file (which is then
  // written at once) or nothing could be read. `how` tells whether the file
  // was read whole.
  enum class CareersRead { kWhole, kPartial, kRefused };
  Careers LoadCareers(CareersRead* how = nullptr);
  bool SaveCareers(const Careers& careers);

  // The preferences and key map. No file, a wrong magic or a damaged file:
  // the defaults under whatever could be read, written at once; a wrong
  // version: the block kept, the default key map. Bytes 9 and 12 are forced
  // to 0 and 8. A whole quick-play save says a match is held, whatever the
  // file says.
  Prefs LoadPrefs(const std::array<std::uint8_t, 5>& gapiKeys);
  bool SavePrefs(const Prefs& prefs);

  // The player records, or the defaults for those that could not be read
  // (nothing written).
  Players LoadPlayers();
  bool SavePlayers(const Players& players);

  // The quick-play save is written in two steps, so that the note of a
  // match held can go between them: a program killed at any point then
  // leaves the match either not saved or found at the next start. A damaged
  // save in the way is copied aside first.
  bool WriteQuickPlay(const QuickPlaySave& save);
  bool CommitQuickPlay();
  bool SaveQuickPlay(const QuickPlaySave& save) { return WriteQuickPlay(save) && CommitQuickPlay(); }
  // A quick-play save left as its "<name>.new" by a program killed while
  // saving: when it is whole it takes the save's place (true: a match is
  // held), otherwise it is removed.
  bool RecoverQuickPlay();
  // The save of a quick-play match that is over, removed so that the match
  // is not offered again (true when no save is left).
  bool RemoveQuickPlay();
  enum class QuickPlayRead { kOk, kMissing, kRefused };
  // The quick-play save, or nothing when it is missing or refused (which
  // of the two in `why`). A damaged save gives up its match when the match
  // is whole, and is copied aside.
  std::optional<QuickPlaySave> LoadQuickPlay(QuickPlayRead* why = nullptr);

  // The notices not yet taken that `which` selects, in the order they
  // arose; they are then gone.
  std::vector<SaveNotice> TakeNotices(const std::function<bool(const SaveNotice&)>& which);
  // Why the last save of `file` was not written (kNotSaved with its error,
  // or why the file is left as it is), for a person told of it at once;
  // the notices of that refusal still waiting are dropped. Nothing when
  // the last save was written.
  std::optional<SaveNotice> TakeRefusal(SaveFile file);
  // A held match whose table state the table refused: the file holding it
  // is copied aside (kHeldRefused) before anything is saved over it, and a
  // quick-play save is removed once told of.
  void RefuseHeldMatch(SaveFile file);
  // A damaged file whose notice was shown is written again with what was
  // read, so it is told of once: true when `file` still waits for that.
  bool AwaitsRewrite(SaveFile file) const { return State(file).rewrite; }
  // A damaged quick-play save that was copied aside: written again with its
  // match, or removed when it held none (the copy keeps it).
  void RewriteDamagedQuickPlay();

  const std::wstring& Documents() const { return m_Documents; }

 private:
  struct FileState {
    bool blocked = false;   // left alone: nothing is saved over it
    bool rewrite = false;   // damaged and copied: the next save may replace it
    bool checked = false;   // looked at (the quick-play save)
    bool failTold = false;  // a failed save was told of, and none has succeeded since
    bool noMatch = false;   // the quick-play save's match was refused: removed once told
    // Why the file is left alone (kUnreadable or kDamagedNotKept).
    SaveNotice::Kind blockedBy = SaveNotice::Kind::kUnreadable;
    std::optional<SaveNotice> refusal;  // why the last save was not written
  };
  enum class Found { kNone, kBytes, kUnreadable };
  // Reads `file` from the documents folder, else the program folder (at most
  // `limit` bytes; `source` says from where and whether there was more).
  Found Read(SaveFile file, std::size_t limit, std::vector<std::uint8_t>& out, SaveSource* source);
  // A damaged file read from `source`: copied aside when a save could
  // replace it, else left alone. Noted once, as `kind` when the copy was
  // made.
  void Damaged(SaveFile file, const SaveSource& source, const wchar_t* why, std::size_t read = 0,
               SaveNotice::Kind kind = SaveNotice::Kind::kDamaged);
  // Nothing may be saved over `file`, for the reason `kind`.
  void Block(SaveFile file, SaveNotice::Kind kind, std::size_t read = 0);
  // A save of `file` refused (blocked) or failed (the last error), noted
  // for the person once until a save succeeds.
  bool Refused(SaveFile file);
  bool Failed(SaveFile file);
  void Succeeded(SaveFile file);
  bool Write(SaveFile file, const std::vector<std::uint8_t>& bytes);
  void Note(SaveFile file, SaveNotice::Kind kind, std::size_t read = 0);
  std::wstring DocumentsPath(SaveFile file) const { return SavePath(m_Documents, SaveFileName(file)); }
  FileState& State(SaveFile file) { return m_State[static_cast<std::size_t>(file)]; }
  const FileState& State(SaveFile file) const { return m_State[static_cast<std::size_t>(file)]; }
  // A new look at `file`: what an earlier read found of it is forgotten.
  void Forget(SaveFile file);

  std::wstring m_Documents;
  std::wstring m_Program;
  std::array<FileState, kSaveFileCount> m_State{};
  std::vector<SaveNotice> m_Notices;
};

}  // namespace ks::app
