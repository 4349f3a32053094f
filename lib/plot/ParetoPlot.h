// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// How often each cause came first, as bars, longest first: where to look
// first. The dashboard's Pareto of first failures.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

struct ParetoBar {
  QString name;
  int64_t count = 0;
};

// A bar a row in the order given, each named on its left and counted on its
// right, `width` pixels wide and as high as the rows need. Every text is
// escaped. Needs a QGuiApplication.
QByteArray paretoSvg(const std::vector<ParetoBar>& bars, int width);
