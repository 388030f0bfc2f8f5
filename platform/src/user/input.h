// The window layer's side of the back ends' input: neutral pen, key, text
// and quit events become the device's window messages here, and nowhere
// else. They may arrive on any thread; each message is posted to the queue
// of the thread that owns its window.
#pragma once

#include <cstdint>
#include <string_view>

#include "backend/input.h"

namespace ce::user {

enum class PenAction { Down, Move, Up };

// Screen coordinates in device pixels. The pen goes to the capture window,
// else to the window under it; a pen-down on another top-level window
// activates that window first.
void DeliverPen(PenAction action, int x, int y);
// A device key (a VK_ code) going down or up, to the focus window, else the
// active one. A key typed into this program's own desktop window
// (`ownWindow`) is this program's even while another program's window is
// in front of the device: the person chose this window.
void DeliverKey(int virtualKey, bool down, bool ownWindow = false);
// Lets another part of the platform take keys it owns (the shell bar's
// soft keys) from the window they would go to: the redirect gets that
// window and the key, and names the window to give the key instead, or
// null. It runs on the thread that delivers input, with no lock held.
using KeyRedirect = HWND (*)(HWND target, int virtualKey);
void SetKeyRedirect(KeyRedirect redirect);
// Characters typed as such (not as keys): one WM_CHAR each.
void DeliverText(std::wstring_view text);
// Keys and text go to another program while its window is in front of the
// device (user/ipc.h); these deliver them in this program whatever is in
// front, as that program does with what it is handed.
void DeliverKeyHere(int virtualKey, bool down);
void DeliverTextHere(std::wstring_view text);
// The user asks the program to end: WM_CLOSE to its active (else first)
// shown top-level window, or WM_QUIT to its main thread when it shows none
// (its hidden windows are never asked).
// While a modal loop runs on the input thread (a message loop inside a
// window procedure), the loops are first unwound with WM_QUIT, each passing
// it on; back in the outermost loop the quit is taken back and the close is
// asked for then.
// `unattended`: nobody can answer (EndingUnattended below stays true from
// then on).
void DeliverQuit(bool unattended = false);
// Whether the program is being ended where no person can answer: once an
// unattended request to end came, for the rest of the program's life.
bool EndingUnattended();
// A new run of the platform's entry in the same process (tests): an
// unattended end of an earlier run's is not this one's.
void ForgetEndingUnattended();
// The close DeliverQuit asks for.
void AskToClose();
// Whether modal loops are unwinding after a request to end.
bool Unwinding();
// Whether the program was asked to end and has not yet been told: modal
// loops are unwinding, the close asked of its window is still on the way
// there, or the WM_QUIT sent for want of a window is still in the input
// thread's queue. A message box opened meanwhile goes at once, as if
// cancelled, as one that was open when the request came.
bool AskedToEnd();
// The window's WM_CLOSE is being handled: the request to end has reached
// the program, which does with it what it does.
void NoteCloseDelivered(HWND hwnd);
// The close asked of the window is about to be handed over inside a modal
// loop that opened after the request (a popup or dialog opened on the way):
// that loop would take the close as its own and run on. The loops unwind
// instead, as for a request that comes while they run, and the close is
// asked for again from the outermost loop. True when it was so.
bool UnwindForClose(HWND hwnd);
// A message box on the input thread reads the back end's keys itself: it
// notes each key it takes, so that the key's repeats and its release reach
// no window (a key that went down before the box came is up for its window
// once the box took its release).
void NoteKeyTaken(int virtualKey, bool down);
// Waits until `input` may have an event for a loop that reads it itself (a
// message box). On the input thread this is a wait of the platform's own, so
// a program whose box waits for an answer counts as waiting (the virtual
// clock moves and a script settles); the back end's host events and injected
// events end it.
void WaitForInput(backend::InputSource& input);

// The back end's input is taken on one thread, the input thread: the
// program's main thread (set by the program entry), else the first thread
// that makes a top-level window. It also receives WM_QUIT when a program
// without windows is asked to end.
void SetInputThread(DWORD threadId);
// Makes the calling thread the input thread unless there is one.
void EnsureInputThread();
// Whether the calling thread is the input thread.
bool IsInputThread();
// Whether the program has an input thread.
bool HasInputThread();
// Gives up the input thread when it has ended.
void ForgetInputThread(DWORD threadId);
// On the input thread (the queue's retrieval hook calls it): turns the back
// end's pending events into window messages. Elsewhere it does nothing.
void PollInput();
// Makes the input thread look at its queue, and so at the input, again. On
// the host's clock it also looks every few milliseconds by itself.
void WakeInputThread();

// Whether the program has handled what it was given, for a script that
// waits for it (program/script.h, "settle"). While someone watches
// (IdleWatch), the input thread's looks at its input and its queue are
// numbered; a look that finds nothing to do (every message handled, every
// window drawn, its timers not yet due), or a message box's look that finds
// no key or pen for it, is an idle look. Unwatched, looks are neither
// counted nor noted, so a program nobody scripts spends nothing on them.
class IdleWatch {
 public:
  IdleWatch();
  ~IdleWatch();
  IdleWatch(const IdleWatch&) = delete;
  IdleWatch& operator=(const IdleWatch&) = delete;
};
// The number of the input thread's latest watched look (0 before its
// first).
std::uint64_t InputLooks();
// Whether a look numbered after `look` was an idle one.
bool IdleAfter(std::uint64_t look);
// A look begins on the calling thread: its number, or 0 when the thread is
// not the input thread or nobody watches.
std::uint64_t BeginLook();
// On the input thread, after its look `look` took the input and ran the
// tasks other threads left: notes the look idle when the queue holds
// nothing (the retrieval hook calls it).
void NoteLookAtQueue(std::uint64_t look);
// The look found nothing to do (a message box waiting for the person).
void NoteIdleLook(std::uint64_t look);

// One neutral event as window messages.
void DeliverEvent(const backend::InputEvent& event);
// Gives an event to the back end's input queue as a user would (the
// headless queue; other back ends take no events from the program side, so
// it is delivered at once), and wakes the input thread.
void FeedInput(const backend::InputEvent& event);

// The input method's side: the text last delivered to a window is its
// input context's result string (imm.cpp).
void NoteCommittedText(HWND hwnd, std::wstring_view text);

}  // namespace ce::user
