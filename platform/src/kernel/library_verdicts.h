// The refusals of library trials kept across starts, in the device's
// runtime folder ("library-verdicts"), so a library that crashes or holds
// up its trial costs one trial, not one a start, for as long as it stays
// the same file. Each refusal is kept under a key naming the library's file
// and the platform that tried it (see library_trial.cpp); the table is
// shared by the device's programs, changed under a file lock and replaced
// whole (a new file renamed into place). It keeps the latest refusals only.
#pragma once

#include <optional>
#include <string>

#include "kernel/library_trial.h"

namespace ce::kernel {

std::optional<LibraryVerdict> KeptLibraryVerdict(const std::string& key);
// Keeps a refusal under `key` (tabs and line ends in it become spaces);
// false when the table could not be written.
bool KeepLibraryVerdict(const std::string& key, const LibraryVerdict& verdict);

}  // namespace ce::kernel
