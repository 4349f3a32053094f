// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A sweep drawn for the certificate: its points (frequency against the DAC's
// output in mV) with the fitted straight line, and beneath them each point's
// distance from the line (the residuals), with the largest allowed as dashed
// lines when the plan sets one. Black, grey and shapes only, so that a black
// and white print shows it all.
#pragma once

#include <QImage>
#include <QPainter>
#include <QSize>
#include <optional>

#include "TestRecord.h"

// Needs a QGuiApplication, for the fonts.
QImage drawSweepChart(const SweepRecord& sweep, std::optional<double> maxResidualHertz, QSize size);
// The same onto any painter, an SVG generator's for a page, the picture
// `size` big: laid out for the certificate's 2000 x 1400.
void paintSweepChart(QPainter& painter, const SweepRecord& sweep,
                     std::optional<double> maxResidualHertz, QSize size);

// A sweep with no frequency has no chart.
bool hasMeasuredPoint(const SweepRecord& sweep);
// The largest residual the run's plan allows the sweep: the high limit of
// its .max_residual measurement.
std::optional<double> maxResidualLimit(const TestRecord& record, const SweepRecord& sweep);
