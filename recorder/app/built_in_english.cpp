#include "built_in_english.h"

#include <iterator>
#include <string>

namespace vocamo {

namespace {

// The English language source's bytes (UTF-8), written by the build.
constexpr unsigned char kEnglishSource[] = {
#include "built_in_english_bytes.inc"
};

}  // namespace

const liba::StringTranslator& built_in_english() {
  static const liba::StringTranslator english = [] {
    liba::StringTranslator table;
    std::wstring text;
    if (liba::decode_language_text(std::string(std::begin(kEnglishSource), std::end(kEnglishSource)), text))
      table.parse_text(text);
    return table;
  }();
  return english;
}

}  // namespace vocamo
