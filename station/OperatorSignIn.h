// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Who signs in at the station: a name typed, or a badge scanned whose code
// stands for a name on the station's list ([Badges] in station.ini, one
// `code = Name` a line). The records keep the name, never the code.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

struct Badge {
  QString code;
  QString name;
};

struct BadgesRead {
  std::vector<Badge> badges;
  // One line for each badge left out, naming it by its place in the list:
  // a code is not for the status line.
  QString message;
};

// The [Badges] section of station.ini's content; path names the file in the
// message.
BadgesRead readBadges(const QByteArray& bytes, const QString& path);

struct SignIn {
  // Empty when refused.
  QString name;
  // Why the text was refused, in one line; empty when taken.
  QString problem;
};

// What was typed or scanned, trimmed. A badge's code signs in its name.
// Without a list any name is taken (NameText.h). With one, only a name on
// it, typed as it stands (case aside), so that an unknown badge's code is
// refused rather than kept on the records as a name.
SignIn signIn(const QString& text, const std::vector<Badge>& badges);
