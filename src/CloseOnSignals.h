// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A log-out or a kill ends the tester the way File > Exit does, so that the
// typed address and DAC code are kept.
#pragma once

class QWidget;

// From now on the first SIGTERM, SIGHUP or SIGINT closes the window, with
// its close sequence and any error box that brings; a second one while that
// box is up ends the program at once. After a close the user turned down,
// the next signal closes the window again. Call once, with the main window.
void closeOnStopSignals(QWidget& window);
