// Makes the calling thread meet the host's file permissions while the
// object lives, root included: root reads and searches every file through
// two capabilities (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), which this
// takes out of the thread's effective set and puts back after, so a file
// without read permission cannot be read. A thread of another user meets
// the permissions anyway, and nothing changes for it.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ce::test {

class FilePermissionsKept {
 public:
  FilePermissionsKept() {
    if (!Get()) return;
    kept_ = data_[0].effective & kOverrides;
    data_[0].effective &= ~kOverrides;
    Set();
  }
  ~FilePermissionsKept() {
    if (kept_ == 0 || !Get()) return;
    data_[0].effective |= kept_;
    Set();
  }
  FilePermissionsKept(const FilePermissionsKept&) = delete;
  FilePermissionsKept& operator=(const FilePermissionsKept&) = delete;

 private:
  static constexpr __u32 kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

  // The calling thread's sets (pid 0).
  bool Get() {
    header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header_, data_) == 0;
  }
  void Set() { ::syscall(SYS_capset, &header_, data_); }

  __user_cap_header_struct header_{};
  __user_cap_data_struct data_[_LINUX_CAPABILITY_U32S_3] = {};
  __u32 kept_ = 0;
};

}  // namespace ce::test
