// The file-type association of ".wav" and ".mid", and the registry cleanup before the player is
// removed. Nothing the user had before may be lost on the way, whatever fails.
#include "settings/ERegistryException.h"
#include "settings/RegistryStore.h"
#include "settings/RegistryTransaction.h"
#include "settings/SettingsKey.h"
#include "settings/TRegistry.h"
#include "ui/InterfaceTexts.h"
#include "ui/TApplication.h"
#include "ui/TForm1.h"
#include "ui/TfrmDel.h"

#include <QCoreApplication>

namespace {

using quavero::settings::settingsKeyPath;
const QString openCommandKey = QStringLiteral("\\shell\\open\\command");
const QString playCommandKey = QStringLiteral("\\shell\\play\\command");

QString savedOpenName(const QString& extension) {
    return QStringLiteral("OldOpenString") + extension;
}
QString savedPlayName(const QString& extension) {
    return QStringLiteral("OldSaveString") + extension;
}

[[noreturn]] void failToSetData(const QString& name) {
    throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}

// The default value of a command key that must exist; a missing key fails as its write would.
QString readCommand(TRegistry& registry, const QString& path) {
    if (!registry.OpenKey(path, false))
        failToSetData(QString());
    const QString command = registry.ReadString(QString());
    registry.CloseKey();
    return command;
}

// The file type an extension names in the class branch; empty when it names none.
QString typeOf(TRegistry& registry, const QString& extension) {
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    if (!registry.KeyExists(extension))
        return {};
    registry.OpenKey(extension, false);
    const QString type = registry.ReadString(QString());
    registry.CloseKey();
    return type;
}

} // namespace

void TForm1::mnuOptAsClick() {
    // A store that cannot be written cannot take the association; say so before anything else.
    if (quavero::settings::RegistryStore::shared()->isReadOnly())
        failToSetData(QString());
    {
        // The writes of one click are made all together or not at all, so a failure part-way
        // leaves the class branch, the saved commands and the check mark as they were.
        quavero::settings::RegistryTransaction transaction;
        Asso(QStringLiteral(".wav"));
        Asso(QStringLiteral(".mid"));
        transaction.commit();
    }
    mnuOptAs->SetChecked(!mnuOptAs->Checked());
}

void TForm1::Asso(const QString& extension) {
    TRegistry registry;
    if (!mnuOptAs->Checked()) {
        const QString program = QCoreApplication::applicationFilePath();
        const QString openCommand =
            QStringLiteral("\"%1\" \"%2\"").arg(program, QStringLiteral("%1"));
        const QString playCommand = openCommand + QStringLiteral(" /close");

        // An empty type name would name the root of the class branch itself: nothing to take.
        const QString type = typeOf(registry, extension);
        if (type.isEmpty() || !registry.KeyExists(type))
            return;
        // Every key is checked and the previous commands are kept before any is replaced.
        const QString oldOpen = readCommand(registry, type + openCommandKey);
        const QString oldPlay = readCommand(registry, type + playCommandKey);

        registry.SetRootKey(quavero::settings::settingsRoot);
        registry.OpenKey(settingsKeyPath, false);
        registry.WriteString(savedOpenName(extension), oldOpen);
        registry.WriteString(savedPlayName(extension), oldPlay);
        registry.CloseKey();

        registry.SetRootKey(HKEY_CLASSES_ROOT);
        registry.OpenKey(type + openCommandKey, false);
        registry.WriteString(QString(), openCommand);
        registry.CloseKey();
        registry.OpenKey(type + playCommandKey, false);
        registry.WriteString(QString(), playCommand);
        registry.CloseKey();
        return;
    }

    registry.SetRootKey(quavero::settings::settingsRoot);
    if (!registry.OpenKey(settingsKeyPath, false)) {
        // Without the saved commands restoring would write empty ones over the player's.
        throw ERegistryException(
            QStringLiteral("Failed to get data for '%1'").arg(savedOpenName(extension)));
    }
    const bool saved = registry.valueExists(savedOpenName(extension)) ||
                       registry.valueExists(savedPlayName(extension));
    const QString oldOpen = registry.ReadString(savedOpenName(extension));
    const QString oldPlay = registry.ReadString(savedPlayName(extension));
    registry.CloseKey();
    // Nothing was saved for an extension the association skipped: it stays as it is.
    if (!saved)
        return;
    const QString type = typeOf(registry, extension);
    if (type.isEmpty())
        return;
    registry.OpenKey(type + openCommandKey, true);
    registry.WriteString(QString(), oldOpen);
    registry.CloseKey();
    registry.OpenKey(type + playCommandKey, true);
    registry.WriteString(QString(), oldPlay);
    registry.CloseKey();
}

void TForm1::mnuOptDelClick() {
    if (Application->MessageBox(this, LoadStr(17), LoadStr(18),
                                quavero::ui::MessageButtons::OkCancel) ==
            quavero::ui::MessageResult::Ok &&
        frmDel)
        frmDel->ShowModal();
}

void TfrmDel::btnRegistryClick() {
    if (Application->MessageBox(this, LoadStr(19), LoadStr(20),
                                quavero::ui::MessageButtons::OkCancel) !=
        quavero::ui::MessageResult::Ok)
        return;
    // The saved commands are put back before the key that holds them goes.
    if (Form1 && Form1->mnuOptAs->Checked())
        Form1->mnuOptAsClick();
    TRegistry registry;
    registry.SetRootKey(quavero::settings::settingsRoot);
    if (registry.DeleteKey(settingsKeyPath)) {
        Application->MessageBox(this, LoadStr(21), LoadStr(22), quavero::ui::MessageButtons::Ok);
        return;
    }
    Application->MessageBox(this, LoadStr(23), LoadStr(24), quavero::ui::MessageButtons::Ok);
    // The program ends here, without the main window's close handler: nothing is saved.
    Application->Terminate();
}
