#pragma once

#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace quavero::freedesktop {

// The group "Desktop Entry" of a desktop entry file: what a desktop reads to start a program
// for a file. Keys are read as the specification's strings (the escapes "\s", "\n", "\t",
// "\r" and "\\" decoded); keys with a locale ("Name[ru]") and other groups are not kept.
class DesktopEntry {
public:
    // The entry of the file; none when it cannot be read or has no such group.
    static std::optional<DesktopEntry> read(const QString& path);
    static std::optional<DesktopEntry> parse(QByteArrayView contents, const QString& path);

    const QString& path() const { return path_; }
    // Empty where the key is missing.
    QString value(const QString& key) const { return values_.value(key); }
    bool hasKey(const QString& key) const { return values_.contains(key); }

    // "Hidden=true": the entry is taken as deleted.
    bool isHidden() const;
    bool isApplication() const;
    // The MIME types the entry says its program opens.
    QStringList mimeTypes() const;
    // The Exec key's arguments, field codes as written; empty when it has none or a quote is
    // left open.
    QStringList execArguments() const;
    // Whether the program can be started: the Exec key's program (and the TryExec key's, if
    // any) is an executable file, by its path or found in $PATH.
    bool programExists() const;

    // A string as a desktop entry file writes it: "\\", "\n", "\t", "\r" escaped; and back.
    static QString escapeString(const QString& text);
    static QString unescapeString(QStringView raw);

private:
    QString path_;
    QMap<QString, QString> values_;
};

// Whether a program of that name can be started: a path to an executable file, or a bare name
// found in one of the folders of $PATH.
bool executableExists(const QString& program);

} // namespace quavero::freedesktop
