// The work files of moves and copies in progress (".ce-partial-<pid>-<n>",
// made beside their target and renamed into place when whole). A process
// killed before the rename leaves its work file behind, hidden from every
// listing: each folder one is made in is noted in the device's runtime
// folder, and a program's start removes there what processes no longer
// running left.
#pragma once

#include <string>

namespace ce::kernel::fs {

// A new work file's host name in `folder`, the folder noted.
std::string NewWorkFile(const std::string& folder);

// Removes the work files of processes no longer running from the noted
// folders, and forgets the folders where none is left.
void RemoveLeftoverWorkFiles();

}  // namespace ce::kernel::fs
