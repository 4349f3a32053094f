// A sweep drawn for the certificate: its points (frequency against the DAC's
// output in mV) with the fitted straight line, and beneath them each point's
// distance from the line (the residuals), with the largest allowed as dashed
// lines when the plan sets one. Black, grey and shapes only, so that a black
// and white print shows it all.
#pragma once

#include <QImage>
#include <QSize>
#include <optional>

#include "TestRecord.h"

// Needs a QGuiApplication, for the fonts.
QImage drawSweepChart(const SweepRecord& sweep, std::optional<double> maxResidualHertz, QSize size);
