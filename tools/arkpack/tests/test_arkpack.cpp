// The arkpack command: a folder in, an archive out; bad names refused.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Builds a shell command for std::system from the tool path in the ARKPACK_PATH macro, with all
// output discarded.
std::string RunTool(const std::string& args) { return std::string(ARKPACK_PATH) + " " + args + " > /dev/null 2>&1"; }

std::vector<unsigned char> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Arkpack, PacksAFolderInNameOrder) {
  const ce::test::TempFolder folder("arkpack-test");
  const fs::path& dir = folder.path();
  fs::create_directories(dir / "in" / "sub");
  std::ofstream(dir / "in" / "Zeta.TGA") << "zz";
  std::ofstream(dir / "in" / "alpha.wav") << "aaa";
  std::ofstream(dir / "in" / "sub" / "skipped.bin") << "s";
  ASSERT_EQ(std::system(RunTool((dir / "in").string() + " " + (dir / "out.ark").string()).c_str()), 0);
  std::vector<unsigned char> ark = ReadFile(dir / "out.ark");
  // The expected size is a 12-byte header, a 40-byte directory entry for each of the two members,
  // and 5 data bytes ("aaa" and "zz"): 97.
  ASSERT_EQ(ark.size(), 12u + 2 * 40 + 5);
  EXPECT_EQ(ark[4], 2);
  EXPECT_EQ(ark[5], 1);
  EXPECT_EQ(ark[8], 2) << "two members; the sub-folder is not packed";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ark[12])), "alpha.wav");
  // The second entry starts at 12 + 40; alpha comes first although 'Z' sorts before 'a' in ASCII,
  // so the order is taken on lower-cased names.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ark[52])), "zeta.tga") << "names are lower-cased";
  // At offset 32 in an entry is its data offset: 92 = 12 + 2 * 40.
  EXPECT_EQ(ark[12 + 32], 92) << "data follow the directory";
  EXPECT_EQ(std::string(ark.begin() + 92, ark.end()), "aaazz");

  // A 34-character name does not fit before offset 32 of an entry, so the run must fail and leave
  // no archive.
  std::ofstream(dir / "in" / (std::string(32, 'n') + ".x")) << "long";
  EXPECT_NE(std::system(RunTool((dir / "in").string() + " " + (dir / "bad.ark").string()).c_str()), 0);
  EXPECT_FALSE(fs::exists(dir / "bad.ark"));
  EXPECT_NE(std::system(RunTool((dir / "missing").string() + " " + (dir / "bad.ark").string()).c_str()), 0);
}

// A symbolic link loop in the folder is named and the run refused, with no
// archive written, rather than the tool dying on an uncaught error.
TEST(Arkpack, RefusesASymlinkLoopClearly) {
  const ce::test::TempFolder folder("arkpack-loop");
  const fs::path& dir = folder.path();
  fs::create_directories(dir / "in");
  std::ofstream(dir / "in" / "a.wav") << "aaa";
  // The link points at its own name, so following it never ends.
  fs::create_symlink("loop", dir / "in" / "loop");
  const std::string command = std::string(ARKPACK_PATH) + " " + (dir / "in").string() + " " +
                              (dir / "out.ark").string() + " > /dev/null 2> " + (dir / "err.txt").string();
  const int status = std::system(command.c_str());
  // A tool killed by a signal, as on an uncaught error, does not count as exited.
  ASSERT_TRUE(WIFEXITED(status)) << "the tool died";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::vector<unsigned char> err = ReadFile(dir / "err.txt");
  const std::string message(err.begin(), err.end());
  EXPECT_NE(message.find("loop"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(dir / "out.ark"));
}

}  // namespace
