/*
 * Maps an errno value to a phrase through a fixed switch, with the C library's text as the
 * fallback. The value comes as an argument and errno itself is not read, so the caller can save it
 * before other calls overwrite it.
 */
#include "base/SystemErrorText.h"

#include <cerrno>
#include <cstring>

namespace quavero::base {

QString systemErrorText(int error) {
    switch (error) {
    case EACCES:
        return QStringLiteral("нет прав доступа");
    case EPERM:
        return QStringLiteral("операция не разрешена");
    case EROFS:
        return QStringLiteral("файловая система доступна только для чтения");
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case ENOTDIR:
        return QStringLiteral("часть пути — не папка");
    case EISDIR:
        return QStringLiteral("на этом месте папка");
    case EEXIST:
        return QStringLiteral("файл уже существует");
    case ENOSPC:
        return QStringLiteral("на диске нет места");
    case EDQUOT:
        return QStringLiteral("превышена дисковая квота");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок");
    // The limit of the process and that of the whole system share one phrase.
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case EBUSY:
        return QStringLiteral("файл занят");
    case ENOMEM:
        return QStringLiteral("недостаточно памяти");
    default:
        break;
    }
    // The number fills %1 and the text %2. The text is copied into a QString at once, as strerror
    // may reuse its buffer.
    return QStringLiteral("ошибка %1 (%2)")
        .arg(error)
        .arg(QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace quavero::base
