#include "MeasurementLog.h"

#include <QFile>
#include <cmath>

#include "ReadingFields.h"

namespace {

enum Column : qsizetype {
  kTime,
  kSeconds,
  kReferenceCount,
  kConverterCount,
  kFrequency,
  kPeriod,
  kTimedOut,
  kOverRange,
  kMinimum,
  kMaximum,
  kPass,
  kColumnCount
};

struct LogRow {
  Reading reading;
  Limits limits;
};

// The fields of one row, converted one at a time. A field that does not
// convert gives a placeholder and leaves its problem for the error message;
// the first problem is the one reported.
class RowFields {
 public:
  explicit RowFields(const QStringList& fields) : m_fields(fields) {}

  QDateTime time(Column column) {
    QDateTime time = QDateTime::fromString(m_fields[column], Qt::ISODateWithMs);
    if (!time.isValid()) {
      fail(column, QStringLiteral("a time such as 2026-12-16T10:05:31.123Z"));
    }
    return time;
  }

  double number(Column column) {
    bool ok = false;
    const double value = m_fields[column].toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
      fail(column, QStringLiteral("a number"));
    }
    return value;
  }

  std::optional<double> optionalNumber(Column column) {
    if (m_fields[column].isEmpty()) {
      return std::nullopt;
    }
    return number(column);
  }

  uint16_t count(Column column) {
    bool ok = false;
    const uint16_t value = m_fields[column].toUShort(&ok);
    if (!ok) {
      fail(column, QStringLiteral("a count from 0 to 65535"));
    }
    return value;
  }

  bool flag(Column column) {
    const QString& text = m_fields[column];
    if (text != QStringLiteral("0") && text != QStringLiteral("1")) {
      fail(column, QStringLiteral("0 or 1"));
    }
    return text == QStringLiteral("1");
  }

  std::optional<bool> optionalFlag(Column column) {
    if (m_fields[column].isEmpty()) {
      return std::nullopt;
    }
    return flag(column);
  }

  const QString& problem() const { return m_problem; }

 private:
  void fail(Column column, const QString& expected) {
    if (m_problem.isEmpty()) {
      m_problem = QStringLiteral("%1 \"%2\" is not %3")
                      .arg(readingFieldNames()[column], m_fields[column], expected);
    }
  }

  const QStringList& m_fields;
  QString m_problem;
};

QString fieldCountProblem(qsizetype count) {
  return QStringLiteral("%1 %2, %3 expected")
      .arg(count)
      .arg(count == 1 ? QStringLiteral("field") : QStringLiteral("fields"))
      .arg(kColumnCount);
}

std::optional<LogRow> parseRow(const QString& line, QString* problem) {
  const QStringList texts = line.split(QLatin1Char(','));
  if (texts.size() != kColumnCount) {
    *problem = fieldCountProblem(texts.size());
    return std::nullopt;
  }
  RowFields fields(texts);
  LogRow row;
  row.reading.time = fields.time(kTime);
  row.reading.seconds = fields.number(kSeconds);
  row.reading.referenceCount = fields.count(kReferenceCount);
  row.reading.converterCount = fields.count(kConverterCount);
  row.reading.frequencyHertz = fields.optionalNumber(kFrequency);
  row.reading.periodMilliseconds = fields.optionalNumber(kPeriod);
  row.reading.timedOut = fields.flag(kTimedOut);
  row.reading.overRange = fields.flag(kOverRange);
  row.limits.minimumHertz = fields.optionalNumber(kMinimum);
  row.limits.maximumHertz = fields.optionalNumber(kMaximum);
  row.reading.pass = fields.optionalFlag(kPass);
  if (!fields.problem().isEmpty()) {
    *problem = fields.problem();
    return std::nullopt;
  }
  return row;
}

// A spreadsheet that saved the log again may have given it CRLF line ends.
QStringList splitLines(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  if (lines.back().isEmpty()) {
    lines.removeLast();
  }
  for (QString& line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) {
      line.chop(1);
    }
  }
  return lines;
}

bool sameLimits(const Limits& a, const Limits& b) {
  return a.minimumHertz == b.minimumHertz && a.maximumHertz == b.maximumHertz;
}

// The log's limits are the first row's; a row judged by another band belongs
// to another run.
bool addRow(const QString& line, MeasurementLog* log, QString* problem) {
  const std::optional<LogRow> row = parseRow(line, problem);
  if (!row) {
    return false;
  }
  if (log->readings.empty()) {
    log->limits = row->limits;
  } else if (!sameLimits(row->limits, log->limits)) {
    *problem = QStringLiteral("min_hz and max_hz differ from the first reading's");
    return false;
  }
  log->readings.push_back(row->reading);
  return true;
}

}  // namespace

std::optional<MeasurementLog> readMeasurementLog(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
    return std::nullopt;
  }
  const QStringList lines = splitLines(QString::fromUtf8(file.readAll()));
  if (lines.isEmpty() || lines.front() != readingFieldNames().join(QLatin1Char(','))) {
    *error = QStringLiteral(
                 "%1 is not a dulo517ctl measure log (its first line is not the log's header)")
                 .arg(path);
    return std::nullopt;
  }

  MeasurementLog log;
  for (qsizetype index = 1; index < lines.size(); ++index) {
    QString problem;
    if (!addRow(lines[index], &log, &problem)) {
      *error = QStringLiteral("%1 line %2: %3").arg(path, QString::number(index + 1), problem);
      return std::nullopt;
    }
  }
  if (log.readings.empty()) {
    *error = QStringLiteral("%1 holds no readings").arg(path);
    return std::nullopt;
  }
  return log;
}
