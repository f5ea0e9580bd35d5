/*
 * Shows a play time in the style of the user's clock. fromPattern() reduces a Qt time pattern to a
 * few elements, and formatPlayTime() builds the text from those alone. The order of hours, minutes
 * and seconds is therefore fixed, with one separator used twice, whatever the pattern says.
 */
#include "playback/PlayTimeFormat.h"

#include <QLocale>

namespace quavero::playback {

namespace {

constexpr std::int64_t millisecondsPerDay = 24LL * 60 * 60 * 1000;

bool isDesignatorLetter(QChar c) {
    return c == u'A' || c == u'a' || c == u'P' || c == u'p';
}

} // namespace

// Three texts side by side as QLocale gives them (timeFormat, amText, pmText); the tests read
// each back from the format.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
LongTimeFormat LongTimeFormat::fromPattern(const QString& pattern, const QString& amText,
                                           const QString& pmText) {
    LongTimeFormat format;
    if (!amText.isEmpty())
        format.amDesignator = amText;
    if (!pmText.isEmpty())
        format.pmDesignator = pmText;

    qsizetype hourAt = -1;
    qsizetype designatorAt = -1;
    bool inQuote = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // Quoted text is literal, so its letters must not be taken for fields. A doubled quote
        // flips the flag twice and changes nothing.
        if (c == u'\'') {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        if ((c == u'h' || c == u'H') && hourAt < 0) {
            hourAt = i;
            qsizetype run = 1;
            while (i + run < pattern.size() && pattern.at(i + run) == c)
                ++run;
            format.leadingZeroInHours = run >= 2;
            // The first character after the hours that is no pattern letter separates the fields.
            const qsizetype after = i + run;
            // "h:mm:ss" gives ":" here. In "HH'h'mm" a quote follows the hours, so the default
            // separator stays.
            if (after < pattern.size() && !pattern.at(after).isLetter() &&
                !pattern.at(after).isSpace() && pattern.at(after) != u'\'')
                format.separator = pattern.at(after);
            // The loop's own increment takes the last step past the run of hour letters.
            i += run - 1;
        } else if (isDesignatorLetter(c) && designatorAt < 0) {
            designatorAt = i;
        }
    }
    // Qt's "h" is a 12-hour clock only where the pattern carries a designator.
    format.twelveHourClock = designatorAt >= 0 && hourAt >= 0 && pattern.at(hourAt) == u'h';
    // In "AP h:mm" the designator is at 0 and the hours at 3, so it goes first.
    format.designatorFirst = format.twelveHourClock && designatorAt < hourAt;
    return format;
}

LongTimeFormat LongTimeFormat::fromSystemLocale() {
    const QLocale locale = QLocale::system();
    return fromPattern(locale.timeFormat(QLocale::LongFormat), locale.amText(), locale.pmText());
}

QString formatPlayTime(std::int64_t milliseconds, const LongTimeFormat& format) {
    // The remainder takes the sign of the dividend, so a negative time needs a day added: -1000
    // becomes 86399000, shown as 23:59:59.
    std::int64_t timeOfDay = milliseconds % millisecondsPerDay;
    if (timeOfDay < 0)
        timeOfDay += millisecondsPerDay;
    const std::int64_t seconds = timeOfDay / 1000;
    int hours = static_cast<int>(seconds / 3600);
    const int minutes = static_cast<int>(seconds / 60 % 60);
    const int secondsOfMinute = static_cast<int>(seconds % 60);

    QString designator;
    if (format.twelveHourClock) {
        designator = hours < 12 ? format.amDesignator : format.pmDesignator;
        // Hour 0 shows as 12 am, 12 as 12 pm and 13 as 1 pm. The designator is chosen first
        // because this step loses the half of the day.
        hours %= 12;
        if (hours == 0)
            hours = 12;
    }
    // Each arg() fills the lowest placeholder left, so the calls stand in the order of the text:
    // 3725000 ms gives 1:02:05 without a leading zero.
    QString time = QStringLiteral("%1%2%3%4%5")
                       .arg(hours, format.leadingZeroInHours ? 2 : 1, 10, QChar(u'0'))
                       .arg(format.separator)
                       .arg(minutes, 2, 10, QChar(u'0'))
                       .arg(format.separator)
                       .arg(secondsOfMinute, 2, 10, QChar(u'0'));
    if (!format.twelveHourClock)
        return time;
    return format.designatorFirst ? designator + u' ' + time : time + u' ' + designator;
}

} // namespace quavero::playback
