#pragma once

#include <functional>

class QWidget;

namespace quavero::app {

// Runs work once the window has been painted for the first time, after that paint, on the UI
// thread; or, should no paint come within `patience` milliseconds of this call (a window started
// minimized), then. Work that the window does not need in order to be seen is so kept from
// delaying it.
void whenShown(QWidget& window, std::function<void()> work, int patience = 1000);

} // namespace quavero::app
