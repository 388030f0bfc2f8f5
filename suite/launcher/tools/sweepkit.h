// Sweepkit: empties the temporary folder, the browser's cookies and its
// temporary internet files, from its dialog or silently every hour. Only
// those folders are ever touched: a folder named by the registry is taken
// only when, compared by its canonical path (separators, "." and "..",
// letter case and links resolved by the device), it is one of those
// folders or lies below one, and holds or lies in none of the system's or
// the user's folders; else the fixed folder is cleaned. The cleanable
// folders stand where their names put them: one that is itself a link (to
// a storage card, say) leads elsewhere and is not cleaned. Below them every
// entry that is not a folder goes, a link as itself (never what it leads
// to); an entry that cannot go is left and the walk goes on with the rest.
// The result text counts what went and says what was left and why.
#pragma once

#include "common/dialog_window.h"
#include "tool_logic.h"

namespace suite {
class IssUtility;
}

namespace tessivo {

// Controls and commands of the dialog.
inline constexpr int kIdCleanTemp = 1013;
inline constexpr int kIdCleanCookies = 1014;
inline constexpr int kIdCleanInternetFiles = 1015;
inline constexpr int kIdCleanCommand = 1016;
inline constexpr int kIdAutoClean = 1017;
inline constexpr int kCmdClean = 40033;
// A walk stopped because the program is asked to end (the device's
// ERROR_CANCELLED).
inline constexpr DWORD kCleanStopped = 1223;

// What a clean did: the files (links among them) deleted and their bytes;
// the entries it could not delete and why the first of them could not (a
// folder that holds one of them is not counted again); the folders to
// clean it left alone, each a link or leading out of the cleanable folders;
// and whether it stopped because the program was asked to end.
struct CleanTally {
  DWORD deleted = 0;
  ULONGLONG bytes = 0;
  DWORD left = 0;
  DWORD leftError = 0;
  DWORD foldersRefused = 0;
  bool stopped = false;
};

class CSweepkitLogic : public CToolLogic {
 public:
  // messageTitle: the caption of the result box (empty: none is shown).
  explicit CSweepkitLogic(LPCWSTR messageTitle = nullptr);

  // Strings 127 to 129 and 170 to 176, the result texts.
  void LoadTexts() override;
  void OnPaint(HDC dc, HWND hwnd) override;

  // Cleans the folders the settings choose. With a parent and a message
  // title, the result text shows in a message box. Returns 0 when every
  // chosen folder was emptied; kCleanStopped when the program was asked to
  // end; else the error of the first entry left, or ERROR_ACCESS_DENIED
  // when only a folder to clean was left alone.
  DWORD Clean(HWND parent);
  // Deletes everything below folder (which stays), adding to the tally.
  // An entry that cannot be deleted is left and counted, and the walk goes
  // on with the rest. Returns 0 when the folder is emptied or missing; the
  // error of the first entry left, or the folder's own when it cannot be
  // opened; kCleanStopped when the program was asked to end meanwhile (the
  // walk stops between two entries, and the quit stays in the thread's
  // queue for its loops to take).
  // A link is never entered, and deleted itself: the folder is opened with
  // no link on its way and walked through the open folders, never by a path
  // looked up again, and never onto another file system.
  DWORD DeleteTree(LPCWSTR folder, CleanTally& tally);
  // The result text for a tally: string 127 when nothing was there, 128 or
  // 129 for what was deleted, followed by what was left and why.
  void ResultText(const CleanTally& tally, LPWSTR text, int capacity) const;
  // The folders Clean empties now, as it chooses them (empty when a
  // setting is off or no safe folder exists). `refused` (when given) counts
  // the chosen folders that exist but are not cleaned: a link, or a folder
  // leading out of the cleanable folders.
  void ChooseFolders(LPWSTR temp, LPWSTR cookies, LPWSTR internetFiles, DWORD* refused = nullptr) const;
  // Whether folder may be emptied: an existing folder that is one of the
  // cleanable folders or lies below one, on the device's own store, holding
  // none of the system's folders, in or over none of the user's or the
  // programs' folders, all compared by canonical path. Its canonical path
  // goes into `canonical` (MAX_PATH characters) when given.
  static bool CleanableFolder(LPCWSTR folder, LPWSTR canonical);
  static bool IsCleanableFolder(LPCWSTR folder);

  LPCWSTR LastResultText() const { return m_lastText; }

 protected:
  void SetMessageTitle(LPCWSTR title);
  // Called before the walk opens a folder: a cleanable folder by its path,
  // a sub-folder by its name. Nothing by default; tests change the folders
  // here to show a walk is not led astray.
  virtual void BeforeOpening(LPCWSTR /*folder*/) {}

  suite::IssUtility* m_utility;
  WCHAR m_messageTitle[64] = {};
  WCHAR m_textNone[MAX_PATH] = {};
  WCHAR m_textOne[MAX_PATH] = {};
  WCHAR m_textMany[MAX_PATH] = {};
  WCHAR m_textLeftOne[MAX_PATH] = {};   // "1 file could not be deleted (%s)."
  WCHAR m_textLeftMany[MAX_PATH] = {};  // "%d files could not be deleted (%s)."
  WCHAR m_textRefused[MAX_PATH] = {};
  WCHAR m_textStopped[MAX_PATH] = {};
  WCHAR m_textDenied[MAX_PATH] = {};  // the reasons
  WCHAR m_textInUse[MAX_PATH] = {};
  WCHAR m_textError[MAX_PATH] = {};  // "error %d"
  WCHAR m_lastText[MAX_PATH] = {};

 private:
  // Empties the open folder as DeleteTree does.
  DWORD EmptyFolder(HANDLE folder, CleanTally& tally);
  // Between two entries of a walk, on the window thread it runs on: whether
  // the program is asked to end. Every few milliseconds the thread's queue
  // is looked at, which takes the device's input too, so a close or an end
  // signal that came meanwhile reaches the program; paints are done, so the
  // dialog and the home screen stay drawn; keys and taps wait, in order,
  // for the clean's end.
  bool EndAsked();

  DWORD m_lastLook = 0;
  bool m_endAsked = false;
};

class CSweepkitDialog : public suite::CDialogWindow<CSweepkitLogic, CSweepkitDialog> {
 public:
  CSweepkitDialog();
  UINT TemplateId() const { return 501; }
  void StampOpenTime() override;
  BOOL OnInitDialog(HWND hwnd) override;
  // IDOK and the menu bar's "Cancel" (40028) keep the choices; IDCANCEL
  // puts the copy back.
  void OnOK(HWND hwnd, int id) override;

 protected:
  bool WindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;
  void Cancel(HWND hwnd) override;

 private:
  // The three folder check boxes into the settings, which are written.
  void StoreChoices(HWND hwnd);

  DWORD m_copy[4] = {};  // CT, CC, CTIF, AC at opening
};

// The bar's hourly clean: the chosen folders, without a message.
DWORD CleanSilently();

}  // namespace tessivo
