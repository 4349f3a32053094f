#include "DisplayCheck.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>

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

// The display a platform needs, if it needs one that is not there.
bool lacksDisplay(const QString& platform) {
  if (platform == QLatin1String("xcb")) {
    return qEnvironmentVariableIsEmpty("DISPLAY");
  }
  if (platform.startsWith(QLatin1String("wayland"))) {
    return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  }
  return false;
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
  bool noDisplay = false;
  for (const QString& entry : chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString name = entry.section(QLatin1Char(':'), 0, 0);
    if (!installed.contains(name)) {
      missing << name;
    } else if (lacksDisplay(name)) {
      noDisplay = true;
    } else {
      return {};
    }
  }
  if (noDisplay) {
    return QStringLiteral(
               "no display to open a window on; run %1 in a desktop session, or on a virtual "
               "display: xvfb-run -a %1")
        .arg(programName);
  }
  return QStringLiteral("no Qt platform '%1'; the platforms there are: %2")
      .arg(missing.isEmpty() ? chosen : missing.join(QLatin1Char(';')),
           installed.join(QStringLiteral(", ")));
}
