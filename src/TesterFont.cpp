// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TesterFont.h"

#include <QApplication>

namespace {

constexpr int kPointSize = 8;
// Liberation Sans sets 8 points about 5% wider than the face the window's
// layout was drawn for. A fifth of a pixel less between letters brings every
// caption back into its space, with a gap before the value to its right.
constexpr qreal kLetterSpacingPixels = -0.2;

// Classes a desktop theme may give a font of their own.
const char* const kThemedClasses[] = {"QMenuBar", "QMenu",     "QMessageBox", "QPushButton",
                                      "QLabel",   "QLineEdit", "QCheckBox",   "QGroupBox"};

}  // namespace

QFont testerFont() {
  QFont font(QStringLiteral("Liberation Sans"), kPointSize);
  font.setLetterSpacing(QFont::AbsoluteSpacing, kLetterSpacingPixels);
  return font;
}

void useTesterFont() {
  const QFont font = testerFont();
  QApplication::setFont(font);
  for (const char* className : kThemedClasses) {
    QApplication::setFont(font, className);
  }
}
