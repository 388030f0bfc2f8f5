// The plug-in library as the home screen drives it: created through its
// class factory, sized, started, persisted, painted and unloaded.
#include <gtest/gtest.h>

#include <vector>

#include "ce/homeplugin.h"
#include "ce/objidl.h"
#include "ce/testing.h"
#include "ce/windows.h"
#include "scoped_setting.h"

namespace {

// Class identifier handed to DllGetClassObject; the test requires S_OK for it, so the library must
// serve this class.
const CLSID kClsid = {0x9053E85C, 0x7F84, 0x4dbe, {0xA3, 0xB7, 0xC2, 0x0F, 0xFE, 0x6B, 0xA9, 0x0D}};

// Smallest host site the plug-in needs: it answers only IUnknown and IHomePluginEnvironment, and
// keeps every handle passed to InvalidatePlugin so the test can see which handle the bar reports.
class Environment : public IHomePluginEnvironment {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IHomePluginEnvironment)) {
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed values and nothing is freed, because the object lives on the test's stack
  // and the plug-in is released before it goes out of scope.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // The what flags are ignored; handles are appended in call order, so handles.back() is the
  // latest request.
  HRESULT InvalidatePlugin(HPLUGIN plugin, DWORD what) override {
    handles.push_back(plugin);
    (void)what;
    return S_OK;
  }
  std::vector<HPLUGIN> handles;
};

// Casts the export to the wanted function type by way of a plain function pointer; a missing
// export gives a null F, which the callers assert against.
template <typename F>
F Export(HMODULE module, const wchar_t* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddressW(module, name)));
}

// Runs every message already queued for this thread without waiting, so work the plug-in posted to
// itself happens before the next check.
void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

TEST(TessivoPlugin, StartsPersistsPaintsAndUnloads) {
  // Points the Launcher program folder at the build's folder for the length of the test, so the
  // LoadLibraryW path below resolves.
  ce::test::ScopedSetting folders{"DEVICE_PROGRAM_FOLDERS", std::string("Launcher=") + TESSIVO_FOLDER};
  // Clears earlier settings so the THR value read later can only come from this run.
  RegDeleteKeyW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\Tessivo");
  ASSERT_EQ(CoInitializeEx(nullptr, 0), S_OK);
  HMODULE library = LoadLibraryW(L"\\Program Files\\Launcher\\Tessivo.dll");
  ASSERT_NE(library, nullptr);
  auto getClassObject = Export<LPFNGETCLASSOBJECT>(library, L"DllGetClassObject");
  auto launchOptions = Export<BOOL (*)()>(library, L"LaunchTSOptions");
  ASSERT_TRUE(getClassObject && launchOptions);
  for (const wchar_t* name : {L"LaunchTSIcons", L"LaunchSweepkit", L"LaunchChimer"}) {
    EXPECT_NE(GetProcAddressW(library, name), nullptr);
  }
  // Before the first GetHeight there is no bar window, and LaunchTSOptions must return 0.
  EXPECT_EQ(launchOptions(), 0) << "no window before the first GetHeight";

  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IHomePlugin* plugin = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IHomePlugin, reinterpret_cast<void**>(&plugin)), S_OK);
  Environment environment;
  EXPECT_EQ(plugin->SetSite(&environment), S_OK);
  // 7 is the handle the host gives; the Right key check later expects InvalidatePlugin to report
  // this same 7.
  EXPECT_EQ(plugin->Initialize(7), S_OK);

  // A stream from an earlier session: its 4 bytes are kept and written
  // back, and never replace the handle the host gave.
  IPersistStream* persist = nullptr;
  ASSERT_EQ(plugin->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)), S_OK);
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  const DWORD stale = 0x1234;
  stream->Write(&stale, sizeof stale, nullptr);
  LARGE_INTEGER start = {};
  // Rewinds so Load reads the 4 bytes just written rather than the end of the stream.
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(persist->Load(stream), S_OK);

  int height = 0;
  ASSERT_EQ(plugin->GetHeight(&height), S_OK);
  EXPECT_EQ(height, 21) << "one scrolling line at 96 DPI, plus 2";
  int again = 0;
  ASSERT_EQ(plugin->GetHeight(&again), S_OK);
  // A second GetHeight must give the same height, with the window already made by the first call.
  EXPECT_EQ(again, height);
  HWND window = FindWindowW(L"TessivoWnd", L"");
  ASSERT_NE(window, nullptr);
  Pump();  // the start-up command
  DWORD saved = 0;
  DWORD size = sizeof saved;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwell\\Tessivo", 0, KEY_READ, &key), ERROR_SUCCESS);
  // THR holds the bar window handle cut to a DWORD; finding it proves the start-up command ran
  // during Pump.
  EXPECT_EQ(RegQueryValueExW(key, L"THR", nullptr, nullptr, reinterpret_cast<BYTE*>(&saved), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(saved, static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window)));
  // With the window up, LaunchTSOptions now succeeds and returns 1.
  EXPECT_EQ(launchOptions(), 1);
  // The message is posted to the bar window (taken here, as running it
  // would open the dialog).
  MSG posted;
  EXPECT_TRUE(PeekMessageW(&posted, window, 1424, 1424, PM_REMOVE));

  // Paint selected, then move right: the bar asks the host with its own
  // handle.
  HDC screen = GetDC(nullptr);
  // A memory DC with a 240 by height bitmap gives the paint event a surface the same size as its
  // rect.
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 240, height);
  SelectObject(dc, bitmap);
  PluginEvent paint = {};
  paint.kind = PE_PAINT;
  paint.paint.hdc = dc;
  paint.paint.selected = TRUE;
  paint.paint.rect = {0, 0, 240, height};
  EXPECT_EQ(plugin->OnEvent(&paint), S_OK);
  PluginEvent right = {};
  right.kind = PE_KEYDOWN;
  right.keyDown.key = VK_RIGHT;
  // Right is handled with S_OK and, as a side effect, makes the bar call InvalidatePlugin on the
  // site.
  EXPECT_EQ(plugin->OnEvent(&right), S_OK);
  ASSERT_FALSE(environment.handles.empty());
  EXPECT_EQ(environment.handles.back(), 7u);
  // The bar of one line has no row to move to: Up and Down are left to the
  // home screen.
  for (WORD vertical : {VK_UP, VK_DOWN}) {
    PluginEvent key = {};
    key.kind = PE_KEYDOWN;
    key.keyDown.key = vertical;
    // S_FALSE tells the home screen the key was not used, so it moves focus itself.
    EXPECT_EQ(plugin->OnEvent(&key), S_FALSE) << vertical;
  }

  IStream* out = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &out), S_OK);
  // Save must write the 4 bytes kept from Load, not the handle 7 or the window handle.
  EXPECT_EQ(persist->Save(out, TRUE), S_OK);
  out->Seek(start, STREAM_SEEK_SET, nullptr);
  DWORD written = 0;
  ULONG read = 0;
  out->Read(&written, sizeof written, &read);
  // Exactly 4 bytes are expected, and they must equal the stale 0x1234.
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(written, stale);
  out->Release();
  stream->Release();
  persist->Release();

  DeleteDC(dc);
  DeleteObject(bitmap);
  ReleaseDC(nullptr, screen);
  plugin->Release();
  factory->Release();
  // The window must be gone once the plug-in and factory are released, before FreeLibrary unmaps
  // the code its window procedure runs.
  EXPECT_EQ(FindWindowW(L"TessivoWnd", L""), nullptr) << "the factory takes the window down";
  EXPECT_TRUE(FreeLibrary(library));
  CoUninitialize();
}

}  // namespace
