// The certificate as a reader of the PDF finds it: pdftotext shows the
// serial, the verdict, each measurement with its value and limits, the
// footer's "page n of N", and what the run was (an engineering run, a
// simulated module) exactly when it was so.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "Certificate.h"
#include "CertificateFile.h"
#include "FullDisk.h"
#include "GuiApplication.h"
#include "SampleRecord.h"

namespace {

constexpr int64_t kStart = int64_t{1'800'000'000'000};

// The PDF's text, in its layout; empty when pdftotext is not there.
QString pdfText(const CertificateInput& input) {
  QBuffer pdf;
  pdf.open(QIODevice::WriteOnly);
  QString error;
  EXPECT_TRUE(writeCertificate(input, pdf, &error)) << error.toStdString();
  EXPECT_TRUE(pdf.data().startsWith("%PDF-"));
  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), QStringLiteral("-"), QStringLiteral("-")});
  pdftotext.write(pdf.data());
  pdftotext.closeWriteChannel();
  EXPECT_TRUE(pdftotext.waitForFinished(60'000));
  return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// The measurement's line of the results table: name, value (as printed, to
// its unit's decimals), unit, low, high, verdict, in that order on one line.
bool showsMeasurement(const QString& text, const MeasurementRecord& m) {
  const auto number = [](const std::optional<double>& value) {
    return QRegularExpression::escape(QString::number(value.value_or(0), 'g', 10));
  };
  QString pattern = QRegularExpression::escape(m.name) + QStringLiteral(" +([-0-9.]+) +") +
                    QRegularExpression::escape(m.unit);
  pattern += m.expected.empty()
                 ? QStringLiteral(" +") + number(m.low) + QStringLiteral(" +") + number(m.high)
                 : QStringLiteral(" +one of %1").arg(m.expected.front());
  pattern += m.outcome == Outcome::Fail ? QStringLiteral(" +\\*\\*\\* FAIL \\*\\*\\*")
                                        : QStringLiteral(" +PASS");
  const QRegularExpressionMatch found = QRegularExpression(pattern).match(text);
  return found.hasMatch() && std::abs(found.captured(1).toDouble() - m.value.value_or(0)) < 0.001;
}

class CertificateTest : public testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
      GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
  }
};

TEST_F(CertificateTest, ShowsTheUnitTheVerdictAndEachMeasurementWithItsLimits) {
  struct Case {
    const char* name;
    double shift;
    bool approved;
    bool simulated;
    const char* verdict;
  };
  const Case cases[] = {{"approved, real module, pass", 0, true, false, "PASS"},
                        {"engineering run, pass", 0, false, false, "PASS"},
                        {"simulated, fail", 500, true, true, "FAIL"},
                        {"engineering and simulated, fail", 500, false, true, "FAIL"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CertificateInput input;
    input.record =
        sample::record(QStringLiteral("D517-004711"), sample::newRunId(), kStart, c.shift);
    input.record.plan.approved = c.approved;
    input.record.simulated = c.simulated;
    input.issuedMs = kStart + 3600'000;
    const QString text = pdfText(input);
    EXPECT_TRUE(text.contains(QStringLiteral("D517-004711")));
    EXPECT_TRUE(text.contains(QStringLiteral("Verdict: ") + QLatin1String(c.verdict)));
    EXPECT_TRUE(text.contains(reportNumber(input.record.runId)));
    for (const MeasurementRecord& m : input.record.measurements) {
      EXPECT_TRUE(showsMeasurement(text, m)) << m.name.toStdString() << "\n" << text.toStdString();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("page 1 of ")));
    EXPECT_EQ(text.contains(QStringLiteral("ENGINEERING RUN — plan not approved")), !c.approved);
    EXPECT_EQ(text.contains(QStringLiteral("SIMULATED")), c.simulated);
    EXPECT_TRUE(text.contains(QStringLiteral("These results relate only to the item tested.")));
    EXPECT_TRUE(text.contains(QStringLiteral("Approved by")));
  }
}

TEST_F(CertificateTest, EveryPageSaysWhichOfHowManyItIs) {
  CertificateInput input;
  input.record = sample::record(QStringLiteral("D517-000100"), sample::newRunId(), kStart);
  // Enough measurements for several pages.
  const MeasurementRecord model = input.record.measurements[1];
  for (int index = 0; index < 120; ++index) {
    MeasurementRecord m = model;
    m.name = QStringLiteral("f_extra_%1").arg(index);
    input.record.measurements.push_back(m);
  }
  const QString text = pdfText(input);
  const QRegularExpression footer(QStringLiteral("page (\\d+) of (\\d+)"));
  QList<int> pages;
  int total = 0;
  for (auto match = footer.globalMatch(text); match.hasNext();) {
    const QRegularExpressionMatch found = match.next();
    pages << found.captured(1).toInt();
    total = found.captured(2).toInt();
  }
  ASSERT_GE(total, 3);
  QList<int> expected;
  for (int page = 1; page <= total; ++page) {
    expected << page;
  }
  EXPECT_EQ(pages, expected);
  EXPECT_TRUE(showsMeasurement(text, input.record.measurements.back()));
}

TEST_F(CertificateTest, ListsTheSerialsEarlierRuns) {
  CertificateInput input;
  input.record = sample::record(QStringLiteral("D517-000200"), sample::newRunId(), kStart);
  const QString earlier = sample::newRunId();
  input.earlierRuns.push_back({earlier, kStart - 86'400'000, Outcome::Fail,
                               QStringLiteral("DULO-517 final test"), QStringLiteral("1")});
  input.earlierRuns.push_back({sample::newRunId(), kStart - int64_t{2} * 86'400'000, std::nullopt,
                               QStringLiteral("DULO-517 final test"), QStringLiteral("1")});
  const QString text = pdfText(input);
  EXPECT_TRUE(text.contains(reportNumber(earlier)));
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("FAIL +DULO-517 final test"))));
  EXPECT_TRUE(text.contains(QStringLiteral("INCOMPLETE")));
}

// A record an older program kept, with names the rule of names now refuses:
// an override cannot turn the page's line round, nor a control reach it.
TEST_F(CertificateTest, NamesAnOlderProgramKeptAreShownEscaped) {
  CertificateInput input;
  input.record = sample::record(QStringLiteral("D517-000300"), sample::newRunId(), kStart);
  input.record.plan.name = QStringLiteral("plan ") + QChar(0x202E) + QStringLiteral("SSAP");
  input.record.station = QStringLiteral("bench\x1b[2J");
  const QString text = pdfText(input);
  EXPECT_TRUE(text.contains(QStringLiteral("plan \\u{202E}SSAP, version 1"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("bench\\x1B[2J"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QChar(0x202E)) || text.contains(QChar(0x1B)));
}

// A disk that fills while the certificate is written: the reason is told,
// and no file, whole or cut, is left under the name or beside it. A file
// size limit cuts the write short half-way; a small tmpfs (as root, where
// mounting is allowed) fills.
TEST(CertificateFileTest, AFullDiskIsToldAndLeavesNoFile) {
  CertificateInput input;
  input.record = sample::record(QStringLiteral("D517-000300"), sample::newRunId(), kStart);
  const QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("unit.pdf"));
  QString error;
  {
    const FileSizeLimit limit(rlim_t{16} * 1024);
    ASSERT_TRUE(limit.isSet());
    EXPECT_FALSE(writeCertificateFile(input, path, &error));
  }
  EXPECT_EQ(error.toStdString(), "cannot write " + path.toStdString() + ": File too large");
  const auto entries = [](const QString& where) {
    return QDir(where).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  };
  EXPECT_EQ(entries(folder.path()), QStringList());

  const SmallTmpfs disk(folder.path(), 64 * 1024);
  if (!disk.isMounted()) {
    GTEST_SKIP() << "a tmpfs cannot be mounted here (root only)";
  }
  EXPECT_FALSE(writeCertificateFile(input, path, &error));
  EXPECT_EQ(error.toStdString(),
            "cannot write " + path.toStdString() + ": No space left on device");
  EXPECT_EQ(entries(folder.path()), QStringList());
}

TEST(ReportNumberTest, IsTheWholeRunIdInGroupsOfFour) {
  EXPECT_EQ(reportNumber(QStringLiteral("0a1b2c3d-0000-4000-8000-1000000000ff")),
            QStringLiteral("DULO517-0A1B-2C3D-0000-4000-8000-1000-0000-00FF"));
}

}  // namespace
