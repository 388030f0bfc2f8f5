#include "gallery_script.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>

namespace gallery {

namespace {

// The skin's own screen: its work area's place and size.
constexpr int kDesignTop = 26;
constexpr int kDesignWidth = 240;
constexpr int kDesignHeight = 268;

std::optional<int> read_int(std::string_view word) {
  int value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

bool is_pen_verb(const std::string& verb) {
  return verb == "tap" || verb == "down" || verb == "move" || verb == "up" || verb == "hold";
}

// One pen line moved; nothing when it is no pen line or its numbers do not
// read or would leave the int range.
std::optional<std::string> fit_line(const std::string& line, std::int64_t scale, skinner::Point position,
                                    skinner::Point size) {
  const std::size_t hash = line.find('#');
  const std::string comment = hash == std::string::npos ? std::string() : line.substr(hash);
  std::istringstream words(line.substr(0, hash));
  std::string verb, x_word, y_word, more;
  if (!(words >> verb >> x_word >> y_word) || words >> more || !is_pen_verb(verb)) return std::nullopt;
  const std::optional<int> x_in = read_int(x_word), y_in = read_int(y_word);
  if (!x_in || !y_in) return std::nullopt;
  // The room the work area has beyond the skin's form at this scale.
  const std::int64_t dx = size.x - kDesignWidth * scale;
  const std::int64_t dy = size.y - kDesignHeight * scale;
  std::int64_t x = position.x + std::int64_t{*x_in} * scale;
  std::int64_t y = position.y + (std::int64_t{*y_in} - kDesignTop) * scale;
  if (comment.find("right") != std::string::npos) x += dx;
  if (comment.find("bottom") != std::string::npos) y += dy;
  if (comment.find("middle") != std::string::npos) {
    x += dx / 2;
    y += dy / 2;
  }
  constexpr std::int64_t kLow = std::numeric_limits<int>::min(), kHigh = std::numeric_limits<int>::max();
  if (x < kLow || x > kHigh || y < kLow || y > kHigh) return std::nullopt;
  std::string moved = verb + " " + std::to_string(x) + " " + std::to_string(y);
  if (!comment.empty()) moved += "  " + comment;
  return moved;
}

}  // namespace

std::string fit_script(const std::string& script, int scale, skinner::Point position, skinner::Point size) {
  std::string fitted;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);) {
    const std::optional<std::string> moved = fit_line(line, scale, position, size);
    fitted += moved ? *moved : line;
    fitted += '\n';
  }
  return fitted;
}

}  // namespace gallery
