#include "StoreCommandLine.h"

#include <QCommandLineParser>
#include <QDate>
#include <QDateTime>
#include <array>

#include "CommandLine.h"
#include "NameText.h"
#include "RecordTime.h"

namespace {

struct StoreCommandInfo {
  // As typed: "results", "results show", ...
  const char* words;
  StoreCommand command;
  // The positional argument it takes, if any.
  const char* argument;
  const char* summary;
};

// Two words before one, so that the first match is the command meant.
const std::array<StoreCommandInfo, 10> kStoreCommands{{
    {"results show", StoreCommand::Show, "RUN",
     "Prints one run whole: its plan, bench, times, outcome, each measurement with its limits and "
     "each step. RUN is the run's id or a unique start of it (4 characters at least)."},
    {"results export", StoreCommand::Export, nullptr,
     "Prints one CSV line a measurement of the runs the filters take, newest run first, for a "
     "spreadsheet or an SPC tool. Exit status 1 when no run matches."},
    {"results summary", StoreCommand::Summary, nullptr,
     "Prints a lot's figures as its report shows them (report --since): units tested in the "
     "span (a unit belongs to the span of its first run), first-pass and final yields, units "
     "without a verdict, retests of units tested before, the first failing measurements, and "
     "each measurement's spread and Cpk with its n. Needs --since."},
    {"results init", StoreCommand::Init, nullptr,
     "Makes the results store's tables, if it has none, and checks their version: for a "
     "PostgreSQL database whose benches may only insert and select, run once by its owner."},
    {"results sync", StoreCommand::Sync, nullptr,
     "Uploads the runs spooled while the results store could not be reached to it, once; a "
     "file is removed only when its run is committed. Runs meant for another store wait for a "
     "sync with that one; a file the program did not write is moved aside to "
     "spool-quarantine/. Exit status 2 when some are left or moved aside."},
    {"plan approve", StoreCommand::Approve, "PLAN",
     "Records the plan file's name, version and SHA-256 as approved in the results store; runs "
     "of any other plan text are engineering runs. A name and version are bound to one text: "
     "another is refused (raise the version)."},
    {"plan approvals", StoreCommand::Approvals, nullptr,
     "Lists the plans approved in the results store: name, version, SHA-256, who approved it, "
     "the login and when, and who revoked it, when and why."},
    {"plan revoke", StoreCommand::Revoke, "NAME VERSION",
     "Records the approval of the plan of that name and version as revoked, with who, the "
     "login, the time and the reason; its runs from then on are engineering runs."},
    {"results", StoreCommand::List, nullptr,
     "Lists the runs in the results store, newest first, with the filters given. Exit status 1 "
     "when none matches. 'results show RUN' prints one run whole; 'results export' prints the "
     "runs' measurements as CSV; 'results summary' a lot's yields."},
    {"report", StoreCommand::Report, "RUN",
     "Issues the run's certificate as a PDF, its issue numbered and recorded in the results "
     "store: the issuer and test location (site.ini), the plan and who approved it, the unit, "
     "the bench, the verdict and its decision rule, each measurement with its uncertainty and "
     "limits, a sweep's curve and points, earlier runs of the serial, and a block to sign; a "
     "run without a verdict gets a test record instead. With --since instead of RUN, a lot's "
     "report: units tested "
     "(a unit belongs to the span of its first run), first-pass and final yields, units "
     "without a verdict and retests apart, a Pareto of first failing measurements, and each "
     "measurement's spread and Cpk with its n over each unit's first PASS or FAIL run."},
}};

// The span and the plan, station and work order of a listing, an export or
// a lot.
void addSpanOptions(QCommandLineParser& parser) {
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

void addInclusionOption(QCommandLineParser& parser, const char* counts) {
  parser.addOption(
      {QStringLiteral("include"),
       QLatin1String(counts) + QStringLiteral(" the runs of unapproved plans (engineering), of the "
                                              "simulated module (simulated), or both "
                                              "(engineering,simulated)."),
       QStringLiteral("KINDS")});
}

class StoreParse {
 public:
  StoreParse(const QCommandLineParser& parser, StoreRequest& request)
      : m_parser(parser), m_request(request) {}

  const QString& mistake() const { return m_mistake; }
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
    if (const QString problem =
            nameProblem(QStringLiteral("--work-order"), filter.workOrder, kLongestName);
        m_parser.isSet(QStringLiteral("work-order")) && !problem.isEmpty()) {
      fail(problem);
    }
    filter.sinceMs = instant(QStringLiteral("since"), false);
    filter.untilMs = instant(QStringLiteral("until"), true);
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
      filter.outcome = outcomeFromName(outcome.toUpper());
      if (!filter.outcome) {
        fail(QStringLiteral("--outcome: '%1' is not PASS, FAIL, ERROR or ABORTED").arg(outcome));
      }
    }
  }

  void readFormat(const QStringList& allowed) {
    const QString name = value(QStringLiteral("format"));
    if (name.isEmpty()) {
      return;
    }
    const auto format = resultsFormatNamed(name);
    if (format && allowed.contains(name)) {
      m_request.format = *format;
    } else {
      fail(QStringLiteral("--format: '%1' is not %2")
               .arg(name, allowed.join(QStringLiteral(" or "))));
    }
  }

  void readDatabase(bool simulated) {
    QString error;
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
  QString value(const QString& name) const {
    return m_parser.isSet(name) ? m_parser.value(name) : QString();
  }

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

const StoreCommandInfo* storeCommandFor(const QStringList& arguments, qsizetype* wordCount) {
  for (const StoreCommandInfo& info : kStoreCommands) {
    const QStringList words = QString::fromLatin1(info.words).split(QLatin1Char(' '));
    if (arguments.mid(0, words.size()) == words) {
      *wordCount = words.size();
      return &info;
    }
  }
  return nullptr;
}

QCommandLineOption byOption() {
  return {QStringLiteral("by"),
          QStringLiteral("Who approves the plan, or revokes its approval, as it is to appear on "
                         "the record: printable text up to 64 characters."),
          QStringLiteral("NAME")};
}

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

void addOptionsOf(StoreCommand command, QCommandLineParser& parser) {
  parser.addOption(databaseOption());
  switch (command) {
    case StoreCommand::List:
      addFilterOptions(parser);
      parser.addOption({QStringLiteral("format"),
                        QStringLiteral("text, csv or json (one object a line); default text."),
                        QStringLiteral("FORMAT")});
      break;
    case StoreCommand::Export:
      addFilterOptions(parser);
      parser.addOption({QStringLiteral("format"),
                        QStringLiteral("csv, the only one and the default."),
                        QStringLiteral("FORMAT")});
      break;
    case StoreCommand::Show:
      parser.addOption({QStringLiteral("format"), QStringLiteral("text or json; default text."),
                        QStringLiteral("FORMAT")});
      break;
    case StoreCommand::Init:
    case StoreCommand::Sync:
      break;
    case StoreCommand::Report:
    case StoreCommand::LotReport:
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
      break;
    case StoreCommand::Summary:
      addSpanOptions(parser);
      addInclusionOption(parser, "Counts");
      parser.addOption({QStringLiteral("format"), QStringLiteral("text or json; default text."),
                        QStringLiteral("FORMAT")});
      break;
    case StoreCommand::Approve:
      parser.addOption(byOption());
      break;
    case StoreCommand::Revoke:
      parser.addOptions({byOption(), reasonOption()});
      break;
    case StoreCommand::Approvals:
      parser.addOption(approvalsFormatOption());
      break;
  }
}

}  // namespace

CtlParse parseStoreCommandLine(const QString& programName, const QStringList& arguments,
                               bool simulated) {
  const auto fail = [&](const QString& message) {
    return CtlParse{std::nullopt, reportCommandLineError(programName, message)};
  };
  qsizetype wordCount = 0;
  const StoreCommandInfo* info = storeCommandFor(arguments, &wordCount);
  // "plan --help": every action, with the options of each, since check has
  // none.
  QString description;
  const bool planHelp =
      info == nullptr && arguments.size() == 2 && arguments.at(0) == QLatin1String("plan") &&
      (arguments.at(1) == QLatin1String("--help") || arguments.at(1) == QLatin1String("-h"));
  if (planHelp) {
    info = storeCommandFor({arguments.at(0), QStringLiteral("approve")}, &wordCount);
    wordCount = 1;
    description = QStringLiteral(
        "plan check PLAN: reads a test plan and prints it resolved, each step and each "
        "measurement with its limits and unit, and its SHA-256.\nplan approvals: lists the "
        "approvals, revoked or not.\nplan revoke NAME VERSION --by NAME --reason TEXT: revokes "
        "an approval.\nplan approve PLAN --by NAME: ");
  }
  if (info == nullptr) {
    return fail(QStringLiteral("%1 needs one of: %2")
                    .arg(arguments.value(0), arguments.value(0) == QLatin1String("plan")
                                                 ? QStringLiteral("approve PLAN, approvals, "
                                                                  "revoke NAME VERSION")
                                                 : QStringLiteral("show RUN, export, summary")));
  }
  QCommandLineParser parser;
  parser.setApplicationDescription(description + QLatin1String(info->summary));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Shows this help and ends."));
  parser.addOption(help);
  addOptionsOf(info->command, parser);
  if (planHelp) {
    parser.addOptions({reasonOption(), approvalsFormatOption()});
  }
  const QStringList argumentNames =
      info->argument != nullptr ? QString::fromLatin1(info->argument).split(QLatin1Char(' '))
                                : QStringList();
  for (const QString& name : argumentNames) {
    parser.addPositionalArgument(name, QString());
  }
  const QString usageName = programName + QLatin1Char(' ') + QLatin1String(info->words);
  if (!parser.parse(QStringList{usageName} + arguments.mid(wordCount))) {
    return fail(parser.errorText());
  }
  if (parser.isSet(help)) {
    QString text = parser.helpText();
    text.replace(QStringLiteral("<executable_name>"), usageName);
    printText(stdout, text);
    return {std::nullopt, 0};
  }

  CtlRequest request;
  request.command = CtlCommand::Store;
  StoreRequest& store = request.store;
  store.command = info->command;
  // report with a span is a lot's report, of no single run.
  if (store.command == StoreCommand::Report && parser.isSet(QStringLiteral("since"))) {
    store.command = StoreCommand::LotReport;
  }
  StoreParse read(parser, store);
  const QStringList positional = parser.positionalArguments();
  const qsizetype wanted = store.command != StoreCommand::LotReport ? argumentNames.size() : 0;
  if (positional.size() > wanted) {
    read.fail(QStringLiteral("unexpected argument '%1'").arg(positional.at(wanted)));
  } else if (positional.size() < wanted) {
    read.fail(QStringLiteral("%1 needs %2")
                  .arg(QLatin1String(info->words), QLatin1String(info->argument)));
  } else if (wanted == 1) {
    store.runId = positional.first();
    store.planPath = positional.first();
  } else if (wanted == 2) {
    store.planName = positional.at(0);
    store.planVersion = positional.at(1);
  }
  switch (store.command) {
    case StoreCommand::List:
      read.readFilter();
      read.readFormat({QStringLiteral("text"), QStringLiteral("csv"), QStringLiteral("json")});
      break;
    case StoreCommand::Export:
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
      if (parser.isSet(QStringLiteral("until")) || parser.isSet(QStringLiteral("plan")) ||
          parser.isSet(QStringLiteral("station")) || parser.isSet(QStringLiteral("work-order")) ||
          parser.isSet(QStringLiteral("include"))) {
        read.fail(QStringLiteral("a lot's report needs --since DATE; a run's takes no filter"));
      }
      break;
    case StoreCommand::LotReport:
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
  read.readDatabase(simulated);
  if (!read.mistake().isEmpty()) {
    return fail(read.mistake());
  }
  return {request, 0};
}
