#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <vector>

namespace quavero::freedesktop {

// One mimeapps.list (or mimeinfo.cache) kept as the lines it was read as, so that changing the
// line of one type leaves every other byte of the file as it was: other lines, comments, blank
// lines, the end-of-line characters and a missing final one.
class MimeAppsList {
public:
    static inline const QString defaultApplications = QStringLiteral("Default Applications");
    static inline const QString addedAssociations = QStringLiteral("Added Associations");
    static inline const QString removedAssociations = QStringLiteral("Removed Associations");
    static inline const QString mimeCache = QStringLiteral("MIME Cache");

    // An empty list: a file that does not exist.
    MimeAppsList() = default;
    static MimeAppsList parse(QByteArrayView contents);
    QByteArray contents() const;

    // The value of the type's first line in the group, as written after "=" (blanks around it
    // left out); none where the group has no line for the type.
    std::optional<QString> value(QStringView group, const QString& mimeType) const;
    // The desktop file IDs that value lists, in its order, empty items left out.
    QStringList listed(QStringView group, const QString& mimeType) const;

    // Gives the type's first line in the group that value, keeping what stands before it on the
    // line; where there is none, adds a line after the group's last one (and the group at the
    // end of the file where there is none). Nothing removes the line, and the group's heading as
    // well where the line was all the group held and the group ended the file: the exact
    // opposite of adding it.
    void setValue(const QString& group, const QString& mimeType,
                  const std::optional<QString>& value);

private:
    struct Line {
        QByteArray text;   // without its end
        QByteArray ending; // "\n", "\r\n", or empty for a last line without one
    };
    // The group's heading line and the lines up to the next heading: [first, end).
    struct GroupLines {
        std::size_t heading;
        std::size_t end;
    };

    std::optional<GroupLines> findGroup(QStringView group) const;
    std::optional<std::size_t> findLine(const GroupLines& lines, const QString& mimeType) const;
    void insertLine(std::size_t index, QByteArray text);
    void removeLine(std::size_t index);

    std::vector<Line> lines_;
};

} // namespace quavero::freedesktop
