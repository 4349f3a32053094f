// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the window programs can open their window, decided before Qt
// starts: Qt itself aborts with several lines and a core dump when it finds
// no display or no such platform.
#pragma once

#include <QString>

// The platform Qt will use: the -platform option's value when given, else
// QT_QPA_PLATFORM, else xcb. Empty when it can be used; otherwise one line
// saying why and how to run the program instead.
QString displayProblem(const QString& platformOption, const QString& programName);
