// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tests share: the settings file beside the test program,
// controls found by name, and recorded sequences as text lines, so that a
// failed comparison shows the first line where they part.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <sstream>

inline QString settingsPath() { return QCoreApplication::applicationDirPath() + "/dulo517.ini"; }

inline QByteArray settingsFile() {
  QFile file(settingsPath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void writeSettingsFile(const QByteArray& content) {
  QFile file(settingsPath());
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(content), content.size());
}

// A control the window must have: a missing one ends the test run, since
// every later step would only crash on it.
template <typename T>
T* control(const QObject& window, const char* name) {
  T* widget = window.findChild<T*>(name);
  if (widget == nullptr) {
    qFatal("no control %s", name);
  }
  return widget;
}

// Stops the window's tick, so that only the test's own actions reach the bus.
inline void stopTick(const QObject& window) { control<QTimer>(window, "Timer1")->stop(); }

template <typename Sequence>
QStringList lines(const Sequence& items) {
  QStringList result;
  for (const auto& item : items) {
    std::ostringstream text;
    text << item;
    result << QString::fromStdString(text.str());
  }
  return result;
}
