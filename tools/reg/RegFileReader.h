#pragma once

#include "RegFileChange.h"

#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <optional>

namespace quavero::reg {

// Reads a registry text file one change at a time, so that memory stays within what one value
// takes however large the file is. The file begins with the line
// "Windows Registry Editor Version 5.00" and is UTF-8 with or without a byte order mark, or
// UTF-16LE with one; a final backslash continues a line on the next.
//
// Every problem raises RegToolError naming the file, and the line where there is one. Changes
// come out before the whole file is read: whoever applies them makes them all or none.
class RegFileReader {
public:
    // Opens the file and reads up to its header line.
    explicit RegFileReader(const QString& fileName);

    // The next change, or none once the file has ended.
    std::optional<RegFileChange> next();

private:
    [[noreturn]] void fail(const QString& problem) const;
    [[noreturn]] void failAtLine(int lineNumber, const QString& problem) const;
    void readHeader();
    void chooseEncoding();
    // Decodes the next piece of the file into pending_; false at its end.
    bool decodeMore();
    // The next line without its line break; none at the end of the file.
    std::optional<QString> physicalLine();
    // The next line that is not blank or a comment, continuations joined, trimmed; none at the
    // end. lineNumber_ is where it began.
    std::optional<QString> logicalLine();

    QString fileName_;
    QFile file_;
    std::optional<QStringDecoder> decoder_;
    bool utf8_ = true;
    // Decoded text not yet handed out as lines, from pendingStart_ on.
    QString pending_;
    qsizetype pendingStart_ = 0;
    bool endOfFile_ = false;
    // The physical lines read so far, and the first line of the last logical one.
    int physicalLines_ = 0;
    int lineNumber_ = 0;
    // The latest [key] line, which the value lines after it belong to.
    std::optional<RegFileChange> section_;
};

} // namespace quavero::reg
