// A Unix socket at a host path of any length. The host takes at most 108
// bytes of a socket's path, which a long TMPDIR passes: the path is given
// through its folder, opened ("/proc/self/fd/N/NAME"), which always fits.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace ce::test {

namespace unix_socket_detail {

// Binds (bind) or connects (!bind) fd to the socket at path.
inline bool Reach(int fd, const std::string& path, bool bind) {
  const std::filesystem::path place(path);
  const int folder = ::open(place.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  const std::string shortPath = "/proc/self/fd/" + std::to_string(folder) + "/" + place.filename().string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  bool done = false;
  if (shortPath.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, shortPath.c_str(), shortPath.size() + 1);
    const auto* raw = reinterpret_cast<const sockaddr*>(&address);
    done = (bind ? ::bind(fd, raw, sizeof address) : ::connect(fd, raw, sizeof address)) == 0;
  }
  ::close(folder);
  return done;
}

inline int Made(int fd, bool ok) {
  if (ok) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

}  // namespace unix_socket_detail

// A new stream socket bound at path (its entry made there), or -1.
inline int BindSocketAt(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return unix_socket_detail::Made(fd, fd >= 0 && unix_socket_detail::Reach(fd, path, true));
}

// A new stream socket connected to the one listening at path, or -1.
inline int ConnectSocketAt(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return unix_socket_detail::Made(fd, fd >= 0 && unix_socket_detail::Reach(fd, path, false));
}

}  // namespace ce::test
