// Crash leftovers and the password file's mode: temporaries a killed program
// left behind are removed at start (ours only, only in the working
// directory), and every rewrite of Bot.ini leaves it owner-only.
#include "storage/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/document.h"
#include "storage/private_profile.h"
#include "storage/profile_file.h"
#include "support/crlf.h"
#include "support/recording_display.h"
#include "support/file_mode.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace tolvik {
namespace {

using testing::Crlf;
using testing::ModeOf;
using testing::TempDir;

std::vector<std::string> Entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BotIniRewrite, AWorldReadableBotIniBecomesOwnerOnly) {
  TempDir dir;
  const std::string ini = dir.file("Bot.ini");
  for (unsigned before : {0644u, 0660u, 0604u}) {
    dir.write("Bot.ini", Crlf("[Init]\nPassword=secret\n"));
    ASSERT_EQ(::chmod(ini.c_str(), before), 0);
    ASSERT_TRUE(ProfileFile::Write("Init", "Password", "other", ini));
    EXPECT_EQ(ModeOf(ini), 0600u) << std::oct << before;

    ASSERT_EQ(::chmod(ini.c_str(), before), 0);
    ASSERT_TRUE(PrivateProfile::WriteString("Init", "AutoLogin", "1", ini));
    EXPECT_EQ(ModeOf(ini), 0600u) << std::oct << before;
  }
  // The owner's own bits stay as they were.
  ASSERT_EQ(::chmod(ini.c_str(), 0644), 0);
  ASSERT_TRUE(WriteFileAtomically(ini, "x"));
  EXPECT_EQ(ModeOf(ini), 0600u);
  ASSERT_EQ(::chmod(ini.c_str(), 0700), 0);
  ASSERT_TRUE(WriteFileAtomically(ini, "x"));
  EXPECT_EQ(ModeOf(ini), 0700u);
}

TEST(BotIniRewrite, OnlyTheFileNamedBotIniIsNarrowed) {
  EXPECT_TRUE(HoldsSecrets("Bot.ini"));
  EXPECT_TRUE(HoldsSecrets("/some/dir/Bot.ini"));
  EXPECT_FALSE(HoldsSecrets("/some/dir/Bot.ini.bak"));
  EXPECT_FALSE(HoldsSecrets("/some/Bot.ini/script.ini"));
  EXPECT_FALSE(HoldsSecrets("MyBot.ini"));

  TempDir dir;
  dir.write("script.ini", "a");
  ASSERT_EQ(::chmod(dir.file("script.ini").c_str(), 0644), 0);
  ASSERT_TRUE(WriteFileAtomically(dir.file("script.ini"), "b"));
  EXPECT_EQ(ModeOf(dir.file("script.ini")), 0644u);
  // A new Bot.ini is owner-only even when a wider mode is asked for.
  ASSERT_TRUE(WriteFileAtomically(dir.file("Bot.ini"), "c", 0644));
  EXPECT_EQ(ModeOf(dir.file("Bot.ini")), 0600u);
}

TEST(StaleTemporaries, OnlyOurPatternInTheDirectoryItselfIsRemoved) {
  TempDir dir;
  const std::vector<std::string> ours = {"Bot.ini.Ab12Z9", "Bot.ini.XXXXXX", "script.ini.q1w2e3",
                                         "users.lst.000000", "autoban.lst.zzzzzz"};
  const std::vector<std::string> kept = {
      "Bot.ini",          "Bot.ini.Ab12Z",      // five characters
      "Bot.ini.Ab12Z9x",                        // seven
      "Bot.ini.Ab-2Z9",                         // not a letter or digit
      "bot.ini.Ab12Z9",                         // another file's name
      "Other.ini.Ab12Z9", "Bot.iniXAb12Z9",     // no dot before the suffix
      "Aliases.db",       "notes.txt"};
  for (const auto& n : ours) dir.write(n, "Password=secret\r\n");
  for (const auto& n : kept) dir.write(n, "keep");
  std::filesystem::create_directory(dir.path() / "Bot.ini.dir123");  // not a regular file
  std::filesystem::create_directory(dir.path() / "sub");
  dir.write("sub/Bot.ini.Ab12Z9", "below the directory");
  std::filesystem::create_symlink(dir.file("notes.txt"), dir.path() / "users.lst.link12");

  EXPECT_EQ(RemoveStaleTemporaries(dir.path().string()), static_cast<int>(ours.size()));
  std::vector<std::string> expected = kept;
  expected.insert(expected.end(), {"Bot.ini.dir123", "sub", "users.lst.link12"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(dir.path()), expected);
  EXPECT_TRUE(dir.exists("sub/Bot.ini.Ab12Z9"));
  EXPECT_EQ(dir.read("notes.txt"), "keep");

  EXPECT_EQ(RemoveStaleTemporaries(dir.path().string()), 0);
  EXPECT_EQ(RemoveStaleTemporaries(dir.file("missing")), 0);
}

TEST(StaleTemporaries, StartingTheDocumentRemovesThem) {
  TempDir dir;
  dir.write("Bot.ini", Crlf("[Init]\nLogin=acct\n"));
  dir.write("Bot.ini.k9Lm2P", Crlf("[Init]\nLogin=acct\nPassword=secret\n"));
  dir.write("users.lst.a1b2c3", "[Level5]\r\n");
  {
    testing::RecordingDisplay display;
    testing::TestHost host;
    CHaldenDoc doc(dir.path().string(), display, host);
  }
  EXPECT_FALSE(dir.exists("Bot.ini.k9Lm2P"));
  EXPECT_FALSE(dir.exists("users.lst.a1b2c3"));
  EXPECT_TRUE(dir.exists("Bot.ini"));
}

// A program killed while it made the faces' key pair leaves the private key
// in a temporary beside face.key; the pair itself stays.
TEST(StaleTemporaries, FaceKeyPairTemporariesGoToo) {
  TempDir dir;
  for (const char* name : {"face.key", "face.crt", "face.key.Qr7sT1", "face.crt.a0B9c8", "face.key.Qr7sT"})
    dir.write(name, "-----BEGIN PRIVATE KEY-----\n");
  EXPECT_EQ(RemoveStaleTemporaries(dir.path().string()), 2);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"face.crt", "face.key", "face.key.Qr7sT"}));
}

}  // namespace
}  // namespace tolvik
