// Reading the profile file as the program does, through the host's file-system helper: a real
// file is parsed with its own name in any message; a missing file, a directory, a FIFO, a device
// and an oversized file each give one message and nothing blocks.
#include "platform/sim/profile_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/host/drives/host_drives.h"

namespace spt::sim {
namespace {

namespace fs = std::filesystem;

// The host's reader, with a drive list so that no mount table is needed.
ParsedProfile loadProfile(const std::string& path) {
  host::HostDriveOptions options;
  options.driveList = "C=/";
  host::HostDrives drives(options);
  return sim::loadProfile(path, [&](const std::string& file, size_t most) {
    host::HostDrives::Text read = drives.readText(file, most);
    return ProfileText{std::move(read.text), std::move(read.reason)};
  });
}

class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "spt-profile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  fs::path dir_;
};

TEST_F(ProfileFileTest, AReadableFileIsParsed) {
  const ParsedProfile result = loadProfile(write("at.pc", "[machine]\ncpu = 2\n"));
  ASSERT_TRUE(result) << result.error;
  EXPECT_EQ(result.profile->cpuClass, 2);
}

TEST_F(ProfileFileTest, AFaultNamesThePathAndTheLine) {
  const std::string path = write("bad.pc", "[machine]\n\nvideo = hercules\n");
  EXPECT_EQ(loadProfile(path).error,
            path + ":3: bad value 'hercules' for video: expected vga, ega, color or mono");
}

TEST_F(ProfileFileTest, WhatCannotBeReadIsNamedWithTheReason) {
  const std::string missing = (dir_ / "missing.pc").string();
  EXPECT_EQ(loadProfile(missing).error, missing + ": cannot be read: No such file or directory");
  EXPECT_EQ(loadProfile(dir_.string()).error,
            dir_.string() + ": cannot be read: not a regular file");
  // A FIFO without a writer would block an ordinary open for ever.
  const std::string fifo = (dir_ / "fifo.pc").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(loadProfile(fifo).error, fifo + ": cannot be read: not a regular file");
  // A device is never opened: a serial line or a tape would act on it.
  EXPECT_EQ(loadProfile("/dev/null").error, "/dev/null: cannot be read: not a regular file");
  const std::string big = write("big.pc", std::string(kMaxProfileBytes + 1, '#'));
  EXPECT_EQ(loadProfile(big).error, big + ": cannot be read: larger than 65536 bytes");
  EXPECT_TRUE(loadProfile(write("full.pc", std::string(kMaxProfileBytes, '#'))));
}

// The profiles the documentation shows are profiles the parser takes.
TEST(ProfileDocumentation, EveryExampleParses) {
  std::ifstream doc(std::string(SPT_TEST_DIR) + "/../docs/simulated-pc.md");
  ASSERT_TRUE(doc);
  std::string line, block;
  bool inBlock = false;
  int examples = 0;
  while (std::getline(doc, line)) {
    if (line.rfind("```", 0) == 0) {
      if (inBlock && block.rfind("[machine]", 0) == 0) {
        ++examples;
        const ParsedProfile result = parseProfile(block, "simulated-pc.md");
        EXPECT_TRUE(result) << result.error;
      }
      inBlock = !inBlock;
      block.clear();
    } else if (inBlock) {
      block += line + "\n";
    }
  }
  EXPECT_GE(examples, 3);
}

}  // namespace
}  // namespace spt::sim
