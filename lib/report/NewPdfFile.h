// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A report's PDF written to a file that must not exist yet: beside its place
// under a name of its own, then put in place only when whole, so that a
// failed write leaves nothing and a file already there is never replaced.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>

// Makes the PDF on the device it is given; false with *error when it cannot.
using PdfMaker = std::function<bool(QIODevice&, QString*)>;

// The two halves apart, for a caller that has something to do between them
// (record what the file says it is) and must not leave the file when that
// fails: write() makes the PDF, writes it whole and syncs it beside its
// place under a hidden name; place() puts it under its own. Whatever has not
// been placed is removed when the object goes.
class PendingPdf {
 public:
  PendingPdf() = default;
  ~PendingPdf();
  PendingPdf(const PendingPdf&) = delete;
  PendingPdf& operator=(const PendingPdf&) = delete;

  // False with *error, one line naming the file ("... exists already",
  // "cannot write ...: why"), when it is not written.
  bool write(const QString& path, const PdfMaker& make, QString* error);
  // The same when it cannot be put in place: the name was taken meanwhile,
  // or the file system took no second copy.
  bool place(QString* error);

 private:
  QString m_path;
  QByteArray m_bytes;
  // Empty once placed, or before it is made.
  QByteArray m_hidden;
};

// Both halves at once.
bool writeNewPdf(const QString& path, const PdfMaker& make, QString* error);
