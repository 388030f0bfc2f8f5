// The handlers through which a signal to end (SIGTERM, SIGHUP, SIGINT)
// reaches a running program as its window's close, and the watch that ends
// a program held where it cannot take it (program.cpp).
#pragma once

#include <chrono>

namespace ce::program {

// Installs them, once: a program's start does, or the library's start in a
// program that enters the platform.
void InstallEndSignals();

// How long the watch of a request to end (an end signal, or the window's
// close from outside found unread while the window thread is held) gives a
// window thread held where nothing of the program's ends its wait: one
// that has used no processor time, nor run, waited for a processor or the
// disk, or waited where the wait is bound to end, for `heldFor`. Held
// `quitTaken` after the request with the quit not taken, or `closeDone`
// after it with its close not ended, the process ends, saying so. A window
// thread that is not held is given all the time it takes.
struct EndWatchTimes {
  std::chrono::milliseconds quitTaken{5000};
  std::chrono::milliseconds closeDone{20000};
  std::chrono::milliseconds heldFor{1000};
};
// Sets them for the rest of the process (tests, which wait less).
void SetEndWatchTimes(const EndWatchTimes& times);

}  // namespace ce::program
