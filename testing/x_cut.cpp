// Stands between a program and its X server, and breaks every connection
// through it at one moment of the program's talk to the server: as a client
// sends its first request of kind CUT after one of kind AFTER (0: from its
// start; CUT 0: as a client sends its connection's setup), as when the
// server ends just then. The client is left waiting for
// an answer that never comes. On SIGTERM it breaks them at once, as a
// server ends on it; without AFTER and CUT only then: a test ends a
// program's display at a time of its own without a server of its own. It
// listens for clients on the first free display of 127.0.0.1 from :50 up
// and takes each to the server's socket SERVER_SOCKET.
//   x_cut SERVER_SOCKET [AFTER CUT]
// Prints "display 127.0.0.1:N" once it listens and "cut" as it breaks the
// connections, and then ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One client's connection and the server connection it is taken to, with
// where the reading of the client's requests stands.
struct Link {
  int client = -1;
  int server = -1;
  bool setUp = false;              // the connection's setup read
  bool bigEndian = false;          // the client's byte order
  bool armed = false;              // a request of kind AFTER seen
  std::vector<std::uint8_t> head;  // the start of the request read so far
  std::uint64_t skip = 0;          // bytes of the current request still to come
};

std::uint32_t Number(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t size, bool bigEndian) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t byte = bigEndian ? at + i : at + size - 1 - i;
    value = (value << 8) | bytes[byte];
  }
  return value;
}

std::uint64_t Padded(std::uint32_t size) { return (static_cast<std::uint64_t>(size) + 3) / 4 * 4; }

// Reads what the client sent; true when it holds the request to cut at.
bool Reaches(Link& link, const std::uint8_t* data, std::size_t size, int after, int cut) {
  std::size_t i = 0;
  while (i < size) {
    if (link.skip > 0) {
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(link.skip, size - i));
      link.skip -= take;
      i += take;
      continue;
    }
    link.head.push_back(data[i++]);
    if (!link.setUp) {
      // The setup: byte order, version, then the lengths of the
      // authorization's name and data, each padded to 4 bytes.
      if (link.head.size() < 12) continue;
      // CUT 0: as the client opens its connection, before the server has
      // answered its setup.
      if (cut == 0) return true;
      link.bigEndian = link.head[0] == 'B';
      link.skip = Padded(Number(link.head, 6, 2, link.bigEndian)) + Padded(Number(link.head, 8, 2, link.bigEndian));
      link.setUp = true;
      link.head.clear();
      continue;
    }
    if (link.head.size() < 4) continue;
    // A request's length is in 4-byte units; 0 says a 32-bit length follows
    // (a big request).
    std::uint64_t length = Number(link.head, 2, 2, link.bigEndian);
    std::uint64_t read = 4;
    if (length == 0) {
      if (link.head.size() < 8) continue;
      length = Number(link.head, 4, 4, link.bigEndian);
      read = 8;
    }
    const int kind = link.head[0];
    if (link.armed && kind == cut) return true;
    if (kind == after) link.armed = true;
    link.skip = length * 4 > read ? length * 4 - read : 0;
    link.head.clear();
  }
  return false;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

int ConnectServer(const char* path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof address.sun_path) return -1;
  std::strcpy(address.sun_path, path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void Close(Link& link) {
  ::close(link.client);
  ::close(link.server);
  link.client = link.server = -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: x_cut SERVER_SOCKET [AFTER CUT]\n");
    return 2;
  }
  const char* serverPath = argv[1];
  // Without a moment none comes: no request kind is above 255.
  const int after = argc == 4 ? std::atoi(argv[2]) : 0;
  const int cut = argc == 4 ? std::atoi(argv[3]) : 256;
  // SIGTERM is read from a descriptor the loop watches, as a request is.
  sigset_t endSignal;
  sigemptyset(&endSignal);
  sigaddset(&endSignal, SIGTERM);
  if (::sigprocmask(SIG_BLOCK, &endSignal, nullptr) != 0) return 1;
  const int ended = ::signalfd(-1, &endSignal, SFD_CLOEXEC);
  if (ended < 0) return 1;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return 1;
  int display = 50;
  for (;; ++display) {
    if (display > 500) {
      std::fprintf(stderr, "x_cut: no free display\n");
      return 1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(6000 + display));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
  }
  if (::listen(listener, 16) != 0) return 1;
  std::printf("display 127.0.0.1:%d\n", display);
  std::fflush(stdout);
  std::vector<Link> links;
  std::uint8_t buffer[65536];
  for (;;) {
    std::vector<pollfd> watched{{ended, POLLIN, 0}, {listener, POLLIN, 0}};
    for (const Link& link : links) {
      watched.push_back({link.client, POLLIN, 0});
      watched.push_back({link.server, POLLIN, 0});
    }
    if (::poll(watched.data(), watched.size(), -1) < 0) continue;
    bool reached = watched[0].revents != 0;
    if (!reached && watched[1].revents != 0) {
      Link link;
      link.client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      link.server = link.client < 0 ? -1 : ConnectServer(serverPath);
      link.armed = after == 0;
      if (link.server >= 0) {
        links.push_back(link);
      } else if (link.client >= 0) {
        ::close(link.client);
      }
      continue;  // the list of links changed
    }
    for (std::size_t i = 0; i < links.size() && !reached; ++i) {
      Link& link = links[i];
      for (const bool fromClient : {true, false}) {
        const pollfd& ready = watched[2 + 2 * i + (fromClient ? 0 : 1)];
        if (ready.revents == 0 || link.client < 0) continue;
        const ssize_t got = ::read(ready.fd, buffer, sizeof buffer);
        if (got <= 0) {
          Close(link);
          continue;
        }
        const auto size = static_cast<std::size_t>(got);
        if (fromClient && Reaches(link, buffer, size, after, cut)) {
          reached = true;
          break;
        }
        if (!WriteAll(fromClient ? link.server : link.client, buffer, size)) Close(link);
      }
    }
    if (reached) {
      // Told first: what the cut brings about comes after it.
      std::printf("cut\n");
      std::fflush(stdout);
      // The server's end: no connection is taken any more, then every one
      // there breaks at once (in this order, so a program that finds its
      // connection broken never finds the display still answering).
      ::close(listener);
      for (Link& link : links) {
        if (link.client >= 0) Close(link);
      }
      return 0;
    }
    std::erase_if(links, [](const Link& link) { return link.client < 0; });
  }
}
