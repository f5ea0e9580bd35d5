// The settings of the main window: loaded while it is created, saved whenever it closes.
#include "settings/RegistryStore.h"
#include "settings/SettingsKey.h"
#include "settings/TRegistry.h"
#include "ui/TForm1.h"

namespace {

using quavero::settings::settingsKeyPath;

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
        mnuOptAs->SetChecked(registry.ReadBool(QStringLiteral("As")));
        dlgOpenDialog.SetInitialDir(registry.ReadString(QStringLiteral("Path")));
        move(registry.ReadInteger(QStringLiteral("Left")), y());
        move(x(), registry.ReadInteger(QStringLiteral("Top")));
    } else {
        // First start, or the cleanup removed the key: the defaults are written, not applied.
        registry.CreateKey(settingsKeyPath);
        registry.OpenKey(settingsKeyPath, false);
        registry.WriteBool(QStringLiteral("Round"), false);
        registry.WriteBool(QStringLiteral("As"), false);
        registry.WriteString(QStringLiteral("Path"), QStringLiteral("C:\\"));
        registry.WriteInteger(QStringLiteral("Left"), 10);
        registry.WriteInteger(QStringLiteral("Top"), 10);
    }
    registry.CloseKey();
}

void TForm1::SaveSet() {
    TRegistry registry;
    registry.SetRootKey(quavero::settings::settingsRoot);
    if (!registry.OpenKey(settingsKeyPath, false)) {
        // After the cleanup removed the key in this run, nothing is saved and the key stays
        // absent until the next start writes the defaults. A store that cannot be written is a
        // failure to report: the first write raises its error.
        if (!quavero::settings::RegistryStore::shared()->isReadOnly())
            return;
    }
    registry.WriteBool(QStringLiteral("Round"), mnuOptRound->Checked());
    registry.WriteBool(QStringLiteral("As"), mnuOptAs->Checked());
    registry.WriteString(QStringLiteral("Path"), folderOfFileName(dlgOpenDialog.FileName()));
    registry.WriteInteger(QStringLiteral("Left"), x());
    registry.WriteInteger(QStringLiteral("Top"), y());
    registry.CloseKey();
}
