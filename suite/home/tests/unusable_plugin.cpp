// A plug-in library that loads but cannot be used, one kind a build
// (UNUSABLE_KIND): 1 has no DllRegisterServer, 2 has no DllGetClassObject
// and a DllRegisterServer that fails, 3 makes no object of any class, 4
// has a DllRegisterServer that succeeds but registers no class.
#include "ce/objbase.h"

#define UNUSABLE_EXPORT extern "C" __attribute__((visibility("default")))

#if UNUSABLE_KIND == 4
UNUSABLE_EXPORT HRESULT DllRegisterServer() { return S_OK; }
#elif UNUSABLE_KIND != 1
UNUSABLE_EXPORT HRESULT DllRegisterServer() { return E_FAIL; }
#endif

#if UNUSABLE_KIND != 2
UNUSABLE_EXPORT HRESULT DllGetClassObject(REFCLSID, REFIID, void** object) {
  if (object != nullptr) *object = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}
#endif
