/*
 * Pins the interface texts by number: 1 to 24 must give exactly the texts listed, accelerator
 * marks included, and numbers outside that range the empty text.
 */
#include "ui/InterfaceTexts.h"

#include <gtest/gtest.h>

namespace {

struct TextRow {
    int number;
    // UTF-16, so it reaches QString without decoding from bytes.
    const char16_t* text;
};

const TextRow textTable[] = {
    {1, u"&Файл"},
    {2, u"&Открыть..."},
    {3, u"&Выход"},
    {4, u"&Параметры"},
    {5, u"&По кругу"},
    {6, u"&Ассоциировать"},
    {7, u"Удаление Quavero..."},
    {8, u"&О программе..."},
    {9, u"После удаления данных в реестре, Вы можете удалить программу с диска"},
    {10, u"Удаление Quavero"},
    {11, u"Очистить Реестр"},
    {12, u"Удаление разделов реестра, используемых программой"},
    {13, u"Отменить"},
    {14, u"О программе"},
    {15, u"Открыть"},
    {16, u"Выход"},
    {17, u"Вы уверены?"},
    {18, u"Подтвердите ваше идиотское решение"},
    {19, u"Удалить разделы реестра, относящиеся к программе?"},
    {20, u"Подтвердите"},
    {21, u"Удаление разделов реестра завершено. Если вы снова запустите программу, они будут "
         u"восстановлены."},
    {22, u"Информация"},
    {23, u"Ошибка при удалении"},
    {24, u"Ошибка"},
};

TEST(InterfaceTexts, EveryNumberGivesItsExactText) {
    for (const TextRow& row : textTable)
        EXPECT_EQ(LoadStr(row.number), QString::fromUtf16(row.text)) << "text " << row.number;
}

TEST(InterfaceTexts, TheLongestTextHasNinetySixCharacters) {
    // size() counts UTF-16 units; each character of this text takes one, so units and characters
    // agree.
    EXPECT_EQ(LoadStr(21).size(), 96);
}

TEST(InterfaceTexts, NumbersOutsideTheTableGiveTheEmptyText) {
    // 0 and 25 are the nearest numbers outside the table. The two extremes would overflow in index
    // arithmetic done before a range check.
    for (int number : {0, -1, 25, 1000, INT_MIN, INT_MAX})
        EXPECT_TRUE(LoadStr(number).isEmpty()) << number;
}

} // namespace
