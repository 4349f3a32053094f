// The fields of a reading as the log formats write them: the names the CSV
// header and the JSON keys share, and the fixed number texts every format
// uses, with "." as the point whatever the locale.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// In the order of the CSV columns.
QStringList readingFieldNames();

// ISO 8601 in UTC with milliseconds: 2026-12-16T10:05:31.123Z.
QString timeText(const QDateTime& time);
// 3 decimals: 12.345.
QString secondsText(double seconds);
// 4 decimals: 2000.0000.
QString hertzText(double hertz);
// 5 decimals: 0.50000.
QString millisecondsText(double milliseconds);
