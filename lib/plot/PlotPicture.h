// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A chart as a picture file: painted into memory, checked, then written
// whole, so that a full disk never leaves a cut picture in place of a good
// one, and its error says why.
#pragma once

#include <QPainter>
#include <QSize>
#include <QString>
#include <functional>

// Below this, the labels do not fit; past this, the picture is no chart.
inline constexpr QSize kMinimumPlotSize{480, 300};
inline constexpr int kLargestPlotSide = 10000;

using PaintPicture = std::function<void(QPainter& painter)>;

// The picture as an SVG document. The generator escapes the texts the
// painter draws, but writes `title` as it is: a fixed text, never one from a
// user or a store.
QByteArray svgPicture(QSize size, const QString& title, const PaintPicture& paint);

// PNG or SVG by the path's suffix (.png, .svg, case-insensitive); "-" is a
// PNG on standard output. The file is written as OutputFile.h's
// writeWholeFile does. False, with *error one line, when the suffix is
// neither, the size is out of bounds or the file cannot be written.
bool writePicture(const QString& path, QSize size, const PaintPicture& paint, QString* error);
