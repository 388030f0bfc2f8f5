// tablesim: racks a game, strikes one shot and runs it to rest, printing the
// events of every step and then one line per ball. A test tool for people
// checking the physics by hand.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "args.h"
#include "match.h"
#include "simulation/table.h"

namespace {

// Longest script line taken, line end excluded.
constexpr size_t kMaxScriptLine = 255;

// Goes to stderr by default; only --help and -h send it to stdout.
void Usage(std::FILE* out = stderr) {
  std::fprintf(out,
               "usage: tablesim [--game 8ball|9ball|10ball|6ball|rotation|straight]\n"
               "                [--shot ANGLE,POWER,TIPX,TIPY,ELEVATION | --seed N]\n"
               "                [--large] [--quiet]\n"
               "       tablesim --match --game G --p1 easy|medium|hard --p2 easy|medium|hard --seed N [--racks N]\n"
               "       tablesim [--game TYPE] [--seed N] [--large] --script FILE\n"
               "  ANGLE      degrees; 0 sends the cue ball up the table (+z), 90 towards +x\n"
               "  POWER      cue ball speed scale in ball radii per second (0..640)\n"
               "  TIPX,TIPY  tip offset in ball radii (side, height; positive height is follow)\n"
               "  ELEVATION  cue elevation in degrees (0..94.921875)\n"
               "  --seed N   rack jitter seed (0..4294967295) and, without --shot, a random shot\n"
               "  --large    the large table (default: small)\n"
               "  --script FILE  plays a two-player game, one line a shot\n"
               "             (ANGLE,POWER,TIPX,TIPY,ELEVATION, or 'resign'; '#' starts a\n"
               "             comment; lines of at most 255 characters) and prints how the\n"
               "             rules judged each shot\n");
}

// Prints one line per event: its time to six decimals, the event's ball number, and what was met
// with its index.
void PrintEvent(const ks::TableEvent& e) {
  using Kind = ks::TableEvent::Kind;
  char what[32];
  switch (e.kind) {
    case Kind::kMotion:
      std::snprintf(what, sizeof what, "state");
      break;
    case Kind::kBall:
      std::snprintf(what, sizeof what, "ball %d", e.index);
      break;
    case Kind::kCushion:
      std::snprintf(what, sizeof what, "cushion %d", e.index);
      break;
    case Kind::kPocket:
      std::snprintf(what, sizeof what, "pocket %d", e.index);
      break;
    case Kind::kJaw:
      std::snprintf(what, sizeof what, "jaw %d", e.index);
      break;
    case Kind::kKnuckle:
      std::snprintf(what, sizeof what, "knuckle %d", e.index);
      break;
  }
  std::printf("t %.6f ball %d %s\n", e.Seconds(), e.ball, what);
}

// Attached to the table only when --quiet is not given.
class EventPrinter final : public ks::TableObserver {
 public:
  void OnEvent(const ks::TableEvent& e) override { PrintEvent(e); }
};

// Any state other than the four named ones prints as "off".
const char* StateName(uint8_t s) {
  switch (s) {
    case ks::kBallAtRest:
      return "rest";
    case ks::kBallSpinning:
      return "spinning";
    case ks::kBallRolling:
      return "rolling";
    case ks::kBallSliding:
      return "sliding";
    default:
      return "off";
  }
}

// Outcomes 2, 4 and 6 name a fixed result whatever the detail. Outcome 1 picks a game-end phrase
// for details 1 to 6, else "game end". Any other outcome names the fouls in details 7 to 12 and
// otherwise falls back to "legal" for outcome 0 or "foul"; for example, outcome 3 with detail 8
// gives "foul: no cushion after contact".
const char* DetailName(uint8_t outcome, uint8_t detail) {
  if (outcome == 2) return "scratch";
  if (outcome == 4) return "miscall";
  if (outcome == 6) return "match quit";
  if (outcome == 1) {
    static const char* const kGameEnd[] = {"",
                                           "player 1 wins the game",
                                           "player 2 wins the game",
                                           "player 1 loses the game",
                                           "player 2 loses the game",
                                           "player 1 resigns",
                                           "player 2 resigns"};
    return detail >= 1 && detail <= 6 ? kGameEnd[detail] : "game end";
  }
  switch (detail) {
    case 7:
      return "foul: wrong ball first";
    case 8:
      return "foul: no cushion after contact";
    case 9:
      return "foul: break without three balls and the cue ball to a cushion";
    case 10:
      return "foul: not the player's group first";
    case 11:
      return "foul: group cleared, the 8 not first";
    case 12:
      return "foul: no ball hit";
    default:
      return outcome == 0 ? "legal" : "foul";
  }
}

// Reads one line of at most kMaxScriptLine characters (the line end, "\n" or
// "\r\n", dropped). 0 at the end of the file, 1 for a line, -1 for a line too
// long (the rest of it is not read).
int ReadLine(std::FILE* f, std::string& line) {
  line.clear();
  int c = 0;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    // The size is checked before each push, so a 256th character still fits. For 255 characters
    // and "\r\n", the '\r' is kept and then dropped below; 257 characters stop here.
    if (line.size() > kMaxScriptLine) return -1;  // room for a '\r' before the '\n'
    line.push_back(static_cast<char>(c));
  }
  // A trailing '\r' is dropped even on a last line with no '\n'.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Catches exactly 256 characters with no '\r' to drop.
  if (line.size() > kMaxScriptLine) return -1;
  // An empty line still returns 1; only reading nothing at all means the end of the file.
  return any ? 1 : 0;
}

// Plays the shots of a script file as a two-player game and prints the
// verdict of each: the check that a rack goes the way the rules say.
int RunScript(ks::Table& table, const char* path) {
  struct stat info {};
  // A folder is caught before fopen, so it gets its own message instead of a read error.
  if (::stat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "tablesim: script '%s' is a folder\n", path);
    return 2;
  }
  std::FILE* f = std::fopen(path, "r");
  if (!f) {
    std::fprintf(stderr, "tablesim: cannot open script '%s'\n", path);
    return 2;
  }
  std::string text;
  // number counts every line, blank and comment lines included, for messages; shot counts only
  // struck shots.
  int number = 0, shot = 0, rc = 0, got = 0;
  while ((got = ReadLine(f, text)) != 0) {
    ++number;
    if (got < 0) {
      std::fprintf(stderr, "tablesim: %s:%d: line longer than %zu characters\n", path, number, kMaxScriptLine);
      rc = 2;
      break;
    }
    // Everything from '#' on is cut, then spaces on both ends, so a comment-only line is skipped
    // but still numbered.
    if (const size_t hash = text.find('#'); hash != std::string::npos) text.erase(hash);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    text.erase(0, start);
    if (text.empty()) continue;
    // Bit 8 of TurnFlags marks the match as over; the first non-empty line after that ends the
    // script with a note, and the exit code stays 0.
    if (table.Rules().TurnFlags & 8) {
      std::printf("line %d: the match is over; rest of the script ignored\n", number);
      break;
    }
    // Read before the shot, because judging may change CurrentPlayer.
    const int shooter = table.Rules().CurrentPlayer + 1;
    if (text == "resign") {
      // A refused resign is only reported; the script goes on and the exit code stays 0.
      if (!table.Resign()) {
        std::printf("line %d: resign refused\n", number);
      } else {
        std::printf("line %d: player %d resigns; games %d-%d%s\n", number, shooter, table.Rules().GamesWon[0],
                    table.Rules().GamesWon[1], (table.Rules().TurnFlags & 8) ? "; match over" : "");
      }
      continue;
    }
    ks::Shot s;
    std::string why;
    // A bad shot line stops the script with exit code 2; the verdicts already printed stay.
    if (!tablesim::ParseShot(text, s, why)) {
      std::fprintf(stderr, "tablesim: %s:%d: bad shot '%s': %s\n", path, number, text.c_str(), why.c_str());
      rc = 2;
      break;
    }
    ++shot;
    // Read before striking, so " break" tells whether this shot was the break.
    const uint8_t flags = table.Rules().TurnFlags;
    // Aim, strike, run to rest, then judge: the rules read the finished table.
    table.Aim(s);
    table.Strike();
    table.Finish();
    const ks::RuleBlock& r = table.Judge();
    std::string potted;
    // Ball 0 is never listed; a ball counts as potted when PocketOf holds a pocket number of 0 or
    // more, giving for example "3,7".
    for (int b = 1; b < ks::kBallCount; ++b) {
      if (r.PocketOf[static_cast<size_t>(b)] >= 0) potted += (potted.empty() ? "" : ",") + std::to_string(b);
    }
    // The turn passes when the player now due differs from the one who shot.
    const bool passes = r.CurrentPlayer + 1 != shooter;
    std::printf("shot %d player %d%s: first %d potted [%s] -> %s; %s%s; score %d to %d games %d-%d fouls %d-%d%s\n",
                shot, shooter, (flags & 1) ? " break" : "", r.FirstHit, potted.c_str(),
                DetailName(r.Outcome, r.OutcomeDetail), passes ? "turn passes" : "shooter continues",
                (r.TurnFlags & 1)   ? ", new rack"
                : (r.TurnFlags & 2) ? ", ball in hand"
                                    : "",
                r.Score[0], r.Score[1], r.GamesWon[0], r.GamesWon[1], r.FoulsInRow[0], r.FoulsInRow[1],
                (r.TurnFlags & 8) ? "; match over" : "");
  }
  // A read error also ends ReadLine's loop as if at end of file, so it is told apart here; an
  // earlier error's code is kept.
  if (rc == 0 && std::ferror(f)) {
    std::fprintf(stderr, "tablesim: cannot read script '%s'\n", path);
    rc = 2;
  }
  std::fclose(f);
  return rc;
}

}  // namespace

// If --match appears anywhere, all arguments go to the match runner before any other parsing.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--match")) return tablesim::RunMatchMode(argc, argv);
  }
  ks::TableSetup setup;
  bool haveShot = false, haveSeed = false, quiet = false;
  ks::Shot shot;
  shot.power = 300;
  const char* script = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as this option's value. When none is left, it prints usage and exits
    // the process with 2 from inside the loop.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--game") {
      const char* g = value();
      const std::optional<ks::GameKind> game = ks::GameFromName(g);
      if (!game) {
        std::fprintf(stderr, "tablesim: unknown game type '%s'\n", g);
        return 2;
      }
      setup.game = *game;
    } else if (arg == "--shot") {
      const char* v = value();
      std::string why;
      if (!tablesim::ParseShot(v, shot, why)) {
        std::fprintf(stderr, "tablesim: bad --shot '%s': %s\n", v, why.c_str());
        return 2;
      }
      haveShot = true;
    } else if (arg == "--seed") {
      const char* v = value();
      if (!tablesim::ParseSeed(v, setup.seed)) {
        std::fprintf(stderr, "tablesim: bad seed '%s' (0..4294967295)\n", v);
        return 2;
      }
      haveSeed = true;
    } else if (arg == "--script") {
      script = value();
    } else if (arg == "--large") {
      setup.size = ks::TableSize::kLarge;
    } else if (arg == "--quiet") {
      quiet = true;
    } else {
      // Any unknown argument prints usage and fails; --help and -h succeed.
      const bool help = arg == "--help" || arg == "-h";
      Usage(help ? stdout : stderr);
      return help ? 0 : 2;
    }
  }
  // Without a shot, a seed or a script there is nothing to play.
  if (!haveShot && !haveSeed && !script) {
    Usage();
    return 2;
  }
  // Seeding std::rand makes a seed give the same shot only with the same C library. Ranges: angle
  // -30 to 30 in 0.01 steps (4500 gives 15.00), power 50 to 640, side and height -0.5 to 0.5,
  // elevation 0 to 29.9.
  if (!haveShot) {
    // A seeded random shot, roughly towards the rack.
    std::srand(setup.seed);
    shot.angle = (std::rand() % 6001) / 100.0 - 30.0;
    shot.power = 50 + std::rand() % 591;
    shot.side = (std::rand() % 101 - 50) / 100.0;
    shot.height = (std::rand() % 101 - 50) / 100.0;
    shot.elevation = (std::rand() % 300) / 10.0;
  }

  // A script plays a two-player game; a single shot plays as practice.
  setup.opponent = script ? ks::Opponent::kHuman : ks::Opponent::kPractice;
  ks::Table table(setup);
  // Script mode returns here, so --shot and --quiet have no effect with it.
  if (script) return RunScript(table, script);

  table.Aim(shot);  // checked when parsed; the random shot is in range
  std::printf("shot angle %.3f power %.3f tip %.3f,%.3f elevation %.3f\n", shot.angle, shot.power, shot.side,
              shot.height, shot.elevation);
  EventPrinter printer;
  // With --quiet only the summary below is printed.
  if (!quiet) table.SetObserver(&printer);
  table.Strike();
  table.Finish();
  const ks::Pool& pool = table.pool();
  if (pool.stepCapHits) std::printf("step cap reached\n");
  // simClock is divided by 2^24, so 33554432 prints as 2.000000.
  std::printf("steps %u time %.6f first-hit %d scratch %d\n", pool.stepCount - 1, pool.simClock / 16777216.0,
              pool.rules.FirstHit, pool.rules.Scratch);
  const ks::TableView view = table.View();
  for (int b = 0; b < ks::kBallCount; ++b) {
    const ks::BallState& s = view.balls[static_cast<size_t>(b)];
    // Positions are printed as the raw integer x and z.
    std::printf("ball %d %s %d %d\n", b, StateName(s.state), s.position.x, s.position.z);
  }
  // A 16-digit hex hash of the final state, for comparing runs.
  std::printf("hash %016llx\n", static_cast<unsigned long long>(pool.StateHash()));
  return 0;
}
