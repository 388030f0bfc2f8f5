// The recorder's English texts, built into the program: they lie under
// every language file, so a text the file lacks, or every text when the
// file cannot be used, is English and never a key's name.
#pragma once

#include "liba/string_translator.h"

namespace vocamo {

// The table of the English language source the build embeds (the same
// source English.lng is written from).
const liba::StringTranslator& built_in_english();

}  // namespace vocamo
