// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A run's frequencies drawn against time, as a picture to keep beside the
// log or to put in a report.
#pragma once

#include <QColor>
#include <QSize>
#include <QString>

#include "PlotData.h"
#include "PlotGeometry.h"
#include "PlotPicture.h"

// The dots of the readings that passed (or were judged by no limits), the
// marks of those that failed, and the marks on the time axis of readings
// without a frequency.
inline constexpr QRgb kTrendPointColor = qRgb(0x1f, 0x4e, 0xb4);
inline constexpr QRgb kFailedPointColor = qRgb(0xc8, 0x10, 0x8c);
inline constexpr QRgb kNoFrequencyMarkColor = qRgb(0xd0, 0x30, 0x20);

// A trend chart: frequency against time, each column of pixels showing the
// lowest and highest frequency of its readings (a single reading where it
// lies), readings that failed the limits in their own mark and colour, the
// mean as a line, the limit band, readings without a frequency (timed out,
// over range, zero count) marked on the time axis, runs joined in one log
// as separate traces, axes with units (time in s, min or h as the span
// needs) and a title with the log's name, its first time, the statistics
// and the limits. Laid out by plotGeometry(). Written by writePicture().
// Needs a QGuiApplication (the offscreen platform is fine).
bool drawTrendPlot(const PlotData& data, const QString& outputPath, QSize size, QString* error);
