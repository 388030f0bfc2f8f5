// The trial of a library, run by the platform in a process of its own
// before a program maps the library itself: the host's loader trusts the
// file it maps, and a damaged one (a segment cut short is a bus error as it
// is touched, a relocation out of place a segmentation fault) would end the
// program at every start. Here only this process ends.
//
//   ce-library-trial LIBRARY [PLATFORM]
//
// PLATFORM is the platform library the program has loaded: it is loaded
// first, so LIBRARY binds to it as it would in the program (and finds it by
// its name wherever LIBRARY lies). LIBRARY is then loaded with every symbol
// bound at once. The loader's reason for a refusal is written to descriptor
// 3. Exit status: 0 loaded, 1 refused, 2 wrong use. Nothing else is run:
// the process ends at once, without the exit handlers of what it loaded.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace {

[[noreturn]] void Refuse(const char* what) {
  const char* why = ::dlerror();
  for (const char* part : {what, why != nullptr ? why : "refused"}) {
    for (std::size_t left = std::strlen(part); left > 0;) {
      const ssize_t n = ::write(3, part, left);
      if (n <= 0) break;
      part += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  ::_exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return 2;
  if (argc == 3 && ::dlopen(argv[2], RTLD_NOW | RTLD_GLOBAL) == nullptr) Refuse("the platform library: ");
  if (::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL) == nullptr) Refuse("");
  ::_exit(0);
}
