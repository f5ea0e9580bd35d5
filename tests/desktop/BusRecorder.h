/*
 * Subscribes to two D-Bus signals of one object and appends what each delivery carries to a
 * vector, in order of arrival, for a test to compare later; deliveries reach the slots only while
 * events are processed.
 */
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

// Records the player's PropertiesChanged and Seeked signals as a client of the bus sees them.
class BusRecorder : public QObject {
    Q_OBJECT
public:
    struct Change {
        QString interface;
        QVariantMap changed;
    };

    BusRecorder(QDBusConnection client, const QString& service, const QString& path) {
        // SLOT() names the slot as text, so the types listed must match both the slot's
        // declaration and the signal's arguments; a mismatch would show at run time, not when
        // compiling.
        client.connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("PropertiesChanged"), this,
                       SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        client.connect(service, path, QStringLiteral("org.mpris.MediaPlayer2.Player"),
                       QStringLiteral("Seeked"), this, SLOT(seeked(qlonglong)));
    }

    std::vector<Change> changes;
    std::vector<qlonglong> seeks;

public Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList&) {
        changes.push_back({interface, changed});
    }
    void seeked(qlonglong position) { seeks.push_back(position); }
};
