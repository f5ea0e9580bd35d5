/*
 * Redirects the settings store into a per-test temporary folder and gives tests raw access to
 * files. The environment variable has to change before the shared store is next opened, and
 * closing that store at both ends keeps one test's instance out of the next.
 */
#include "RegistryTestFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ostream>

using quavero::settings::RegistryStore;

void RegistryTestFixture::SetUp() {
    ASSERT_TRUE(configFolder_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder_.path()));
    RegistryStore::closeShared();
}

void RegistryTestFixture::TearDown() {
    // Runs before configFolder_ is destroyed, so the shared store is let go before its folder is
    // removed.
    RegistryStore::closeShared();
}

QString RegistryTestFixture::storePath() const {
    return configFolder_.path() + QStringLiteral("/quavero/registry.sqlite3");
}

std::shared_ptr<RegistryStore> RegistryTestFixture::store() const {
    return RegistryStore::shared();
}

QByteArray RegistryTestFixture::fileBytes(const QString& path) {
    QFile file(path);
    // An unreadable file marks the test failed and still yields an empty array, so the caller
    // carries on.
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

void RegistryTestFixture::writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

namespace quavero::settings {
void PrintTo(const RegistryValue& value, std::ostream* stream) {
    *stream << registryValueTypeName(value.type).toStdString() << " ["
            << value.data.toHex(' ').toStdString() << "]";
}
} // namespace quavero::settings
