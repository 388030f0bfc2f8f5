// What a program of the suite does at its close with the settings it keeps
// in the registry: they are written out before the program ends, so a
// failure is known while the program can still say it.
#pragma once

#include "ce/minwindef.h"
#include "ce/windef.h"

namespace suite {

// Writes the registry out now. When that fails (the device full, the
// settings' folder refusing the new file), the settings file stays as it was
// and what was not kept is said: in a message box captioned `program` where
// a person closed the program, in the log where nobody can answer
// (ce::EndingUnattended). True when everything was written.
bool SaveRegistryAtClose(LPCWSTR program);

// Says that a save a person made (a dialog's Done) was refused by the
// registry with `status` (a ce::RegEndSave result): nothing of it was kept,
// and the settings stored stay as they were. In a message box over `owner`
// captioned `caption` (null: the owner's title), or in the log where nobody
// can answer. Nothing is
// said for ERROR_SUCCESS. True when the save was kept.
bool TellSettingsSave(HWND owner, LPCWSTR caption, LONG status);

}  // namespace suite
