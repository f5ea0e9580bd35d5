#include "ui/ToolkitTextSupplement.h"

#include <cstring>

namespace {

struct SupplementedText {
    const char* context;
    const char* sourceText;
    const char* russian;
};

// The file list's kind column; a file's own kind comes from the MIME database in the user's
// language, everything else from these.
constexpr SupplementedText supplementedTexts[] = {
    {"QAbstractFileIconProvider", "Folder", "Папка"},
    {"QAbstractFileIconProvider", "File Folder", "Папка с файлами"},
    {"QAbstractFileIconProvider", "Drive", "Диск"},
    {"QAbstractFileIconProvider", "File", "Файл"},
    {"QAbstractFileIconProvider", "Shortcut", "Ярлык"},
    {"QAbstractFileIconProvider", "Alias", "Псевдоним"},
    {"QAbstractFileIconProvider", "Unknown", "Неизвестно"},
};

} // namespace

QString ToolkitTextSupplement::translate(const char* context, const char* sourceText,
                                         const char* /*disambiguation*/, int /*n*/) const {
    if (context == nullptr || sourceText == nullptr)
        return {};
    for (const SupplementedText& text : supplementedTexts)
        if (std::strcmp(context, text.context) == 0 &&
            std::strcmp(sourceText, text.sourceText) == 0)
            return QString::fromUtf8(text.russian);
    return {}; // the next translation answers
}
