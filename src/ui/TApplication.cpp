#include "ui/TApplication.h"

#include "ui/Accessibility.h"
#include "ui/QtDialogProvider.h"
#include "ui/TImageList.h"
#include "ui/ToolkitTextSupplement.h"

#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>
#include <cstdio>

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), dialogs_(std::make_unique<quavero::ui::QtDialogProvider>()) {
    Application = this;
    // Every window that has no icon of its own shows the program's: also the error box that a
    // failed opening shows before the main window exists.
    setWindowIcon(QIcon(quavero::ui::resourcePicture(QStringLiteral("quavero.xpm"), {32, 32})));
    useDesignFonts();
    quavero::ui::installAccessibleInterfaces();
    // The interface is Russian whatever the user's locale: so are the toolkit's own texts
    // (the buttons of the boxes, the open dialog).
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
    installTranslator(new ToolkitTextSupplement(this));
}

void TApplication::useDesignFonts() {
    // The windows ask for the fonts they were designed with. Where the system lacks them, take
    // faces of the same widths that have Cyrillic letters, so the texts fit where they were
    // meant to.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(
        QStringLiteral("Times New Roman"),
        {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
}

TApplication::~TApplication() {
    if (Application == this)
        Application = nullptr;
}

void TApplication::SetHintHidePause(int milliseconds) {
    hintHidePause_ = milliseconds;
    // Qt keeps the hint's duration per widget; the widgets that show hints read it from here.
}

QString TApplication::errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar(u'.'))
        return message + u'.';
    return message;
}

void TApplication::HandleException(const std::exception_ptr& error) {
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        message = QString::fromUtf8(exception.what());
    } catch (...) {
        message = QStringLiteral("Неизвестная ошибка");
    }
    const QString text = errorBoxText(message);
    if (hasNoScreenToShowBoxes()) {
        std::fprintf(stderr, "quavero: %s: %s\n", title_.toUtf8().constData(),
                     text.toUtf8().constData());
        std::fflush(stderr);
    }
    QWidget* parent = activeModalWidget() ? activeModalWidget() : activeWindow();
    dialogs_->showErrorBox(parent, title_, text);
}

bool TApplication::hasNoScreenToShowBoxes() {
    const QString platform = platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

std::unique_ptr<quavero::ui::DialogProvider>
TApplication::SetDialogs(std::unique_ptr<quavero::ui::DialogProvider> dialogs) {
    std::swap(dialogs, dialogs_);
    return dialogs;
}

quavero::ui::MessageResult TApplication::MessageBox(QWidget* parent, const QString& message,
                                                    const QString& caption,
                                                    quavero::ui::MessageButtons buttons) {
    return dialogs_->showMessageBox(parent, message, caption, buttons);
}

void TApplication::Terminate() {
    terminated_ = true;
    quit();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    if (!showHint_ && event->type() == QEvent::ToolTip)
        return true;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return true;
    }
}
