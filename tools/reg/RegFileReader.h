#pragma once

#include "RegFileChange.h"

#include <QByteArray>
#include <QString>
#include <vector>

// Reads the "Windows Registry Editor Version 5.00" text format: UTF-8 with or without a byte
// order mark, or UTF-16LE with one; lines continued by a final backslash. The whole file is
// read before anything is changed, so a bad file changes nothing.
class RegFileReader {
public:
    // Raises RegToolError naming the file, and the line where there is one.
    static std::vector<RegFileChange> read(const QString& fileName);
    static std::vector<RegFileChange> parse(const QByteArray& contents, const QString& fileName);
};
