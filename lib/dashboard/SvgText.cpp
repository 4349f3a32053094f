// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SvgText.h"

#include <algorithm>

QString inlineSvg(const QByteArray& document) {
  return QString::fromUtf8(document.mid(std::max<qsizetype>(document.indexOf("<svg"), 0)));
}
