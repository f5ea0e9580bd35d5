/*
 * Checks how a number of milliseconds is shown as a time of day in the user's long time format.
 * One test builds LongTimeFormat values by hand through the small helpers, the other has
 * fromPattern read them from a locale's pattern. Both judge the format by the text formatPlayTime
 * makes of it, so an error in either step shows in the same way.
 */
#include "playback/PlayTimeFormat.h"

#include <gtest/gtest.h>

namespace {

using quavero::playback::formatPlayTime;
using quavero::playback::LongTimeFormat;

LongTimeFormat twentyFourHour() {
    // The default format is a 24-hour clock with colons and no leading zero in the hours.
    return {};
}

LongTimeFormat twelveHour(bool designatorFirst) {
    LongTimeFormat format;
    format.twelveHourClock = true;
    format.amDesignator = QStringLiteral("AM");
    format.pmDesignator = QStringLiteral("PM");
    format.designatorFirst = designatorFirst;
    return format;
}

LongTimeFormat withLeadingZero() {
    LongTimeFormat format;
    format.leadingZeroInHours = true;
    return format;
}

LongTimeFormat withSeparator(QChar separator) {
    LongTimeFormat format;
    format.separator = separator;
    return format;
}

struct TimeRow {
    const char* name;
    std::int64_t milliseconds;
    LongTimeFormat format;
    const char* text;
};

TEST(FormatPlayTime, ShowsTheTimeOfDayInTheUsersLongFormat) {
    // Whole seconds are cut off first, then whole days: 205,999 ms is 205 s and shows 0:03:25, and
    // 90,000,000 ms is 25 h and shows 1:00:00. On the 12-hour clock hour 0 and hour 12 both read
    // 12, and 50,403,000 ms, or 14:00:03, becomes 2:00:03 PM.
    const TimeRow rows[] = {
        {"zero", 0, twentyFourHour(), "0:00:00"},
        {"milliseconds are dropped, not rounded", 205'999, twentyFourHour(), "0:03:25"},
        {"hours", 3'723'000, twentyFourHour(), "1:02:03"},
        {"25 hours wrap to 1", 90'000'000, twentyFourHour(), "1:00:00"},
        {"exactly 24 hours", 86'400'000, twentyFourHour(), "0:00:00"},
        {"just below a day", 86'399'999, twentyFourHour(), "23:59:59"},
        {"57:47 long", 3'467'750, twentyFourHour(), "0:57:47"},
        {"leading zero", 3'723'000, withLeadingZero(), "01:02:03"},
        {"leading zero at two digits", 50'400'000, withLeadingZero(), "14:00:00"},
        {"odd separator", 3'723'000, withSeparator(u'.'), "1.02.03"},
        {"12-hour midnight", 0, twelveHour(false), "12:00:00 AM"},
        {"12-hour morning", 3'723'000, twelveHour(false), "1:02:03 AM"},
        {"12-hour noon", 43'200'000, twelveHour(false), "12:00:00 PM"},
        {"12-hour afternoon", 50'403'000, twelveHour(false), "2:00:03 PM"},
        {"12-hour eleven at night", 82'800'000, twelveHour(false), "11:00:00 PM"},
        {"designator first", 50'403'000, twelveHour(true), "PM 2:00:03"},
        {"designator first, morning", 5'000, twelveHour(true), "AM 12:00:05"},
    };
    for (const TimeRow& row : rows)
        EXPECT_EQ(formatPlayTime(row.milliseconds, row.format), QString::fromUtf8(row.text))
            << row.name;
}

struct PatternRow {
    const char* pattern;
    const char* am;
    const char* pm;
    std::int64_t milliseconds;
    const char* text;
};

TEST(LongTimeFormat, IsReadFromTheLocalesTimePattern) {
    // The pattern settles the clock, the leading zero, the separator and the designator's place,
    // but minutes and seconds appear even where it lacks them. The quoted h in "HH 'h' mm" is
    // literal text and does not ask for a 12-hour clock. With empty designators, ap falls back to
    // a lower-case pm, and an empty pattern gives the default format.
    const PatternRow rows[] = {
        {"HH:mm:ss", "", "", 3'723'000, "01:02:03"},
        {"H:mm:ss", "", "", 3'723'000, "1:02:03"},
        {"h:mm:ss AP", "AM", "PM", 50'403'000, "2:00:03 PM"},
        {"h:mm:ss ap t", "", "", 50'403'000, "2:00:03 pm"},
        {"AP h:mm:ss", "AM", "PM", 3'723'000, "AM 1:02:03"},
        {"hh.mm.ss", "", "", 3'723'000, "01.02.03"},
        {"HH 'h' mm", "", "", 3'723'000, "01:02:03"},
        {"", "", "", 3'723'000, "1:02:03"},
    };
    for (const PatternRow& row : rows) {
        // The two designators go in as the locale would supply them, and may be empty.
        const LongTimeFormat format = LongTimeFormat::fromPattern(
            QString::fromUtf8(row.pattern), QString::fromUtf8(row.am), QString::fromUtf8(row.pm));
        EXPECT_EQ(formatPlayTime(row.milliseconds, format), QString::fromUtf8(row.text))
            << row.pattern;
    }
}

} // namespace
