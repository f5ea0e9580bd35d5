// The stand-in program of the shell tests. Writes its argv, argv[0] included, each entry followed
// by a zero byte (so that newlines in names stay visible), to the file named by
// $QUAVERO_RECORDER_OUTPUT, and its process id to the same name with ".pid" added. Exits with
// $QUAVERO_RECORDER_EXIT_CODE, 0 when that is unset.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* outputName = std::getenv("QUAVERO_RECORDER_OUTPUT");
    if (outputName == nullptr || *outputName == '\0') {
        std::fputs("shell_argument_recorder: QUAVERO_RECORDER_OUTPUT is not set\n", stderr);
        return 3;
    }
    std::FILE* output = std::fopen(outputName, "wb");
    if (output == nullptr)
        return 3;
    for (int index = 0; index < argc; ++index) {
        std::fputs(argv[index], output);
        std::fputc('\0', output);
    }
    if (std::fclose(output) != 0)
        return 3;

    const std::string pidName = std::string(outputName) + ".pid";
    std::FILE* pidOutput = std::fopen(pidName.c_str(), "wb");
    if (pidOutput == nullptr)
        return 3;
    std::fprintf(pidOutput, "%ld", static_cast<long>(::getpid()));
    if (std::fclose(pidOutput) != 0)
        return 3;

    const char* exitCode = std::getenv("QUAVERO_RECORDER_EXIT_CODE");
    return exitCode == nullptr ? 0 : std::atoi(exitCode);
}
