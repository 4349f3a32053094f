// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBuffer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <vector>

#include "MeasurementLog.h"
#include "ReadingFields.h"
#include "ReadingFormats.h"

namespace {

// Checks the readings' output in text, CSV and JSON byte for byte, the rounding of the numbers
// shown, and the reader that turns a saved CSV or JSON log back into readings and limits. The
// small builders make readings from raw counts, and written() runs them through a writer into
// memory. The log tests put those bytes, or hand-written ones, into a file in a temporary folder
// and hand its path to readMeasurementLog(). What comes back is compared field by field or by
// writing it out again as CSV. Limits go in twice, to the writer and to the verdict in each
// reading, and the two must agree.
Reading reading(const char* time, double seconds, uint16_t referenceCount,
                uint16_t converterCount) {
  // Whatever is not set here keeps the default of Reading, so a zero-count, timed-out or
  // over-range reading carries no frequency, period or resolution unless a caller adds them.
  Reading r;
  // The time needs its milliseconds kept, since the expected output shows them; the trailing Z
  // makes it UTC, so the result does not hang on the machine's time zone.
  r.time = QDateTime::fromString(QString::fromLatin1(time), Qt::ISODateWithMs);
  r.seconds = seconds;
  r.referenceCount = referenceCount;
  r.converterCount = converterCount;
  return r;
}

// With the frequency, period and resolution the counts give, as the module
// works them out: 10 us reference ticks.
Reading measured(const char* time, double seconds, uint16_t referenceCount,
                 uint16_t converterCount) {
  Reading r = reading(time, seconds, referenceCount, converterCount);
  // Both counts become double before the arithmetic. As integers, 65535 * 100000 would overflow an
  // int, and the divisions would drop their fractions.
  const double reference = referenceCount;
  const double converter = converterCount;
  // A tick is 10 µs, so 100 ticks make a millisecond: 500 ticks over 10 periods give 500 / (10 *
  // 100) = 0.5 ms. Neither count may be zero here, or a division by zero puts an infinity or NaN
  // in the reading.
  r.periodMilliseconds = reference / (converter * 100);
  r.frequencyHertz = converter * 100000 / reference;
  // Roughly how far the frequency moves when the reference count changes by one tick, that is the
  // frequency divided by the count: 2000 Hz over 500 ticks gives 4 Hz.
  r.resolutionHertz = converter * 100000 / (reference * reference);
  return r;
}

// A 2000 Hz reading, a zero count, a timeout, an over-range reading and one
// of 333.2222... Hz, whose figures round; a reference 12.5 ppm slow.
std::vector<Reading> scriptedReadings(const Limits& limits) {
  // A timeout has both counts at zero, so it is built with reading(): measured() would divide by
  // them.
  Reading timedOut = reading("2026-12-16T10:05:31.373Z", 0.25, 0, 0);
  timedOut.timedOut = true;
  // 65535 is the largest value a 16-bit count holds. The three converter pulses stay in the
  // output, but no frequency is worked out from them.
  Reading overRange = reading("2026-12-16T10:05:31.498Z", 0.375, 65535, 3);
  overRange.overRange = true;
  // The order matters to other tests: they take index 0 as the 2000 Hz reading and index 3 as the
  // over-range one, and expect five in all.
  std::vector<Reading> readings = {measured("2026-12-16T10:05:31.123Z", 0, 500, 10),
                                   reading("2026-12-16T10:05:31.248Z", 0.125, 5500, 0), timedOut,
                                   overRange, measured("2026-12-16T10:05:31.623Z", 0.5, 3001, 10)};
  for (Reading& r : readings) {
    // The verdict comes after the flags and the frequency are set, since passes() looks at them.
    // Without limits there is no verdict at all, which the formats show differently from a
    // failure: an empty CSV field against 0, null against false.
    r.pass = limits.any() ? std::optional<bool>(limits.passes(r)) : std::nullopt;
    // The correction is only carried along as a field; the frequencies above are not scaled by it.
    // It is the same in all five readings because the log reader refuses a log in which it
    // changes.
    r.referencePpm = -12.5;
  }
  return readings;
}

QByteArray written(ReadingFormat format, const Limits& limits,
                   const std::vector<Reading>& readings) {
  // Declared before the writer, which holds on to this device, so that the buffer is destroyed
  // after it.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  const std::unique_ptr<ReadingWriter> writer = makeReadingWriter(format, buffer, limits);
  // Called once, before the first reading: the expected CSV has one header line ahead of its rows.
  writer->begin();
  for (const Reading& r : readings) {
    writer->write(r);
  }
  // Taken while the writer still exists, so the output must be complete after the last write();
  // bytes held back until the writer's destruction would be missing here.
  return buffer.data();
}

// Neither bound is set, so any() is false and the readings made with it carry no verdict.
const Limits kNoLimits;
// Of the scripted readings only the 2000 Hz one lies inside; 333.2 Hz is below the minimum, and
// the three without a frequency fail too.
const Limits kBand{1999.5, 2000.5};

// One writer run: the limits both configure the writer and judge the readings, and expected is the
// whole output as UTF-8 bytes, line ends included.
struct FormatCase {
  const char* name;
  ReadingFormat format;
  Limits limits;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class ReadingFormatOutput : public testing::TestWithParam<FormatCase> {};

// The comparison is of bytes, so a changed column order, spacing, digit or final newline fails it.
TEST_P(ReadingFormatOutput, WritesTheScriptedReadings) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(written(c.format, c.limits, scriptedReadings(c.limits)), QByteArray(c.expected));
}

// The same five readings pass through each format with and without the band. A missing value is an
// empty field in CSV, null in JSON and "-" in text. CSV and JSON keep the digits needed to read
// the number back, as in 333.2222592469177, while text stops where the resolution of 0.11 Hz does,
// at 333.2. Seconds have three decimals throughout.
INSTANTIATE_TEST_SUITE_P(
    Formats, ReadingFormatOutput,
    testing::Values(
        FormatCase{
            "csv without limits", ReadingFormat::Csv, kNoLimits,
            R"(time,seconds,reference_count,converter_count,frequency_hz,period_ms,timed_out,over_range,min_hz,max_hz,pass,resolution_hz,reference_ppm
2026-12-16T10:05:31.123Z,0.000,500,10,2000,0.5,0,0,,,,4,-12.5
2026-12-16T10:05:31.248Z,0.125,5500,0,,,0,0,,,,,-12.5
2026-12-16T10:05:31.373Z,0.250,0,0,,,1,0,,,,,-12.5
2026-12-16T10:05:31.498Z,0.375,65535,3,,,0,1,,,,,-12.5
2026-12-16T10:05:31.623Z,0.500,3001,10,333.2222592469177,3.001,0,0,,,,0.11103707405762002,-12.5
)"},
        FormatCase{
            "csv with limits", ReadingFormat::Csv, kBand,
            R"(time,seconds,reference_count,converter_count,frequency_hz,period_ms,timed_out,over_range,min_hz,max_hz,pass,resolution_hz,reference_ppm
2026-12-16T10:05:31.123Z,0.000,500,10,2000,0.5,0,0,1999.5,2000.5,1,4,-12.5
2026-12-16T10:05:31.248Z,0.125,5500,0,,,0,0,1999.5,2000.5,0,,-12.5
2026-12-16T10:05:31.373Z,0.250,0,0,,,1,0,1999.5,2000.5,0,,-12.5
2026-12-16T10:05:31.498Z,0.375,65535,3,,,0,1,1999.5,2000.5,0,,-12.5
2026-12-16T10:05:31.623Z,0.500,3001,10,333.2222592469177,3.001,0,0,1999.5,2000.5,0,0.11103707405762002,-12.5
)"},
        FormatCase{
            "json without limits", ReadingFormat::Json, kNoLimits,
            R"({"time":"2026-12-16T10:05:31.123Z","seconds":0.000,"reference_count":500,"converter_count":10,"frequency_hz":2000,"period_ms":0.5,"timed_out":false,"over_range":false,"min_hz":null,"max_hz":null,"pass":null,"resolution_hz":4,"reference_ppm":-12.5}
{"time":"2026-12-16T10:05:31.248Z","seconds":0.125,"reference_count":5500,"converter_count":0,"frequency_hz":null,"period_ms":null,"timed_out":false,"over_range":false,"min_hz":null,"max_hz":null,"pass":null,"resolution_hz":null,"reference_ppm":-12.5}
{"time":"2026-12-16T10:05:31.373Z","seconds":0.250,"reference_count":0,"converter_count":0,"frequency_hz":null,"period_ms":null,"timed_out":true,"over_range":false,"min_hz":null,"max_hz":null,"pass":null,"resolution_hz":null,"reference_ppm":-12.5}
{"time":"2026-12-16T10:05:31.498Z","seconds":0.375,"reference_count":65535,"converter_count":3,"frequency_hz":null,"period_ms":null,"timed_out":false,"over_range":true,"min_hz":null,"max_hz":null,"pass":null,"resolution_hz":null,"reference_ppm":-12.5}
{"time":"2026-12-16T10:05:31.623Z","seconds":0.500,"reference_count":3001,"converter_count":10,"frequency_hz":333.2222592469177,"period_ms":3.001,"timed_out":false,"over_range":false,"min_hz":null,"max_hz":null,"pass":null,"resolution_hz":0.11103707405762002,"reference_ppm":-12.5}
)"},
        FormatCase{
            "json with limits", ReadingFormat::Json, kBand,
            R"({"time":"2026-12-16T10:05:31.123Z","seconds":0.000,"reference_count":500,"converter_count":10,"frequency_hz":2000,"period_ms":0.5,"timed_out":false,"over_range":false,"min_hz":1999.5,"max_hz":2000.5,"pass":true,"resolution_hz":4,"reference_ppm":-12.5}
{"time":"2026-12-16T10:05:31.248Z","seconds":0.125,"reference_count":5500,"converter_count":0,"frequency_hz":null,"period_ms":null,"timed_out":false,"over_range":false,"min_hz":1999.5,"max_hz":2000.5,"pass":false,"resolution_hz":null,"reference_ppm":-12.5}
{"time":"2026-12-16T10:05:31.373Z","seconds":0.250,"reference_count":0,"converter_count":0,"frequency_hz":null,"period_ms":null,"timed_out":true,"over_range":false,"min_hz":1999.5,"max_hz":2000.5,"pass":false,"resolution_hz":null,"reference_ppm":-12.5}
{"time":"2026-12-16T10:05:31.498Z","seconds":0.375,"reference_count":65535,"converter_count":3,"frequency_hz":null,"period_ms":null,"timed_out":false,"over_range":true,"min_hz":1999.5,"max_hz":2000.5,"pass":false,"resolution_hz":null,"reference_ppm":-12.5}
{"time":"2026-12-16T10:05:31.623Z","seconds":0.500,"reference_count":3001,"converter_count":10,"frequency_hz":333.2222592469177,"period_ms":3.001,"timed_out":false,"over_range":false,"min_hz":1999.5,"max_hz":2000.5,"pass":false,"resolution_hz":0.11103707405762002,"reference_ppm":-12.5}
)"},
        FormatCase{
            "text without limits", ReadingFormat::Text, kNoLimits,
            R"(2026-12-16T10:05:31.123Z      0.000 s  ref   500  conv    10       2000 Hz        500 µs  res 4.0 Hz
2026-12-16T10:05:31.248Z      0.125 s  ref  5500  conv     0          - Hz          - ms
2026-12-16T10:05:31.373Z      0.250 s  ref     0  conv     0          - Hz          - ms  timed out
2026-12-16T10:05:31.498Z      0.375 s  ref 65535  conv     3          - Hz          - ms  over range
2026-12-16T10:05:31.623Z      0.500 s  ref  3001  conv    10      333.2 Hz      3.001 ms  res 0.11 Hz
)"},
        FormatCase{
            "text with limits", ReadingFormat::Text, kBand,
            R"(2026-12-16T10:05:31.123Z      0.000 s  ref   500  conv    10       2000 Hz        500 µs  res 4.0 Hz  pass
2026-12-16T10:05:31.248Z      0.125 s  ref  5500  conv     0          - Hz          - ms  FAIL
2026-12-16T10:05:31.373Z      0.250 s  ref     0  conv     0          - Hz          - ms  timed out  FAIL
2026-12-16T10:05:31.498Z      0.375 s  ref 65535  conv     3          - Hz          - ms  over range  FAIL
2026-12-16T10:05:31.623Z      0.500 s  ref  3001  conv    10      333.2 Hz      3.001 ms  res 0.11 Hz  FAIL
)"}));

// Parses each line by itself, as a reader of JSON Lines would, which the byte comparison above
// does not do.
TEST(JsonWriter, WritesEachLineAsAValidObject) {
  for (const Limits& limits : {kNoLimits, kBand}) {
    const QByteArray output = written(ReadingFormat::Json, limits, scriptedReadings(limits));
    const QList<QByteArray> lines = output.split('\n');
    // Must be an ASSERT: the loop below indexes the first five lines and would run past the end of
    // a shorter list.
    ASSERT_EQ(lines.size(), 6) << "five lines and the empty rest after the last newline";
    for (qsizetype index = 0; index < 5; ++index) {
      QJsonParseError error;
      const QJsonDocument document = QJsonDocument::fromJson(lines[index], &error);
      ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
      // Thirteen keys in every line, because absent values are written as null and not left out. A
      // line holding an array would parse but give an empty object, and a repeated key would lower
      // the count, so both fail here.
      EXPECT_EQ(document.object().size(), 13);
    }
  }
}

// The widest counts, 1 MHz and the longest period against the narrowest.
TEST(TextWriter, KeepsTheColumnsAlignedAtTheExtremes) {
  // The three lines come to 1 MHz with 1 µs, about 1.526 Hz with 655.35 ms, and 100 kHz with 10
  // µs. Between them they mix Hz with kHz, µs with ms, and counts of one digit with counts of four
  // and five.
  const QByteArray output = written(ReadingFormat::Text, kNoLimits,
                                    {measured("2026-12-16T10:05:31.123Z", 0, 100, 1000),
                                     measured("2026-12-16T10:05:31.223Z", 12345.678, 65535, 1),
                                     measured("2026-12-16T10:05:31.323Z", 0.1, 1, 1)});
  // In characters, as a terminal shows them: "µs" is three bytes.
  const QStringList lines = QString::fromUtf8(output).split('\n');
  // Three readings and the empty rest after the last newline.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[0].contains(" 1000 kHz")) << lines[0].toStdString();
  // Markers found in each line whatever its unit: "Hz  " also ends kHz, and "s  res" follows both
  // ms and µs. The first line sets the positions the other two must match.
  for (const char* column : {" s ", "ref ", "conv ", "Hz  ", "s  res"}) {
    EXPECT_EQ(lines[1].indexOf(column), lines[0].indexOf(column)) << column;
    EXPECT_EQ(lines[2].indexOf(column), lines[0].indexOf(column)) << column;
  }
}

// The digits the resolution supports, and more where fewer would show a
// value on the other side of a limit than the verdict.
TEST(HertzText, NeverRoundsAcrossALimit) {
  // An empty {} in the limits is an absent bound. With a resolution of 0.36 Hz one decimal is
  // shown, so 1999.6364 gives 1999.6; a minimum of 1999.63 makes that look like a failure of a
  // passing value, so a second decimal is added: 1999.64. The failing 1999.6264 may stay 1999.6,
  // which is below the minimum as well. A coarse resolution of 170 Hz still shows whole hertz.
  const struct {
    double hertz;
    double resolution;
    Limits limits;
    const char* shown;
  } cases[] = {{1999.6364, 0.36, {}, "1999.6"},
               {1999.6364, 0.36, {1999.63, {}}, "1999.64"},
               {1999.6264, 0.36, {1999.63, {}}, "1999.6"},
               {2000.04, 0.36, {{}, 2000.0}, "2000.04"},
               {1999.99999, 0.36, {2000.0, 2001.0}, "1999.99999"},
               {2000.0, 0.36, {2000.0, 2000.0}, "2000.0"},
               {1000054.5, 170, {{}, 1000000.0}, "1000055"},
               {1000000.3, 170, {{}, 1000000.0}, "1000000.3"}};
  for (const auto& c : cases) {
    EXPECT_EQ(hertzTextTo(c.hertz, c.resolution, c.limits), c.shown) << c.hertz;
  }
}

// Each unit to the digits its resolution supports, with no exponent and no
// binary noise.
TEST(NumberText, ShowsWhatTheResolutionSupportsInItsUnit) {
  // The calls run while the array is filled. The resolution is given in the value's own unit, Hz
  // or ms, and converted with it: 160 Hz is 0.16 kHz, so 999936 Hz shows one decimal of kHz, and
  // 16 Hz shows two. From the cases, 9999.4 stays in Hz and 10000.04 turns to kHz. Without a
  // resolution, frequencies in Hz get four decimals and periods in ms five. The second argument of
  // spreadText and significantText is a number of significant digits, so 9.996 to three carries
  // over to 10.0.
  const struct {
    QString shown;
    const char* expected;
  } cases[] = {
      {frequencyText(999936, 160), "999.9 kHz"},
      {frequencyText(999936, 16), "999.94 kHz"},
      {frequencyText(9999.4, 0.17), "9999.4 Hz"},
      {frequencyText(10000.04, 0.17), "10.0000 kHz"},
      {frequencyText(6.599788806758184, 0.00044), "6.5998 Hz"},
      {frequencyText(2000, std::nullopt), "2000.0000 Hz"},
      // 999.9 would pass the maximum the reading fails.
      {frequencyText(999936, 160, {{}, 999930.0}), "999.94 kHz"},
      {periodText(0.001, 1.6e-7), "1.0000 µs"},
      {periodText(151.52, 0.01), "151.52 ms"},
      {periodText(0.5, 0.001), "500 µs"},
      {periodText(655.35, std::nullopt), "655.35000 ms"},
      {spreadText(161.4, 2), "160 Hz"},
      {spreadText(0.00043557, 2), "0.00044 Hz"},
      {spreadText(1.37e-5, 3), "0.0000137 Hz"},
      {spreadText(0, 3), "0 Hz"},
      {significantText(9.996, 3), "10.0"},
      {significantText(102123, 4), "102100"},
      {exactText(15152 / (1 * 100.0)), "151.52"},
      {exactText(81 / (1 * 100.0)), "0.81"},
      {exactText(1.0 / 3), "0.3333333333333333"},
      {exactText(1e-7), "0.0000001"},
  };
  for (const auto& c : cases) {
    // Decoded as UTF-8 because the expected text can hold the µ sign.
    EXPECT_EQ(c.shown, QString::fromUtf8(c.expected));
  }
}

// Names match whole and in lower case: no trimming, no prefixes. "json" and "jsonl" mean the same
// format, one object a line.
TEST(ReadingFormatNamed, KnowsTheThreeNamesOnly) {
  EXPECT_EQ(readingFormatNamed("text"), ReadingFormat::Text);
  EXPECT_EQ(readingFormatNamed("csv"), ReadingFormat::Csv);
  EXPECT_EQ(readingFormatNamed("jsonl"), ReadingFormat::Json);
  EXPECT_EQ(readingFormatNamed("json"), ReadingFormat::Json);
  for (const char* name : {"", "CSV", "csv ", "xml", "tex"}) {
    EXPECT_EQ(readingFormatNamed(name), std::nullopt) << name;
  }
}

// A log in a folder of its own, removed after the test.
class LogFile : public testing::Test {
 protected:
  // Opening for writing empties the file, so a test may call this repeatedly in a loop. The file
  // is closed, and its bytes flushed, on return, before the reader opens it. A failed ASSERT
  // leaves only this helper; the calling test runs on, already marked as failed.
  void writeLog(const QByteArray& bytes) {
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  // Must stay above m_path, whose initializer asks it for the folder: members are initialized in
  // the order they are declared.
  QTemporaryDir m_folder;
  const QString m_path = m_folder.filePath(QStringLiteral("log.csv"));
};

// How the log is altered after it is written: crlf gives it Windows line ends, and finalLineEnd
// false drops the newline after the last row.
struct RoundTripCase {
  const char* name;
  Limits limits;
  bool crlf;
  bool finalLineEnd;
};

// Gives a failing case its name, as for FormatCase.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

// Takes WithParamInterface and not TestWithParam, because LogFile already derives from
// testing::Test and a second such base would make the fixture ambiguous.
class MeasurementLogRoundTrip : public LogFile,
                                public testing::WithParamInterface<RoundTripCase> {};

// Shortens before it changes the line ends: the other way round, chop(1) would take the "\n" of
// the last "\r\n" and leave a stray "\r". Expects a CSV that ends in a newline.
QByteArray asSavedElsewhere(QByteArray csv, bool crlf, bool finalLineEnd) {
  if (!finalLineEnd) {
    csv.chop(1);
  }
  if (crlf) {
    csv.replace("\n", "\r\n");
  }
  return csv;
}

// Written again from what was read, the log must come out as it went in:
// each field the CSV shows was read back.
TEST_P(MeasurementLogRoundTrip, ReadsBackWhatTheCsvWriterWrote) {
  const RoundTripCase& c = GetParam();
  const QByteArray csv = written(ReadingFormat::Csv, c.limits, scriptedReadings(c.limits));
  writeLog(asSavedElsewhere(csv, c.crlf, c.finalLineEnd));

  QString error;
  const std::optional<MeasurementLog> log = readMeasurementLog(m_path, &error);
  // Must end the test on failure, since the optional is dereferenced from here on; the reader's
  // message explains why.
  ASSERT_TRUE(log) << error.toStdString();
  EXPECT_EQ(log->readings.size(), 5u);
  // The limits are rebuilt from the min_hz and max_hz columns. Comparing the optionals also checks
  // that an empty column comes back as no bound, and not as zero.
  EXPECT_EQ(log->limits.minimumHertz, c.limits.minimumHertz);
  EXPECT_EQ(log->limits.maximumHertz, c.limits.maximumHertz);
  // Compared with the CSV before its line ends were altered, so a "\r" left in a last field or a
  // last row lost for want of a newline would show.
  EXPECT_EQ(written(ReadingFormat::Csv, log->limits, log->readings), csv);
}

// Covers each combination of bounds: none, both, minimum alone and maximum alone, each with a
// different pairing of line ends.
INSTANTIATE_TEST_SUITE_P(
    Logs, MeasurementLogRoundTrip,
    testing::Values(RoundTripCase{"no limits", kNoLimits, false, true},
                    RoundTripCase{"band, CRLF", kBand, true, true},
                    RoundTripCase{"minimum only, no final line end", {1999.5, {}}, false, false},
                    RoundTripCase{
                        "maximum only, CRLF, no final line end", {{}, 2000.5}, true, false}));

// Looks at the fields themselves, since a round trip would still succeed if the reader and the
// writer made mistakes that cancel out, such as the same two columns swapped in both.
TEST_F(LogFile, ReadsTheFieldsIntoTheReading) {
  writeLog(written(ReadingFormat::Csv, kBand, scriptedReadings(kBand)));
  QString error;
  const std::optional<MeasurementLog> log = readMeasurementLog(m_path, &error);
  ASSERT_TRUE(log) << error.toStdString();
  const Reading& first = log->readings[0];
  EXPECT_EQ(first.time, QDateTime::fromString("2026-12-16T10:05:31.123Z", Qt::ISODateWithMs));
  EXPECT_EQ(first.referenceCount, 500);
  EXPECT_EQ(first.converterCount, 10);
  EXPECT_EQ(first.frequencyHertz, 2000.0);
  EXPECT_EQ(first.periodMilliseconds, 0.5);
  EXPECT_EQ(first.pass, true);
  // The over-range reading of scriptedReadings(). Its empty frequency must come back as absent,
  // while its verdict is still there: false, not missing.
  const Reading& overRange = log->readings[3];
  EXPECT_EQ(overRange.seconds, 0.375);
  EXPECT_FALSE(overRange.timedOut);
  EXPECT_TRUE(overRange.overRange);
  EXPECT_EQ(overRange.frequencyHertz, std::nullopt);
  EXPECT_EQ(overRange.pass, false);
}

// A log of each version reads: before the resolution column, before the
// reference_ppm column, and now.
TEST_F(LogFile, ReadsTheLogsOfEveryVersion) {
  // Headers of 11, 12 and 13 columns; a column the header lacks must leave its field empty. The
  // last row shows a corrected reading: 50 ppm turns 2000 Hz into 2000 * 1.00005 = 2000.1, the
  // period into 0.5 / 1.00005 ms and the resolution into 4 * 1.00005 = 4.0002.
  const struct {
    std::string header;
    std::string row;
    std::optional<double> resolution;
    std::optional<double> ppm;
  } cases[] = {
      {"time,seconds,reference_count,converter_count,frequency_hz,period_ms,timed_out,"
       "over_range,min_hz,max_hz,pass\n",
       "2026-12-16T10:05:31.123Z,0.000,500,10,2000.0000,0.50000,0,0,,,\n",
       {},
       {}},
      {"time,seconds,reference_count,converter_count,frequency_hz,period_ms,timed_out,"
       "over_range,min_hz,max_hz,pass,resolution_hz\n",
       "2026-12-16T10:05:31.123Z,0.000,500,10,2000,0.5,0,0,,,,4\n",
       4.0,
       {}},
      {"time,seconds,reference_count,converter_count,frequency_hz,period_ms,timed_out,"
       "over_range,min_hz,max_hz,pass,resolution_hz,reference_ppm\n",
       "2026-12-16T10:05:31.123Z,0.000,500,10,2000.1,0.49997500124993753,0,0,,,,4.0002,50\n",
       4.0002, 50.0}};
  for (const auto& c : cases) {
    // The row goes in twice, and the second reading is checked, so the columns found in the header
    // must hold for later rows too.
    writeLog(QByteArray::fromStdString(c.header + c.row + c.row));
    QString error;
    const std::optional<MeasurementLog> log = readMeasurementLog(m_path, &error);
    ASSERT_TRUE(log) << error.toStdString();
    ASSERT_EQ(log->readings.size(), 2u) << c.header;
    EXPECT_EQ(log->readings[1].resolutionHertz, c.resolution) << c.header;
    EXPECT_EQ(log->readings[1].referencePpm, c.ppm) << c.header;
  }
}

// A whole log file and the message it must be refused with.
struct ReaderErrorCase {
  const char* name;
  std::string content;
  // After the log's path.
  const char* error;
};

void PrintTo(const ReaderErrorCase& c, std::ostream* out) { *out << c.name; }

class MeasurementLogErrors : public LogFile, public testing::WithParamInterface<ReaderErrorCase> {};

TEST_P(MeasurementLogErrors, SayWhatIsWrongAndWhere) {
  const ReaderErrorCase& c = GetParam();
  writeLog(QByteArray::fromStdString(c.content));
  QString error;
  // A faulty log gives no result at all, not the readings before the fault.
  EXPECT_FALSE(readMeasurementLog(m_path, &error));
  EXPECT_EQ(error, m_path + QString::fromUtf8(c.error));
}

// The oldest header, with 11 columns. Like the rows, it ends in its newline, so the cases can join
// the pieces directly.
const std::string kHeader =
    "time,seconds,reference_count,converter_count,frequency_hz,period_ms,timed_out,over_range,"
    "min_hz,max_hz,pass\n";
// A valid row to put before a faulty one, which moves the expected line number from 2 to 3. It
// carries limits of 1999.5 and 2000.5, so a row that follows it must repeat them.
const std::string kRow =
    "2026-12-16T10:05:31.123Z,0.000,500,10,2000.0000,0.50000,0,0,1999.5000,2000.5000,1\n";

// As this version writes them, the row without its last field.
const std::string kHeader12 =
    kHeader.substr(0, kHeader.size() - 1) + ",resolution_hz,reference_ppm\n";
// Drops the newline, adds a resolution of 4 and stops after the comma; the case supplies the
// reference_ppm and the line end, as in kRow12 + "50\n", which makes 13 fields.
const std::string kRow12 = kRow.substr(0, kRow.size() - 1) + ",4,";

// Starts with a space because it follows the path. It names no line, since it is the file as a
// whole that is refused.
constexpr const char* kNotALog =
    " is not a dulo517ctl measure log (its first line is not the log's header)";

// Lines are counted from 1 with the header as the first. A blank line is not skipped: it counts as
// one field. Fields are checked from left to right and the first fault is reported, so "x" in
// seconds hides "y" in reference_count. 65536 is one more than a 16-bit count holds. The limits
// and the correction belong to the log as a whole, so a row that changes either is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeasurementLogErrors,
    testing::Values(
        ReaderErrorCase{"empty file", "", kNotALog},
        ReaderErrorCase{"another header", "time,seconds\n" + kRow, kNotALog},
        ReaderErrorCase{"header only", kHeader, " holds no readings"},
        ReaderErrorCase{"short row", kHeader + kRow + "a,b,c,d,e\n",
                        " line 3: 5 fields, 11 expected"},
        ReaderErrorCase{"blank line", kHeader + kRow + "\n" + kRow,
                        " line 3: 1 field, 11 expected"},
        ReaderErrorCase{"time", kHeader + "yesterday,0.000,500,10,2000.0000,0.50000,0,0,,,\n",
                        " line 2: time \"yesterday\" is not a time such as "
                        "2026-12-16T10:05:31.123Z"},
        ReaderErrorCase{"seconds", kHeader + "2026-12-16T10:05:31.123Z,nan,500,10,,,0,0,,,\n",
                        " line 2: seconds \"nan\" is not a number"},
        ReaderErrorCase{"count", kHeader + "2026-12-16T10:05:31.123Z,0.000,65536,10,,,0,0,,,\n",
                        " line 2: reference_count \"65536\" is not a count from 0 to 65535"},
        ReaderErrorCase{"frequency",
                        kHeader + "2026-12-16T10:05:31.123Z,0.000,500,10,2 kHz,,0,0,,,\n",
                        " line 2: frequency_hz \"2 kHz\" is not a number"},
        ReaderErrorCase{"flag", kHeader + kRow + "2026-12-16T10:05:31.123Z,0.000,0,0,,,0,yes,,,\n",
                        " line 3: over_range \"yes\" is not 0 or 1"},
        ReaderErrorCase{"pass",
                        kHeader + "2026-12-16T10:05:31.123Z,0.000,0,0,,,1,0,1999.5000,,true\n",
                        " line 2: pass \"true\" is not 0 or 1"},
        ReaderErrorCase{"first of two faults",
                        kHeader + "2026-12-16T10:05:31.123Z,x,y,10,,,0,0,,,\n",
                        " line 2: seconds \"x\" is not a number"},
        ReaderErrorCase{"limits change",
                        kHeader + kRow +
                            "2026-12-16T10:05:31.223Z,0.100,500,10,2000.0000,0.50000,0,0,1999.5000,"
                            "2001.0000,1\n",
                        " line 3: min_hz and max_hz differ from the first reading's"},
        ReaderErrorCase{"reference correction changes",
                        kHeader12 + kRow12 + "50\n" + kRow12 + "-3\n",
                        " line 3: reference_ppm differs from the first reading's"},
        ReaderErrorCase{"reference correction out of range", kHeader12 + kRow12 + "1500\n",
                        " line 2: reference_ppm \"1500\" is not a number from -1000 to 1000"}));

// JSON Lines read back as the CSV log is: the same readings and limits.
TEST_F(LogFile, ReadsBackWhatTheJsonWriterWrote) {
  // The JSON goes into a file still named log.csv, so the reader has to tell the formats apart by
  // content, not by name.
  for (const Limits& limits : {kNoLimits, kBand}) {
    writeLog(written(ReadingFormat::Json, limits, scriptedReadings(limits)));
    QString error;
    const std::optional<MeasurementLog> log = readMeasurementLog(m_path, &error);
    ASSERT_TRUE(log) << error.toStdString();
    EXPECT_EQ(log->limits.minimumHertz, limits.minimumHertz);
    // Both sides are written as CSV so that one comparison covers each field the CSV shows,
    // including the nulls that must come back as absent values.
    EXPECT_EQ(written(ReadingFormat::Csv, log->limits, log->readings),
              written(ReadingFormat::Csv, limits, scriptedReadings(limits)));
  }
}

// Every reading measure can give reads back, in both formats and under any
// limits measure takes: a converter at the top of its range read one pulse
// high, a counter run round put back, the shortest and the longest openings.
TEST_F(LogFile, ReadsBackReadingsAtTheEdgesOfTheRange) {
  // Pulses are 32 bits wide because 66328 does not fit the 16-bit count. 55003 pulses in 5500
  // ticks give about 1000054.5 Hz, a little over 1 MHz; 11 in one tick give 1100000 Hz, the
  // highest frequency the reader accepts; 1 in 65535 gives about 1.5 Hz.
  const struct {
    uint16_t reference;
    uint32_t pulses;
  } edges[] = {{5500, 55003}, {6200, 62001}, {61414, 66328}, {1, 11}, {65535, 1}};
  std::vector<Reading> readings;
  for (const auto& edge : edges) {
    // The stored count is what remains after the counter has run round: 66328 % 65535 = 793. The
    // frequency below uses the full 66328, so the row's count and frequency disagree (793 would
    // give about 1291 Hz), and the reader must accept that as it stands.
    Reading r = reading("2026-12-16T10:05:31.123Z", 0, edge.reference,
                        static_cast<uint16_t>(edge.pulses % 65535));
    const double reference = edge.reference;
    // As a 32-bit integer, 66328 * 100000 would wrap round; double holds the product exactly.
    const double pulses = edge.pulses;
    r.frequencyHertz = pulses * 100000 / reference;
    r.periodMilliseconds = reference / (pulses * 100);
    r.resolutionHertz = pulses * 100000 / (reference * reference);
    readings.push_back(r);
  }
  // The last band begins at 0, which must be kept as a real minimum and not be taken for none, and
  // ends at 5 MHz, beyond what a frequency_hz field may hold: bounds are not held to that range.
  const Limits bands[] = {kNoLimits, {999000, 1001000}, {{}, 1001000}, {0, 5000000}};
  for (const ReadingFormat format : {ReadingFormat::Csv, ReadingFormat::Json}) {
    for (const Limits& limits : bands) {
      // A fresh copy for each band, as the verdicts depend on it and must agree with the limits
      // written beside them.
      std::vector<Reading> judged = readings;
      for (Reading& r : judged) {
        r.pass = limits.any() ? std::optional<bool>(limits.passes(r)) : std::nullopt;
      }
      writeLog(written(format, limits, judged));
      QString error;
      const std::optional<MeasurementLog> log = readMeasurementLog(m_path, &error);
      ASSERT_TRUE(log) << error.toStdString();
      // Even a log read from JSON is compared as CSV, so the result does not depend on the format
      // it was stored in.
      EXPECT_EQ(written(ReadingFormat::Csv, log->limits, log->readings),
                written(ReadingFormat::Csv, limits, judged));
    }
  }
}

// What the log reader refuses, line by line, and how a quoted field is
// shown: cut to 40 characters.
INSTANTIATE_TEST_SUITE_P(
    NewCases, MeasurementLogErrors,
    testing::Values(
        ReaderErrorCase{"frequency below zero",
                        kHeader + "2026-12-16T10:05:31.123Z,0.000,500,10,-2000,0.5,0,0,,,\n",
                        " line 2: frequency_hz \"-2000\" is not a number from 0 to 1100000 (no "
                        "gate of the module counts faster)"},
        ReaderErrorCase{"frequency past the converter's range",
                        kHeader + kRow +
                            "2026-12-16T10:05:31.123Z,0.000,500,10,1e308,0.5,0,0,1999.5,2000.5,1\n",
                        " line 3: frequency_hz \"1e308\" is not a number from 0 to 1100000 (no "
                        "gate of the module counts faster)"},
        ReaderErrorCase{"infinite limit",
                        kHeader + "2026-12-16T10:05:31.123Z,0.000,500,10,2000,0.5,0,0,-inf,,1\n",
                        " line 2: min_hz \"-inf\" is not a number"},
        ReaderErrorCase{
            "long field cut",
            kHeader + "2026-12-16T10:05:31.123Z," + std::string(100, 'x') + ",500,10,,,0,0,,,\n",
            " line 2: seconds \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"... is not "
            "a number"},
        ReaderErrorCase{"line past 4096 bytes", kHeader + std::string(5000, 'x') + "\n",
                        " line 2 is longer than 4096 bytes: no log's line"},
        ReaderErrorCase{"carriage returns only", std::string(5000, '\r'),
                        " line 1 is longer than 4096 bytes: no log's line"},
        ReaderErrorCase{"JSON line that is no object",
                        "{\"time\":\"2026-12-16T10:05:31.123Z\"}\n[1]\n", " line 1: no seconds"},
        ReaderErrorCase{"JSON frequency out of range",
                        R"({"time":"2026-12-16T10:05:31.123Z","seconds":0,"reference_count":500,)"
                        R"("converter_count":10,"frequency_hz":2e6,"period_ms":0.5,)"
                        R"("timed_out":false,"over_range":false,"min_hz":null,"max_hz":null,)"
                        R"("pass":null,"resolution_hz":4})"
                        "\n",
                        " line 1: frequency_hz \"2000000\" is not a number from 0 to 1100000 (no "
                        "gate of the module counts faster)"}));

// A device, a pipe or a folder is refused before anything is read from it:
// a FIFO with no writer must not hold the reader.
TEST_F(LogFile, RefusesWhatIsNoRegularFile) {
  const QString fifo = m_folder.filePath(QStringLiteral("fifo"));
  // The FIFO has to exist before the reader is called, otherwise the message would be the one for
  // a missing file. Should the reader ever open it and wait for a writer, this test would hang and
  // not fail.
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // /dev/null is refused here although the output side accepts it: nothing can be read from it, so
  // it is no log.
  for (const QString& path : {fifo, m_folder.path(), QStringLiteral("/dev/null")}) {
    QString error;
    EXPECT_FALSE(readMeasurementLog(path, &error)) << path.toStdString();
    EXPECT_EQ(error, path +
                         " is not a regular file; give a log that measure wrote, or - for "
                         "standard input");
  }
}

TEST_F(LogFile, SaysWhyAMissingLogCannotBeRead) {
  QString error;
  // This test never calls writeLog(), so the folder exists but the file does not.
  EXPECT_FALSE(readMeasurementLog(m_path, &error));
  // Only the start is compared; the reason after the colon is left open, and is printed if the
  // check fails.
  EXPECT_TRUE(error.startsWith(m_path + " cannot be read: ")) << error.toStdString();
}

}  // namespace
