#include "SvgText.h"

#include <algorithm>

QString inlineSvg(const QByteArray& document) {
  return QString::fromUtf8(document.mid(std::max<qsizetype>(document.indexOf("<svg"), 0)));
}
