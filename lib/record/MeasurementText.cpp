#include "MeasurementText.h"

#include <QStringList>

QString measurementValueText(const MeasurementRecord& measurement) {
  if (!measurement.value) {
    return QStringLiteral("none");
  }
  if (measurement.unit == QLatin1String("Hz")) {
    return QString::number(*measurement.value, 'f', 3);
  }
  if (measurement.unit == QLatin1String("Hz/mV")) {
    return QString::number(*measurement.value, 'f', 5);
  }
  return QString::number(*measurement.value, 'f', 0);
}

QString limitText(double value) { return QString::number(value, 'g', 12); }

QString limitsText(const std::optional<double>& low, const std::optional<double>& high,
                   const std::vector<int>& expected) {
  if (!expected.empty()) {
    QStringList values;
    for (const int value : expected) {
      values << QString::number(value);
    }
    return QStringLiteral("one of ") + values.join(QStringLiteral(", "));
  }
  if (low && high) {
    return *low == *high ? limitText(*low)
                         : QStringLiteral("%1 to %2").arg(limitText(*low), limitText(*high));
  }
  if (low) {
    return QStringLiteral("at least ") + limitText(*low);
  }
  if (high) {
    return QStringLiteral("at most ") + limitText(*high);
  }
  return QStringLiteral("no limits");
}
