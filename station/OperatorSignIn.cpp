// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "OperatorSignIn.h"

#include <QObject>
#include <QStringList>

#include "IniFile.h"
#include "NameText.h"

BadgesRead readBadges(const QByteArray& bytes, const QString& path) {
  BadgesRead read;
  QStringList problems;
  int place = 0;
  for (auto& [code, name] : IniFile::entriesIn(bytes, QStringLiteral("Badges"))) {
    // Counted before the checks, so an entry left out still uses up its place: if the second of
    // three is bad, the message says badge 2 and the third remains badge 3.
    ++place;
    const QString field = QStringLiteral("the name of badge %1").arg(place);
    // The name is checked first, so an entry with a bad name and no code gives one problem, not
    // two.
    if (const QString problem = nameProblem(field, name, kLongestName); !problem.isEmpty()) {
      problems << problem;
    } else if (code.isEmpty()) {
      problems << QStringLiteral("badge %1 has no code").arg(place);
    } else {
      read.badges.push_back({code, name});
    }
  }
  if (!problems.isEmpty()) {
    read.message = QStringLiteral("%1: [Badges]: %2 (left out)")
                       .arg(path, problems.join(QStringLiteral("; ")));
  }
  return read;
}

SignIn signIn(const QString& text, const std::vector<Badge>& badges) {
  const QString typed = text.trimmed();
  if (badges.empty()) {
    QString problem = nameProblem(QObject::tr("The name"), typed, kLongestName);
    return {problem.isEmpty() ? typed : QString(), problem};
  }
  for (const Badge& badge : badges) {
    // The first badge that matches by code or name wins, so the list's order decides between
    // duplicates. The list's spelling is returned: "ann" typed for "Ann" signs in as "Ann".
    if (typed.compare(badge.code, Qt::CaseInsensitive) == 0 ||
        typed.compare(badge.name, Qt::CaseInsensitive) == 0) {
      return {badge.name, {}};
    }
  }
  return {{},
          QObject::tr("Not a badge or a name on this station's list: scan the badge again, or "
                      "type the name as the list has it")};
}
