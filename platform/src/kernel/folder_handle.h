// An open folder for the handle calls that reach entries relative to it
// (OpenFolderInW, FindFirstFileInW, DeleteFileInW, RemoveDirectoryInW).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "ce/minwindef.h"
#include "kernel/handles.h"

namespace ce::kernel::fs {

class FolderObject : public KernelObject {
 public:
  FolderObject(int fd, dev_t device, int volume, bool atRoot)
      : KernelObject(HandleKind::Folder), fd(fd), device(device), volume(volume), atRoot(atRoot) {}
  ~FolderObject() override;

  const int fd;
  const dev_t device;  // the host file system of the first folder opened
  const int volume;
  const bool atRoot;  // the device root, whose hidden entries never show
};

// The folder behind a handle, or null with ERROR_INVALID_HANDLE set.
std::shared_ptr<FolderObject> LookupFolder(HANDLE folder);

// The host name of `name`, one component of a folder: false for a null or
// empty name, "." and "..", a separator, or a name too long.
bool EntryName(LPCWSTR name, std::string& hostName);

}  // namespace ce::kernel::fs
