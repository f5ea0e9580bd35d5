#pragma once

#include <QString>

namespace quavero::base {

// The reason a system call gave (an errno value) as a short Russian phrase for the error box,
// e.g. "нет прав доступа" for EACCES. The C library's own texts are English in the locale the
// program runs with; a value this table lacks keeps that text with its number.
QString systemErrorText(int error);

} // namespace quavero::base
