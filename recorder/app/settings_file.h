// Reading "Settings.xml" so that a damaged file gives up only what it lost:
// the attributes of its "Settings" element as the XML document holds them,
// or, when the document is not whole (cut short, a flipped byte), every
// attribute that still reads whole up to the damage. A file that is there
// but cannot be opened or read is told apart from a missing one, so that
// nothing is written over it.
#pragma once

#include <map>
#include <string>

namespace vocamo {

enum class SettingsState {
  missing,     // no file: the defaults, and nothing to say
  read,        // a whole document with its "Settings" element
  damaged,     // there and readable, but not a whole settings document
  unreadable,  // there, but it cannot be opened or read (or is a folder)
};

struct SettingsFile {
  SettingsState state = SettingsState::missing;
  // Attribute name to text, for each attribute that read whole.
  std::map<std::wstring, std::wstring> attributes;
};

SettingsFile read_settings_file(const std::wstring& path);

// The attributes of the first element of an XML text (UTF-8), in order, up
// to the first that does not read whole: a name, "=", a quoted value that
// closes, whose references and characters decode. A name seen twice ends
// the reading as well.
std::map<std::wstring, std::wstring> salvage_xml_attributes(const std::string& bytes);

// Copies a damaged settings file aside, before anything is written over
// it, under the first of "Settings.xml.damaged", "Settings.xml.damaged.2",
// ".3" ... that is free: a copy kept before is never written over (one that
// holds the same bytes already is the copy). The copy's path, or "" when
// none could be made.
std::wstring copy_damaged_settings(const std::wstring& path);

// The numbers of the settings' values. Blanks (spaces, tabs, line ends)
// around a number are read alike on either side; text that is no number
// gives false.
//
// A whole decimal number. One past the range of int gives the nearest int,
// which lies outside every range a setting allows, as the number does.
bool parse_setting_int(const std::wstring& text, int& out);
// A whole decimal number of any length folded into 0 .. count - 1 as a
// cyclic selector folds its index (-1 gives count - 1); 0 without items.
bool parse_setting_index(const std::wstring& text, int count, int& out);
// A decimal number. One too large for a double gives an infinity, as "inf"
// does, which a level clamps as any other number; NaN is no number.
bool parse_setting_number(const std::wstring& text, double& out);

}  // namespace vocamo
