#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command line's rule on the bytes the system gives, without Qt: the launcher applies it
// before the toolkit is loaded, to start the first wave at once, and the main window after, to
// fill its playlist; both must agree on what is played first.
namespace quavero::playback::rule {

// The path a local "file:" URI names (see playback/CommandLine.h), as bytes: percent escapes
// decoded to the bytes they stand for.
std::optional<std::string> localPathOfUri(std::string_view uri);

// A parameter as the file path it gives: the path of a local file URI, any other as it is.
std::string pathOfParameter(std::string_view parameter);

// What a path plays as, by its suffix (the text after the last "." of its last component, in any
// case): "mid" and "rmi" as MIDI, "wav" as a wave.
enum class SoundFileKind { other, midi, wave };
SoundFileKind soundFileKindOf(std::string_view path);

// What the command line asks for at start: the parameters before "/close" make the playlist (a
// local file URI as the path it names, empty parameters skipped, what follows "/close" ignored);
// "/close" plays the list through and then ends the program.
struct StartUpCommand {
    std::vector<std::string> files;
    bool closeAfterPlay = false;

    // Whether anything is asked at all: without it the window opens nothing.
    bool empty() const { return files.empty() && !closeAfterPlay; }
    // The file that starts playing as the window opens: the list's first, where the list is
    // played; nothing where it is not.
    std::optional<std::string> playedFirst() const;
};
StartUpCommand startUpCommandOf(const std::vector<std::string_view>& parameters);

} // namespace quavero::playback::rule
