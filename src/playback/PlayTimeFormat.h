#pragma once

#include <QString>
#include <cstdint>

namespace quavero::playback {

// The elements of the user's long time format that a play time is shown with.
struct LongTimeFormat {
    bool leadingZeroInHours = false;
    bool twelveHourClock = false;
    QChar separator = u':';
    QString amDesignator = QStringLiteral("am");
    QString pmDesignator = QStringLiteral("pm");
    bool designatorFirst = false;

    // Reads the elements from a Qt time pattern such as "HH:mm:ss" or "h:mm:ss AP"; elements
    // that cannot be read keep the defaults above (":" and "am"/"pm").
    static LongTimeFormat fromPattern(const QString& pattern, const QString& amText,
                                      const QString& pmText);
    // The process locale's long time format.
    static LongTimeFormat fromSystemLocale();
};

// A time in milliseconds as text, taken as a time of day: hours modulo 24, milliseconds dropped.
QString formatPlayTime(std::int64_t milliseconds, const LongTimeFormat& format);

} // namespace quavero::playback
