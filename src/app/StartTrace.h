#pragma once

class QWidget;

namespace quavero::app {

// The steps between exec and the shown main window, for measuring start-up. Where the variable
// QUAVERO_START_TRACE is set, each step is written to stderr as
//   quavero start: SECONDS STEP
// with SECONDS read from CLOCK_MONOTONIC, the clock a launcher can read at exec; otherwise
// nothing is written. From any thread.
void traceStartStep(const char* step);
bool startTracing();

// Traces the window's first paint (where tracing is on). In the toolkit's half of the program.
void traceFirstPaintOf(QWidget& window);

} // namespace quavero::app
