// A component library with the test classes of test_plugin.h.
#include "test_plugin.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "ce/kernel/sync.h"
#include "ce/objidl.h"
#include "ce/winbase.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"

// Exports with C linkage and default visibility, so the host and the tests can look them up by
// these plain names.
#define TESTPLUG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Fixed traits of one class; a class's position in kClasses is the index shared by g_records,
// g_heights and g_live.
struct ClassInfo {
  const GUID* clsid;
  int height;
  BOOL selectable;
  COLORREF color;
};

// The order here fixes each class's index; IndexOf maps a CLSID back to it.
constexpr ClassInfo kClasses[] = {
    {&CLSID_TestRed, 30, TRUE, RGB(255, 0, 0)},       {&CLSID_TestGreen, 50, TRUE, RGB(0, 255, 0)},
    {&CLSID_TestBlue, 20, FALSE, RGB(0, 0, 255)},     {&CLSID_TestFailInit, 20, TRUE, RGB(0, 0, 0)},
    {&CLSID_TestThrower, 20, TRUE, RGB(255, 255, 0)}, {&CLSID_TestCloser, 20, TRUE, RGB(255, 0, 255)},
};
constexpr int kClassCount = sizeof kClasses / sizeof kClasses[0];

// g_lock guards g_records, g_heights and g_live, which both host calls and the test exports on
// other threads touch; the two counters are atomic instead.
std::mutex g_lock;
TestPlugRecord g_records[kClassCount] = {};
int g_heights[kClassCount] = {};
class Plugin;
// The most recently constructed object of each class; cleared only when that same object is
// destroyed.
Plugin* g_live[kClassCount] = {};
// Live objects and server locks; DllCanUnloadNow answers S_OK only when both are zero.
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

// Linear search over kClasses; -1 for an unknown CLSID.
int IndexOf(REFCLSID clsid) {
  for (int i = 0; i < kClassCount; ++i) {
    if (IsEqualCLSID(clsid, *kClasses[i].clsid)) return i;
  }
  return -1;
}

class Plugin final : public IHomePlugin, public IPersistStream {
 public:
  // Starts with one reference, owned by the creator, and resets the class's height to its default,
  // so a height set earlier through TestPlugRequest does not survive a new object.
  explicit Plugin(int index) : m_index(index) {
    ++g_objects;
    std::lock_guard guard(g_lock);
    ++g_records[m_index].live;
    g_live[m_index] = this;
    g_heights[m_index] = kClasses[m_index].height;
  }

  // IUnknown, IObjectWithSite and IHomePlugin all answer with the IHomePlugin base pointer, the
  // persistence interfaces with the IPersistStream base; each success adds a reference.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IObjectWithSite) || IsEqualIID(iid, IID_IHomePlugin)) {
      *object = static_cast<IHomePlugin*>(this);
    } else if (IsEqualIID(iid, IID_IPersist) || IsEqualIID(iid, IID_IPersistStream)) {
      *object = static_cast<IPersistStream*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_count; }
  // Uses the decremented value it computed, so nothing reads the object after delete.
  ULONG Release() override {
    const ULONG left = --m_count;
    if (left == 0) delete this;
    return left;
  }

  // Releases any earlier environment before taking the new one; a null site only detaches.
  // m_siteLock keeps Request on a worker thread from using a pointer released here.
  HRESULT SetSite(IUnknown* site) override {
    std::lock_guard guard(m_siteLock);
    if (m_environment) m_environment->Release();
    m_environment = nullptr;
    if (site == nullptr) return S_OK;
    return site->QueryInterface(IID_IHomePluginEnvironment, reinterpret_cast<void**>(&m_environment));
  }
  HRESULT GetSite(REFIID iid, void** site) override {
    if (!m_environment) return E_FAIL;
    return m_environment->QueryInterface(iid, site);
  }
  // The failing class returns before storing the handle, so its record's handle stays as reset.
  HRESULT Initialize(HPLUGIN plugin) override {
    if (IsEqualCLSID(*kClasses[m_index].clsid, CLSID_TestFailInit)) return E_FAIL;
    m_handle = plugin;
    std::lock_guard guard(g_lock);
    g_records[m_index].handle = plugin;
    return S_OK;
  }
  // Read under g_lock because TestPlugRequest changes the height from another thread.
  HRESULT GetHeight(int* height) override {
    std::lock_guard guard(g_lock);
    *height = g_heights[m_index];
    return S_OK;
  }
  HRESULT GetSelectability(BOOL* selectable) override {
    *selectable = kClasses[m_index].selectable;
    return S_OK;
  }
  HRESULT OnEvent(PluginEvent* event) override {
    // A null event or an unknown kind is neither counted nor handled.
    if (event == nullptr || event->kind > PE_DATACHANGE) return S_OK;
    {
      std::lock_guard guard(g_lock);
      TestPlugRecord& record = g_records[m_index];
      ++record.events[event->kind];
      if (event->kind == PE_KEYDOWN) record.lastKey = event->keyDown.key;
      if (event->kind == PE_ACTION) record.lastAction = event->action;
      if (event->kind == PE_PAINT) {
        record.lastSelected = event->paint.selected;
        record.lastRect = event->paint.rect;
      }
    }
    // The count and the action record above are stored before this throw, so the tests can see
    // that the action arrived.
    if (event->kind == PE_ACTION && IsEqualCLSID(*kClasses[m_index].clsid, CLSID_TestThrower)) {
      throw std::runtime_error("the test plug-in fails on purpose");
    }
    if (event->kind == PE_ACTION && IsEqualCLSID(*kClasses[m_index].clsid, CLSID_TestCloser)) {
      // Closes the desktop window, then pumps messages until it is gone or GetMessageW returns 0
      // or -1.
      const HWND home = GetDesktopWindow();
      PostMessageW(home, WM_CLOSE, 0, 0);
      MSG msg{};
      while (IsWindow(home) && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    }
    if (event->kind == PE_PAINT) {
      RECT area = event->paint.rect;
      // The unselectable class paints 10 pixels past every side: a rect of (0,0,100,20) becomes
      // (-10,-10,110,30).
      if (!kClasses[m_index].selectable) {
        area.left -= 10;
        area.top -= 10;
        area.right += 10;
        area.bottom += 10;
      }
      HBRUSH brush = CreateSolidBrush(kClasses[m_index].color);
      FillRect(event->paint.hdc, &area, brush);
      DeleteObject(brush);
    }
    if (event->kind == PE_KEYDOWN && (event->keyDown.key == VK_UP || event->keyDown.key == VK_DOWN)) {
      // The red plug-in has two rows of its own and walks them; past its
      // first or last row, and on the others, the key is left to the host.
      const int rows = IsEqualCLSID(*kClasses[m_index].clsid, CLSID_TestRed) ? 2 : 1;
      std::lock_guard guard(g_lock);
      int& row = g_records[m_index].row;
      // The red class at row 1 on VK_DOWN gets next 2, not below 2, so it answers S_FALSE and
      // keeps row 1; VK_UP moves it to row 0.
      const int next = row + (event->keyDown.key == VK_DOWN ? 1 : -1);
      if (next < 0 || next >= rows) return S_FALSE;
      row = next;
    }
    return S_OK;
  }

  HRESULT GetClassID(CLSID* classId) override {
    *classId = *kClasses[m_index].clsid;
    return S_OK;
  }
  // Always reports changes, so a host that checks this always saves.
  HRESULT IsDirty() override { return S_OK; }
  HRESULT Load(IStream* stream) override {
    DWORD value = 0;
    ULONG read = 0;
    stream->Read(&value, sizeof value, &read);
    std::lock_guard guard(g_lock);
    // The number of bytes read decides, not Read's result: fewer than four bytes records 0.
    g_records[m_index].loadedValue = read == sizeof value ? value : 0;
    return S_OK;
  }
  HRESULT Save(IStream* stream, BOOL) override {
    DWORD value = 0;
    {
      std::lock_guard guard(g_lock);
      // The first save writes 0x1001 and the second 0x1002, so a later Load shows which save it
      // read back.
      value = 0x1000 + static_cast<DWORD>(++g_records[m_index].saves);
    }
    return stream->Write(&value, sizeof value, nullptr);
  }
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
    // The size of the one DWORD that Save writes.
    size->QuadPart = 4;
    return S_OK;
  }

  // Called on TestPlugRequest's worker thread; does nothing until a site is set.
  void Request(DWORD what) {
    std::lock_guard guard(m_siteLock);
    if (m_environment) m_environment->InvalidatePlugin(m_handle, what);
  }

 private:
  // Private, so only Release deletes; updates the record and g_live under g_lock.
  ~Plugin() {
    if (m_environment) m_environment->Release();
    std::lock_guard guard(g_lock);
    --g_records[m_index].live;
    if (g_live[m_index] == this) g_live[m_index] = nullptr;
    --g_objects;
  }

  int m_index;
  std::atomic<ULONG> m_count{1};
  std::mutex m_siteLock;
  IHomePluginEnvironment* m_environment = nullptr;
  HPLUGIN m_handle = 0;
};

class Factory final : public IClassFactory {
 public:
  explicit Factory(int index) : m_index(index) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_count; }
  ULONG Release() override {
    const ULONG left = --m_count;
    if (left == 0) delete this;
    return left;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    // The new object holds one reference; QueryInterface adds the caller's, and Release drops the
    // creator's, so a failed query deletes the object.
    auto* plugin = new Plugin(m_index);
    const HRESULT hr = plugin->QueryInterface(iid, object);
    plugin->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    // Only counts; the count feeds DllCanUnloadNow.
    lock ? ++g_locks : --g_locks;
    return S_OK;
  }

 private:
  ~Factory() = default;
  int m_index;
  std::atomic<ULONG> m_count{1};
};

}  // namespace

TESTPLUG_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  const int index = IndexOf(clsid);
  if (index < 0) return CLASS_E_CLASSNOTAVAILABLE;
  // A new factory for each call, handed over through the same QueryInterface and Release pattern
  // as CreateInstance.
  auto* factory = new Factory(index);
  const HRESULT hr = factory->QueryInterface(iid, object);
  factory->Release();
  return hr;
}

TESTPLUG_EXPORT HRESULT DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

TESTPLUG_EXPORT BOOL TestPlugRead(const GUID* clsid, TestPlugRecord* record) {
  const int index = clsid ? IndexOf(*clsid) : -1;
  if (index < 0 || record == nullptr) return FALSE;
  std::lock_guard guard(g_lock);
  *record = g_records[index];
  return TRUE;
}

TESTPLUG_EXPORT void TestPlugReset() {
  std::lock_guard guard(g_lock);
  for (TestPlugRecord& record : g_records) {
    // Live objects still exist and their destructors decrement live, so it survives the reset.
    const int live = record.live;
    record = TestPlugRecord{};
    record.live = live;
  }
}

TESTPLUG_EXPORT BOOL TestPlugRequest(const GUID* clsid, int height, DWORD what) {
  const int index = clsid ? IndexOf(*clsid) : -1;
  if (index < 0) return FALSE;
  Plugin* plugin = nullptr;
  {
    std::lock_guard guard(g_lock);
    plugin = g_live[index];
    // The height is stored even when no object of the class is alive; the call then returns FALSE.
    g_heights[index] = height;
  }
  if (!plugin) return FALSE;
  // From a thread of the plug-in's own, as a worker would.
  struct Job {
    Plugin* plugin;
    DWORD what;
  } job{plugin, what};
  // job lives on this thread's stack; that holds because this thread waits for the worker before
  // returning.
  HANDLE worker = CreateThread(
      nullptr, 0,
      [](LPVOID param) -> DWORD {
        auto* j = static_cast<Job*>(param);
        j->plugin->Request(j->what);
        return 0;
      },
      &job, 0, nullptr);
  if (!worker) return FALSE;
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  return TRUE;
}
