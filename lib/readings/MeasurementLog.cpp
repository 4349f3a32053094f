// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeasurementLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "Dulo517Module.h"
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
  kResolution,
  kReferencePpm,
  kColumnCount
};

// Logs written before the resolution column; those written before the
// reference_ppm column have one more.
constexpr qsizetype kOldestColumnCount = kResolution;
// Far longer than any row the writers write: a longer line is no log's, and
// is not read into memory whole.
constexpr qint64 kLongestLine = 4096;
// A field quoted in a message is cut to this many characters.
constexpr qsizetype kLongestQuotedField = 40;

struct LogRow {
  Reading reading;
  Limits limits;
};

QString quotedField(const QString& text) {
  if (text.size() <= kLongestQuotedField) {
    return QLatin1Char('"') + text + QLatin1Char('"');
  }
  return QLatin1Char('"') + text.left(kLongestQuotedField) + QStringLiteral("\"...");
}

// A frequency the module can give: from 0 to the fastest reading any gate
// counts (see kHighestReadingHertz). A period or a resolution that follows
// from one is no larger than the reference counter spans, which the same
// test bounds well enough.
bool isMeasurable(double value) { return value >= 0 && value <= kHighestReadingHertz; }

// A limit is the user's own number: any that measure takes.
bool isLimit(double value) { return value >= 0; }

// As measure's --reference-ppm takes it.
constexpr double kMostReferencePpm = 1000;
bool isReferencePpm(double value) { return std::abs(value) <= kMostReferencePpm; }

// Collects the first problem of a row; every reader of a field goes on with
// a placeholder, so that the first problem is the one reported.
class RowProblem {
 public:
  void operator=(const QString& problem) {
    if (m_text.isEmpty()) {
      m_text = problem;
    }
  }
  void notA(Column column, const QString& field, const QString& expected) {
    *this = QStringLiteral("%1 %2 is not %3")
                .arg(readingFieldNames()[column], quotedField(field), expected);
  }
  bool any() const { return !m_text.isEmpty(); }
  const QString& text() const { return m_text; }

 private:
  QString m_text;
};

const QString kANumber = QStringLiteral("a number");
const QString kMeasurable =
    QStringLiteral("a number from 0 to 1100000 (no gate of the module counts faster)");
const QString kLimit = QStringLiteral("a number from 0 up");
const QString kReferencePpmRange = QStringLiteral("a number from -1000 to 1000");

// The time the writers write, 2026-12-16T10:05:31.123Z, read digit by
// digit: QDateTime's own parser costs more than the rest of a row. Any
// other form goes to that parser.
QDateTime writtenTime(QByteArrayView text) {
  constexpr qsizetype kLength = 24;
  const auto digits = [&](qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype index = from; index < from + count; ++index) {
      const char c = text[index];
      if (c < '0' || c > '9') {
        return -1;
      }
      value = value * 10 + (c - '0');
    }
    return value;
  };
  if (text.size() == kLength && text[4] == '-' && text[7] == '-' && text[10] == 'T' &&
      text[13] == ':' && text[16] == ':' && text[19] == '.' && text[23] == 'Z') {
    const QDate date(digits(0, 4), digits(5, 2), digits(8, 2));
    const QTime time(digits(11, 2), digits(14, 2), digits(17, 2), digits(20, 3));
    if (date.isValid() && time.isValid()) {
      return QDateTime(date, time, Qt::UTC);
    }
  }
  return QDateTime::fromString(QString::fromUtf8(text), Qt::ISODateWithMs);
}

// The fields of one CSV row, converted one at a time.
class CsvFields {
 public:
  CsvFields(const QList<QByteArrayView>& fields, RowProblem& problem)
      : m_fields(fields), m_problem(problem) {}

  QDateTime time(Column column) {
    QDateTime time = writtenTime(m_fields[column]);
    if (!time.isValid()) {
      notA(column, QStringLiteral("a time such as 2026-12-16T10:05:31.123Z"));
    }
    return time;
  }

  double number(Column column) {
    bool ok = false;
    const double value = m_fields[column].toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
      notA(column, kANumber);
    }
    return value;
  }

  std::optional<double> measurable(Column column) {
    return bounded(column, isMeasurable, kMeasurable);
  }
  std::optional<double> limit(Column column) { return bounded(column, isLimit, kLimit); }
  std::optional<double> referencePpm(Column column) {
    return bounded(column, isReferencePpm, kReferencePpmRange);
  }

  uint16_t count(Column column) {
    bool ok = false;
    const uint16_t value = m_fields[column].toUShort(&ok);
    if (!ok) {
      notA(column, QStringLiteral("a count from 0 to 65535"));
    }
    return value;
  }

  bool flag(Column column) {
    const QByteArrayView text = m_fields[column];
    if (text != "0" && text != "1") {
      notA(column, QStringLiteral("0 or 1"));
    }
    return text == "1";
  }

  std::optional<bool> optionalFlag(Column column) {
    if (m_fields[column].isEmpty()) {
      return std::nullopt;
    }
    return flag(column);
  }

 private:
  std::optional<double> bounded(Column column, bool (*within)(double), const QString& expected) {
    if (column >= m_fields.size() || m_fields[column].isEmpty()) {
      return std::nullopt;
    }
    const double value = number(column);
    if (std::isfinite(value) && !within(value)) {
      notA(column, expected);
    }
    return value;
  }

  void notA(Column column, const QString& expected) {
    m_problem.notA(column, QString::fromUtf8(m_fields[column]), expected);
  }

  const QList<QByteArrayView>& m_fields;
  RowProblem& m_problem;
};

// The fields of one JSON Lines object, by the CSV column's name.
class JsonFields {
 public:
  JsonFields(const QJsonObject& object, RowProblem& problem)
      : m_object(object), m_problem(problem) {}

  QDateTime time(Column column) {
    const QJsonValue value = member(column);
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!value.isString() || !time.isValid()) {
      m_problem.notA(column, shown(value),
                     QStringLiteral("a time such as 2026-12-16T10:05:31.123Z"));
    }
    return time;
  }

  double number(Column column) {
    const QJsonValue value = member(column);
    if (!value.isDouble()) {
      m_problem.notA(column, shown(value), kANumber);
    }
    return value.toDouble();
  }

  std::optional<double> measurable(Column column) {
    return bounded(column, isMeasurable, kMeasurable);
  }
  std::optional<double> limit(Column column) { return bounded(column, isLimit, kLimit); }
  std::optional<double> referencePpm(Column column) {
    return bounded(column, isReferencePpm, kReferencePpmRange);
  }

  uint16_t count(Column column) {
    const QJsonValue value = member(column);
    const double number = value.toDouble(-1);
    if (!value.isDouble() || number < 0 || number > 65535 || number != std::floor(number)) {
      m_problem.notA(column, shown(value), QStringLiteral("a count from 0 to 65535"));
      return 0;
    }
    return static_cast<uint16_t>(number);
  }

  bool flag(Column column) {
    const QJsonValue value = member(column);
    if (!value.isBool()) {
      m_problem.notA(column, shown(value), QStringLiteral("true or false"));
    }
    return value.toBool();
  }

  std::optional<bool> optionalFlag(Column column) {
    if (m_object.value(readingFieldNames()[column]).isNull()) {
      return std::nullopt;
    }
    return flag(column);
  }

 private:
  std::optional<double> bounded(Column column, bool (*within)(double), const QString& expected) {
    const QJsonValue value = m_object.value(readingFieldNames()[column]);
    if (value.isNull() || value.isUndefined()) {
      return std::nullopt;
    }
    if (!value.isDouble() || !within(value.toDouble())) {
      m_problem.notA(column, shown(value), expected);
    }
    return value.toDouble();
  }

  QJsonValue member(Column column) {
    const QString name = readingFieldNames()[column];
    QJsonValue value = m_object.value(name);
    if (value.isUndefined()) {
      m_problem = QStringLiteral("no %1").arg(name);
    }
    return value;
  }

  static QString shown(const QJsonValue& value) {
    switch (value.type()) {
      case QJsonValue::String:
        return value.toString();
      case QJsonValue::Double:
        return exactText(value.toDouble());
      case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
      case QJsonValue::Null:
        return QStringLiteral("null");
      case QJsonValue::Array:
        return QStringLiteral("[...]");
      case QJsonValue::Object:
        return QStringLiteral("{...}");
      case QJsonValue::Undefined:
        break;
    }
    return {};
  }

  const QJsonObject& m_object;
  RowProblem& m_problem;
};

template <typename Fields>
LogRow rowOf(Fields& fields) {
  LogRow row;
  row.reading.time = fields.time(kTime);
  row.reading.seconds = fields.number(kSeconds);
  row.reading.referenceCount = fields.count(kReferenceCount);
  row.reading.converterCount = fields.count(kConverterCount);
  row.reading.frequencyHertz = fields.measurable(kFrequency);
  row.reading.periodMilliseconds = fields.measurable(kPeriod);
  row.reading.timedOut = fields.flag(kTimedOut);
  row.reading.overRange = fields.flag(kOverRange);
  row.limits.minimumHertz = fields.limit(kMinimum);
  row.limits.maximumHertz = fields.limit(kMaximum);
  row.reading.pass = fields.optionalFlag(kPass);
  row.reading.resolutionHertz = fields.measurable(kResolution);
  row.reading.referencePpm = fields.referencePpm(kReferencePpm);
  return row;
}

QString fieldCountProblem(qsizetype count, qsizetype expected) {
  return QStringLiteral("%1 %2, %3 expected")
      .arg(count)
      .arg(count == 1 ? QStringLiteral("field") : QStringLiteral("fields"))
      .arg(expected);
}

bool sameLimits(const Limits& a, const Limits& b) {
  return a.minimumHertz == b.minimumHertz && a.maximumHertz == b.maximumHertz;
}

QString headerOf(qsizetype columns) {
  return readingFieldNames().mid(0, columns).join(QLatin1Char(','));
}

// The columns of a header this or an older version wrote; none for any other
// line.
std::optional<qsizetype> columnsOfHeader(const QByteArray& line) {
  for (qsizetype columns = kOldestColumnCount; columns <= kColumnCount; ++columns) {
    if (line == headerOf(columns).toUtf8()) {
      return columns;
    }
  }
  return std::nullopt;
}

}  // namespace

// How the log's rows are written: CSV with all the columns or with those an
// older version wrote, or JSON Lines, which has no header.
struct MeasurementLogReader::Format {
  bool json = false;
  qsizetype columns = kColumnCount;
  QByteArray header = headerOf(kColumnCount).toUtf8();
  // A JSON log's first line is its first row.
  std::optional<QByteArray> firstRow;

  std::optional<LogRow> parse(const QByteArray& line, RowProblem& problem) const {
    return json ? parseJson(line, problem) : parseCsv(line, problem);
  }

  std::optional<LogRow> parseCsv(const QByteArray& line, RowProblem& problem) const {
    QList<QByteArrayView> texts;
    texts.reserve(columns);
    qsizetype start = 0;
    for (qsizetype comma = line.indexOf(','); comma >= 0; comma = line.indexOf(',', start)) {
      texts.append(QByteArrayView(line).sliced(start, comma - start));
      start = comma + 1;
    }
    texts.append(QByteArrayView(line).sliced(start));
    if (texts.size() != columns) {
      problem = fieldCountProblem(texts.size(), columns);
      return std::nullopt;
    }
    CsvFields fields(texts, problem);
    return rowOf(fields);
  }

  static std::optional<LogRow> parseJson(const QByteArray& line, RowProblem& problem) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (!document.isObject()) {
      problem = QStringLiteral("no JSON object (%1)").arg(error.errorString());
      return std::nullopt;
    }
    const QJsonObject object = document.object();
    JsonFields fields(object, problem);
    return rowOf(fields);
  }
};

MeasurementLogReader::MeasurementLogReader(QString path) : m_path(std::move(path)) {}

MeasurementLogReader::~MeasurementLogReader() = default;

// Opened without waiting, so that a pipe with no writer or a device is
// refused at once rather than read from.
bool MeasurementLogReader::open() {
  if (m_path == QStringLiteral("-")) {
    m_file.open(stdin, QIODevice::ReadOnly);
  } else {
    const int descriptor =
        ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
      fail(QStringLiteral("%1 cannot be read: %2")
               .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
      return false;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(descriptor);
      fail(QStringLiteral("%1 is not a regular file; give a log that measure wrote, or - for "
                          "standard input")
               .arg(m_path));
      return false;
    }
    m_file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
  }
  const std::optional<QByteArray> first = nextLine();
  if (failed()) {
    return false;
  }
  m_format = std::make_unique<Format>();
  if (first && first->startsWith('{')) {
    m_format->json = true;
    m_format->firstRow = first;
  } else if (const std::optional<qsizetype> columns =
                 first ? columnsOfHeader(*first) : std::nullopt) {
    m_format->columns = *columns;
    m_format->header = *first;
  } else {
    fail(QStringLiteral(
             "%1 is not a dulo517ctl measure log (its first line is not the log's header)")
             .arg(m_path));
    return false;
  }
  return true;
}

std::optional<Reading> MeasurementLogReader::next() {
  if (failed() || !m_format) {
    return std::nullopt;
  }
  std::optional<QByteArray> line = std::exchange(m_format->firstRow, std::nullopt);
  if (!line) {
    line = nextLine();
  }
  // Logs joined with cat: each run's header starts the next run.
  while (line && !m_format->json && *line == m_format->header) {
    line = nextLine();
  }
  if (!line) {
    return std::nullopt;
  }
  RowProblem problem;
  const std::optional<LogRow> row = m_format->parse(*line, problem);
  if (row && !problem.any()) {
    if (m_readings == 0) {
      m_limits = row->limits;
      m_referencePpm = row->reading.referencePpm;
    } else if (!sameLimits(row->limits, m_limits)) {
      problem = QStringLiteral("min_hz and max_hz differ from the first reading's");
    } else if (row->reading.referencePpm != m_referencePpm) {
      // The statistics say the one correction their frequencies carry.
      problem = QStringLiteral("reference_ppm differs from the first reading's");
    }
  }
  if (problem.any()) {
    fail(QStringLiteral("%1 line %2: %3")
             .arg(m_path, QString::number(m_lineNumber), problem.text()));
    return std::nullopt;
  }
  ++m_readings;
  return row->reading;
}

// A spreadsheet that saved the log again may have given it CRLF line ends.
std::optional<QByteArray> MeasurementLogReader::nextLine() {
  if (m_file.atEnd()) {
    return std::nullopt;
  }
  // At most one byte past the longest line, which tells a line too long.
  QByteArray line = m_file.readLine(kLongestLine + 2);
  if (line.isEmpty() && m_file.atEnd()) {
    return std::nullopt;
  }
  ++m_lineNumber;
  if (line.endsWith('\n')) {
    line.chop(1);
  } else if (line.size() > kLongestLine) {
    fail(QStringLiteral("%1 line %2 is longer than %3 bytes: no log's line")
             .arg(m_path, QString::number(m_lineNumber), QString::number(kLongestLine)));
    return std::nullopt;
  }
  if (line.endsWith('\r')) {
    line.chop(1);
  }
  return line;
}

void MeasurementLogReader::fail(const QString& problem) {
  if (m_error.isEmpty()) {
    m_error = problem;
  }
}

std::optional<MeasurementLog> readMeasurementLog(const QString& path, QString* error) {
  MeasurementLogReader reader(path);
  if (!reader.open()) {
    *error = reader.error();
    return std::nullopt;
  }
  MeasurementLog log;
  while (const std::optional<Reading> reading = reader.next()) {
    log.readings.push_back(*reading);
  }
  if (!reader.error().isEmpty()) {
    *error = reader.error();
    return std::nullopt;
  }
  if (log.readings.empty()) {
    *error = QStringLiteral("%1 holds no readings").arg(path);
    return std::nullopt;
  }
  log.limits = reader.limits();
  return log;
}
