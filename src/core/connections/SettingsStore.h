#pragma once
#include "platform/Outcome.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

class EncryptedSettingsFile;

// One saved connection: never a password.
struct SavedConnection {
    QString name;
    QString databaseType;
    QString server;
    QString port;
    QString username;
};

// The saved-connection store: named server connections in the encrypted
// settings database "settings.db" in the support folder. Every call opens the
// file afresh, does its work and lets go; none shows anything: each answers
// its outcome (ResultNotConnected: the file did not open, and the text says
// why), or a value that carries it. Every change (add, update, delete,
// creating the file) holds the file's change lock while it reads, changes
// and writes the file, so that several programs can save at once; a change
// that cannot get the lock within a few seconds answers ResultError and
// changes nothing.
class SettingsStore {
public:
    // supportFolder: where settings.db lives; empty while it is unknown.
    explicit SettingsStore(const QString &supportFolder);

    // supportFolder + "/settings.db"; empty while the folder is unknown.
    QString databasePath() const;
    // The file test: the path names an existing file that is not hidden.
    bool filePresent() const;

    // Creates the support folder (with any missing parents) and a new settings
    // database with the tables connection and favorite, written in one piece.
    // A file that another program made meanwhile is kept as it is.
    Outcome create();
    Outcome addConnection(const SavedConnection &connection);
    // Changes every row of that name; with no settings file, adds the connection.
    Outcome updateConnection(const SavedConnection &connection);
    // Removes every row of that name.
    Outcome deleteConnection(const QString &name);

    struct Values {
        Outcome outcome;
        QStringList values;
    };
    // The first column of each row that selectStatement returns; the file is
    // made when absent. ResultStatementFailed when the statement fails or
    // gives no columns.
    Values firstColumn(const QString &selectStatement);

    struct Connections {
        Outcome outcome;
        QList<SavedConnection> connections;
    };
    // Every saved connection in name order; the file is made when absent.
    Connections connections();

    struct Found {
        Outcome outcome;
        std::optional<SavedConnection> connection; // none when none of that name is saved
    };
    // The first saved connection of that name.
    Found connection(const QString &name);

    struct NameCheck {
        Outcome outcome;
        bool exists = false;
    };
    // Whether a connection of that name is saved; no file holds none.
    NameCheck nameExists(const QString &name);

private:
    Outcome openForReading(EncryptedSettingsFile &file, bool makeWhenAbsent);
    struct Statement {
        QString sql;
        QVariantList values;
    };
    Outcome change(bool createWhenAbsent, const Statement &statement, const Statement &whenCreated = {});

    QString m_folder;
};
