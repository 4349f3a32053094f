// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "VerdictSound.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>
#include <array>
#include <utility>

namespace {

// Turns a run's outcome into a sound in two stages. When the setting is for files, the constructor
// checks and loads them and keeps each accepted one as a prepared effect under its path; play()
// then gets the choice from soundFor and looks the file up there. A refused file is absent from
// the map, so its verdict is silent and the reason waits in problems().
constexpr std::array<std::pair<VerdictSoundKind, const char*>, 3> kKindNames{
    {{VerdictSoundKind::Off, "off"},
     {VerdictSoundKind::Bell, "bell"},
     {VerdictSoundKind::Files, "files"}}};

// "RIFF", the chunk's size, "WAVE".
constexpr qint64 kWavHeaderBytes = 12;

}  // namespace

QString verdictSoundKindName(VerdictSoundKind kind) {
  for (const auto& [value, name] : kKindNames) {
    if (value == kind) {
      return QLatin1String(name);
    }
  }
  return {};
}

std::optional<VerdictSoundKind> verdictSoundKindNamed(const QString& name) {
  for (const auto& [value, text] : kKindNames) {
    if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) {
      return value;
    }
  }
  return std::nullopt;
}

SoundChoice soundFor(Outcome outcome, const VerdictSoundSetting& setting) {
  if (setting.kind == VerdictSoundKind::Off || outcome == Outcome::Aborted) {
    return {};
  }
  const bool pass = outcome == Outcome::Pass;
  if (setting.kind == VerdictSoundKind::Bell) {
    return {!pass, {}};
  }
  return {false, pass ? setting.passFile : setting.failFile};
}

QString wavProblem(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) {
    return QStringLiteral("%1: no such file").arg(path);
  }
  if (!info.isFile()) {
    return QStringLiteral("%1: not a regular file").arg(path);
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return QStringLiteral("%1: %2").arg(path, file.errorString());
  }
  const QByteArray header = file.read(kWavHeaderBytes);
  // The length is tested first, since sliced(8, 4) needs all 12 bytes to be there. Bytes 0 to 3
  // must be RIFF and 8 to 11 WAVE; the size in bytes 4 to 7 is not looked at.
  if (header.size() < kWavHeaderBytes || !header.startsWith("RIFF") ||
      header.sliced(8, 4) != "WAVE") {
    return QStringLiteral("%1: not a WAV file").arg(path);
  }
  return {};
}

VerdictSounds::VerdictSounds(const VerdictSoundSetting& setting,
                             std::function<void(const QString&)> tell)
    : m_setting(setting), m_tell(std::move(tell)) {
  if (m_setting.kind != VerdictSoundKind::Files) {
    return;
  }
  for (const QString& path : {m_setting.passFile, m_setting.failFile}) {
    if (!path.isEmpty() && !m_effects.contains(path)) {
      load(path);
    }
  }
}

VerdictSounds::~VerdictSounds() = default;

// A file refused here never reaches Qt Multimedia; one it cannot decode or
// play, with no sound device say, is told when Qt finds out.
void VerdictSounds::load(const QString& path) {
  if (const QString problem = wavProblem(path); !problem.isEmpty()) {
    m_problems << problem;
    return;
  }
  auto effect = std::make_unique<QSoundEffect>();
  QSoundEffect* played = effect.get();
  // Connected before setSource, so that an error raised while the source is set is heard too. The
  // effect is also the context, so the connection ends with it.
  QObject::connect(played, &QSoundEffect::statusChanged, played, [this, played, path] {
    if (played->status() == QSoundEffect::Error) {
      m_tell(
          QStringLiteral("Verdict sound not played: %1: Qt Multimedia cannot play it").arg(path));
      // Told once: the effect is not tried again.
      played->disconnect();
    }
  });
  effect->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
  // Kept under the path as the setting spells it, not the absolute one, because play() looks it up
  // by that spelling.
  m_effects.emplace(path, std::move(effect));
}

void VerdictSounds::play(Outcome outcome) {
  const SoundChoice choice = soundFor(outcome, m_setting);
  if (choice.bell) {
    QApplication::beep();
  }
  // An empty name is never a key, as the constructor skips it, so silence and the bell alone find
  // nothing here.
  const auto found = m_effects.find(choice.file);
  if (found != m_effects.end() && found->second->status() != QSoundEffect::Error) {
    found->second->play();
  }
}
