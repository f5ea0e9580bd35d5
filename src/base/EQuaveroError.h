#pragma once

#include <stdexcept>
#include <string>

// The one base of every exception the program raises on purpose. The application's
// top-level handler shows any of them in the error box and lets the program go on;
// anything else that escapes a handler is reported the same way, but is a bug.
class EQuaveroError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
