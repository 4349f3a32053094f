// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The line lead's choices in station.ini: the badges an operator signs in
// with, and the sound each verdict rings, chosen and checked without a sound
// device.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>

#include "FileBytes.h"
#include "OperatorSignIn.h"
#include "StationSettings.h"
#include "VerdictSound.h"

namespace {

const std::vector<Badge> kBadges{{"E1001", "Ann Lee"}, {"E1002", "Bo Chen"}};

// A code signs in its name; with a list, text that is neither a code nor a
// name on it is refused, so that no unknown code becomes a name.
TEST(SignInAndSoundTest, ABadgesCodeSignsInItsName) {
  const struct {
    const char* text;
    bool listed;
    const char* name;  // empty: refused
  } cases[] = {
      {"E1002", true, "Bo Chen"},      {" e1001 ", true, "Ann Lee"},
      {"ann lee", true, "Ann Lee"},    {"E9999", true, ""},
      {"Dee Fox", true, ""},           {"", true, ""},
      {" Dee Fox ", false, "Dee Fox"}, {"E1002", false, "E1002"},
      {"Dee\x1b[2J", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const SignIn answer =
        signIn(QString::fromUtf8(c.text), c.listed ? kBadges : std::vector<Badge>{});
    EXPECT_EQ(answer.name.toStdString(), c.name);
    EXPECT_EQ(answer.problem.isEmpty(), *c.name != '\0') << answer.problem.toStdString();
    EXPECT_FALSE(answer.problem.contains("E9999"));
  }
}

// A badge whose name is no name, or that has no code, is left out and told
// by its place in the list, never by its code; the sound's keys are read
// and an unknown choice is silence, told.
TEST(SignInAndSoundTest, BadgesAndTheSoundAreReadFromStationIni) {
  const QTemporaryDir folder;
  const QString path = folder.filePath("station.ini");
  writeAll(path,
           "[Station]\nOperator=Ann Lee\nVerdictSound=files\nPassSound=/sounds/pass.wav\n"
           "FailSound = /sounds/fail.wav\n"
           "[Badges]\nE1001 = Ann Lee\nSECRET7=\x1b[2J\n= Cy Moss\nE1002=Bo Chen\n");
  const StationSettingsRead read = readStationSettings(path);
  ASSERT_EQ(read.settings.badges.size(), 2U);
  EXPECT_EQ(read.settings.badges[1].code.toStdString(), "E1002");
  EXPECT_EQ(read.settings.badges[1].name.toStdString(), "Bo Chen");
  EXPECT_EQ(read.settings.sound.kind, VerdictSoundKind::Files);
  EXPECT_EQ(read.settings.sound.passFile.toStdString(), "/sounds/pass.wav");
  EXPECT_EQ(read.settings.sound.failFile.toStdString(), "/sounds/fail.wav");
  EXPECT_TRUE(read.message.contains("badge 2")) << read.message.toStdString();
  EXPECT_TRUE(read.message.contains("badge 3")) << read.message.toStdString();
  EXPECT_FALSE(read.message.contains("SECRET7")) << read.message.toStdString();

  writeAll(path, "[Station]\nVerdictSound=loud\n");
  const StationSettingsRead loud = readStationSettings(path);
  EXPECT_EQ(loud.settings.sound.kind, VerdictSoundKind::Off);
  EXPECT_TRUE(loud.message.contains("VerdictSound \"loud\"")) << loud.message.toStdString();
}

TEST(SignInAndSoundTest, EachVerdictRingsItsSound) {
  const VerdictSoundSetting off{};
  const VerdictSoundSetting bell{VerdictSoundKind::Bell, "p.wav", "f.wav"};
  const VerdictSoundSetting files{VerdictSoundKind::Files, "p.wav", "f.wav"};
  const VerdictSoundSetting failOnly{VerdictSoundKind::Files, "", "f.wav"};
  const struct {
    const VerdictSoundSetting* setting;
    Outcome outcome;
    bool bell;
    const char* file;
  } cases[] = {
      {&off, Outcome::Pass, false, ""},         {&off, Outcome::Fail, false, ""},
      {&bell, Outcome::Pass, false, ""},        {&bell, Outcome::Fail, true, ""},
      {&bell, Outcome::Error, true, ""},        {&bell, Outcome::Aborted, false, ""},
      {&files, Outcome::Pass, false, "p.wav"},  {&files, Outcome::Fail, false, "f.wav"},
      {&files, Outcome::Error, false, "f.wav"}, {&files, Outcome::Aborted, false, ""},
      {&failOnly, Outcome::Pass, false, ""},    {&failOnly, Outcome::Fail, false, "f.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(verdictSoundKindName(c.setting->kind).toStdString() + " " +
                 outcomeName(c.outcome).toStdString());
    const SoundChoice choice = soundFor(c.outcome, *c.setting);
    EXPECT_EQ(choice.bell, c.bell);
    EXPECT_EQ(choice.file.toStdString(), c.file);
  }
}

// Checked before Qt Multimedia sees it: a pipe is never opened, and so
// never waited on.
TEST(SignInAndSoundTest, AFileThatIsNoWavIsSaidSo) {
  const QTemporaryDir folder;
  const QString pipe = folder.filePath("pipe.wav");
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  writeAll(folder.filePath("text.wav"), "not a sound\n");
  writeAll(folder.filePath("short.wav"), "RIFF");
  writeAll(folder.filePath("good.wav"),
           QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + QByteArray(28, '\0'));
  const struct {
    const char* file;
    const char* problem;
  } cases[] = {{"missing.wav", "no such file"}, {"pipe.wav", "not a regular file"},
               {"", "not a regular file"},      {"text.wav", "not a WAV file"},
               {"short.wav", "not a WAV file"}, {"good.wav", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const QString path = folder.filePath(QString::fromUtf8(c.file));
    const QString expected = *c.problem == '\0' ? QString() : path + ": " + c.problem;
    EXPECT_EQ(wavProblem(path).toStdString(), expected.toStdString());
  }
}

}  // namespace
