#include "ui/InterfaceTexts.h"

#include <array>
#include <string_view>

namespace {

// The one place where the window and box texts live. Numbered from 1, without gaps.
constexpr std::array<std::u16string_view, 24> texts = {
    u"&Файл",
    u"&Открыть...",
    u"&Выход",
    u"&Параметры",
    u"&По кругу",
    u"&Ассоциировать",
    u"Удаление Quavero...",
    u"&О программе...",
    u"После удаления данных в реестре, Вы можете удалить программу с диска",
    u"Удаление Quavero",
    u"Очистить Реестр",
    u"Удаление разделов реестра, используемых программой",
    u"Отменить",
    u"О программе",
    u"Открыть",
    u"Выход",
    u"Вы уверены?",
    u"Подтвердите ваше идиотское решение",
    u"Удалить разделы реестра, относящиеся к программе?",
    u"Подтвердите",
    u"Удаление разделов реестра завершено. Если вы снова запустите программу, они будут "
    u"восстановлены.",
    u"Информация",
    u"Ошибка при удалении",
    u"Ошибка",
};

// A text is read through a buffer of this many characters, one of them the terminator.
constexpr std::size_t textBufferSize = 1024;

} // namespace

QString LoadStr(int number) {
    if (number < 1 || number > static_cast<int>(texts.size()))
        return {};
    const std::u16string_view text = texts[static_cast<std::size_t>(number - 1)];
    const std::size_t used = std::min(text.size(), textBufferSize - 1);
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(used));
}
