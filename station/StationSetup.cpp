// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "StationSetup.h"

#include <QFileInfo>

#include "NameText.h"

namespace {

// Declares the station's four options, checks the names among them and turns them into a
// StationSetup. addStationOptions has to come before the parser works through the arguments;
// stationOptionsProblem and readStationOptions then see the same trimmed values through valueOf.
// There an option left out and one given blank both come out empty, which is why the check asks
// the parser whether the option was set. stationDatabase is used later, once the remembered
// address is known.
const QString kPlan = QStringLiteral("plan");
const QString kOperator = QStringLiteral("operator");
const QString kDatabase = QStringLiteral("database");
const QString kStation = QStringLiteral("station");

QString valueOf(const QCommandLineParser& parser, const QString& name) {
  return parser.isSet(name) ? parser.value(name).trimmed() : QString();
}

}  // namespace

void addStationOptions(QCommandLineParser& parser) {
  parser.addOption({kPlan,
                    QStringLiteral("The test plan to run (TOML); without it, the plan last "
                                   "opened. It is remembered."),
                    QStringLiteral("FILE")});
  parser.addOption({kOperator,
                    QStringLiteral("Who tests, as it is to appear on the records; without it, "
                                   "the station asks at start."),
                    QStringLiteral("NAME")});
  parser.addOption({kDatabase,
                    QStringLiteral("The results store: sqlite:PATH or "
                                   "postgresql://USER@HOST:PORT/DATABASE. Without it, "
                                   "DULO517_DATABASE, else the address last given, else "
                                   "results.sqlite (results-simulated.sqlite for the simulated "
                                   "module) in $XDG_DATA_HOME/dulo517."),
                    QStringLiteral("ADDRESS")});
  parser.addOption({kStation,
                    QStringLiteral("The station's name on the records (default: the host's "
                                   "name)."),
                    QStringLiteral("NAME")});
}

StationSetup readStationOptions(const QCommandLineParser& parser) {
  StationSetup setup;
  const QString plan = valueOf(parser, kPlan);
  // An empty path stays empty, so that the window falls back on the remembered plan.
  // "plans/a.toml" given in /home/u becomes /home/u/plans/a.toml.
  setup.planPath = plan.isEmpty() ? QString() : QFileInfo(plan).absoluteFilePath();
  setup.operatorName = valueOf(parser, kOperator);
  setup.databaseOption = valueOf(parser, kDatabase);
  setup.station = valueOf(parser, kStation);
  return setup;
}

// A blank name given is refused, not taken for none: the station would
// otherwise ask for one, or record the login instead.
QString stationOptionsProblem(const QCommandLineParser& parser) {
  for (const QString& option : {kOperator, kStation}) {
    if (!parser.isSet(option)) {
      continue;
    }
    // The option's name goes along with its dashes, so that the message says which one is meant.
    // The first problem ends the check: --operator is told before --station.
    if (QString problem =
            nameProblem(QStringLiteral("--") + option, valueOf(parser, option), kLongestName);
        !problem.isEmpty()) {
      return problem;
    }
  }
  return {};
}

std::optional<DatabaseAddress> stationDatabase(const QString& option, const QString& remembered,
                                               bool simulated, QString* error) {
  // A variable that is set but empty counts as not set, and the remembered address is then still
  // used.
  const bool fromEnvironment = !qEnvironmentVariableIsEmpty("DULO517_DATABASE");
  // The remembered address is taken only when neither the option nor the variable says anything;
  // otherwise resolve settles the order among the rest.
  if (option.isEmpty() && !fromEnvironment && !remembered.isEmpty()) {
    return DatabaseAddress::parse(remembered, error);
  }
  return DatabaseAddress::resolve(option, simulated, error);
}
