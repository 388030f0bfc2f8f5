/*
 * Implements each platform thread's message queue and the post, peek, get and quit calls on it.
 * Every queue operation runs under the scheduler lock. A retrieval runs the window layer's hook
 * first, outside that lock, and then takes the first match from posted messages, the quit request,
 * and then the sources. When nothing matches, GetMessageW waits on the queue as a scheduler
 * waitable, with the time-out cut to the sources' next due moment, and then loops to look again.
 */
#include "kernel/message_queue.h"

#include <algorithm>
#include <atomic>

#include "ce/winbase.h"
#include "kernel/not_implemented.h"

namespace ce::kernel {
namespace {

std::atomic<RetrievalHook> g_retrievalHook{nullptr};

HWND const kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

void RunRetrievalHook() {
  if (RetrievalHook hook = g_retrievalHook.load()) hook();
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg{};
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  // Only the clock's low 32 bits are kept, so the stamp wraps every 2^32 ms, about 49.7 days.
  msg.time = static_cast<DWORD>(ClockNowMsLocked() & 0xFFFFFFFFu);
  return msg;
}

}  // namespace

bool MessageFilter::MatchesRange(UINT message) const {
  // A 0–0 range matches every number; otherwise both bounds are included, so min 5 and max 5 match
  // 5 only, and a min above max matches nothing.
  if (min == 0 && max == 0) return true;
  return message >= min && message <= max;
}

bool MessageFilter::Matches(const MSG& msg) const {
  if (!MatchesRange(msg.message)) return false;
  if (hwnd == nullptr) return true;
  if (hwnd == kThreadMessagesOnly) return msg.hwnd == nullptr;
  return msg.hwnd == hwnd;
}

// Signalled by a pending wake or a ready message for the owner's wait filter. The look passes
// remove false, so the message is still there for the retrieval after the wait.
bool MessageQueue::IsSignaledFor(ThreadRecord&) {
  if (wakeRequested_) return true;
  MSG ignored;
  return TakeLocked(waitFilter_, false, &ignored);
}

// Acquiring clears only the wake request; messages stay until retrieved, so the next wait needs a
// new wake or a matching message.
void MessageQueue::Acquire(ThreadRecord&) { wakeRequested_ = false; }

bool MessageQueue::PostLocked(const MSG& msg) {
  if (closed_) return false;
  posted_.push_back(msg);
  SignalLocked(*this);
  return true;
}

void MessageQueue::PostQuitLocked(int exitCode) {
  if (closed_) return;
  quitPending_ = true;
  quitCode_ = exitCode;
  SignalLocked(*this);
}

bool MessageQueue::WithdrawQuitLocked() {
  const bool was = quitPending_;
  quitPending_ = false;
  return was;
}

bool MessageQueue::HoldsLocked(UINT message) const {
  if (message == WM_QUIT && quitPending_) return true;
  return std::any_of(posted_.begin(), posted_.end(), [message](const MSG& m) { return m.message == message; });
}

bool MessageQueue::TakeLocked(const MessageFilter& filter, bool remove, MSG* out) {
  const auto posted = std::find_if(posted_.begin(), posted_.end(), [&](const MSG& m) { return filter.Matches(m); });
  if (posted != posted_.end()) {
    *out = *posted;
    if (remove) posted_.erase(posted);
    return true;
  }
  // The quit request comes only after no posted message matches, and only its range is tested: a
  // filter naming a window still receives it.
  if (quitPending_ && filter.MatchesRange(WM_QUIT)) {
    *out = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0);
    if (remove) quitPending_ = false;
    return true;
  }
  for (const auto& source : sources_) {
    if (source->TakeLocked(filter, remove, out)) return true;
  }
  return false;
}

std::optional<std::uint64_t> MessageQueue::NextDueLocked(const MessageFilter& filter) const {
  std::optional<std::uint64_t> earliest;
  for (const auto& source : sources_) {
    const auto due = source->NextDueLocked(filter);
    if (due && (!earliest || *due < *earliest)) earliest = due;
  }
  return earliest;
}

void MessageQueue::AddSourceLocked(std::shared_ptr<Source> source) {
  if (source) sources_.push_back(std::move(source));
}

void MessageQueue::RemoveSourceLocked(const Source* source) {
  sources_.erase(std::remove_if(sources_.begin(), sources_.end(), [&](const auto& s) { return s.get() == source; }),
                 sources_.end());
}

void MessageQueue::WakeLocked() {
  wakeRequested_ = true;
  SignalLocked(*this);
}

// Posted messages and the quit request are dropped while sources_ stays; from now on PostLocked
// returns false and PostQuitLocked does nothing.
void MessageQueue::CloseLocked() {
  closed_ = true;
  posted_.clear();
  quitPending_ = false;
  // The sources go with the queue, outside the scheduler lock.
}

void SetRetrievalHook(RetrievalHook hook) { g_retrievalHook.store(hook); }

DWORD WaitForMessageLocked(std::unique_lock<std::mutex>& lock, ThreadRecord& self, const MessageFilter& filter,
                           DWORD timeoutMs) {
  MessageQueue& queue = *self.queue;
  queue.SetWaitFilterLocked(filter);
  DWORD timeout = timeoutMs;
  if (const auto due = queue.NextDueLocked(filter)) {
    const std::uint64_t now = ClockNowMsLocked();
    if (*due <= now) return WAIT_OBJECT_0;
    // Below INFINITE, whatever the distance.
    const std::uint64_t left = std::min<std::uint64_t>(*due - now, INFINITE - 1);
    if (timeout == INFINITE || left < timeout) timeout = static_cast<DWORD>(left);
  }
  Waitable* object = &queue;
  return WaitLocked(lock, self, &object, 1, false, timeout);
}

}  // namespace ce::kernel

using ce::kernel::MessageFilter;

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ce::kernel::ThreadRecord> thread;  // released after the lock
  auto lock = ce::kernel::LockScheduler();
  thread = ce::kernel::FindThreadLocked(threadId);
  if (!thread || thread->ended || !thread->queue || thread->queue->closedLocked()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  thread->queue->PostLocked(ce::kernel::MakeMessage(nullptr, message, wParam, lParam));
  return TRUE;
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  ce::kernel::ThreadRecord& self = ce::kernel::CurrentThread();
  const MessageFilter filter{hwnd, filterMin, filterMax};
  for (;;) {
    ce::kernel::RunRetrievalHook();
    auto lock = ce::kernel::LockScheduler();
    if (self.queue->TakeLocked(filter, true, msg)) return msg->message == WM_QUIT ? 0 : 1;
    // The answer is not checked: the loop looks again after any wake or time-out, and the lock
    // ends with the iteration, so the hook runs outside it.
    ce::kernel::WaitForMessageLocked(lock, self, filter, INFINITE);
  }
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMessage) {
  // Flags other than PM_REMOVE and PM_NOYIELD are reported as unsupported and nothing is taken;
  // PM_NOYIELD changes nothing here.
  if (removeMessage & ~(PM_REMOVE | PM_NOYIELD)) {
    ce::kernel::NotImplemented("PeekMessageW(flags)");
    return FALSE;
  }
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ce::kernel::ThreadRecord& self = ce::kernel::CurrentThread();
  ce::kernel::RunRetrievalHook();
  auto lock = ce::kernel::LockScheduler();
  return self.queue->TakeLocked(MessageFilter{hwnd, filterMin, filterMax}, (removeMessage & PM_REMOVE) != 0, msg)
             ? TRUE
             : FALSE;
}

void PostQuitMessage(int exitCode) {
  ce::kernel::ThreadRecord& self = ce::kernel::CurrentThread();
  auto lock = ce::kernel::LockScheduler();
  // This sets a request rather than posting WM_QUIT, so it is retrieved after the posted messages;
  // a second call only replaces the exit code.
  self.queue->PostQuitLocked(exitCode);
}
