#include "SvgText.h"

QString svgNumber(double value) { return QString::number(value, 'f', 2); }
