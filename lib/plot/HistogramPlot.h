// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// How often each frequency came in a log, with the limits: the spread of a
// run at a glance, and where the failures lie against the band.
#pragma once

#include <QSize>
#include <QString>

#include "PlotData.h"

// Bars of readings per bin of frequency (PlotData's bins), those that passed
// and those that failed stacked in the trend chart's colours, the limits as
// lines, and the trend chart's title. Written by writePicture(). Needs a
// QGuiApplication.
bool drawHistogram(const PlotData& data, const QString& outputPath, QSize size, QString* error);
