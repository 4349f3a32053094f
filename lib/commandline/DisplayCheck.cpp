// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayCheck.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <QDir>
#include <QLibraryInfo>
#include <QStringList>

#include <cstring>

namespace {

// Qt's own default on this system when nothing chooses one.
const QString kDefaultPlatform = QStringLiteral("xcb");

QStringList installedPlatforms() {
  const QDir folder(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  QStringList names;
  for (const QString& file : folder.entryList({QStringLiteral("libq*.so")}, QDir::Files)) {
    names << file.mid(4, file.size() - 7);
  }
  return names;
}

enum class Display { Usable, NotSet, Unreachable };

// Asks the X server itself, with the user's authority, as Qt's xcb plugin
// would: a DISPLAY left over from another session, or one this user may not
// use, makes Qt abort.
Display xDisplay() {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    return Display::NotSet;
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool failed = xcb_connection_has_error(connection) != 0;
  xcb_disconnect(connection);
  return failed ? Display::Unreachable : Display::Usable;
}

// A Wayland compositor listens on a socket named by WAYLAND_DISPLAY, in
// XDG_RUNTIME_DIR unless the name is a path.
Display waylandDisplay() {
  const QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
  if (name.isEmpty()) {
    return Display::NotSet;
  }
  const QByteArray path =
      (name.startsWith(QLatin1Char('/')) ? name
                                         : qEnvironmentVariable("XDG_RUNTIME_DIR") + '/' + name)
          .toLocal8Bit();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (static_cast<size_t>(path.size()) >= sizeof address.sun_path) {
    return Display::Unreachable;
  }
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  const int socketDescriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool reached =
      socketDescriptor >= 0 &&
      ::connect(socketDescriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (socketDescriptor >= 0) {
    close(socketDescriptor);
  }
  return reached ? Display::Usable : Display::Unreachable;
}

// The display a platform needs; platforms that need none are usable.
Display displayFor(const QString& platform) {
  if (platform == QLatin1String("xcb")) {
    return xDisplay();
  }
  if (platform.startsWith(QLatin1String("wayland"))) {
    return waylandDisplay();
  }
  return Display::Usable;
}

QString runIt(const QString& programName) {
  return QStringLiteral(
             "run %1 in a desktop session, on a virtual display (xvfb-run -a %1), or with no "
             "window shown at all (QT_QPA_PLATFORM=offscreen %1)")
      .arg(programName);
}

}  // namespace

QString displayProblem(const QString& platformOption, const QString& programName) {
  QString chosen = platformOption;
  if (chosen.isEmpty()) {
    chosen = qEnvironmentVariable("QT_QPA_PLATFORM", kDefaultPlatform);
  }
  // Qt tries a list such as "wayland;xcb" in turn; a name may carry
  // arguments after a colon.
  const QStringList installed = installedPlatforms();
  QStringList missing;
  QStringList unreachable;
  bool notSet = false;
  for (const QString& entry : chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString name = entry.section(QLatin1Char(':'), 0, 0);
    if (!installed.contains(name)) {
      missing << name;
      continue;
    }
    switch (displayFor(name)) {
      case Display::Usable:
        return {};
      case Display::NotSet:
        notSet = true;
        break;
      case Display::Unreachable:
        unreachable << qEnvironmentVariable(name == QLatin1String("xcb") ? "DISPLAY"
                                                                         : "WAYLAND_DISPLAY");
        break;
    }
  }
  if (!unreachable.isEmpty()) {
    return QStringLiteral(
               "cannot open the display '%1': no server answers there, or this user "
               "may not use it; %2")
        .arg(unreachable.join(QStringLiteral("', '")), runIt(programName));
  }
  if (notSet) {
    return QStringLiteral("no display to open a window on; %1").arg(runIt(programName));
  }
  return QStringLiteral("no Qt platform '%1'; the platforms there are: %2")
      .arg(missing.isEmpty() ? chosen : missing.join(QLatin1Char(';')),
           installed.join(QStringLiteral(", ")));
}
