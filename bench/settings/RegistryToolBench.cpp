// What quavero-reg takes, as a whole process, for the largest files and trees it meets: a
// 100 MB import of values at the size limit, exporting and listing the same tree, and a store
// written before the limits with a key nested 20,000 levels deep, which export and query /s must
// refuse without running away. Each run is one process of the tool; its peak resident memory is
// the kernel's figure for that child (wait4), its time the wall clock around it.
//
// Usage: quavero_registry_tool_bench [MEGABYTES [TOOL]]
//   MEGABYTES: the size of the import, 100 by default; TOOL: another build of quavero-reg to
//   measure in its place (an older one, say).
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Run {
    int status = -1;
    double seconds = 0;
    long peakKilobytes = 0;
};

// Runs the tool with its output thrown away; the store is the one under XDG_CONFIG_HOME.
QByteArray toolPath = QUAVERO_REG_TOOL;
constexpr qint64 runLimitMilliseconds = 120000;

Run runTool(const QList<QByteArray>& arguments) {
    QList<QByteArray> words{toolPath};
    words += arguments;
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    QElapsedTimer clock;
    clock.start();
    pid_t child = -1;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    // A run that goes on past the limit is stopped and shown as killed (exit 137).
    while (wait4(child, &status, WNOHANG, &usage) == 0) {
        if (clock.elapsed() > runLimitMilliseconds) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
        usleep(10000);
    }
    run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakKilobytes = usage.ru_maxrss;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

void report(const char* what, const Run& run) {
    std::printf("%-44s exit %3d  %8.2f s  peak %8.1f MB\n", what, run.status, run.seconds,
                static_cast<double>(run.peakKilobytes) / 1024.0);
    std::fflush(stdout);
}

// values of a mebibyte each, as hex continued every 25 bytes, the way files are written.
qint64 writeLargeFile(const QString& path, int values) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::exit(1);
    file.write(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Large]\r\n");
    QByteArray line;
    const int bytes = 1024 * 1024;
    line.reserve(bytes * 3 + bytes / 8);
    for (int value = 0; value < values; ++value) {
        line = "\"Value " + QByteArray::number(value) + "\"=hex:";
        for (int index = 0; index < bytes; ++index) {
            line += index + 1 < bytes ? "a5," : "a5";
            if (index % 25 == 24 && index + 1 < bytes)
                line += "\\\r\n  ";
        }
        line += "\r\n";
        file.write(line);
    }
    return file.size();
}

// A chain of keys far below the limit, as a store written before it may hold.
void writeDeepChain(const QString& storePath, int levels) {
    sqlite3* connection = nullptr;
    sqlite3_open(QFile::encodeName(storePath).constData(), &connection);
    const QByteArray sql =
        "WITH RECURSIVE chain(level) AS (SELECT 1 UNION ALL SELECT level + 1 FROM chain "
        "WHERE level < " +
        QByteArray::number(levels) +
        ") INSERT INTO registry_keys(id, parent, name, folded_name) "
        "SELECT 1000000 + level, CASE level WHEN 1 THEN 2 ELSE 1000000 + level - 1 END, "
        "'level', 'level' FROM chain";
    if (sqlite3_exec(connection, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot make the chain: %s\n", sqlite3_errmsg(connection));
        std::exit(1);
    }
    sqlite3_close(connection);
}

} // namespace

int main(int argc, char** argv) {
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 100;
    if (argc > 2)
        toolPath = argv[2];
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path() + "/config"));
    const QString store = folder.path() + "/config/quavero/registry.sqlite3";
    const QByteArray large = QFile::encodeName(folder.path() + "/large.reg");
    const QByteArray exported = QFile::encodeName(folder.path() + "/exported.reg");

    // Each value line is about 3.1 MB of text for a mebibyte of data.
    const qint64 fileSize = writeLargeFile(QFile::decodeName(large), megabytes * 10 / 31);
    std::printf("import file: %.1f MB\n\n", static_cast<double>(fileSize) / 1e6);

    report("query of an empty store (the process alone)", runTool({"query", "HKCU"}));
    report("add of one small value",
           runTool({"add", "HKCU\\Software\\Small", "/v", "V", "/d", "x"}));
    report("import of the large file", runTool({"import", large}));
    report("export of its key", runTool({"export", "HKCU\\Software\\Large", exported, "/y"}));
    report("query /s of its key", runTool({"query", "HKCU\\Software\\Large", "/s"}));
    report("import of the exported file", runTool({"import", exported}));

    writeDeepChain(store, 20000);
    report("export of a 20,000-level chain (refused)", runTool({"export", "HKCU", exported, "/y"}));
    report("query /s of a 20,000-level chain (refused)", runTool({"query", "HKCU", "/s"}));
    return 0;
}
