// A log-out or a kill ends the tester the way File > Exit does, so that the
// typed address and DAC code are kept.
#pragma once

class QWidget;

// From now on the first SIGTERM, SIGHUP or SIGINT closes the window, with
// its close sequence and any error box that brings; a second one ends the
// program at once. Call once, with the main window.
void closeOnStopSignals(QWidget& window);
