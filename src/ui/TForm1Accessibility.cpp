// What assistive technology (a screen reader) is told about the main window's controls: a
// Russian name for each, the position as a time, and nothing of what the user never sees.
#include "ui/Accessibility.h"
#include "ui/TForm1.h"

void TForm1::describeControlsForAssistiveTechnology() {
    ToolBar->setAccessibleName(QStringLiteral("Панель инструментов"));
    btnBarOpen->setAccessibleName(QStringLiteral("Открыть"));
    cmbFiles->setAccessibleName(QStringLiteral("Список файлов"));
    btnBarPlay->setAccessibleName(QStringLiteral("Воспроизвести"));
    btnBarStop->setAccessibleName(QStringLiteral("Остановить"));
    btnBarPause->setAccessibleName(QStringLiteral("Пауза"));
    btnBarBack->setAccessibleName(QStringLiteral("Перемотка назад"));
    btnBarFor->setAccessibleName(QStringLiteral("Перемотка вперёд"));
    txtLabelPos->setAccessibleName(QStringLiteral("Текущая позиция"));
    btnBarExit->setAccessibleName(QStringLiteral("Выход"));
    Track->setAccessibleName(QStringLiteral("Позиция"));
    Track->timeText = [this](std::int64_t milliseconds) { return FormatPlayTime(milliseconds); };
    txtLabel->setAccessibleName(QStringLiteral("Длительность"));
    quavero::ui::keepNameOfList(cmbFiles);
    quavero::ui::readTextAsValue(txtLabelPos);
    quavero::ui::readTextAsValue(txtLabel);

    // The path list is the playlist's hidden half; the dividers are spacing.
    quavero::ui::hideFromAssistiveTechnology(cmbPaths);
    for (QWidget* divider : {ToolButton1, ToolButton2, ToolButton3, ToolButton4})
        quavero::ui::hideFromAssistiveTechnology(divider);
}
