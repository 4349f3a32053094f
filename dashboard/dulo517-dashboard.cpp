// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// dulo517-dashboard: the line at a glance in a web browser. Serves
// read-only pages over the results store the other programs write.
#include <QGuiApplication>
#include <QHostAddress>

#include "CommandLine.h"
#include "DashboardServer.h"
#include "DatabaseAddress.h"

namespace {

constexpr quint16 kDefaultPort = 8517;

struct Listen {
  QHostAddress address;
  quint16 port = 0;
};

// "ADDRESS:PORT", "[ADDRESS]:PORT" for IPv6.
std::optional<Listen> listenOf(const QString& text) {
  // The last colon splits the text, because an IPv6 address has colons of its own: "[::1]:8517"
  // splits at index 5 into "[::1]" and "8517". A colon at index 0 leaves no address and is refused
  // like a missing one.
  const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
  if (colon <= 0) {
    return std::nullopt;
  }
  QString host = text.left(colon);
  if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
    host = host.mid(1, host.size() - 2);
  }
  bool number = false;
  const uint port = text.mid(colon + 1).toUInt(&number);
  // QHostAddress parses numeric addresses and looks no name up, so "localhost:8517" gives a null
  // address and is refused below.
  const QHostAddress address(host);
  // The range is checked while the port is still a uint: the cast to quint16 below would turn
  // 70000 into 4464. An empty port fails toUInt, while port 0 passes.
  if (!number || port > 65535 || address.isNull()) {
    return std::nullopt;
  }
  return Listen{address, static_cast<quint16>(port)};
}

}  // namespace

int main(int argc, char* argv[]) {
  CommandLine commandLine(
      argc, argv,
      QStringLiteral("Serves the line's figures as web pages, read-only, over the results store: "
                     "units, first-pass and final yields by station and plan revision, first "
                     "failures, the last runs, each unit's runs and certificate, each "
                     "measurement's control chart with its run rules, and the lot report."));
  QCommandLineParser& parser = commandLine.parser();
  parser.addOption(databaseOption());
  parser.addOption({QStringLiteral("listen"),
                    QStringLiteral("Where to serve: ADDRESS:PORT, [ADDRESS]:PORT for IPv6. "
                                   "Default 127.0.0.1:%1.")
                        .arg(kDefaultPort),
                    QStringLiteral("ADDRESS:PORT")});
  if (const auto status = commandLine.parse()) {
    return *status;
  }
  const QString listenText = parser.value(QStringLiteral("listen"));
  // An empty value counts as no option, so "--listen=" serves on the default address too.
  const auto listen = listenText.isEmpty()
                          ? std::optional(Listen{QHostAddress::LocalHost, kDefaultPort})
                          : listenOf(listenText);
  if (!listen) {
    return reportCommandLineError(
        commandLine.programName(),
        QStringLiteral("--listen: '%1' is not ADDRESS:PORT").arg(listenText));
  }
  QString error;
  const auto database =
      DatabaseAddress::resolve(parser.value(QStringLiteral("database")), false, &error);
  if (!database) {
    return reportCommandLineError(commandLine.programName(), error);
  }
  // The certificates and lot reports are laid out with QtGui, which needs
  // no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    // Must come before the QGuiApplication, which picks its platform plugin while being
    // constructed. A platform the user has set is kept.
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QGuiApplication application(argc, argv);
  // Declared after the application, so the server and its store thread are destroyed before it.
  DashboardServer server(*database);
  const quint16 port = server.listen(listen->address, listen->port, &error);
  if (port == 0) {
    return reportProgramError(commandLine.programName(), error);
  }
  const QString host = listen->address.protocol() == QAbstractSocket::IPv6Protocol
                           ? QStringLiteral("[%1]").arg(listen->address.toString())
                           : listen->address.toString();
  printText(stdout,
            QStringLiteral("%1: serving %2 on http://%3:%4/\n")
                .arg(commandLine.programName(), database->display(), host, QString::number(port)));
  // Into a pipe or a file stdout is block-buffered, and exec() below does not return while
  // serving, so without the flush the address could stay unseen.
  std::fflush(stdout);
  return application.exec();
}
