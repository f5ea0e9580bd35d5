#pragma once

#include "base/EQuaveroError.h"

// Raised by the media device for a failed Open and for operations that need an open device.
class EMCIDeviceError : public EQuaveroError {
public:
    using EQuaveroError::EQuaveroError;
};
