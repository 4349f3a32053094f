// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Programs run as a user runs them, for the tests of their command lines:
// with no display, so that anything that reached a window would fail loudly.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

struct ProcessRun {
  // -1 when the program did not end by itself.
  int status = -1;
  QString out;
  QString err;
};

inline QProcessEnvironment withoutDisplay() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DULO517_PORT"}) {
    environment.remove(QString::fromLatin1(name));
  }
  return environment;
}

// Waits for a started program to end, a minute at most.
inline ProcessRun finishProcess(QProcess& process) {
  ProcessRun run;
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

inline ProcessRun runProcess(const QString& program, const QStringList& arguments,
                             const QProcessEnvironment& environment = withoutDisplay()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  return finishProcess(process);
}
