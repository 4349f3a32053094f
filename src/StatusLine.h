// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The tester window's status line: one short line, always plain text, with
// the whole message one click away when it is longer than a line.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

class StatusLine : public QWidget {
  Q_OBJECT

 public:
  explicit StatusLine(QWidget* parent = nullptr);

  // A message's first clause, up to its first "; ", is its line; what
  // follows (what to do about it) is in the tooltip and behind Details.
  void showMessage(const QString& message);
  const QString& message() const { return m_message; }

 private:
  void showDetails();

  QLabel* m_line;
  QToolButton* m_details;
  QString m_message;
};
