// Accelerator tables: loaded from a module's RT_ACCELERATOR resource (8-byte
// entries of flags, key and command, the last flagged 0x80) into a table
// behind an HACCEL, and matched against key messages.
#include <memory>
#include <mutex>
#include <vector>

#include "kernel/handle_table.h"
#include "resources/resource_table.h"

namespace ce::resources {
namespace {

// Handle values are 1 << 43 | generation << 20 | (index + 1).
constexpr std::uintptr_t kAccelTag = std::uintptr_t{1} << 43;
// The index field is value & 0xFFFFF and holds index + 1, so the largest field value 0xFFFFF
// allows this many tables; index 0 is never encoded.
constexpr std::uint32_t kMaxTables = (1u << 20) - 1;
constexpr std::uint32_t kTableGenerationMask = 0xFFFFF;
// The bit that marks the final entry in the resource's flags word; it is cleared before the flags
// are stored as fVirt.
constexpr BYTE kLastEntry = 0x80;

struct AcceleratorTable {
  std::vector<ACCEL> entries;
};

struct Tables {
  std::mutex lock;
  ce::kernel::HandleTable<AcceleratorTable> table{kMaxTables, kTableGenerationMask};
};

Tables& TheTables() {
  // The object is never deleted, so handle lookups keep working even while the program is shutting
  // down.
  static Tables* tables = new Tables;
  return *tables;
}

using TableSlot = ce::kernel::HandleTable<AcceleratorTable>::Slot;

std::optional<TableSlot> SlotOf(HACCEL handle) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  // All bits from 40 up must equal the tag exactly, so icon handles (1 << 42), GDI objects and
  // kernel handles are all rejected here.
  if ((value & ~((std::uintptr_t{1} << 40) - 1)) != kAccelTag) return std::nullopt;
  const auto index = static_cast<std::uint32_t>(value & 0xFFFFF);
  // A zero index field is never produced by LoadAcceleratorsW, because it always stores index + 1.
  if (index == 0) return std::nullopt;
  // Example: 1 << 43 | 3 << 20 | 5 gives slot index 4 with generation 3; a stale generation is
  // left for the handle table's Find or Remove to reject.
  return TableSlot{index - 1, static_cast<std::uint32_t>((value >> 20) & kTableGenerationMask)};
}

// Returns its own shared reference, so a caller can go on using the table after the lock is
// released, even if the handle is destroyed meanwhile.
std::shared_ptr<AcceleratorTable> Find(HACCEL handle) {
  const auto slot = SlotOf(handle);
  if (!slot) return nullptr;
  Tables& tables = TheTables();
  std::lock_guard guard(tables.lock);
  const auto* found = tables.table.Find(*slot);
  return found ? *found : nullptr;
}

// GetKeyState sets the high bit of its SHORT result for a key that is down, which makes the value
// negative.
bool KeyDown(int key) { return GetKeyState(key) < 0; }

}  // namespace

// Each 8-byte entry holds the flags at offset 0, the key at 2 and the command at 4; bytes 6 and 7
// are skipped. Empty data, or data with no entry flagged last, gives nullopt, and a trailing piece
// shorter than 8 bytes is ignored.
std::optional<std::vector<ACCEL>> ParseAccelerators(std::span<const std::uint8_t> data) {
  std::vector<ACCEL> entries;
  for (std::size_t at = 0; at + 8 <= data.size(); at += 8) {
    const std::uint32_t flags = U16At(data, at);
    entries.push_back(ACCEL{static_cast<BYTE>(flags & ~kLastEntry), static_cast<WORD>(U16At(data, at + 2)),
                            static_cast<WORD>(U16At(data, at + 4))});
    if (flags & kLastEntry) return entries;
  }
  return std::nullopt;  // cut short before the entry marked last
}
}  // namespace ce::resources

using namespace ce::resources;

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR tableName) {
  const auto table = TableOf(instance);
  if (!table) return nullptr;
  const auto data = table->Get(RT_ACCELERATOR, tableName);
  if (!data) return nullptr;
  auto entries = ParseAccelerators(*data);
  if (!entries) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  auto loaded = std::make_shared<AcceleratorTable>();
  loaded->entries = std::move(*entries);
  Tables& tables = TheTables();
  std::lock_guard guard(tables.lock);
  // Insert fails once every slot is taken, which is reported as lack of memory.
  const auto slot = tables.table.Insert(std::move(loaded));
  if (!slot) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return reinterpret_cast<HACCEL>(kAccelTag | (std::uintptr_t{slot->generation} << 20) | (slot->index + 1));
}

BOOL DestroyAcceleratorTable(HACCEL accelerators) {
  std::shared_ptr<AcceleratorTable> removed;
  if (const auto slot = SlotOf(accelerators)) {
    Tables& tables = TheTables();
    std::lock_guard guard(tables.lock);
    removed = tables.table.Remove(*slot);
  }
  // A malformed handle and one that is not, or no longer, in the table fail the same way.
  if (!removed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

int TranslateAcceleratorW(HWND hwnd, HACCEL accelerators, LPMSG msg) {
  const auto table = Find(accelerators);
  if (!table) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  const bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!keyDown && !character) return 0;
  const bool shift = KeyDown(VK_SHIFT);
  const bool control = KeyDown(VK_CONTROL);
  // WM_SYSKEYDOWN and WM_SYSCHAR arrive with Alt held, so they count as Alt even when GetKeyState
  // says otherwise.
  const bool alt = KeyDown(VK_MENU) || msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR;
  // Entries are tried in resource order, and the first one that matches wins.
  for (const ACCEL& entry : table->entries) {
    const bool virtualKey = entry.fVirt & FVIRTKEY;
    // For key-down messages wParam is the virtual-key code; for WM_CHAR and WM_SYSCHAR it is the
    // character code.
    if (entry.key != msg->wParam) continue;
    if (virtualKey) {
      if (!keyDown || ((entry.fVirt & FSHIFT) != 0) != shift || ((entry.fVirt & FCONTROL) != 0) != control ||
          ((entry.fVirt & FALT) != 0) != alt) {
        continue;
      }
    } else if (!character || ((entry.fVirt & FALT) != 0) != alt) {
      continue;
    }
    // The high word 1 marks the WM_COMMAND as coming from an accelerator. SendMessageW handles it
    // synchronously, before 1 is returned.
    SendMessageW(hwnd, WM_COMMAND, static_cast<WPARAM>(MAKELONG(entry.cmd, 1)) & 0xFFFFFFFF, 0);
    return 1;
  }
  return 0;
}
