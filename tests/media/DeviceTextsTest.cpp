// The device's own texts are Russian like the rest of the interface, each naming the file and the
// particulars of its reason; the two texts callers know the device by stay as they are.
#include "media/device/DeviceTexts.h"

#include "media/engine/OpenFailure.h"

#include <QRegularExpression>
#include <QStringList>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

using quavero::media::OpenFailure;
namespace DeviceTexts = quavero::media::DeviceTexts;
using Reason = OpenFailure::Reason;

// Latin words a Russian text may hold: names of formats, packages and libraries.
const QStringList names{
    "MIDI",      "RIFF", "WAV", "SoundFont", "General", "Debian",     "libsndfile",    "fluid",
    "soundfont", "gm",   "mid", "rmi",       "wav",     "FluidSynth", "libfluidsynth", "libsoxr"};

// The Latin words of a text that are neither such names nor part of the particulars given.
QStringList englishWords(QString text, const QStringList& particulars) {
    // QString::remove takes out every occurrence, so the English that a loader or libsndfile
    // supplied inside a particular is not counted as untranslated text.
    for (const QString& particular : particulars)
        text.remove(particular);
    QStringList words;
    // A single Latin letter passes. A digit ends a match, so "libsoxr0" is looked up as "libsoxr",
    // which the list holds.
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    for (const QRegularExpressionMatch& match : latinWord.globalMatch(text)) {
        if (!names.contains(match.captured()))
            words << match.captured();
    }
    return words;
}

// Each row builds an OpenFailure from a reason, a detail and an amount and checks the text made of
// it. A detail that the row does not repeat among its particulars must stay out of the text:
// "Permission denied" with EACCES has to come out as "нет прав доступа", and "cut short" or "bad
// event" would be reported as English words.
TEST(DeviceTexts, EveryReasonIsToldInRussianWithItsParticulars) {
    const QString path = "/music/song.mid";
    const struct {
        Reason reason;
        std::string detail;
        std::int64_t amount;
        QStringList particulars; // each must be in the text
    } rows[] = {
        {Reason::notFound, {}, 0, {}},
        {Reason::isFolder, {}, 0, {}},
        {Reason::notRegularFile, {}, 0, {}},
        {Reason::unreadable, "Permission denied", EACCES, {"нет прав доступа"}},
        {Reason::unreadable, {}, 0, {}},
        {Reason::tooLarge, {}, 900, {"900 МБ"}},
        {Reason::unsupportedEncoding, "Unsupported encoding.", 0, {"Unsupported encoding"}},
        {Reason::notWave, "Format not recognised.", 0, {"Format not recognised"}},
        {Reason::otherContainer, "FLAC", 0, {"FLAC"}},
        {Reason::otherContainer, {}, 0, {}},
        {Reason::noChannels, {}, 0, {}},
        {Reason::unsupportedSampleRate, {}, 1, {"1 Гц"}},
        {Reason::resamplerUnavailable,
         "libsoxr.so.0: cannot open shared object file: No such file or directory",
         22050,
         {"22050 Гц", "libsoxr.so.0: cannot open shared object file: No such file or directory",
          "libsoxr0"}},
        {Reason::damagedLength, {}, 0, {}},
        {Reason::notMidi, "This is not a MIDI file (no MThd header)", 0, {}},
        {Reason::midiEmpty, "The file is empty", 0, {}},
        {Reason::midiTruncated, "cut short", 180, {"180"}},
        {Reason::midiBadHeader, "damaged", 12, {"12"}},
        {Reason::midiBadTrack, "bad event", 40, {"40"}},
        {Reason::midiTooLarge, "too large", 0, {}},
        {Reason::midiNoTracks, "no tracks", 14, {}},
        {Reason::noSoundFont, {}, 0, {"fluid-soundfont-gm"}},
        {Reason::soundFontUnloadable,
         "/fonts/broken.sf2",
         0,
         {"«/fonts/broken.sf2»", "fluid-soundfont-gm"}},
        {Reason::synthesizerUnavailable,
         "libfluidsynth.so.3: cannot open shared object file: No such file or directory",
         0,
         {"libfluidsynth.so.3: cannot open shared object file: No such file or directory",
          "libfluidsynth3"}},
    };
    for (const auto& row : rows) {
        // The amount has its own meaning in each reason: 900 must appear as "900 МБ" for a file
        // too large, 22050 as "22050 Гц" for a missing resampler.
        const QString text =
            DeviceTexts::openFailure(OpenFailure(row.reason, row.detail, row.amount), path);
        const std::string shown = text.toStdString();
        EXPECT_TRUE(text.contains("«/music/song.mid»")) << shown;
        for (const QString& particular : row.particulars)
            EXPECT_TRUE(text.contains(particular)) << shown;
        // The path joins the particulars because its "music" and "song" are Latin words too.
        // Comparing with an empty list makes a failure print the words found.
        EXPECT_EQ(englishWords(text, QStringList(row.particulars) << path), QStringList()) << shown;
        EXPECT_TRUE(text.endsWith(u'.')) << shown;
    }
    // These texts are made without an OpenFailure. Only "song.mp3" is excused for the second one,
    // not its folder, so a text that showed the whole path would fail with the word "music".
    for (const QString& text :
         {DeviceTexts::noFileName(), DeviceTexts::noDeviceFor("/music/song.mp3"),
          DeviceTexts::notEnoughMemory(path)})
        EXPECT_EQ(englishWords(text, {"song.mp3", path}), QStringList()) << text.toStdString();
    // These two are compared to the letter and kept out of the check above, which would report
    // their English words.
    EXPECT_EQ(DeviceTexts::unknownError(), "Unknown error code");
    EXPECT_EQ(DeviceTexts::noDeviceOpen(), "No MCI device open");
}

} // namespace
