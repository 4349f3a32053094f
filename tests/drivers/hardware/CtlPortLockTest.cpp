// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Two dulo517ctl programs on one port that libieee1284 reaches without a
// device node of its own, both on the libieee1284 stand-in: the second is
// told at once that the port is busy, and ends with status 2.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "ProcessRun.h"

namespace {

// Whether a program holds the lock file's lock.
bool isLocked(const QString& path) {
  const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return false;
  }
  const bool held = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
  ::close(descriptor);
  return held;
}

}  // namespace

class CtlPortLockTest : public QObject {
  Q_OBJECT

 private slots:
  void secondProgramIsToldAtOnceThatThePortIsBusy() {
    QTemporaryDir locks;
    QProcessEnvironment environment = withoutDisplay();
    environment.insert("LD_PRELOAD", QStringLiteral(FAKE_IEEE1284_LIBRARY));
    environment.insert("DULO517_LOCK_DIR", locks.path());
    // A sanitized build's runtime would refuse to come after the stand-in.
    environment.insert("ASAN_OPTIONS",
                       environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(DULO517CTL_EXECUTABLE),
                {"--address", "240", "measure", "--count", "0", "--interval", "50"});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(isLocked(locks.filePath("dulo517-parport0.lock")), 30000);

    const ProcessRun second = runProcess(QStringLiteral(DULO517CTL_EXECUTABLE),
                                         {"--address", "240", "mode", "3"}, environment);

    ::kill(static_cast<pid_t>(first.processId()), SIGINT);
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(second.status, 2);
    QCOMPARE(second.out, QString());
    QVERIFY2(second.err.startsWith("dulo517ctl: parport0 is in use by another program; "),
             qPrintable(second.err));
    QCOMPARE(second.err.count('\n'), 1);
  }
};

QTEST_GUILESS_MAIN(CtlPortLockTest)
#include "CtlPortLockTest.moc"
