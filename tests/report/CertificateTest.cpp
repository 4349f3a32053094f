// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The certificate as a reader of the PDF finds it: pdftotext shows the
// serial, the verdict, each measurement with its value, uncertainty and
// limits, who issues it and who approved the plan, the decision rule, the
// footer's "page n of N" and issue, and what the run was (an engineering
// run, a simulated module) exactly when it was so; a run without a verdict
// is a test record with nothing to sign. Issued from a store, each issue of
// a run is numbered and recorded, and no file claims one the store lacks.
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
#include "RecordTime.h"
#include "SampleRecord.h"

namespace {

constexpr int64_t kStart = int64_t{1'800'000'000'000};

// A PDF's text, in its layout, pages parted by form feeds; empty when
// pdftotext is not there.
QString pdfText(const QByteArray& pdf) {
  EXPECT_TRUE(pdf.startsWith("%PDF-"));
  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), QStringLiteral("-"), QStringLiteral("-")});
  pdftotext.write(pdf);
  pdftotext.closeWriteChannel();
  EXPECT_TRUE(pdftotext.waitForFinished(60'000));
  return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

QString pdfText(const CertificateInput& input) {
  QBuffer pdf;
  pdf.open(QIODevice::WriteOnly);
  QString error;
  EXPECT_TRUE(writeCertificate(input, pdf, &error)) << error.toStdString();
  return pdfText(pdf.data());
}

// The text with each run of blanks and line ends as one space, for
// sentences that the layout may break.
QString flat(const QString& text) { return text.simplified(); }

// The measurement's line of the results table: name, value (as printed, to
// its unit's decimals), uncertainty, unit, low, high, verdict, in that order
// on one line.
bool showsMeasurement(const QString& text, const MeasurementRecord& m) {
  const auto number = [](const std::optional<double>& value) {
    return QRegularExpression::escape(QString::number(value.value_or(0), 'g', 10));
  };
  QString pattern = QRegularExpression::escape(m.name) + QStringLiteral(" +([-0-9.]+) +") +
                    (m.uncertainty ? QStringLiteral("± [0-9.]+") : QStringLiteral("—")) +
                    QStringLiteral(" +") + QRegularExpression::escape(m.unit);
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
    const char* workOrder = "";
  };
  const Case cases[] = {{"approved, real module, pass", 0, true, false, "PASS", "WO-2026-0042"},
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
    input.record.workOrder = QLatin1String(c.workOrder);
    input.issuedMs = kStart + 3600'000;
    const QString text = pdfText(input);
    EXPECT_EQ(text.contains(QRegularExpression(QStringLiteral("Work order +WO-2026-0042\n"))),
              *c.workOrder != '\0')
        << text.toStdString();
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
    EXPECT_TRUE(text.contains(QStringLiteral("Authorised by")));
  }
}

// A second issue says so on every page, so that a loose page of either is
// known for what it is.
TEST_F(CertificateTest, EveryPageSaysWhichOfHowManyItIsAndOfWhichIssue) {
  CertificateInput input;
  input.record = sample::record(QStringLiteral("D517-000100"), sample::newRunId(), kStart);
  input.issueNumber = 2;
  // Enough measurements for several pages.
  const MeasurementRecord model = input.record.measurements[1];
  for (int index = 0; index < 120; ++index) {
    MeasurementRecord m = model;
    m.name = QStringLiteral("f_extra_%1").arg(index);
    input.record.measurements.push_back(m);
  }
  const QString text = pdfText(input);
  QStringList pages = text.split(QLatin1Char('\f'));
  pages.removeAll(QString());
  ASSERT_GE(pages.size(), 3);
  for (qsizetype index = 0; index < pages.size(); ++index) {
    SCOPED_TRACE(index + 1);
    EXPECT_TRUE(
        pages[index].contains(QStringLiteral("page %1 of %2").arg(index + 1).arg(pages.size())));
    EXPECT_TRUE(pages[index].contains(QStringLiteral("Issue 2 — replaces issue 1")));
  }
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

// Who issues the certificates, where units are tested, who approved the
// plan, the rule each value was judged by, with its uncertainty and a pass
// near its limit marked, the reference, the run's start and end, and the
// sweep's points; a setting the site has not made is said in its place.
TEST_F(CertificateTest, StatesTheIssuerTheApproverTheRuleAndEachValuesUncertainty) {
  SiteSettings site;
  site.issuerName = QStringLiteral("ACME Test Lab");
  site.issuerAddress = QStringLiteral("1 Main St, Springfield");
  site.testLocation = QStringLiteral("Line 2, bench 7");
  struct Case {
    const char* rule;
    bool siteStated;
    double referencePpm;
    const char* ruleText;
  };
  const Case cases[] = {
      {"simple", true, 2.5, "Decision rule: simple acceptance (ILAC-G8)."},
      {"guarded", false, 50,
       "Decision rule: guarded acceptance (ILAC-G8), guard band U. A value passes only where it "
       "lies at least its uncertainty U inside its limits"},
      {"", true, 0, "Decision rule: not recorded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    CertificateInput input;
    input.record = sample::record(QStringLiteral("D517-000400"), sample::newRunId(), kStart);
    input.record.plan.approved = true;
    input.record.plan.decisionRule = QLatin1String(c.rule);
    input.record.referenceAccuracyPpm = c.referencePpm;
    input.record.measurements[1].uncertainty = 0.1;
    input.record.measurements[1].marginal = true;
    input.record.measurements[2].uncertainty = 0.0001;
    input.approval = PlanApproval{QStringLiteral("Q. Engineer"), QStringLiteral("qe"),
                                  kStart - 86'400'000, std::nullopt};
    input.issuedMs = kStart + 3600'000;
    if (c.siteStated) {
      input.site = site;
    }
    const QString text = flat(pdfText(input));
    EXPECT_TRUE(text.contains(QLatin1String(c.ruleText))) << text.toStdString();
    EXPECT_EQ(text.contains(QStringLiteral("ACME Test Lab 1 Main St, Springfield")), c.siteStated);
    EXPECT_EQ(text.contains(QStringLiteral("Test location Line 2, bench 7")), c.siteStated);
    EXPECT_EQ(text.contains(
                  QStringLiteral("issuer not stated: set issuer_name in /etc/dulo517/site.ini")),
              !c.siteStated);
    EXPECT_EQ(text.contains(QStringLiteral(
                  "location not stated: set test_location in /etc/dulo517/site.ini")),
              !c.siteStated);
    EXPECT_TRUE(text.contains(QStringLiteral("yes, by Q. Engineer (login qe) on ") +
                              localTimeReadable(kStart - 86'400'000)));
    EXPECT_TRUE(
        text.contains(QStringLiteral("f_500mV 2475.000 ± 0.100 Hz 2400 2600 PASS MARGINAL")))
        << text.toStdString();
    // Too small for the value's decimals, in two significant digits.
    EXPECT_TRUE(text.contains(QStringLiteral("f_0mV 2000.500 ± 0.0001 Hz")));
    EXPECT_TRUE(text.contains(
        c.referencePpm > 0
            ? QStringLiteral("Reference oscillator stated accuracy ±%1 ppm").arg(c.referencePpm)
            : QStringLiteral("Reference oscillator stated accuracy not recorded")));
    EXPECT_TRUE(text.contains(QStringLiteral("Test started ") + localTimeReadable(kStart)));
    EXPECT_TRUE(
        text.contains(QStringLiteral("Test ended ") + localTimeReadable(input.record.endedMs)));
    EXPECT_TRUE(text.contains(QStringLiteral("Issue Issue 1 Issued")));
    EXPECT_FALSE(text.contains(QStringLiteral("replaces")));
    // The sweep's first point: its number, DAC code, output and frequency.
    EXPECT_TRUE(text.contains(QStringLiteral("1 48 -2000 100.500")));
  }
}

// ERROR, ABORTED and a run that never finished: a test record, which says
// why there is no verdict and states none, for the run nor a measurement,
// and has nothing to sign.
TEST_F(CertificateTest, ARunWithoutAVerdictIsATestRecordWithNothingToSign) {
  struct Case {
    std::optional<Outcome> outcome;
    const char* reason;
    const char* why;
  };
  const Case cases[] = {
      {Outcome::Error, "No module answers at address 240",
       "This run ended without a verdict: ERROR, No module answers at address 240 This record"},
      {Outcome::Aborted, "stopped by the operator",
       "This run ended without a verdict: ABORTED, stopped by the operator This record"},
      {std::nullopt, "", "This run ended without a verdict: it never finished"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CertificateInput input;
    // One measurement out of its limits, which a certificate would call a FAIL.
    input.record = sample::record(QStringLiteral("D517-000500"), sample::newRunId(), kStart, 500);
    input.record.outcome = c.outcome;
    input.record.reason = QLatin1String(c.reason);
    if (!c.outcome) {
      input.record.endedMs = 0;
    }
    const QString text = flat(pdfText(input));
    EXPECT_TRUE(text.startsWith(QStringLiteral("issuer not stated"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Test record")));
    EXPECT_TRUE(text.contains(QLatin1String(c.why))) << text.toStdString();
    for (const char* absent : {"Test certificate", "Verdict", "PASS", "FAIL", "Decision rule",
                               "Authorised by", "Signature"}) {
      EXPECT_FALSE(text.contains(QLatin1String(absent))) << absent;
    }
    EXPECT_TRUE(text.contains(QStringLiteral("f_500mV 2975.000")));
  }
}

TEST_F(CertificateTest, ASweepWithoutAFrequencySaysSoInPlaceOfItsChart) {
  CertificateInput input;
  input.record = sample::record(QStringLiteral("D517-000600"), sample::newRunId(), kStart);
  for (SweepPoint& point : input.record.sweeps.front().points) {
    point.hertz.reset();
  }
  const QString text = flat(pdfText(input));
  EXPECT_TRUE(text.contains(QStringLiteral("no point of this sweep gave a frequency")));
  EXPECT_TRUE(text.contains(QStringLiteral("9 4048 2000 none")));
}

class CertificateIssueTest : public CertificateTest {
 protected:
  void SetUp() override {
    CertificateTest::SetUp();
    DatabaseAddress address;
    address.sqlitePath = m_storeFolder.filePath(QStringLiteral("results.sqlite"));
    QString error;
    m_store = ResultsStore::open(address, &error);
    ASSERT_NE(m_store, nullptr) << error.toStdString();
    ASSERT_TRUE(m_store->saveRun(m_first) && m_store->saveRun(m_second));
  }

  std::optional<int> issue(const TestRecord& record, const QString& path, QString* error) {
    return issueCertificateFile(
        *m_store, record, {QStringLiteral("Q. Engineer"), QStringLiteral("qe"), {}}, path, error);
  }

  QString fileText(const QString& path) const {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return flat(pdfText(file.readAll()));
  }

  QStringList entries() const {
    return QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  const TestRecord m_first =
      sample::record(QStringLiteral("D517-000700"), sample::newRunId(), kStart);
  const TestRecord m_second =
      sample::record(QStringLiteral("D517-000701"), sample::newRunId(), kStart + 1000);
  QTemporaryDir m_storeFolder;
  QTemporaryDir m_folder;
  std::unique_ptr<ResultsStore> m_store;
};

// Issued again, a run's certificate takes the next number and says whose
// issue it replaces; another run starts at 1. A file that cannot be
// written records no issue.
TEST_F(CertificateIssueTest, EachIssueOfARunIsNumberedAndRecordedWithItsFile) {
  const QString first = m_folder.filePath(QStringLiteral("first.pdf"));
  const QString again = m_folder.filePath(QStringLiteral("again.pdf"));
  const QString other = m_folder.filePath(QStringLiteral("other.pdf"));
  QString error;
  EXPECT_EQ(issue(m_first, first, &error), 1) << error.toStdString();
  EXPECT_EQ(issue(m_first, again, &error), 2) << error.toStdString();
  EXPECT_EQ(issue(m_second, other, &error), 1) << error.toStdString();
  EXPECT_TRUE(fileText(first).contains(QStringLiteral("Issue Issue 1 Issued")));
  EXPECT_FALSE(fileText(first).contains(QStringLiteral("replaces")));
  EXPECT_TRUE(fileText(again).contains(QStringLiteral("Issue Issue 2 — replaces issue 1 Issued")));
  EXPECT_TRUE(fileText(again).contains(QStringLiteral("by Q. Engineer (login qe)")));

  for (const QString& refused :
       {first, m_folder.filePath(QStringLiteral("no-such-folder/unit.pdf"))}) {
    SCOPED_TRACE(refused.toStdString());
    EXPECT_FALSE(issue(m_first, refused, &error));
    EXPECT_TRUE(error.contains(refused)) << error.toStdString();
    EXPECT_EQ(m_store->nextIssueNumber(m_first.runId), 3);
  }
  EXPECT_EQ(entries(), (QStringList{"again.pdf", "first.pdf", "other.pdf"}));
}

// A store opened only to be read cannot record the issue: the certificate
// that would claim it is not left behind.
TEST_F(CertificateIssueTest, AStoreThatCannotRecordTheIssueLeavesNoFile) {
  QString error;
  const auto reader =
      ResultsStore::open(m_store->address(), &error, nullptr, {StoreAccess::ReadOnly});
  ASSERT_NE(reader, nullptr) << error.toStdString();
  const QString path = m_folder.filePath(QStringLiteral("unit.pdf"));
  EXPECT_FALSE(
      issueCertificateFile(*reader, m_first, {{}, QStringLiteral("qe"), {}}, path, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("cannot record issue 1"))) << error.toStdString();
  EXPECT_EQ(entries(), QStringList());
  EXPECT_EQ(m_store->nextIssueNumber(m_first.runId), 1);
}

// A disk that fills while the certificate is written: the reason is told,
// no file, whole or cut, is left under the name or beside it, and no issue
// is recorded. A file size limit cuts the write short half-way; a small
// tmpfs (as root, where mounting is allowed) fills.
TEST_F(CertificateIssueTest, AFullDiskIsToldAndLeavesNoFileNorIssue) {
  const QString path = m_folder.filePath(QStringLiteral("unit.pdf"));
  QString error;
  {
    const FileSizeLimit limit(rlim_t{16} * 1024);
    ASSERT_TRUE(limit.isSet());
    EXPECT_FALSE(issue(m_first, path, &error));
  }
  EXPECT_EQ(error.toStdString(), "cannot write " + path.toStdString() + ": File too large");
  EXPECT_EQ(entries(), QStringList());
  EXPECT_EQ(m_store->nextIssueNumber(m_first.runId), 1);

  const SmallTmpfs disk(m_folder.path(), 64 * 1024);
  if (!disk.isMounted()) {
    GTEST_SKIP() << "a tmpfs cannot be mounted here (root only)";
  }
  EXPECT_FALSE(issue(m_first, path, &error));
  EXPECT_EQ(error.toStdString(),
            "cannot write " + path.toStdString() + ": No space left on device");
  EXPECT_EQ(entries(), QStringList());
  EXPECT_EQ(m_store->nextIssueNumber(m_first.runId), 1);
}

TEST(ReportNumberTest, IsTheWholeRunIdInGroupsOfFour) {
  EXPECT_EQ(reportNumber(QStringLiteral("0a1b2c3d-0000-4000-8000-1000000000ff")),
            QStringLiteral("DULO517-0A1B-2C3D-0000-4000-8000-1000-0000-00FF"));
}

}  // namespace
