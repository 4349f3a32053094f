// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The sound a verdict rings, a choice in station.ini: none (the default), the
// bell, or a WAV file for PASS and one for FAIL. A sound that cannot be
// played is told once, and never holds up a run.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "TestRecord.h"

class QSoundEffect;

enum class VerdictSoundKind { Off, Bell, Files };

// "off", "bell", "files", as station.ini spells them.
QString verdictSoundKindName(VerdictSoundKind kind);
std::optional<VerdictSoundKind> verdictSoundKindNamed(const QString& name);

struct VerdictSoundSetting {
  VerdictSoundKind kind = VerdictSoundKind::Off;
  // Either may be empty: that verdict is silent.
  QString passFile;
  QString failFile;
};

struct SoundChoice {
  bool bell = false;
  // Empty: no file to play.
  QString file;
};

// PASS rings the pass sound; FAIL and ERROR, which want someone's eyes, the
// fail sound, and the bell alone; an ABORTED run was stopped by the operator
// and is silent.
SoundChoice soundFor(Outcome outcome, const VerdictSoundSetting& setting);

// Why the file cannot be a WAV to play, in one line: missing, not a regular
// file (a pipe would be waited on), unreadable, or no RIFF/WAVE header.
// Empty when it may be one.
QString wavProblem(const QString& path);

class VerdictSounds {
 public:
  // `tell` takes each sound that cannot be played, once.
  VerdictSounds(const VerdictSoundSetting& setting, std::function<void(const QString&)> tell);
  ~VerdictSounds();
  VerdictSounds(const VerdictSounds&) = delete;
  VerdictSounds& operator=(const VerdictSounds&) = delete;

  // What was wrong with the files at the start, for the caller to tell;
  // what Qt Multimedia finds later goes to `tell`.
  const QStringList& problems() const { return m_problems; }

  void play(Outcome outcome);

 private:
  void load(const QString& path);

  VerdictSoundSetting m_setting;
  std::function<void(const QString&)> m_tell;
  QStringList m_problems;
  // Only the files that could be played, by path.
  std::map<QString, std::unique_ptr<QSoundEffect>> m_effects;
};
