// The handlers through which a signal to end (SIGTERM, SIGHUP, SIGINT)
// reaches a running program as its window's close (program.cpp).
#pragma once

namespace ce::program {

// Installs them, once: a program's start does, or the library's start in a
// program that enters the platform.
void InstallEndSignals();

}  // namespace ce::program
