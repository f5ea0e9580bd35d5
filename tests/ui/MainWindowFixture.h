/*
 * Builds a fresh set of windows for each test, after deleting the stored settings, and destroys it
 * afterwards. The main form is handed to the other two as they are built, so it is created first
 * and destroyed last. Tests that need focus or a shown window call showAndActivate().
 */
#pragma once

#include "ScriptedDialogs.h"
#include "settings/TRegistry.h"
#include "ui/TApplication.h"
#include "ui/TForm1.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmDel.h"

#include <gtest/gtest.h>
#include <memory>

// The three windows as the program creates them, with scripted dialogs.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests that close the main window leave the shared Application terminated.
        Application->clearTermination();
        // Every test starts as the first start does: no settings stored.
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        registry.DeleteKey(QStringLiteral("SOFTWARE\\Vellumar Inc.\\Quavero"));
        form = std::make_unique<TForm1>(parameters());
        about = std::make_unique<TfrmAbout>(form.get());
        cleanup = std::make_unique<TfrmDel>(form.get());
    }
    void TearDown() override {
        // The dialogs go before the form: Qt deletes the children of a destroyed widget, and these
        // pointers would then delete them again.
        cleanup.reset();
        about.reset();
        form.reset();
    }
    // Called from SetUp and not from the constructor, so an override in a derived fixture takes
    // effect.
    virtual QStringList parameters() const { return {}; }

    void showAndActivate() {
        form->show();
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        QCoreApplication::processEvents();
    }

    // Declared before the windows, so it is destroyed after them.
    quavero::testing::ScopedScriptedDialogs dialogs;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TfrmAbout> about;
    std::unique_ptr<TfrmDel> cleanup;
};
