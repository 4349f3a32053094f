// The one font of the tester's windows, menus and message boxes.
#pragma once

#include <QFont>

QFont testerFont();

// Makes testerFont() the application's font everywhere, class-specific fonts
// of the desktop's theme included. Needs the QApplication.
void useTesterFont();
