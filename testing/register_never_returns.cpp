// A home screen plug-in whose registration never returns: its
// DllRegisterServer waits for good, as one waiting for something that never
// comes does.
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) int DllRegisterServer() {
  for (;;) ::pause();
}
