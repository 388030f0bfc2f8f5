/*
 * Sits between the game and its save files. It reads from the documents folder first and the
 * program folder second, and writes only to the documents folder. Each file has a FileState.
 * blocked stops every later write or removal of a file that could not be read or copied aside,
 * rewrite marks a damaged file already copied as .bad, .bad2 and on, and refusal and failTold hold
 * the latest write failure. Problems become SaveNotice entries in m_Notices, which the interface
 * collects with TakeNotices or TakeRefusal. Read and LoadQuickPlay call Forget first, so each load
 * restarts its file's flags and notices, except those of failed saves.
 */
#include "saves/save_store.h"

#include <algorithm>
#include <cwchar>

#include "ce/winbase.h"
#include "engine/log.h"
#include "saves/byte_io.h"

namespace ks::app {

namespace {
constexpr int kLogLevel = 2;
// Copies of a damaged file kept beside it: "<name>.bad", then "<name>.bad2"
// and on.
constexpr int kMaxCopies = 99;

// Why the device would not write a save, as a person is told.
std::wstring WriteRefusal(std::uint32_t error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return L"the device is full";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
      return L"the device refused to write it";
    case ERROR_PATH_NOT_FOUND:
      return L"its folder is missing";
    default: {
      // The fixed text is 26 characters, and an unsigned value adds at most 10 digits, so 48 is
      // enough with the terminator.
      wchar_t text[48];
      std::swprintf(text, 48, L"the device reported error %u", static_cast<unsigned>(error));
      return text;
    }
  }
}

}  // namespace

const wchar_t* SaveFileName(SaveFile file) {
  switch (file) {
    case SaveFile::kCareers:
      return kCareersFile;
    case SaveFile::kPrefs:
      return kPrefsFile;
    case SaveFile::kPlayers:
      return kPlayersFile;
    case SaveFile::kQuickPlay:
      return kQuickPlayFile;
  }
  // This is reached only by a value outside the four enumerators.
  return L"";
}

const wchar_t* SaveNotice::Title() const {
  switch (kind) {
    case Kind::kDamaged:
    case Kind::kDamagedNotKept:
      switch (file) {
        case SaveFile::kCareers:
          return L"Careers Damaged";
        case SaveFile::kPrefs:
          return L"Settings Damaged";
        case SaveFile::kPlayers:
          return L"Players Damaged";
        case SaveFile::kQuickPlay:
          return L"Saved Match Damaged";
      }
      break;
    case Kind::kUnreadable:
      return L"File Not Read";
    case Kind::kNotSaved:
      return L"Not Saved";
    case Kind::kHeldRefused:
      return file == SaveFile::kCareers ? L"Held Match Damaged" : L"Saved Match Damaged";
  }
  return L"";
}

std::wstring SaveNotice::Text() const {
  const wchar_t* name = SaveFileName(file);
  const wchar_t* kept = copy.c_str();
  wchar_t text[256] = {};
  switch (kind) {
    case Kind::kDamaged:
      // With no career read, the text leaves out the file's name.
      if (file == SaveFile::kCareers && read == 0) {
        std::swprintf(text, 256, L"No career could be read. A copy of the damaged file was kept as %ls.", kept);
      } else if (file == SaveFile::kCareers) {
        // A read of 1 gives "1 career was read", and 3 gives "3 careers were read".
        std::swprintf(text, 256, L"%ls was damaged; %d %ls read. A copy of the damaged file was kept as %ls.", name,
                      static_cast<int>(read), read == 1 ? L"career was" : L"careers were", kept);
      } else if (read == 0) {
        std::swprintf(text, 256, L"Nothing could be read from %ls. A copy of the damaged file was kept as %ls.", name,
                      kept);
      } else {
        std::swprintf(text, 256,
                      L"%ls was damaged; what it held whole was read. A copy of the damaged file was kept as %ls.",
                      name, kept);
      }
      break;
    case Kind::kHeldRefused:
      std::swprintf(text, 256,
                    L"The match held in %ls could not be read, so it %ls. A copy of the file was kept as %ls.", name,
                    file == SaveFile::kCareers ? L"starts again from the break" : L"is not resumed", kept);
      break;
    case Kind::kDamagedNotKept:
      std::swprintf(text, 256,
                    L"%ls is damaged and no copy of it could be made. It is left as it is, and nothing is saved "
                    L"over it.",
                    name);
      break;
    case Kind::kUnreadable:
      std::swprintf(text, 256, L"%ls could not be read. It is left as it is, and nothing is saved over it.", name);
      break;
    case Kind::kNotSaved:
      // The closing sentence is added only when something existed at the documents path at the
      // moment Failed ran.
      std::swprintf(text, 256, L"%ls could not be saved: %ls.%ls", name, WriteRefusal(error).c_str(),
                    hadFile ? L" The file as it was before is kept." : L"");
      break;
  }
  return text;
}

void SaveStore::Note(SaveFile file, SaveNotice::Kind kind, std::size_t read) {
  m_Notices.emplace_back(file, kind, read);
}

std::vector<SaveNotice> SaveStore::TakeNotices(const std::function<bool(const SaveNotice&)>& which) {
  if (m_Notices.empty()) return {};
  std::vector<SaveNotice> taken;
  std::vector<SaveNotice> kept;
  // Each notice lands in exactly one list, and both keep their original order.
  for (const SaveNotice& n : m_Notices) (which(n) ? taken : kept).push_back(n);
  m_Notices = std::move(kept);
  return taken;
}

std::optional<SaveNotice> SaveStore::TakeRefusal(SaveFile file) {
  // The refusal is left in place; only Succeeded clears it, so repeated calls return it again.
  const std::optional<SaveNotice> refusal = State(file).refusal;
  if (!refusal) return std::nullopt;
  using Kind = SaveNotice::Kind;
  // The queued notices telling of the same problem are dropped so it is not shown twice. Damage
  // notices stay.
  std::erase_if(m_Notices, [file](const SaveNotice& n) {
    return n.file == file &&
           (n.kind == Kind::kNotSaved || n.kind == Kind::kUnreadable || n.kind == Kind::kDamagedNotKept);
  });
  return refusal;
}

void SaveStore::RefuseHeldMatch(SaveFile file) {
  const std::wstring path = DocumentsPath(file);
  WriteLog(kLogLevel, L"Held match's table state refused: %s", path.c_str());
  SaveSource source;
  source.path = path;
  // A copy made as the file was read, and not yet told of, holds the file
  // as it is: that notice tells of the refusal instead.
  FileState& state = State(file);
  const auto pending = std::find_if(m_Notices.begin(), m_Notices.end(), [file](const SaveNotice& n) {
    return n.file == file && n.kind == SaveNotice::Kind::kDamaged;
  });
  // When this load already copied the file aside and that notice is still pending, it is turned
  // into the held-match notice instead of adding a second one.
  if (state.rewrite && pending != m_Notices.end()) {
    pending->kind = SaveNotice::Kind::kHeldRefused;
  } else {
    // Damaged returns early while rewrite is set, so it is cleared to let a fresh copy be made.
    state.rewrite = false;
    Damaged(file, source, L"its held match's table state", 0, SaveNotice::Kind::kHeldRefused);
  }
  // With a copy kept, this makes RewriteDamagedQuickPlay delete the quick-play save rather than
  // write its match back.
  if (file == SaveFile::kQuickPlay && state.rewrite) state.noMatch = true;
}

// failTold, refusal, checked and blockedBy survive this reset, as do kNotSaved notices.
void SaveStore::Forget(SaveFile file) {
  FileState& state = State(file);
  state.blocked = false;
  state.rewrite = false;
  state.noMatch = false;
  std::erase_if(m_Notices,
                [file](const SaveNotice& n) { return n.file == file && n.kind != SaveNotice::Kind::kNotSaved; });
}

SaveStore::Found SaveStore::Read(SaveFile file, std::size_t limit, std::vector<std::uint8_t>& out, SaveSource* source) {
  Forget(file);
  // An empty folder string is skipped, and the program folder is tried only when the documents one
  // has no usable file.
  for (const std::wstring* folder : {&m_Documents, &m_Program}) {
    if (folder->empty()) continue;
    const std::wstring path = SavePath(*folder, SaveFileName(file));
    switch (ReadSaveFile(path, limit, out, source)) {
      case SaveRead::kOk:
        return Found::kBytes;
      case SaveRead::kUnreadable:
        // Only an unreadable documents file blocks writes. An unreadable shipped file is passed
        // over.
        if (folder == &m_Documents) {
          // What cannot be read cannot be known to be expendable.
          WriteLog(kLogLevel, L"Save cannot be read, left as it is: %s", path.c_str());
          // source is dereferenced here and below, so callers must pass one.
          source->path = path;
          Block(file, SaveNotice::Kind::kUnreadable);
          return Found::kUnreadable;
        }
        // The shipped copy is never written: the documents one is made anew.
        WriteLog(kLogLevel, L"Shipped save cannot be read: %s", path.c_str());
        break;
      case SaveRead::kMissing:
        break;
    }
  }
  // With nothing found, source names the documents path, where a later write will go.
  source->path = DocumentsPath(file);
  source->longer = false;
  out.clear();
  return Found::kNone;
}

void SaveStore::Damaged(SaveFile file, const SaveSource& source, const wchar_t* why, std::size_t read,
                        SaveNotice::Kind kind) {
  WriteLog(kLogLevel, L"Save damaged (%s): %s", why, source.path.c_str());
  // Only the documents folder is ever written: a damaged shipped copy stays
  // as it is.
  const std::wstring documents = m_Documents + L"\\";
  // The trailing backslash keeps a sibling folder whose name merely starts with the documents
  // folder's name from matching.
  if (m_Documents.empty() || source.path.compare(0, documents.size(), documents) != 0) return;
  FileState& state = State(file);
  // A file copied aside already, or blocked, gets no second copy or notice.
  if (state.rewrite || state.blocked) return;  // copied, or left alone, already
  // Each damage keeps its own copy: one kept earlier is never written over.
  for (int n = 1; n <= kMaxCopies; ++n) {
    const std::wstring suffix = n == 1 ? L".bad" : L".bad" + std::to_wstring(n);
    const std::wstring copy = DocumentsPath(file) + suffix;
    if (CopySaveFile(source.path, copy)) {
      WriteLog(kLogLevel, L"Damaged save kept as %s", copy.c_str());
      state.rewrite = true;
      SaveNotice notice(file, kind, read);
      // The notice names the copy by file name only, without its folder.
      notice.copy = SaveFileName(file) + suffix;
      m_Notices.push_back(notice);
      return;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  WriteLog(kLogLevel, L"Damaged save could not be copied, left as it is: %s", source.path.c_str());
  // Without a copy the file is blocked, so nothing is later written over it.
  Block(file, SaveNotice::Kind::kDamagedNotKept, read);
}

void SaveStore::Block(SaveFile file, SaveNotice::Kind kind, std::size_t read) {
  FileState& state = State(file);
  // Only the first block of a file queues a notice, while blockedBy follows the latest kind.
  if (!state.blocked) Note(file, kind, read);
  state.blocked = true;
  state.blockedBy = kind;
}

bool SaveStore::Refused(SaveFile file) {
  FileState& state = State(file);
  WriteLog(kLogLevel, L"Save not written over a file left as it is: %s", DocumentsPath(file).c_str());
  // No new notice is queued. The refusal waits for TakeRefusal.
  state.refusal = SaveNotice(file, state.blockedBy);
  return false;
}

bool SaveStore::Failed(SaveFile file) {
  FileState& state = State(file);
  SaveNotice notice(file, SaveNotice::Kind::kNotSaved);
  // The error is read before GetFileAttributesW, which can change the last error.
  notice.error = GetLastError();
  notice.hadFile = GetFileAttributesW(DocumentsPath(file).c_str()) != INVALID_FILE_ATTRIBUTES;
  WriteLog(kLogLevel, L"Save failed (error %u): %s", static_cast<unsigned>(notice.error), DocumentsPath(file).c_str());
  // Only the first of a run of failures is queued. Succeeded clears failTold.
  if (!state.failTold) m_Notices.push_back(notice);
  state.failTold = true;
  state.refusal = notice;
  return false;
}

void SaveStore::Succeeded(SaveFile file) {
  FileState& state = State(file);
  state.failTold = false;
  // The damaged file has now been replaced, so it needs no rewrite.
  state.rewrite = false;
  state.refusal.reset();
}

bool SaveStore::Write(SaveFile file, const std::vector<std::uint8_t>& bytes) {
  // A blocked file is refused before any device call.
  if (State(file).blocked) return Refused(file);
  if (!WriteSaveFile(DocumentsPath(file), bytes.data(), bytes.size())) return Failed(file);
  Succeeded(file);
  return true;
}

Careers SaveStore::LoadCareers(CareersRead* how) {
  Careers careers;
  if (how != nullptr) *how = CareersRead::kWhole;
  std::vector<std::uint8_t> bytes;
  SaveSource source;
  // Anything past the current form's size is no career's: the first 16
  // slots are read and the rest is kept in the copy.
  const Found found = Read(SaveFile::kCareers, kCareersFileSize, bytes, &source);
  // With no file anywhere, the empty careers are written to the documents folder at once.
  if (found == Found::kNone) {
    SaveCareers(careers);
    return careers;
  }
  if (found == Found::kUnreadable) {
    // Nothing is written, and the returned careers are empty.
    if (how != nullptr) *how = CareersRead::kRefused;
    return careers;
  }
  std::wstring why = L"longer than the whole form";
  const Careers::Parse parse = careers.Deserialise(bytes, &why);
  // A file longer than the current form also counts as damaged, even when every career parsed.
  if (parse == Careers::Parse::kBad || parse == Careers::Parse::kPartial || source.longer) {
    WriteLog(kLogLevel, L"Careers file damaged (%s), %d careers read: %s", why.c_str(),
             static_cast<int>(careers.records.size()), source.path.c_str());
    Damaged(SaveFile::kCareers, source, why.c_str(), careers.records.size());
    // A damaged file from which no career was read counts as refused.
    if (how != nullptr) *how = careers.records.empty() ? CareersRead::kRefused : CareersRead::kPartial;
  }
  for (CareerRecord& r : careers.records)
    if (r.Sanitise()) WriteLog(kLogLevel, L"Career fields out of range reset: %s", source.path.c_str());
  return careers;
}

bool SaveStore::SaveCareers(const Careers& careers) {
  if (!Write(SaveFile::kCareers, careers.Serialise())) {
    WriteLog(kLogLevel, L"Career save fail %s", DocumentsPath(SaveFile::kCareers).c_str());
    return false;
  }
  WriteLog(kLogLevel, L"SaveCareers Done");
  return true;
}

Prefs SaveStore::LoadPrefs(const std::array<std::uint8_t, 5>& gapiKeys) {
  Prefs prefs;
  // The keys are defaulted first because ParsePrefs only copies what the file holds over them.
  prefs.DefaultKeys(gapiKeys);
  std::vector<std::uint8_t> bytes;
  SaveSource source;
  const Found found = Read(SaveFile::kPrefs, kPrefsFileSize, bytes, &source);
  bool rewrite = false;
  if (found == Found::kNone) {
    WriteLog(kLogLevel, L"Load prefes fail %s", source.path.c_str());
    prefs.Defaults();
    rewrite = true;
  } else if (found == Found::kUnreadable) {
    prefs.Defaults();
  } else {
    const PrefsParse parse = ParsePrefs(bytes, prefs);
    if (parse == PrefsParse::kDefaults || parse == PrefsParse::kCut || source.longer) {
      // A read of 0 gives the "Nothing could be read" text, and 1 the "what it held whole was
      // read" text.
      Damaged(SaveFile::kPrefs, source,
              parse == PrefsParse::kDefaults ? L"no magic"
              : parse == PrefsParse::kCut    ? L"cut short"
                                             : L"longer than the whole form",
              parse == PrefsParse::kDefaults ? 0 : 1);
      rewrite = true;
    }
    // A wrong version is renewed; a damaged file is written again with
    // what was read.
    if ((prefs.version >> 16) != (kPrefsVersion >> 16)) rewrite = true;
  }
  // The save on the device decides whether a match is held: a match that
  // is over loses its save (RemoveQuickPlay), so a whole save is a kept
  // match even where the note of it could not be written or read. A save
  // left as its "<name>.new" alone is the start's to recover
  // (RecoverQuickPlay), or to remove when it was cut short.
  if (prefs[pref::kQuickPlaySaved] == 0 &&
      GetFileAttributesW(DocumentsPath(SaveFile::kQuickPlay).c_str()) != INVALID_FILE_ATTRIBUTES &&
      LoadQuickPlay(nullptr).has_value()) {
    // LoadQuickPlay resets the quick-play state and may copy aside or block its save as it checks
    // it.
    WriteLog(kLogLevel, L"Quick-play save found whole, the match is held");
    prefs[pref::kQuickPlaySaved] = 1;
  }
  if (rewrite) {
    // The rewrite stores the current version even when a foreign one was read.
    prefs.version = kPrefsVersion;
    SavePrefs(prefs);
  }
  // These are set after any rewrite, so the file keeps what was read while every load returns
  // music 0 and stroke factor 8.
  prefs[pref::kMusic] = 0;
  prefs[pref::kStrokeFactor] = 8;
  return prefs;
}

bool SaveStore::SavePrefs(const Prefs& prefs) {
  if (!Write(SaveFile::kPrefs, prefs.Serialise())) {
    WriteLog(kLogLevel, L"Prefs save fail %s", DocumentsPath(SaveFile::kPrefs).c_str());
    return false;
  }
  return true;
}

Players SaveStore::LoadPlayers() {
  Players players{};
  std::vector<std::uint8_t> bytes;
  SaveSource source;
  // A missing or unreadable file leaves the default records and, unlike the preferences, writes
  // nothing.
  if (Read(SaveFile::kPlayers, kPlayersFileSize, bytes, &source) == Found::kBytes &&
      (!DeserialisePlayers(bytes, players) || source.longer)) {
    Damaged(SaveFile::kPlayers, source, source.longer ? L"longer than the whole form" : L"cut short",
            bytes.size() >= kPlayerRecordSize ? 1 : 0);
  }
  return players;
}

bool SaveStore::SavePlayers(const Players& players) {
  if (!Write(SaveFile::kPlayers, SerialisePlayers(players))) {
    WriteLog(kLogLevel, L"Players save fail %s", DocumentsPath(SaveFile::kPlayers).c_str());
    return false;
  }
  return true;
}

bool SaveStore::WriteQuickPlay(const QuickPlaySave& save) {
  // A damaged save about to be replaced is copied aside first.
  if (!State(SaveFile::kQuickPlay).checked) LoadQuickPlay(nullptr);
  if (State(SaveFile::kQuickPlay).blocked) return Refused(SaveFile::kQuickPlay);
  const std::vector<std::uint8_t> bytes = SerialiseQuickPlay(save);
  // Only the .new file is written here. CommitQuickPlay puts it in place and only then calls
  // Succeeded.
  if (WriteSaveFileNew(DocumentsPath(SaveFile::kQuickPlay), bytes.data(), bytes.size())) return true;
  return Failed(SaveFile::kQuickPlay);
}

bool SaveStore::CommitQuickPlay() {
  if (!CommitSaveFile(DocumentsPath(SaveFile::kQuickPlay))) return Failed(SaveFile::kQuickPlay);
  Succeeded(SaveFile::kQuickPlay);
  // A committed save holds a match again.
  State(SaveFile::kQuickPlay).noMatch = false;
  return true;
}

bool SaveStore::RecoverQuickPlay() {
  const std::wstring path = DocumentsPath(SaveFile::kQuickPlay);
  const std::wstring fresh = path + L".new";
  std::vector<std::uint8_t> bytes;
  // With no readable .new file there is nothing to recover.
  if (ReadSaveFileNew(path, kQuickPlayFileSize, bytes) != SaveRead::kOk) return false;
  // A damaged save about to be replaced is copied aside first (only the
  // save itself: the unfinished file is no save yet).
  if (!State(SaveFile::kQuickPlay).checked && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
    LoadQuickPlay(nullptr);
  // Recovery needs exactly 2,892 bytes, a parsable match, an unblocked file and a successful
  // commit. Anything less is deleted below.
  if (bytes.size() == kQuickPlayFileSize && ParseQuickPlay(bytes).has_value() && !State(SaveFile::kQuickPlay).blocked &&
      CommitSaveFile(path)) {
    WriteLog(kLogLevel, L"Quick-play save completed: %s", fresh.c_str());
    // The damaged save has just been replaced, so it is not rewritten.
    State(SaveFile::kQuickPlay).rewrite = false;
    return true;
  }
  WriteLog(kLogLevel, L"Quick-play save left unfinished, removed: %s", fresh.c_str());
  DeleteFileW(fresh.c_str());
  return false;
}

bool SaveStore::RemoveQuickPlay() {
  FileState& state = State(SaveFile::kQuickPlay);
  // A blocked file is never deleted.
  if (state.blocked) return false;
  const std::wstring path = DocumentsPath(SaveFile::kQuickPlay);
  // A save already gone counts as removed.
  if (!DeleteFileW(path.c_str())) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      WriteLog(kLogLevel, L"Quick-play save of a match that is over not removed (error %u): %s",
               static_cast<unsigned>(error), path.c_str());
      return false;
    }
  }
  // A copy kept of a damaged save stays; the save itself is not written
  // again.
  state.rewrite = false;
  state.noMatch = false;
  return true;
}

// Unlike Read, only the documents folder is looked at.
std::optional<QuickPlaySave> SaveStore::LoadQuickPlay(QuickPlayRead* why) {
  Forget(SaveFile::kQuickPlay);
  FileState& state = State(SaveFile::kQuickPlay);
  state.checked = true;
  std::vector<std::uint8_t> bytes;
  SaveSource source;
  const SaveRead read = ReadSaveFile(DocumentsPath(SaveFile::kQuickPlay), kQuickPlayFileSize, bytes, &source);
  // kRefused is the answer unless a branch below replaces it.
  if (why != nullptr) *why = QuickPlayRead::kRefused;
  if (read == SaveRead::kMissing) {
    if (why != nullptr) *why = QuickPlayRead::kMissing;
    return std::nullopt;
  }
  if (read == SaveRead::kUnreadable) {
    WriteLog(kLogLevel, L"Save cannot be read, left as it is: %s", source.path.c_str());
    Block(SaveFile::kQuickPlay, SaveNotice::Kind::kUnreadable);
    return std::nullopt;
  }
  std::optional<QuickPlaySave> save = ParseQuickPlay(bytes);
  // A match that parses from a wrong-sized file is still returned, but the file is copied aside
  // with one item read.
  if (!save || bytes.size() != kQuickPlayFileSize || source.longer) {
    WriteLog(kLogLevel, L"Quick-play save %s: %s", save ? L"damaged, its match read" : L"refused", source.path.c_str());
    Damaged(SaveFile::kQuickPlay, source, !save ? L"no match" : L"its size", save ? 1 : 0);
  }
  if (save && why != nullptr) *why = QuickPlayRead::kOk;
  return save;
}

void SaveStore::RewriteDamagedQuickPlay() {
  FileState& state = State(SaveFile::kQuickPlay);
  // This runs only after a copy was kept and while the file is not blocked.
  if (!state.rewrite || state.blocked) return;
  const std::wstring path = DocumentsPath(SaveFile::kQuickPlay);
  std::vector<std::uint8_t> bytes;
  // A save that cannot be read now is left as it is.
  if (ReadSaveFile(path, kQuickPlayFileSize, bytes) != SaveRead::kOk) return;
  const std::optional<QuickPlaySave> save = ParseQuickPlay(bytes);
  // A parsable match is written back at its full 2,892 bytes. An unparsable one, or one marked
  // noMatch, is deleted instead.
  if (save && !state.noMatch) {
    const std::vector<std::uint8_t> whole = SerialiseQuickPlay(*save);
    if (WriteSaveFile(path, whole.data(), whole.size())) state.rewrite = false;
  } else if (DeleteFileW(path.c_str())) {
    state.rewrite = false;
    state.noMatch = false;
  }
}

}  // namespace ks::app
