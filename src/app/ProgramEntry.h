#pragma once

// The program is two parts: the launcher, the executable, which links no toolkit and starts
// the command line's first wave at once, and the rest (all that is Qt), a library beside it that
// the launcher loads next and enters here with the process's command line.
namespace quavero::app {

inline constexpr const char* programLibrary = "libquavero_program.so";
inline constexpr const char* programEntry = "quavero_program_main";
using ProgramEntry = int (*)(int argc, char** argv);

} // namespace quavero::app
