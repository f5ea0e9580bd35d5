/*
 * Cuts a file's bytes into lines and answers or changes one type's value among them. parse() fills
 * lines_ and contents() joins the same lines again, so an unchanged list gives back the bytes it
 * came from. Reading and changing both go through findGroup() and then findLine(). The positions
 * these return are indexes into lines_ and hold only until insertLine() or removeLine() shifts the
 * lines behind them.
 */
#include "freedesktop/MimeAppsList.h"

namespace quavero::freedesktop {

namespace {

bool isHeading(const QByteArray& text) {
    return text.trimmed().startsWith('[');
}

// For "[AB]" the bracket closes at 3, so two characters from position 1 are taken. Without a "]"
// the length -1 takes the rest of the line.
QString headingName(const QByteArray& text) {
    const QByteArray trimmed = text.trimmed();
    const qsizetype close = trimmed.indexOf(']');
    return QString::fromUtf8(trimmed.mid(1, close < 0 ? -1 : close - 1));
}

// The part of a key line before its value: the key, "=" and the blanks after it.
std::optional<qsizetype> valueStart(const QByteArray& text) {
    const qsizetype equals = text.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    // In "a/b = c" the "=" is at 4 and the blank at 5 is skipped, so the value starts at 6. An
    // empty value starts at the end of the text.
    qsizetype start = equals + 1;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    return start;
}

QString keyOf(const QByteArray& text) {
    const qsizetype equals = text.indexOf('=');
    return equals < 0 ? QString() : QString::fromUtf8(text.left(equals).trimmed());
}

} // namespace

// "a\r\nb" becomes "a" with the ending "\r\n" and "b" with an empty one. A final newline adds no
// empty line after it.
MimeAppsList MimeAppsList::parse(QByteArrayView contents) {
    MimeAppsList list;
    qsizetype start = 0;
    while (start < contents.size()) {
        const qsizetype newline = contents.indexOf('\n', start);
        Line line;
        if (newline < 0) {
            line.text = contents.sliced(start).toByteArray();
            start = contents.size();
        } else {
            line.text = contents.sliced(start, newline - start).toByteArray();
            line.ending = "\n";
            if (line.text.endsWith('\r')) {
                line.text.chop(1);
                line.ending = "\r\n";
            }
            start = newline + 1;
        }
        list.lines_.push_back(std::move(line));
    }
    return list;
}

QByteArray MimeAppsList::contents() const {
    QByteArray bytes;
    for (const Line& line : lines_)
        bytes += line.text + line.ending;
    return bytes;
}

// The first group of that name decides; a later one with the same heading is not looked at.
std::optional<MimeAppsList::GroupLines> MimeAppsList::findGroup(QStringView group) const {
    for (std::size_t index = 0; index < lines_.size(); ++index) {
        if (!isHeading(lines_[index].text) || headingName(lines_[index].text) != group)
            continue;
        std::size_t end = index + 1;
        while (end < lines_.size() && !isHeading(lines_[end].text))
            ++end;
        return GroupLines{index, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> MimeAppsList::findLine(const GroupLines& lines,
                                                  const QString& mimeType) const {
    for (std::size_t index = lines.heading + 1; index < lines.end; ++index) {
        const QByteArray& text = lines_[index].text;
        if (!text.trimmed().startsWith('#') && keyOf(text) == mimeType)
            return index;
    }
    return std::nullopt;
}

// A line "a/b=" gives an empty string, not none: userListPath() counts such a line as present.
// mimeType must not be empty, because keyOf() gives an empty key for a line without "=".
std::optional<QString> MimeAppsList::value(QStringView group, const QString& mimeType) const {
    const std::optional<GroupLines> lines = findGroup(group);
    if (!lines)
        return std::nullopt;
    const std::optional<std::size_t> line = findLine(*lines, mimeType);
    if (!line)
        return std::nullopt;
    const QByteArray& text = lines_[*line].text;
    return QString::fromUtf8(text.mid(*valueStart(text))).trimmed();
}

// "b.desktop;;c.desktop;" gives two identifiers. A missing group or line gives an empty list, the
// same as an empty value.
QStringList MimeAppsList::listed(QStringView group, const QString& mimeType) const {
    QStringList identifiers;
    for (const QString& item : value(group, mimeType).value_or(QString()).split(u';')) {
        const QString identifier = item.trimmed();
        if (!identifier.isEmpty())
            identifiers << identifier;
    }
    return identifiers;
}

void MimeAppsList::setValue(const QString& group, const QString& mimeType,
                            const std::optional<QString>& value) {
    std::optional<GroupLines> lines = findGroup(group);
    const std::optional<std::size_t> line = lines ? findLine(*lines, mimeType) : std::nullopt;
    if (line && value) {
        QByteArray& text = lines_[*line].text;
        // Everything up to the value stays, so "a/b = x" set to "y" becomes "a/b = y". Blanks
        // after the old value go with it.
        text = text.left(*valueStart(text)) + value->toUtf8();
        return;
    }
    if (line) {
        // lines still holds the positions from before the removal, while lines_ is now one
        // shorter. With the heading at 3 and its only key at 4 in a file of five lines, four
        // remain: 3 + 1 is 4 and the old end 5 is 4 + 1, so the heading goes too.
        removeLine(*line);
        // A heading left alone at the end of the file is the one adding the line put there.
        if (lines->heading + 1 == lines_.size() && lines->end == lines_.size() + 1)
            removeLine(lines->heading);
        return;
    }
    if (!value)
        return;
    if (!lines) {
        insertLine(lines_.size(), QByteArray('[' + group.toUtf8() + ']'));
        lines = GroupLines{lines_.size() - 1, lines_.size()};
    }
    // After the group's last key line, so that blank lines and comments before the next
    // heading stay with that heading.
    std::size_t after = lines->heading;
    // With the heading at 0, a key at 1, a blank line at 2 and a comment at 3, after ends as 1 and
    // the new line goes in at 2. A group without keys gets it right below its heading.
    for (std::size_t index = lines->heading + 1; index < lines->end; ++index) {
        if (valueStart(lines_[index].text) && !lines_[index].text.trimmed().startsWith('#'))
            after = index;
    }
    insertLine(after + 1, mimeType.toUtf8() + '=' + value->toUtf8());
}

void MimeAppsList::insertLine(std::size_t index, QByteArray text) {
    // The end of line the file uses before that place.
    QByteArray ending = "\n";
    // Searches backwards, because the line just before may be a last one without an ending. Thus a
    // "\r\n" file gets "\r\n", and a file with no ending at all gets "\n".
    for (std::size_t before = index; before > 0; --before) {
        if (!lines_[before - 1].ending.isEmpty()) {
            ending = lines_[before - 1].ending;
            break;
        }
    }
    Line line{std::move(text), ending};
    if (index > 0 && lines_[index - 1].ending.isEmpty()) {
        // The file ended without an end of line: it still does, after the new line.
        lines_[index - 1].ending = ending;
        line.ending.clear();
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

void MimeAppsList::removeLine(std::size_t index) {
    // Worked out before the erase, since index means another line afterwards. Removing "[G]" from
    // "x\n[G]" leaves "x", as it was before insertLine() gave "x" an ending.
    const bool endedTheFileWithoutEnding =
        index + 1 == lines_.size() && lines_[index].ending.isEmpty();
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    if (endedTheFileWithoutEnding && index > 0)
        lines_[index - 1].ending.clear();
}

} // namespace quavero::freedesktop
