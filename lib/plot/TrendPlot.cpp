#include "TrendPlot.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPolygonF>
#include <QSaveFile>
#include <QSvgGenerator>

#include "FrequencyStatistics.h"

namespace {

constexpr QRgb kTextColor = qRgb(0x20, 0x20, 0x20);
constexpr QRgb kFrameColor = qRgb(0x50, 0x50, 0x50);
constexpr QRgb kGridColor = qRgb(0xe4, 0xe4, 0xe4);
constexpr QRgb kMeanColor = qRgb(0xe0, 0x7a, 0x10);
constexpr QRgb kBandColor = qRgba(0x2e, 0xa0, 0x4c, 0x38);
constexpr QRgb kBandEdgeColor = qRgb(0x2e, 0x8a, 0x44);
// The line between the dots is fainter than they are, so that the dots,
// which are the readings, stand out.
constexpr int kJoiningLineAlpha = 0x80;
constexpr double kDotRadius = 2.5;
constexpr double kMarkHalfWidth = 4.5;
constexpr double kLegendSampleWidth = 22;
constexpr double kLegendEntryGap = 18;

enum class Sample { Frequency, Mean, Limits, NoFrequency };

struct LegendEntry {
  Sample sample;
  QString name;
};

QPen meanPen() { return QPen(QColor(kMeanColor), 1.5, Qt::DashLine); }

QPen bandEdgePen() { return QPen(QColor(kBandEdgeColor), 1); }

QPen joiningLinePen() {
  QColor color(kTrendPointColor);
  color.setAlpha(kJoiningLineAlpha);
  return QPen(color, 1);
}

void paintDot(QPainter& painter, QPointF centre) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(kTrendPointColor));
  painter.drawEllipse(centre, kDotRadius, kDotRadius);
}

// A triangle pointing up, centred on the point, which it covers.
void paintMark(QPainter& painter, QPointF centre) {
  const QPolygonF triangle = {centre + QPointF(0, -kMarkHalfWidth * 1.2),
                              centre + QPointF(-kMarkHalfWidth, kMarkHalfWidth * 0.8),
                              centre + QPointF(kMarkHalfWidth, kMarkHalfWidth * 0.8)};
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(kNoFrequencyMarkColor));
  painter.drawPolygon(triangle);
}

void paintHorizontal(QPainter& painter, const QRectF& area, double y) {
  painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
}

void paintTitle(QPainter& painter, const PlotGeometry& geometry) {
  painter.setFont(plotTitleFont());
  painter.setPen(QColor(kTextColor));
  const QFontMetricsF metrics(painter.font());
  const QRectF& title = geometry.title;
  for (qsizetype index = 0; index < geometry.titleLines.size(); ++index) {
    const QRectF line(title.left(), title.top() + static_cast<double>(index) * metrics.height(),
                      title.width(), metrics.height());
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(geometry.titleLines[index], Qt::ElideRight, title.width()));
  }
}

void paintSample(QPainter& painter, Sample sample, const QRectF& box) {
  switch (sample) {
    case Sample::Frequency:
      painter.setPen(joiningLinePen());
      paintHorizontal(painter, box, box.center().y());
      paintDot(painter, box.center());
      break;
    case Sample::Mean:
      painter.setPen(meanPen());
      paintHorizontal(painter, box, box.center().y());
      break;
    case Sample::Limits:
      painter.fillRect(box, QColor::fromRgba(kBandColor));
      painter.setPen(bandEdgePen());
      paintHorizontal(painter, box, box.top());
      paintHorizontal(painter, box, box.bottom());
      break;
    case Sample::NoFrequency:
      paintMark(painter, box.center());
      break;
  }
}

void paintLegend(QPainter& painter, const QRectF& rect, bool limits) {
  std::vector<LegendEntry> entries = {{Sample::Frequency, QStringLiteral("frequency")},
                                      {Sample::Mean, QStringLiteral("mean")}};
  if (limits) {
    entries.push_back({Sample::Limits, QStringLiteral("limits")});
  }
  entries.push_back({Sample::NoFrequency, QStringLiteral("no frequency")});
  painter.setFont(plotLabelFont());
  const QFontMetricsF metrics(painter.font());
  double x = rect.left();
  for (const LegendEntry& entry : entries) {
    paintSample(painter, entry.sample,
                QRectF(x, rect.top() + 2, kLegendSampleWidth, rect.height() - 4));
    x += kLegendSampleWidth + kTickLabelGap * 2;
    painter.setPen(QColor(kTextColor));
    painter.drawText(QPointF(x, rect.top() + metrics.ascent()), entry.name);
    x += metrics.horizontalAdvance(entry.name) + kLegendEntryGap;
  }
}

void paintGrid(QPainter& painter, const PlotGeometry& geometry) {
  const QRectF& area = geometry.area;
  painter.setPen(QPen(QColor(kGridColor), 1));
  for (int index = 0; index < geometry.time.tickCount(); ++index) {
    const double x = geometry.pointAt(geometry.time.tick(index), 0).x();
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
  }
  for (int index = 0; index < geometry.frequency.tickCount(); ++index) {
    paintHorizontal(painter, area, geometry.pointAt(0, geometry.frequency.tick(index)).y());
  }
}

// A limit that is not set leaves the band open to the chart's edge.
void paintLimitBand(QPainter& painter, const PlotGeometry& geometry, const Limits& limits) {
  if (!limits.any()) {
    return;
  }
  const QRectF& area = geometry.area;
  const double top =
      limits.maximumHertz ? geometry.pointAt(0, *limits.maximumHertz).y() : area.top();
  const double bottom =
      limits.minimumHertz ? geometry.pointAt(0, *limits.minimumHertz).y() : area.bottom();
  painter.fillRect(QRectF(area.left(), top, area.width(), bottom - top),
                   QColor::fromRgba(kBandColor));
  painter.setPen(bandEdgePen());
  for (const std::optional<double>& limit : {limits.minimumHertz, limits.maximumHertz}) {
    if (limit) {
      paintHorizontal(painter, area, geometry.pointAt(0, *limit).y());
    }
  }
}

void paintTimeAxis(QPainter& painter, const PlotGeometry& geometry, double line) {
  const QRectF& area = geometry.area;
  const double labelTop = area.bottom() + kTickLength + kTickLabelGap;
  for (int index = 0; index < geometry.time.tickCount(); ++index) {
    const double x = geometry.pointAt(geometry.time.tick(index), 0).x();
    painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + kTickLength));
    painter.drawText(QRectF(x - area.width() / 2, labelTop, area.width(), line),
                     Qt::AlignHCenter | Qt::AlignTop, geometry.time.tickLabel(index));
  }
  painter.drawText(QRectF(area.left(), labelTop + line, area.width(), line), Qt::AlignCenter,
                   QStringLiteral("Time [s]"));
}

void paintFrequencyAxis(QPainter& painter, const PlotGeometry& geometry, double line) {
  const QRectF& area = geometry.area;
  const double labelRight = area.left() - kTickLength - kTickLabelGap;
  for (int index = 0; index < geometry.frequency.tickCount(); ++index) {
    const double y = geometry.pointAt(0, geometry.frequency.tick(index)).y();
    painter.drawLine(QPointF(area.left() - kTickLength, y), QPointF(area.left(), y));
    painter.drawText(QRectF(0, y - line / 2, labelRight, line), Qt::AlignRight | Qt::AlignVCenter,
                     geometry.frequency.tickLabel(index));
  }
  // Turned to read upwards along the axis, at the picture's left margin.
  painter.save();
  painter.translate(kOuterMargin, area.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-area.height() / 2, 0, area.height(), line), Qt::AlignCenter,
                   QStringLiteral("Frequency [Hz]"));
  painter.restore();
}

void paintAxes(QPainter& painter, const PlotGeometry& geometry) {
  painter.setFont(plotLabelFont());
  const double line = QFontMetricsF(painter.font()).height();
  painter.setPen(QPen(QColor(kFrameColor), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(geometry.area);
  paintTimeAxis(painter, geometry, line);
  paintFrequencyAxis(painter, geometry, line);
}

void paintMean(QPainter& painter, const PlotGeometry& geometry, double meanHertz) {
  painter.setPen(meanPen());
  paintHorizontal(painter, geometry.area, geometry.pointAt(0, meanHertz).y());
}

void paintNoFrequencyNote(QPainter& painter, const QRectF& area) {
  painter.setFont(plotLabelFont());
  painter.setPen(QColor(kTextColor));
  painter.drawText(area, Qt::AlignCenter, QStringLiteral("no reading has a frequency"));
}

// A reading without a frequency breaks the line, as it breaks the chain the
// Allan deviation is taken over.
void paintFrequencies(QPainter& painter, const PlotGeometry& geometry,
                      const std::vector<Reading>& readings) {
  painter.setPen(joiningLinePen());
  for (size_t index = 1; index < readings.size(); ++index) {
    const Reading& previous = readings[index - 1];
    const Reading& reading = readings[index];
    if (previous.frequencyHertz && reading.frequencyHertz) {
      painter.drawLine(geometry.pointAt(previous.seconds, *previous.frequencyHertz),
                       geometry.pointAt(reading.seconds, *reading.frequencyHertz));
    }
  }
  for (const Reading& reading : readings) {
    if (reading.frequencyHertz) {
      paintDot(painter, geometry.pointAt(reading.seconds, *reading.frequencyHertz));
    }
  }
}

void paintNoFrequencyMarks(QPainter& painter, const PlotGeometry& geometry,
                           const std::vector<Reading>& readings) {
  for (const Reading& reading : readings) {
    if (!reading.frequencyHertz) {
      paintMark(painter, geometry.pointAt(reading.seconds, geometry.frequency.low));
    }
  }
}

// The grid, the band and the frame are drawn without antialiasing, which
// would blur their one-pixel lines; the readings with it.
void paintTrendPlot(QPainter& painter, const MeasurementLog& log, QSize size) {
  const PlotGeometry geometry = plotGeometry(log, size);
  const FrequencyStatistics statistics = statisticsOf(log.readings);
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  paintGrid(painter, geometry);
  paintLimitBand(painter, geometry, log.limits);
  paintAxes(painter, geometry);
  paintTitle(painter, geometry);

  painter.setRenderHint(QPainter::Antialiasing);
  paintLegend(painter, geometry.legend, log.limits.any());
  if (statistics.meanHertz()) {
    paintMean(painter, geometry, *statistics.meanHertz());
  } else {
    paintNoFrequencyNote(painter, geometry.area);
  }
  paintFrequencies(painter, geometry, log.readings);
  paintNoFrequencyMarks(painter, geometry, log.readings);
}

bool writePng(const MeasurementLog& log, QSize size, QIODevice& output) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  paintTrendPlot(painter, log, size);
  painter.end();
  return QImageWriter(&output, "png").write(image);
}

bool writeSvg(const MeasurementLog& log, QSize size, QIODevice& output) {
  QSvgGenerator generator;
  generator.setOutputDevice(&output);
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setTitle(QStringLiteral("Frequency trend"));
  QPainter painter;
  if (!painter.begin(&generator)) {
    return false;
  }
  paintTrendPlot(painter, log, size);
  return painter.end();
}

bool isTooSmall(QSize size) {
  return size.width() < kMinimumPlotSize.width() || size.height() < kMinimumPlotSize.height();
}

}  // namespace

// Written whole or not at all: a plot cut short by a full disk would
// otherwise replace a good one of the same name.
bool drawTrendPlot(const MeasurementLog& log, const QString& outputPath, QSize size,
                   QString* error) {
  const QString suffix = QFileInfo(outputPath).suffix().toLower();
  if (suffix != QStringLiteral("png") && suffix != QStringLiteral("svg")) {
    *error = QStringLiteral("%1: a plot is written as .png or .svg").arg(outputPath);
    return false;
  }
  if (isTooSmall(size)) {
    *error = QStringLiteral("%1: a plot needs at least %2 x %3 pixels")
                 .arg(outputPath, QString::number(kMinimumPlotSize.width()),
                      QString::number(kMinimumPlotSize.height()));
    return false;
  }
  QSaveFile file(outputPath);
  const bool written =
      file.open(QIODevice::WriteOnly) &&
      (suffix == QStringLiteral("png") ? writePng(log, size, file) : writeSvg(log, size, file)) &&
      file.commit();
  if (!written) {
    *error = QStringLiteral("%1 cannot be written: %2").arg(outputPath, file.errorString());
  }
  return written;
}
