// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// dulo517ctl reads the window's settings file for the module's address when
// none is given: a file another program holds locked, or one that is no
// settings file, never holds the command up; it says what it found and goes
// on.
#include <sys/file.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "ProcessRun.h"

class CtlSettingsFileTest : public QObject {
  Q_OBJECT

 private slots:
  void statusGoesOnWhateverTheSettingsFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("said");
    const QByteArray stored = "[Setup]\nAddress=240\n";
    QTest::newRow("as usual") << stored << false << QString();
    QTest::newRow("locked by another program")
        << stored << true << ": Another program holds a lock on it: it was read without waiting";
    QTest::newRow("larger than 1 MiB")
        << stored + "; " + QByteArray(1 << 20, 'x') + "\n"
        << false << ", the defaults are used. It is larger than 1 MiB";
  }

  // The simulated module answers at 240, the default and the stored address.
  void statusGoesOnWhateverTheSettingsFile() {
    QFETCH(QByteArray, content);
    QFETCH(bool, locked);
    QFETCH(QString, said);
    QTemporaryDir folder;
    const QString program = folder.filePath("dulo517ctl-sim");
    QVERIFY(QFile::copy(QStringLiteral(DULO517CTL_SIM_EXECUTABLE), program));
    QVERIFY(QFile::copy(QStringLiteral(SIM_DRIVER_FILE),
                        folder.filePath(QFileInfo(QStringLiteral(SIM_DRIVER_FILE)).fileName())));
    QFile settings(folder.filePath("dulo517.ini"));
    QVERIFY(settings.open(QIODevice::ReadWrite));
    QCOMPARE(settings.write(content), content.size());
    QVERIFY(settings.flush());
    if (locked) {
      QCOMPARE(flock(settings.handle(), LOCK_EX), 0);
    }

    const ProcessRun run = runProcess(program, {"status"});

    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.endsWith('\n') && run.out.count('\n') == 1, qPrintable(run.out));
    // The settings file's notice, if any, then what the byte means.
    QStringList lines = run.err.split('\n');
    QCOMPARE(lines.takeLast(), QString());
    QVERIFY2(
        !lines.isEmpty() && lines.takeLast().startsWith("dulo517ctl-sim: address 240: at rest"),
        qPrintable(run.err));
    if (said.isEmpty()) {
      QCOMPARE(lines, QStringList());
    } else {
      QCOMPARE(lines.size(), 1);
      QVERIFY2(lines[0].startsWith("dulo517ctl-sim: " + QFileInfo(settings).absoluteFilePath()) ||
                   lines[0].startsWith("dulo517ctl-sim: Settings not read from "),
               qPrintable(run.err));
      QVERIFY2(lines[0].contains(said), qPrintable(run.err));
    }
  }
};

QTEST_GUILESS_MAIN(CtlSettingsFileTest)
#include "CtlSettingsFileTest.moc"
