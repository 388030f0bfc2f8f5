// The device name of a host file name and back. A host name is bytes; the
// device's names are text. Valid UTF-8 is read as the text it encodes; a
// byte that is not part of valid UTF-8, or a character the device refuses
// in names (a control character, '\', ':', '*', '?', '"', '<', '>', '|'),
// stands as one character of its own, U+F700 plus the byte (in the private
// use area), so every host name has a device name that leads back to the
// same bytes. A host name whose valid UTF-8 encodes one of those characters
// has each of that character's bytes escaped the same way, so the escape is
// never ambiguous. No device name leads to a NUL or '/' in a host name.
#pragma once

#include <string>
#include <string_view>

namespace ce::kernel::fs {

std::wstring DeviceNameOfHost(std::string_view host);
std::string HostNameOfDevice(std::wstring_view device);

}  // namespace ce::kernel::fs
