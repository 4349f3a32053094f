// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The one font of the tester's windows, menus and message boxes.
#pragma once

#include <QFont>

QFont testerFont();

// Makes testerFont() the application's font everywhere, class-specific fonts
// of the desktop's theme included. Needs the QApplication.
void useTesterFont();
