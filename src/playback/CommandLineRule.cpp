/*
 * Decides, on raw bytes, which parameters become playlist files and whether the list is played
 * through. startUpCommandOf() hands each non-empty parameter before the switch to
 * pathOfParameter(), which tries it as a local URI through localPathOfUri() and falls back to the
 * text itself. soundFileKindOf() stands apart: the playlist is not filtered by suffix here. The
 * functions share no changing state and return owned strings, so the caller's views need only last
 * for the call.
 */
#include "playback/CommandLineRule.h"

namespace quavero::playback::rule {

namespace {

constexpr std::string_view closeSwitch = "/close";

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters: no other character lower-cases to one (U+0130 does to "i" and a
// combining dot, which is two), so this agrees with Unicode lower-casing for the suffixes
// compared here.
bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase) {
    // The second argument must hold no capitals, since only text is folded. Equal lengths also
    // keep lowerCase[i] in range.
    if (text.size() != lowerCase.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (asciiLower(text[i]) != lowerCase[i])
            return false;
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A "%" not followed by two hexadecimal digits stands for itself, as lenient readers take it.
std::string percentDecoded(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: %41 gives 4 * 16 + 1 = 65, the letter A, while a
        // trailing %4 is copied as it is. Stepping past the digits keeps a decoded % from being
        // read again, so %2541 gives %41.
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
            hexDigit(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

} // namespace

std::optional<std::string> localPathOfUri(std::string_view uri) {
    constexpr std::string_view scheme = "file:";
    if (uri.size() < scheme.size() || !equalsIgnoringCase(uri.substr(0, scheme.size()), scheme))
        return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t pathStart = rest.find('/');
        if (pathStart == std::string_view::npos)
            return std::nullopt;
        const std::string_view host = rest.substr(0, pathStart);
        if (!host.empty() && !equalsIgnoringCase(host, "localhost"))
            return std::nullopt;
        rest.remove_prefix(pathStart);
    }
    if (!rest.starts_with('/'))
        return std::nullopt;
    // Cut before decoding, so that an escaped %3F or %23 stays in the name as ? or # while a bare
    // one ends the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    return percentDecoded(rest);
}

std::string pathOfParameter(std::string_view parameter) {
    return localPathOfUri(parameter).value_or(std::string(parameter));
}

SoundFileKind soundFileKindOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return SoundFileKind::other;
    const std::string_view suffix = name.substr(dot + 1);
    if (equalsIgnoringCase(suffix, "mid") || equalsIgnoringCase(suffix, "rmi"))
        return SoundFileKind::midi;
    if (equalsIgnoringCase(suffix, "wav"))
        return SoundFileKind::wave;
    return SoundFileKind::other;
}

std::optional<std::string> StartUpCommand::playedFirst() const {
    if (!closeAfterPlay || files.empty())
        return std::nullopt;
    return files.front();
}

StartUpCommand startUpCommandOf(const std::vector<std::string_view>& parameters) {
    StartUpCommand command;
    for (const std::string_view parameter : parameters) {
        if (parameter.empty())
            continue;
        if (parameter == closeSwitch) {
            command.closeAfterPlay = true;
            break;
        }
        // Desktops may pass files as file:// URIs; the playlist holds the paths they name.
        command.files.push_back(pathOfParameter(parameter));
    }
    return command;
}

} // namespace quavero::playback::rule
