// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A program folder that looks like an installed program's to the settings
// file's lookup: the tester's library folder beside it holds a driver library.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

inline void makeLookInstalled(const QString& programFolder) {
  const QString drivers =
      QDir(programFolder).filePath(QStringLiteral(DULO517_INSTALLED_DRIVER_DIR));
  ASSERT_TRUE(QDir().mkpath(drivers)) << drivers.toStdString();
  QFile library(QDir(drivers).filePath(QStringLiteral("libportlib_simulated.so")));
  ASSERT_TRUE(library.open(QIODevice::WriteOnly)) << library.fileName().toStdString();
}
