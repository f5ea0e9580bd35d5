#pragma once

#include "settings/RegistryStore.h"
#include "settings/RegistryValue.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Gives each test a store of its own: XDG_CONFIG_HOME points into a fresh temporary folder and
// the shared store is reopened there, so no test sees another's data or the user's real store.
class RegistryTestFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString configFolder() const { return configFolder_.path(); }
    QString storePath() const;
    std::shared_ptr<quavero::settings::RegistryStore> store() const;

    static QByteArray fileBytes(const QString& path);
    static void writeFile(const QString& path, const QByteArray& bytes);

private:
    QTemporaryDir configFolder_;
};

// Lets gtest print the values of failed comparisons.
namespace quavero::settings {
void PrintTo(const RegistryValue& value, std::ostream* stream);
}
