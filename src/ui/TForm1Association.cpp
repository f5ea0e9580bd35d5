// The file-type association of ".wav" and ".mid", and the registry cleanup before the player is
// removed. Nothing the user had before may be lost on the way, whatever fails, and the check
// mark follows what the class branch holds.
#include "freedesktop/EDesktopFileError.h"
#include "settings/DesktopAssociation.h"
#include "settings/ERegistryException.h"
#include "settings/FileTypeAssociation.h"
#include "settings/RegistryTransaction.h"
#include "settings/SettingsKey.h"
#include "settings/TRegistry.h"
#include "ui/InterfaceTexts.h"
#include "ui/TApplication.h"
#include "ui/TForm1.h"
#include "ui/TfrmDel.h"

#include <QCoreApplication>

namespace {

using quavero::settings::DesktopAssociation;
using quavero::settings::FileTypeAssociation;

DesktopAssociation playerAssociation() {
    return DesktopAssociation::ofProgram(QCoreApplication::applicationFilePath());
}

} // namespace

void TForm1::mnuOptAsClick() {
    // A store that cannot be written cannot take the association; say so before anything else.
    TRegistry::requireWritable(QString());
    const DesktopAssociation desktop = playerAssociation();
    QStringList unrestored;
    bool associated = false;
    {
        // The writes of one click, the flag that tells the next click's direction among them, are
        // made all together or not at all: a failure part-way leaves the class branch, the saved
        // commands and the flag as they were, and another player never sees them disagree. The
        // desktop's files are part of it: they are written last, and put back where the store
        // cannot make its part durable.
        quavero::settings::RegistryTransaction transaction;
        desktop.reflectDesktop();
        for (const QString& extension : FileTypeAssociation::extensions()) {
            if (!Asso(extension))
                unrestored.append(extension);
        }
        associated = FileTypeAssociation::inForce(desktop.association().classBranchState(),
                                                  !mnuOptAs->Checked());
        TRegistry settings;
        settings.SetRootKey(quavero::settings::settingsRoot);
        // After the cleanup removed the key in this run, there is no flag to keep.
        if (settings.OpenKey(quavero::settings::settingsKeyPath, false))
            settings.WriteBool(QStringLiteral("As"), associated);
        DesktopAssociation::Change change = desktop.followClassBranch();
        try {
            transaction.commit();
        } catch (const ERegistryException&) {
            try {
                change.undo();
            } catch (const EDesktopFileError&) {
                // The store's failure is the one to tell: the desktop's files it could not
                // put back name the program, which works.
            }
            throw;
        }
        change.announce();
    }
    mnuOptAs->SetChecked(associated);
    if (!unrestored.isEmpty())
        throw ERegistryException(FileTypeAssociation::previousCommandsUnknownMessage(unrestored));
}

bool TForm1::Asso(const QString& extension) {
    const FileTypeAssociation association = playerAssociation().association();
    if (!mnuOptAs->Checked()) {
        association.associate(extension);
        return true;
    }
    return association.restore(extension);
}

void TForm1::mnuOptDelClick() {
    if (Application->MessageBox(this, LoadStr(17), LoadStr(18),
                                quavero::ui::MessageButtons::OkCancel) ==
            quavero::ui::MessageResult::Ok &&
        frmDel)
        frmDel->ShowModal();
}

bool TfrmDel::restoreAssociation() {
    if (!Form1)
        return true;
    const DesktopAssociation desktop = playerAssociation();
    const auto namesPlayer = [](FileTypeAssociation::ClassBranchState state) {
        return state == FileTypeAssociation::ClassBranchState::NamesProgram;
    };
    // Whatever the check mark says: a stale one must neither skip the restore nor repeat it.
    Form1->mnuOptAs->SetChecked(namesPlayer(desktop.reflectedState()));
    if (!Form1->mnuOptAs->Checked())
        return true;
    try {
        Form1->mnuOptAsClick();
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
    // Restored only once no command of the class branch starts the player any more.
    return !namesPlayer(desktop.association().classBranchState());
}

void TfrmDel::btnRegistryClick() {
    if (Application->MessageBox(this, LoadStr(19), LoadStr(20),
                                quavero::ui::MessageButtons::OkCancel) !=
        quavero::ui::MessageResult::Ok)
        return;
    // The saved commands are put back before the key that holds them goes; where they cannot
    // be, the key stays with them.
    if (restoreAssociation()) {
        TRegistry registry;
        registry.SetRootKey(quavero::settings::settingsRoot);
        if (registry.DeleteKey(quavero::settings::settingsKeyPath)) {
            Application->MessageBox(this, LoadStr(21), LoadStr(22),
                                    quavero::ui::MessageButtons::Ok);
            return;
        }
    }
    Application->MessageBox(this, LoadStr(23), LoadStr(24), quavero::ui::MessageButtons::Ok);
    // The program ends here, without the main window's close handler: nothing is saved.
    Application->Terminate();
}
