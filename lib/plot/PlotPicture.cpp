// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlotPicture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSvgGenerator>
#include <optional>

#include "OutputFile.h"

namespace {

// Turns a paint callback into the bytes of a PNG or an SVG and hands them to writeWholeFile.
// writePicture settles the format from the path, then checks the size, and only then runs the
// callback, so a refused request paints nothing. Both renderers collect their output in a memory
// buffer, so the callback sees a QPainter either way and need not know the format.
enum class PictureFormat { Png, Svg };

std::optional<PictureFormat> formatOf(const QString& path) {
  if (path == QStringLiteral("-")) {
    return PictureFormat::Png;
  }
  // Only what follows the last dot counts: "run.2.PNG" gives "png", and a name without a dot falls
  // through to nullopt.
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QStringLiteral("png")) {
    return PictureFormat::Png;
  }
  if (suffix == QStringLiteral("svg")) {
    return PictureFormat::Svg;
  }
  return std::nullopt;
}

bool isOutOfBounds(QSize size) {
  return size.width() < kMinimumPlotSize.width() || size.height() < kMinimumPlotSize.height() ||
         size.width() > kLargestPlotSide || size.height() > kLargestPlotSide;
}

QByteArray pngOf(QSize size, const PaintPicture& paint) {
  // The pixels start out undefined and have no alpha channel, so the callback must fill the
  // background itself.
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  paint(painter);
  painter.end();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(image);
  return buffer.data();
}

}  // namespace

QByteArray svgPicture(QSize size, const QString& title, const PaintPicture& paint) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setTitle(title);
  QPainter painter(&generator);
  paint(painter);
  // The generator completes the document when painting ends, so the buffer is read only after
  // this.
  painter.end();
  return buffer.data();
}

bool writePicture(const QString& path, QSize size, const PaintPicture& paint, QString* error) {
  const std::optional<PictureFormat> format = formatOf(path);
  if (!format) {
    *error = QStringLiteral("%1: a plot is written as .png or .svg").arg(path);
    return false;
  }
  if (isOutOfBounds(size)) {
    *error =
        QStringLiteral("%1: a plot needs %2 x %3 to %4 x %4 pixels")
            .arg(path, QString::number(kMinimumPlotSize.width()),
                 QString::number(kMinimumPlotSize.height()), QString::number(kLargestPlotSide));
    return false;
  }
  const QByteArray bytes = *format == PictureFormat::Png
                               ? pngOf(size, paint)
                               : svgPicture(size, QStringLiteral("Frequency"), paint);
  // A failed encoding shows as no bytes; stopping here keeps an empty file from being written.
  if (bytes.isEmpty()) {
    *error = QStringLiteral("%1: the picture could not be drawn").arg(path);
    return false;
  }
  return writeWholeFile(path, bytes, error);
}
