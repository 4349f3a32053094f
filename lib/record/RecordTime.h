// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A record's times, kept as UTC epoch milliseconds, as the user reads them:
// local time with its offset from UTC, so that the text names its instant.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

// "2026-12-16T17:21:16.123+01:00" (ISO 8601; "Z" when local time is UTC).
inline QString localTimeText(int64_t epochMs) {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(epochMs);
  return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// "2026-12-16 17:21:16 +01:00", for listings and the certificate.
inline QString localTimeReadable(int64_t epochMs) {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(epochMs);
  const int offset = local.offsetFromUtc();
  const int minutes = (offset < 0 ? -offset : offset) / 60;
  return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) +
         (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
         QStringLiteral("%1:%2")
             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// A date or a time as a user types it for a span, local time: YYYY-MM-DD is
// its day's first instant, or for the end of a span the next day's;
// YYYY-MM-DDTHH:MM[:SS] is that instant. None for anything else.
inline std::optional<int64_t> localInstant(const QString& text, bool endOfSpan) {
  // Qt reads the date at the start of a date and time too.
  const QDate date = QDate::fromString(text, Qt::ISODate);
  if (date.isValid() && text.size() == 10) {
    return (endOfSpan ? date.addDays(1) : date).startOfDay().toMSecsSinceEpoch();
  }
  const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
  if (time.isValid() && text.size() >= 16 && text.at(10) == QLatin1Char('T')) {
    return time.toMSecsSinceEpoch();
  }
  return std::nullopt;
}
