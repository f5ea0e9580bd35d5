// The settings of the main window: loaded while it is created, saved whenever it closes.
#include "settings/DesktopAssociation.h"
#include "settings/FileTypeAssociation.h"
#include "settings/RegistryTransaction.h"
#include "settings/SettingsKey.h"
#include "settings/TRegistry.h"
#include "ui/TForm1.h"

#include <QCoreApplication>

namespace {

using quavero::settings::FileTypeAssociation;
using quavero::settings::settingsKeyPath;

// Whether the association is in force: the class branch, once it reflects the desktop, decides
// wherever it tells anything.
bool associationInForce(bool flag) {
    return FileTypeAssociation::inForce(
        quavero::settings::DesktopAssociation::ofProgram(QCoreApplication::applicationFilePath())
            .reflectedState(),
        flag);
}

} // namespace

QString TForm1::folderOfFileName(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    // The root keeps its slash; every other folder is named without a final one.
    return slash == 0 ? QStringLiteral("/") : fileName.left(slash);
}

void TForm1::LoadSet() {
    TRegistry registry;
    registry.SetRootKey(quavero::settings::settingsRoot);
    if (registry.KeyExists(settingsKeyPath)) {
        // Each value is applied as soon as it is read: a failing one leaves the earlier applied.
        registry.OpenKey(settingsKeyPath, false);
        mnuOptRound->SetChecked(registry.ReadBool(QStringLiteral("Round")));
        // A flag written by an older version, or by hand, may disagree with the class branch.
        mnuOptAs->SetChecked(associationInForce(registry.ReadBool(QStringLiteral("As"))));
        dlgOpenDialog.SetInitialDir(registry.ReadString(QStringLiteral("Path")));
        move(registry.ReadInteger(QStringLiteral("Left")), y());
        move(x(), registry.ReadInteger(QStringLiteral("Top")));
    } else {
        // First start, or the cleanup removed the key: the defaults are written, not applied,
        // all of them or none.
        quavero::settings::RegistryTransaction transaction;
        registry.CreateKey(settingsKeyPath);
        registry.OpenKey(settingsKeyPath, false);
        registry.WriteBool(QStringLiteral("Round"), false);
        registry.WriteBool(QStringLiteral("As"), false);
        registry.WriteString(QStringLiteral("Path"), QStringLiteral("C:\\"));
        registry.WriteInteger(QStringLiteral("Left"), 10);
        registry.WriteInteger(QStringLiteral("Top"), 10);
        registry.CloseKey();
        transaction.commit();
    }
    registry.CloseKey();
}

void TForm1::SaveSet() {
    // One transaction: a process ended part-way through leaves all old values or all new ones.
    quavero::settings::RegistryTransaction transaction;
    TRegistry registry;
    registry.SetRootKey(quavero::settings::settingsRoot);
    if (!registry.OpenKey(settingsKeyPath, false)) {
        // After the cleanup removed the key in this run, nothing is saved and the key stays
        // absent until the next start writes the defaults. A store that cannot be written is a
        // failure to report: the first write raises its error.
        if (!TRegistry::isReadOnly())
            return;
    }
    // The flag is the association's, written with it: another player may have changed it since
    // this one started, so the class branch decides and the check mark only where it cannot.
    const std::optional<quavero::settings::RegistryValue> storedFlag =
        registry.readValue(QStringLiteral("As"));
    const std::optional<std::uint32_t> flag =
        storedFlag && storedFlag->type == quavero::settings::RegistryValueType::DWord
            ? storedFlag->dword()
            : std::nullopt;
    const bool associated = associationInForce(flag ? *flag != 0 : mnuOptAs->Checked());

    registry.WriteBool(QStringLiteral("Round"), mnuOptRound->Checked());
    registry.WriteBool(QStringLiteral("As"), associated);
    registry.WriteString(QStringLiteral("Path"), folderOfFileName(dlgOpenDialog.FileName()));
    registry.WriteInteger(QStringLiteral("Left"), x());
    registry.WriteInteger(QStringLiteral("Top"), y());
    registry.CloseKey();
    transaction.commit();
}
