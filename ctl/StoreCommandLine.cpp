// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreCommandLine.h"

#include <QCommandLineParser>
#include <QDate>
#include <QDateTime>

#include "CommandLine.h"
#include "NameText.h"
#include "RecordTime.h"

namespace {

// The span and the plan, station and work order of a listing, an export or
// a lot.
void addSpanOptions(QCommandLineParser& parser) {
  // These declarations only give names and help; the values are checked later, in
  // StoreParse::readSpan().
  parser.addOptions({
      {QStringLiteral("since"),
       QStringLiteral("Only the runs started on or after DATE, local time: YYYY-MM-DD, or "
                      "YYYY-MM-DDTHH:MM[:SS]."),
       QStringLiteral("DATE")},
      {QStringLiteral("until"),
       QStringLiteral("Only the runs started before the end of DATE (a day is included), or "
                      "before a time given as YYYY-MM-DDTHH:MM[:SS]."),
       QStringLiteral("DATE")},
      {QStringLiteral("plan"), QStringLiteral("Only the runs of the plan of this name."),
       QStringLiteral("NAME")},
      {QStringLiteral("station"), QStringLiteral("Only the runs of this test station."),
       QStringLiteral("ID")},
      {QStringLiteral("work-order"),
       QStringLiteral("Only the runs tested under this work order or lot."), QStringLiteral("WO")},
  });
}

// Includes the span options, so a command calls this or addSpanOptions(), not both:
// QCommandLineParser refuses a name added twice.
void addFilterOptions(QCommandLineParser& parser) {
  addSpanOptions(parser);
  parser.addOptions({
      {QStringLiteral("serial"), QStringLiteral("Only the runs of this serial number."),
       QStringLiteral("SN")},
      {QStringLiteral("outcome"),
       QStringLiteral("Only the runs with this outcome: PASS, FAIL, ERROR or ABORTED."),
       QStringLiteral("OUTCOME")},
  });
}

// The argument starts the help sentence: "Counts" gives "Counts the runs of unapproved plans ...".
void addInclusionOption(QCommandLineParser& parser, const char* counts) {
  parser.addOption(
      {QStringLiteral("include"),
       QLatin1String(counts) + QStringLiteral(" the runs of unapproved plans (engineering), of the "
                                              "simulated module (simulated), or both "
                                              "(engineering,simulated)."),
       QStringLiteral("KINDS")});
}

// Copies the parsed options into a StoreRequest, checking them on the way. Each read method writes
// straight into the request and notes a mistake instead of stopping, so the request is fit for use
// only while mistake() is empty. Parser and request are held by reference and must outlive this
// object.
class StoreParse {
 public:
  StoreParse(const QCommandLineParser& parser, StoreRequest& request)
      : m_parser(parser), m_request(request) {}

  const QString& mistake() const { return m_mistake; }
  // The first mistake wins, so the order of the read calls decides which one the user sees.
  void fail(const QString& text) {
    if (m_mistake.isEmpty()) {
      m_mistake = text;
    }
  }

  // The span, plan, station and work order; readFilter() the serial and
  // outcome too.
  void readSpan() {
    RunFilter& filter = m_request.filter;
    filter.planName = value(QStringLiteral("plan"));
    filter.station = value(QStringLiteral("station"));
    filter.workOrder = value(QStringLiteral("work-order")).trimmed();
    // An empty work order is a mistake only if the option was given; without it, whatever
    // nameProblem() says about the empty text is ignored.
    if (const QString problem =
            nameProblem(QStringLiteral("--work-order"), filter.workOrder, kLongestName);
        m_parser.isSet(QStringLiteral("work-order")) && !problem.isEmpty()) {
      fail(problem);
    }
    // The flag asks for the end of the span, so a bare date for --until includes that day: the
    // same date for both options covers one full day.
    filter.sinceMs = instant(QStringLiteral("since"), false);
    filter.untilMs = instant(QStringLiteral("until"), true);
    // The span excludes its end, so two equal instants would hold no run and are refused. The
    // comparison is skipped when either end is absent or unreadable.
    if (filter.sinceMs && filter.untilMs && *filter.sinceMs >= *filter.untilMs) {
      fail(QStringLiteral("--since is not before --until"));
    }
  }

  void readFilter() {
    readSpan();
    RunFilter& filter = m_request.filter;
    filter.serial = value(QStringLiteral("serial")).trimmed();
    const QString outcome = value(QStringLiteral("outcome"));
    if (!outcome.isEmpty()) {
      // Upper-casing accepts "pass" as well as "PASS"; the message below quotes the text as typed.
      // An empty outcome counts as none given and filters nothing.
      filter.outcome = outcomeFromName(outcome.toUpper());
      if (!filter.outcome) {
        fail(QStringLiteral("--outcome: '%1' is not PASS, FAIL, ERROR or ABORTED").arg(outcome));
      }
    }
  }

  void readFormat(const QStringList& allowed) {
    const QString name = value(QStringLiteral("format"));
    // Without a name the request keeps the format it already has, which lets a caller set a
    // default beforehand.
    if (name.isEmpty()) {
      return;
    }
    const auto format = resultsFormatNamed(name);
    // The name must be known and also allowed for this command: csv is a format, yet "results
    // show" refuses it. The list is compared case-sensitively, so "JSON" fails.
    if (format && allowed.contains(name)) {
      m_request.format = *format;
    } else {
      fail(QStringLiteral("--format: '%1' is not %2")
               .arg(name, allowed.join(QStringLiteral(" or "))));
    }
  }

  void readDatabase(bool simulated) {
    QString error;
    // An option not given is passed on as empty text, so the choice of address is left to
    // resolve(), which also learns whether the run is simulated.
    const auto address =
        DatabaseAddress::resolve(value(QStringLiteral("database")), simulated, &error);
    if (address) {
      m_request.database = *address;
    } else {
      fail(error);
    }
  }

  void readApproval() {
    m_request.approvedBy = value(QStringLiteral("by")).trimmed();
    // A missing name gets its own message, apart from a malformed one. Revoking comes through here
    // too, so the verb is taken from the command.
    if (!m_parser.isSet(QStringLiteral("by"))) {
      fail(QStringLiteral("plan %1 needs --by NAME, the name of who does it")
               .arg(m_request.command == StoreCommand::Revoke ? QStringLiteral("revoke")
                                                              : QStringLiteral("approve")));
    } else if (const QString problem =
                   nameProblem(QStringLiteral("--by"), m_request.approvedBy, kLongestName);
               !problem.isEmpty()) {
      fail(problem);
    }
  }

  // The reason is kept on the record and shown as a name is: one line of
  // printable text, as long as a plan's name may be.
  void readRevocation() {
    // Runs first, so when both options are missing the message is about --by.
    readApproval();
    m_request.reason = value(QStringLiteral("reason")).trimmed();
    if (!m_parser.isSet(QStringLiteral("reason"))) {
      fail(QStringLiteral("plan revoke needs --reason TEXT, why the approval is revoked"));
    } else if (const QString problem =
                   nameProblem(QStringLiteral("--reason"), m_request.reason, kLongestTitle);
               !problem.isEmpty()) {
      fail(problem);
    }
  }

  void readInclusions() {
    // Skipping empty parts makes an absent option, or a doubled comma, add nothing. Parts are not
    // trimmed: "engineering, simulated" is refused for the space before the second word.
    for (const QString& kind :
         value(QStringLiteral("include")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      if (kind == QLatin1String("engineering")) {
        m_request.includeEngineering = true;
      } else if (kind == QLatin1String("simulated")) {
        m_request.includeSimulated = true;
      } else {
        fail(QStringLiteral("--include: '%1' is not engineering or simulated").arg(kind));
      }
    }
  }

  // Optional: the login is recorded whatever is given.
  void readIssuer() {
    m_request.issuedBy = value(QStringLiteral("by")).trimmed();
    if (const QString problem =
            nameProblem(QStringLiteral("--by"), m_request.issuedBy, kLongestName);
        m_parser.isSet(QStringLiteral("by")) && !problem.isEmpty()) {
      fail(problem);
    }
  }

  void readReportOutput() {
    m_request.outputPath = value(QStringLiteral("output"));
    if (m_request.outputPath.isEmpty()) {
      fail(QStringLiteral("report needs --output FILE.pdf"));
    } else if (!m_request.outputPath.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
      fail(QStringLiteral("--output: '%1' is no .pdf file").arg(m_request.outputPath));
    }
  }

 private:
  // Gives empty text for an option not given, ignoring a default the option may declare. A caller
  // that must tell absent from blank asks isSet() as well.
  QString value(const QString& name) const {
    return m_parser.isSet(name) ? m_parser.value(name) : QString();
  }

  // Absent and unreadable both give no value, but only the unreadable one is noted as a mistake.
  std::optional<int64_t> instant(const QString& name, bool endOfSpan) {
    if (!m_parser.isSet(name)) {
      return std::nullopt;
    }
    const auto at = localInstant(m_parser.value(name), endOfSpan);
    if (!at) {
      fail(QStringLiteral("--%1: '%2' is not a date such as 2026-12-16 or 2026-12-16T14:30")
               .arg(name, m_parser.value(name)));
    }
    return at;
  }

  const QCommandLineParser& m_parser;
  StoreRequest& m_request;
  QString m_mistake;
};

// Shared by approve and revoke. The length in the help is written out, so it has to follow
// kLongestName, against which readApproval() checks.
QCommandLineOption byOption() {
  return {QStringLiteral("by"),
          QStringLiteral("Who approves the plan, or revokes its approval, as it is to appear on "
                         "the record: printable text up to 64 characters."),
          QStringLiteral("NAME")};
}

// The length here has to follow kLongestTitle, the bound readRevocation() applies.
QCommandLineOption reasonOption() {
  return {QStringLiteral("reason"),
          QStringLiteral("plan revoke: why, as it is to appear on the record: printable text up "
                         "to 200 characters."),
          QStringLiteral("TEXT")};
}

QCommandLineOption approvalsFormatOption() {
  return {QStringLiteral("format"),
          QStringLiteral("plan approvals: text or json (one object a line); default text."),
          QStringLiteral("FORMAT")};
}

// The text must name the same formats as the list readStoreOptions() passes to readFormat() for
// that command.
QCommandLineOption formatOption(const char* formats) {
  return {QStringLiteral("format"), QLatin1String(formats), QStringLiteral("FORMAT")};
}

}  // namespace

void addDatabaseOptions(QCommandLineParser& parser) { parser.addOption(databaseOption()); }

void addListOptions(QCommandLineParser& parser) {
  addDatabaseOptions(parser);
  addFilterOptions(parser);
  parser.addOption(formatOption("text, csv or json (one object a line); default text."));
}

void addShowOptions(QCommandLineParser& parser) {
  addDatabaseOptions(parser);
  parser.addOption(formatOption("text or json; default text."));
}

void addExportOptions(QCommandLineParser& parser) {
  addDatabaseOptions(parser);
  addFilterOptions(parser);
  parser.addOption(formatOption("csv, the only one and the default."));
}

void addSummaryOptions(QCommandLineParser& parser) {
  addDatabaseOptions(parser);
  addSpanOptions(parser);
  addInclusionOption(parser, "Counts");
  parser.addOption(formatOption("text or json; default text."));
}

// One parser serves both kinds of report, since which one is meant is known only after parsing. It
// therefore declares the options of both, and readStoreOptions() rejects those that do not fit.
void addReportOptions(QCommandLineParser& parser) {
  addDatabaseOptions(parser);
  parser.addOption({QStringLiteral("output"),
                    QStringLiteral("The PDF to write; it must not exist yet."),
                    QStringLiteral("FILE.pdf")});
  parser.addOption({QStringLiteral("by"),
                    QStringLiteral("A run's certificate only: who issues it, as the store "
                                   "records it beside the login: printable text up to 64 "
                                   "characters."),
                    QStringLiteral("NAME")});
  addSpanOptions(parser);
  addInclusionOption(parser, "A lot's report only: counts");
}

void addApproveOptions(QCommandLineParser& parser) {
  addDatabaseOptions(parser);
  parser.addOption(byOption());
}

void addApprovalsOptions(QCommandLineParser& parser) {
  addDatabaseOptions(parser);
  parser.addOption(approvalsFormatOption());
}

void addRevokeOptions(QCommandLineParser& parser) {
  addDatabaseOptions(parser);
  parser.addOptions({byOption(), reasonOption()});
}

// Call this after the parser has processed the arguments. It fills the request, may change its
// command, and returns the first mistake, or empty text if there is none.
QString readStoreOptions(const QCommandLineParser& parser, StoreRequest& store, bool simulated) {
  // report with a span is a lot's report, of no single run.
  if (store.command == StoreCommand::Report && parser.isSet(QStringLiteral("since"))) {
    // Must come before the switch, which then checks a lot's options, and before the store is
    // opened: a lot's report needs only read access, a certificate needs to write.
    store.command = StoreCommand::LotReport;
  }
  StoreParse read(parser, store);
  switch (store.command) {
    case StoreCommand::List:
      read.readFilter();
      read.readFormat({QStringLiteral("text"), QStringLiteral("csv"), QStringLiteral("json")});
      break;
    case StoreCommand::Export:
      // Set before readFormat(), which leaves the format alone when --format is absent.
      store.format = ResultsFormat::Csv;
      read.readFilter();
      read.readFormat({QStringLiteral("csv")});
      break;
    case StoreCommand::Show:
      read.readFormat({QStringLiteral("text"), QStringLiteral("json")});
      break;
    case StoreCommand::Init:
    case StoreCommand::Sync:
      break;
    case StoreCommand::Report:
      read.readReportOutput();
      read.readIssuer();
      // Without --since the command is still a single run's report, so a filter given here would
      // have no effect; it is refused rather than dropped.
      if (parser.isSet(QStringLiteral("until")) || parser.isSet(QStringLiteral("plan")) ||
          parser.isSet(QStringLiteral("station")) || parser.isSet(QStringLiteral("work-order")) ||
          parser.isSet(QStringLiteral("include"))) {
        read.fail(QStringLiteral("a lot's report needs --since DATE; a run's takes no filter"));
      }
      break;
    case StoreCommand::LotReport:
      // Checked first, so this message comes ahead of one about a missing --output.
      if (parser.isSet(QStringLiteral("by"))) {
        read.fail(
            QStringLiteral("--by names who issues a run's certificate; a lot's report "
                           "is issued by no one"));
      }
      read.readReportOutput();
      read.readSpan();
      read.readInclusions();
      break;
    case StoreCommand::Summary:
      // Only the summary has to ask for the start date: a lot's report is chosen by that very
      // option and cannot lack it.
      if (!parser.isSet(QStringLiteral("since"))) {
        read.fail(QStringLiteral("results summary needs --since DATE"));
      }
      read.readSpan();
      read.readInclusions();
      read.readFormat({QStringLiteral("text"), QStringLiteral("json")});
      break;
    case StoreCommand::Approve:
      read.readApproval();
      break;
    case StoreCommand::Revoke:
      read.readRevocation();
      break;
    case StoreCommand::Approvals:
      read.readFormat({QStringLiteral("text"), QStringLiteral("json")});
      break;
  }
  // Every command needs a database, so this stands after the switch. Coming last, its error shows
  // only if the command's own options were in order.
  read.readDatabase(simulated);
  return read.mistake();
}
