// A record's times, kept as UTC epoch milliseconds, as the user reads them:
// local time with its offset from UTC, so that the text names its instant.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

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
