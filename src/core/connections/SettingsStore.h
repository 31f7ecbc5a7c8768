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
// file afresh, does its work and lets go; none shows anything: each answers a
// result code (ResultNotConnected: the file did not open), and errorString()
// says why a file did not open. Every change (add, update, delete, creating
// the file) holds the file's change lock while it reads, changes and writes
// the file, so that several programs can save at once; a change that cannot
// get the lock within a few seconds answers ResultError and changes nothing.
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
    ResultCode create();
    ResultCode addConnection(const SavedConnection &connection);
    // Changes every row of that name; with no settings file, adds the connection.
    ResultCode updateConnection(const SavedConnection &connection);
    // Removes every row of that name.
    ResultCode deleteConnection(const QString &name);

    // The first column of each row that selectStatement returns; the file is
    // made when absent. ResultNilObject when the statement gives no columns.
    ResultCode firstColumn(const QString &selectStatement, QStringList &values);
    // Every saved connection in name order; the file is made when absent.
    ResultCode connections(QList<SavedConnection> &out);
    // The first saved connection of that name; none when there is none.
    ResultCode connection(const QString &name, std::optional<SavedConnection> &out);
    // Whether a connection of that name is saved; no file holds none.
    ResultCode nameExists(const QString &name, bool &exists);

    QString errorString() const { return m_error; }

private:
    ResultCode openForReading(EncryptedSettingsFile &file, bool makeWhenAbsent);
    struct Statement {
        QString sql;
        QVariantList values;
    };
    ResultCode change(bool createWhenAbsent, const Statement &statement, const Statement &whenCreated = {});

    QString m_folder;
    QString m_error;
};
