#pragma once

#include <memory>

class TApplication;

namespace quavero::app {

// Whether the windows have somewhere to go: a display named by DISPLAY or WAYLAND_DISPLAY, or a
// Qt platform asked for by name in QT_QPA_PLATFORM (the offscreen one among them). Where there
// is none, says so on stderr and returns false; the program then ends with startFailureStatus.
bool displayAvailable();

// The application object, given no parameters of the command line: they are the player's, and
// Qt would take some of them for its own options. Where the platform cannot start (a display
// that cannot be opened), says so on stderr and ends the program with startFailureStatus
// instead of letting Qt abort it.
std::unique_ptr<TApplication> startApplication(const char* programPath);

inline constexpr int startFailureStatus = 1;

} // namespace quavero::app
