#include "sweepkit.h"

#include <iterator>
#include <map>
#include <set>
#include <string>

#include "ce/aygshell.h"
#include "ce/crt.h"
#include "common/registry_at_close.h"
#include "common/iss_utility.h"
#include "common/reg_helper.h"
#include "common/string_helper.h"
#include "common/ui_helpers.h"
#include "tool_host.h"

namespace tessivo {

namespace {

constexpr int kPath = static_cast<int>(MAX_PATH);
constexpr UINT kStrNone = 127;
constexpr UINT kStrOne = 128;
constexpr UINT kStrMany = 129;
constexpr UINT kStrLeftOne = 170;
constexpr UINT kStrLeftMany = 171;
constexpr UINT kStrRefused = 172;
constexpr UINT kStrStopped = 173;
constexpr UINT kStrDenied = 174;
constexpr UINT kStrInUse = 175;
constexpr UINT kStrError = 176;
constexpr UINT kStrAutoNotice = 40058;
constexpr UINT kSweepkitMenuBar = 164;
// How often a walk looks whether the program is asked to end.
constexpr DWORD kLookEveryMs = 20;
// Paints done at one look, at most (a window that never validates would
// otherwise keep the walk there).
constexpr int kPaintsALook = 32;

constexpr wchar_t kShellFolders[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr wchar_t kCacheContent[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Cache\\Content";

// Reads a REG_SZ value into out (MAX_PATH characters), terminated; empty on
// any failure.
void ReadFolderValue(HKEY root, LPCWSTR keyPath, LPCWSTR name, LPWSTR out) {
  out[0] = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  // The device counts two bytes a character.
  if (suite::RegReadString(key, name, out, MAX_PATH * 2) != ERROR_SUCCESS) out[0] = 0;
  RegCloseKey(key);
}

// "<storage root>\<rest>", e.g. "\Storage\Windows\Cookies".
void StorageFolder(LPCWSTR rest, LPWSTR out) {
  WCHAR root[MAX_PATH] = {};
  suite::GetStorageRootName(root);
  out[0] = 0;
  if (lstrlenW(root) + lstrlenW(rest) + 2 > kPath) return;
  lstrcpyW(out, root);
  lstrcatW(out, L"\\");
  lstrcatW(out, rest);
}

// The canonical form of `path` (one spelling per folder: separators, "."
// and "..", letter case and links resolved by the device) into `out`
// (MAX_PATH characters); false when the device cannot name it.
bool Canonical(LPCWSTR path, LPWSTR out) {
  const DWORD length = GetCanonicalPathNameW(path, out, MAX_PATH);
  return length > 0 && length < MAX_PATH;
}

// True when `folder` is `other` or lies above it ("\A" above "\A\B"); both
// canonical.
bool IsAtOrAbove(const wchar_t* folder, const wchar_t* other) {
  if (folder[0] == L'\\' && folder[1] == 0) return true;  // the root holds everything
  const int n = lstrlenW(folder);
  if (n > lstrlenW(other) || _wcsnicmp(folder, other, static_cast<std::size_t>(n)) != 0) return false;
  return other[n] == 0 || other[n] == L'\\';
}

// The folders Sweepkit exists to empty, in both layouts of the browser's
// folders; those without a leading "\" both on the store and under the
// storage root.
constexpr const wchar_t* kCleanable[] = {L"\\Temp", L"Windows\\Profiles\\guest\\Cookies",
                                         L"Windows\\Profiles\\guest\\Temporary Internet Files", L"Windows\\Cookies",
                                         L"Windows\\Temporary Internet Files"};
// Folders that hold the system's files: neither they nor a folder above
// them is ever emptied (the browser's folders lie below some of them).
constexpr const wchar_t* kSystem[] = {L"\\", L"", L"Windows", L"Windows\\Profiles", L"Windows\\Profiles\\guest"};
// Folders that hold what the user or the programs keep: nothing at, above
// or below them is ever emptied.
constexpr const wchar_t* kOwned[] = {L"My Documents",        L"Program Files",    L"Application Data",
                                     L"Windows\\Start Menu", L"Windows\\Desktop", L"Windows\\Fonts"};

// Where `path` stands by its name: its folder's canonical path followed by
// its own name, so that a link at the end is not followed ("\Temp" stays
// "\Temp" when it leads to a storage card); false when the device cannot
// name its folder.
bool PlaceByName(LPCWSTR path, LPWSTR out) {
  WCHAR parent[MAX_PATH];
  lstrcpynW(parent, path, MAX_PATH);
  int end = lstrlenW(parent);
  while (end > 1 && parent[end - 1] == L'\\') parent[--end] = 0;
  int cut = end;
  while (cut > 0 && parent[cut - 1] != L'\\') --cut;
  if (cut == 0 || cut == end) return Canonical(path, out);
  WCHAR leaf[MAX_PATH];
  lstrcpyW(leaf, parent + cut);
  parent[cut > 1 ? cut - 1 : 1] = 0;
  if (!Canonical(parent, out)) return false;
  const int length = lstrlenW(out);
  const bool atRoot = length == 1 && out[0] == L'\\';
  if (length + 1 + lstrlenW(leaf) >= kPath) return false;
  if (!atRoot) lstrcatW(out, L"\\");
  lstrcatW(out, leaf);
  return true;
}

// Calls `use` with the canonical form of each place `name` stands for that
// the device can name: a name with a leading "\" itself; any other on the
// store and under the storage root (the empty name: the storage root). With
// byName a link at the end of the name is not followed: the place is where
// the name puts it.
template <typename Use>
void ForEachPlace(const wchar_t* name, Use use, bool byName = false) {
  WCHAR canonical[MAX_PATH];
  auto resolve = [&](const wchar_t* path) {
    return byName ? PlaceByName(path, canonical) : Canonical(path, canonical);
  };
  if (name[0] == L'\\') {
    if (resolve(name)) use(static_cast<const wchar_t*>(canonical));
    return;
  }
  WCHAR path[MAX_PATH];
  if (name[0] != 0) {
    lstrcpyW(path, L"\\");
    lstrcatW(path, name);
    if (resolve(path)) use(static_cast<const wchar_t*>(canonical));
    StorageFolder(name, path);
  } else {
    suite::GetStorageRootName(path);
  }
  if (path[0] != 0 && resolve(path)) use(static_cast<const wchar_t*>(canonical));
}

// True when the canonical folder lies on, or holds, a storage card: all of
// a card is the user's.
bool TouchesStorageCard(const wchar_t* folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(L"\\*", &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool touches = false;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_TEMPORARY) == 0) continue;
    WCHAR card[MAX_PATH];
    lstrcpyW(card, L"\\");
    lstrcpynW(card + 1, found.cFileName, MAX_PATH - 1);
    touches = IsAtOrAbove(card, folder) || IsAtOrAbove(folder, card);
  } while (!touches && FindNextFileW(find, &found));
  FindClose(find);
  return touches;
}

// Whether a search's entry is a folder the walk enters and removes: a link
// is not, whatever it leads to.
bool IsFolder(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Whether the device finds anything at `path` (a link that leads elsewhere
// too), as opposed to nothing there.
bool SomethingAt(LPCWSTR path) {
  if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// Adds `piece` to the text, after a space when the text is not empty.
void AppendSentence(LPWSTR text, int capacity, LPCWSTR piece) {
  int length = lstrlenW(text);
  if (length > 0 && length + 1 < capacity) {
    text[length++] = L' ';
    text[length] = 0;
  }
  if (length + 1 < capacity) lstrcpynW(text + length, piece, capacity - length);
}

}  // namespace

bool CSweepkitLogic::CleanableFolder(LPCWSTR folder, LPWSTR canonical) {
  if (canonical != nullptr) canonical[0] = 0;
  if (folder == nullptr || folder[0] == 0) return false;
  WCHAR path[MAX_PATH];
  if (!Canonical(folder, path)) return false;
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  // One of the cleanable folders themselves, or a folder below one, where
  // their names put them: a cleanable folder that is itself a link (to a
  // storage card, say) leads elsewhere and is not cleaned.
  bool inside = false;
  for (const wchar_t* name : kCleanable) {
    ForEachPlace(
        name, [&](const wchar_t* place) { inside = inside || IsAtOrAbove(place, path); }, true);
  }
  if (!inside) return false;
  // Never what holds the system's or the user's folders, nor what lies in
  // the user's: compared where they really are, so a link either way cannot
  // bring them in.
  bool kept = TouchesStorageCard(path);
  for (const wchar_t* name : kSystem) {
    ForEachPlace(name, [&](const wchar_t* place) { kept = kept || IsAtOrAbove(path, place); });
  }
  for (const wchar_t* name : kOwned) {
    ForEachPlace(name,
                 [&](const wchar_t* place) { kept = kept || IsAtOrAbove(path, place) || IsAtOrAbove(place, path); });
  }
  if (kept) return false;
  if (canonical != nullptr) lstrcpyW(canonical, path);
  return true;
}

bool CSweepkitLogic::IsCleanableFolder(LPCWSTR folder) { return CleanableFolder(folder, nullptr); }

CSweepkitLogic::CSweepkitLogic(LPCWSTR messageTitle) : CToolLogic(124), m_utility(suite::IssUtility::GetInstance()) {
  SetMessageTitle(messageTitle);
}

void CSweepkitLogic::SetMessageTitle(LPCWSTR title) {
  m_messageTitle[0] = 0;
  if (title != nullptr) lstrcpynW(m_messageTitle, title, static_cast<int>(std::size(m_messageTitle)));
}

void CSweepkitLogic::LoadTexts() {
  HINSTANCE module = GetToolHost() != nullptr ? GetToolHost()->Module() : nullptr;
  LoadStringW(module, kStrNone, m_textNone, MAX_PATH);
  LoadStringW(module, kStrOne, m_textOne, MAX_PATH);
  LoadStringW(module, kStrMany, m_textMany, MAX_PATH);
  LoadStringW(module, kStrLeftOne, m_textLeftOne, MAX_PATH);
  LoadStringW(module, kStrLeftMany, m_textLeftMany, MAX_PATH);
  LoadStringW(module, kStrRefused, m_textRefused, MAX_PATH);
  LoadStringW(module, kStrStopped, m_textStopped, MAX_PATH);
  LoadStringW(module, kStrDenied, m_textDenied, MAX_PATH);
  LoadStringW(module, kStrInUse, m_textInUse, MAX_PATH);
  LoadStringW(module, kStrError, m_textError, MAX_PATH);
}

void CSweepkitLogic::OnPaint(HDC dc, HWND hwnd) { PaintToolHeader(dc, hwnd, m_title); }

void CSweepkitLogic::ChooseFolders(LPWSTR temp, LPWSTR cookies, LPWSTR internetFiles, DWORD* refused) const {
  temp[0] = cookies[0] = internetFiles[0] = 0;
  if (refused != nullptr) *refused = 0;
  ToolHost* host = GetToolHost();
  if (host == nullptr) return;
  const ToolOptions& options = host->Options();
  if (options.CT) lstrcpyW(temp, L"\\Temp");
  WCHAR named[MAX_PATH] = {};
  if (m_utility->GetOsVersionKind() > 2) {
    if (options.CC) {
      ReadFolderValue(HKEY_CURRENT_USER, kShellFolders, L"Cookies", named);
      if (named[0] != 0 && IsCleanableFolder(named))
        lstrcpyW(cookies, named);
      else
        StorageFolder(L"Windows\\Profiles\\guest\\Cookies", cookies);
    }
    if (options.CTIF) {
      ReadFolderValue(HKEY_CURRENT_USER, kShellFolders, L"Cache", named);
      if (named[0] != 0 && IsCleanableFolder(named))
        lstrcpyW(internetFiles, named);
      else
        StorageFolder(L"Windows\\Profiles\\guest\\Temporary Internet Files", internetFiles);
    }
  } else {
    if (options.CC) StorageFolder(L"Windows\\Cookies", cookies);
    if (options.CTIF) {
      ReadFolderValue(HKEY_LOCAL_MACHINE, kCacheContent, L"CachePath", named);
      if (named[0] != 0 && IsCleanableFolder(named))
        lstrcpyW(internetFiles, named);
      else
        StorageFolder(L"Windows\\Temporary Internet Files", internetFiles);
    }
  }
  // The fixed folders pass the same test (one that leads through a link
  // into the user's folders, or is missing, is not cleaned; one that is
  // there is counted as refused, so the result says so), and each is
  // cleaned by its canonical name, where the test found it.
  for (LPWSTR folder : {temp, cookies, internetFiles}) {
    WCHAR canonical[MAX_PATH];
    if (folder[0] != 0 && CleanableFolder(folder, canonical)) {
      lstrcpyW(folder, canonical);
    } else {
      if (folder[0] != 0 && refused != nullptr && SomethingAt(folder)) ++*refused;
      folder[0] = 0;
    }
  }
}

DWORD CSweepkitLogic::DeleteTree(LPCWSTR folder, CleanTally& tally) {
  BeforeOpening(folder);
  // The folder is opened where its name puts it now, with no link on its
  // way; from here on the walk goes by the open folders alone, so a name
  // swapped for a link while it runs leads nowhere.
  HANDLE handle = OpenFolderW(folder);
  if (handle == nullptr) {
    const DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) return 0;  // missing: nothing to do
    // A link now, or out of reach: left alone, and said so.
    ++tally.foldersRefused;
    return error;
  }
  const DWORD result = EmptyFolder(handle, tally);
  CloseHandle(handle);
  if (result == kCleanStopped) tally.stopped = true;
  return result;
}

bool CSweepkitLogic::EndAsked() {
  if (m_endAsked) return true;
  const DWORD now = GetTickCount();
  if (now - m_lastLook < kLookEveryMs) return false;
  m_lastLook = now;
  MSG msg;
  // Left in the queue: the loops above the walk take it and end.
  if (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
    m_endAsked = true;
    return true;
  }
  for (int i = 0; i < kPaintsALook && PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) {
    DispatchMessageW(&msg);
  }
  return false;
}

DWORD CSweepkitLogic::EmptyFolder(HANDLE folder, CleanTally& tally) {
  DWORD firstError = 0;
  // Entries this walk leaves, by name: each counted once and not tried
  // again. A sub-folder that keeps something is one of them, uncounted.
  std::set<std::wstring> kept;
  // Sub-folders that could not be opened, with the reason; one that still
  // cannot be removed is left for that reason.
  std::map<std::wstring, DWORD> unopened;

  // Sub-folders first, each emptied by its own walk, opened in this folder
  // without following a link and only on this folder's file system.
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileInW(folder, &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (!IsFolder(found.dwFileAttributes)) continue;
      BeforeOpening(found.cFileName);
      HANDLE sub = OpenFolderInW(folder, found.cFileName);
      if (sub == nullptr) {
        unopened[found.cFileName] = GetLastError();
        continue;
      }
      const DWORD leftBefore = tally.left;
      const DWORD result = EmptyFolder(sub, tally);
      CloseHandle(sub);
      if (result == kCleanStopped) {
        FindClose(find);
        return kCleanStopped;
      }
      if (firstError == 0) firstError = result;
      if (tally.left != leftBefore) kept.insert(found.cFileName);
    } while (!EndAsked() && FindNextFileW(find, &found));
    FindClose(find);
  }
  if (EndAsked()) return kCleanStopped;

  // Then the entries in the order the search gives them, a folder removed,
  // anything else (a link too) deleted; a search again once the list is
  // used up, until one deletes nothing (entries made during the walk go
  // too). One search per round rather than one per entry: a search reads
  // the whole folder.
  for (;;) {
    find = FindFirstFileInW(folder, &found);
    if (find == INVALID_HANDLE_VALUE) return firstError;
    bool deleted = false;
    do {
      if (kept.count(found.cFileName) != 0) continue;
      if (EndAsked()) {
        FindClose(find);
        return kCleanStopped;
      }
      const bool isFolder = IsFolder(found.dwFileAttributes);
      if (isFolder ? RemoveDirectoryInW(folder, found.cFileName) : DeleteFileInW(folder, found.cFileName)) {
        if (!isFolder) {
          tally.deleted += 1;
          tally.bytes += (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        }
        deleted = true;
        continue;
      }
      DWORD error = GetLastError();
      const auto notOpened = isFolder ? unopened.find(found.cFileName) : unopened.end();
      if (notOpened != unopened.end()) error = notOpened->second;
      kept.insert(found.cFileName);
      tally.left += 1;
      if (tally.leftError == 0) tally.leftError = error;
      if (firstError == 0) firstError = error;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    if (!deleted) return firstError;
  }
}

void CSweepkitLogic::ResultText(const CleanTally& tally, LPWSTR text, int capacity) const {
  // Formatted into room of the formatter's own bound, then cut to the text's.
  WCHAR result[1024] = {};
  WCHAR piece[1024] = {};
  // The formatter's %d takes an int: the counts and kilobytes are bounded to it.
  const int kb = static_cast<int>(std::min<ULONGLONG>(tally.bytes / 1024, 0x7FFFFFFF));
  const int files = static_cast<int>(std::min<DWORD>(tally.deleted, 0x7FFFFFFF));
  const int left = static_cast<int>(std::min<DWORD>(tally.left, 0x7FFFFFFF));
  suite::CStringHelper* format = suite::CStringHelper::GetInstance();
  if (tally.deleted == 1 && m_textOne[0] != 0) {
    format->Format(result, m_textOne, kb);
  } else if (tally.deleted > 0) {
    format->Format(result, m_textMany, files, kb);
  }
  if (tally.left > 0) {
    WCHAR reason[1024] = {};
    if (tally.leftError == ERROR_ACCESS_DENIED) {
      lstrcpynW(reason, m_textDenied, MAX_PATH);
    } else if (tally.leftError == ERROR_SHARING_VIOLATION) {
      lstrcpynW(reason, m_textInUse, MAX_PATH);
    } else {
      format->Format(reason, m_textError, static_cast<int>(tally.leftError));
    }
    if (tally.left == 1) {
      format->Format(piece, m_textLeftOne, reason);
    } else {
      format->Format(piece, m_textLeftMany, left, reason);
    }
    AppendSentence(result, 1024, piece);
  }
  if (tally.foldersRefused > 0) AppendSentence(result, 1024, m_textRefused);
  if (tally.stopped) AppendSentence(result, 1024, m_textStopped);
  // Nothing went, nothing was left and nothing stood in the way.
  if (result[0] == 0) lstrcpynW(result, m_textNone, MAX_PATH);
  lstrcpynW(text, result, capacity);
}

DWORD CSweepkitLogic::Clean(HWND parent) {
  if (m_textNone[0] == 0) LoadTexts();
  CleanTally tally;
  WCHAR folders[3][MAX_PATH];
  ChooseFolders(folders[0], folders[1], folders[2], &tally.foldersRefused);
  // The first look comes at once: a close already on its way stops the
  // clean before its first file.
  m_endAsked = false;
  m_lastLook = GetTickCount() - kLookEveryMs;
  DWORD firstError = 0;
  for (const auto& folder : folders) {
    if (folder[0] == 0 || m_endAsked) continue;
    const DWORD result = DeleteTree(folder, tally);
    if (firstError == 0 && result != kCleanStopped) firstError = result;
  }
  tally.stopped = tally.stopped || m_endAsked;
  ResultText(tally, m_lastText, MAX_PATH);
  if (parent != nullptr && m_messageTitle[0] != 0) MessageBoxW(parent, m_lastText, m_messageTitle, MB_OK);
  if (tally.stopped) return kCleanStopped;
  if (firstError != 0) return firstError;
  return tally.foldersRefused > 0 ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : 0;
}

DWORD CleanSilently() {
  CSweepkitLogic logic;
  return logic.Clean(nullptr);
}

// --- The dialog ---------------------------------------------------------------------------

CSweepkitDialog::CSweepkitDialog() = default;

void CSweepkitDialog::StampOpenTime() {
  CSweepkitLogic::StampOpenTime();
  SetMessageTitle(m_title);
  LoadTexts();
}

BOOL CSweepkitDialog::OnInitDialog(HWND hwnd) {
  SetUpToolWindow(hwnd, {kSweepkitMenuBar, true, kToolDialogFlags});
  const ToolOptions& options = GetToolHost()->Options();
  m_copy[0] = options.CT;
  m_copy[1] = options.CC;
  m_copy[2] = options.CTIF;
  m_copy[3] = options.AC;
  CheckDlgButton(hwnd, kIdCleanTemp, options.CT ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hwnd, kIdCleanCookies, options.CC ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hwnd, kIdCleanInternetFiles, options.CTIF ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hwnd, kIdAutoClean, options.AC ? BST_CHECKED : BST_UNCHECKED);
  SetFocus(GetDlgItem(hwnd, kIdCleanTemp));
  return CSweepkitLogic::OnInitDialog(hwnd);
}

void CSweepkitDialog::StoreChoices(HWND hwnd) {
  ToolOptions& options = GetToolHost()->Options();
  options.CT = IsDlgButtonChecked(hwnd, kIdCleanTemp) == BST_CHECKED ? 1 : 0;
  options.CC = IsDlgButtonChecked(hwnd, kIdCleanCookies) == BST_CHECKED ? 1 : 0;
  options.CTIF = IsDlgButtonChecked(hwnd, kIdCleanInternetFiles) == BST_CHECKED ? 1 : 0;
  suite::TellSettingsSave(hwnd, nullptr, GetToolHost()->SaveOptions());
}

void CSweepkitDialog::OnOK(HWND hwnd, int id) {
  if (id == IDCANCEL) {
    Cancel(hwnd);
    return;
  }
  StoreChoices(hwnd);
  EndDialog(hwnd, id);
}

void CSweepkitDialog::Cancel(HWND hwnd) {
  ToolOptions& options = GetToolHost()->Options();
  options.CT = m_copy[0];
  options.CC = m_copy[1];
  options.CTIF = m_copy[2];
  options.AC = m_copy[3];
  GetToolHost()->SaveOptions();
  EndDialog(hwnd, 0);
}

bool CSweepkitDialog::WindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
  if (suite::IsBackKeyUp(message, lParam)) {
    Cancel(hwnd);
    *result = TRUE;
    return true;
  }
  if (message != WM_COMMAND) return false;
  const int id = LOWORD(wParam);
  if (id == kCmdClean || id == kIdCleanCommand) {
    StoreChoices(hwnd);
    Clean(hwnd);
    EndDialog(hwnd, 1);
  } else if (id == kIdAutoClean && HIWORD(wParam) == BN_CLICKED) {
    ToolOptions& options = GetToolHost()->Options();
    options.AC = IsDlgButtonChecked(hwnd, kIdAutoClean) == BST_CHECKED ? 1 : 0;
    if (!suite::TellSettingsSave(hwnd, nullptr, GetToolHost()->SaveOptions())) {
      // Not kept: the options in force are the stored ones, and the box
      // shows them.
      CheckDlgButton(hwnd, kIdAutoClean, options.AC ? BST_CHECKED : BST_UNCHECKED);
    } else if (options.AC)
      ShowToolMessage(hwnd, 124, kStrAutoNotice, MB_ICONEXCLAMATION);
  } else {
    return false;
  }
  *result = TRUE;
  return true;
}

}  // namespace tessivo
