#pragma once
#include "platform/Outcome.h"

#include <QList>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <array>

struct sqlite3;
struct sqlite3_stmt;

// The settings database: an ordinary SQLite database held in memory and kept
// on disk only in encrypted form. Opening reads the whole file, decrypts it
// (XChaCha20-Poly1305, key derived from the key text with the salt in the
// file's header) and loads the image into an in-memory database. Every
// statement that changes data writes the whole image back, encrypted with a
// fresh nonce, through an atomic replace, so no plaintext ever reaches the
// disk and a failed or interrupted write leaves the previous file whole.
// The file is written with mode 0600. Every operation answers its outcome
// and keeps it, for outcome().
class EncryptedSettingsFile {
public:
    explicit EncryptedSettingsFile(const QString &path);
    ~EncryptedSettingsFile();
    EncryptedSettingsFile(const EncryptedSettingsFile &) = delete;
    EncryptedSettingsFile &operator=(const EncryptedSettingsFile &) = delete;

    QString path() const { return m_path; }

    // Makes a new database, runs statements on it (its tables, say) and
    // writes it to the path encrypted with key in one atomic replace, so the
    // file never exists without them. Replaces whatever file is there. The
    // folder must exist. ResultNotConnected, with the reason, when a
    // statement fails or the file cannot be written; nothing is written then.
    Outcome create(const QString &key, const QStringList &statements = QStringList());
    // Reads and decrypts an existing file. ResultNotConnected, with the
    // reason, when it is missing, unreadable, not a settings file, damaged or
    // the key is wrong.
    Outcome open(const QString &key);
    bool isOpen() const { return m_db != nullptr; }

    // Runs one statement with positional bound values. A statement that can
    // change the database is written to disk before this returns;
    // ResultStatementFailed when the statement failed, ResultError when the
    // write did.
    Outcome execute(const QString &sql, const QVariantList &bindValues = QVariantList());
    // Runs statements in order and writes the result once. At the first
    // failure it stops and writes nothing.
    Outcome executeAll(const QStringList &statements);

    struct Rows {
        // ResultStatementFailed when the statement fails (for example a
        // table that does not exist); no rows then.
        Outcome outcome;
        QStringList columns;
        QList<QVariantList> rows;
    };
    // Runs a query and collects its rows.
    Rows select(const QString &sql, const QVariantList &bindValues = QVariantList());

    // Writes the current database to disk now; ResultError when it cannot.
    Outcome save();

    // The last operation's.
    const Outcome &outcome() const { return m_outcome; }

private:
    struct Prepared {
        sqlite3_stmt *statement = nullptr; // null for a text of only white space or a comment
        Outcome outcome;
    };
    struct Ran {
        bool changed = false; // the statement could change the database
        Outcome outcome;
    };

    // Keeps done, or a failure with failureCode and its text, as the
    // operation's outcome.
    Outcome keep(ResultCode failureCode, const Outcome &outcome);
    // The steps of create() and open().
    Outcome build(const QString &key, const QStringList &statements);
    Outcome read(const QString &key);
    // Closes the database, before a create or open.
    Outcome startAfresh();
    // Prepares sql with its bound values.
    Prepared prepare(const QString &sql, const QVariantList &bindValues);
    Ran run(const QString &sql, const QVariantList &bindValues);
    Outcome deriveKey(const QString &key);
    Outcome loadImage(const QByteArray &plain);
    Outcome writeEncrypted(const QByteArray &plain);
    // SQLite's text of the last failure on the database.
    Outcome sqliteFailure() const;
    void closeDatabase();

    QString m_path;
    sqlite3 *m_db = nullptr;
    QByteArray m_salt;
    std::array<unsigned char, 32> m_key{};
    bool m_haveKey = false;
    Outcome m_outcome;
};

// The change lock of one settings file: a lock file beside it
// ("<path>.lock"). Every change reads, changes and writes the file while
// holding it, so that programs saving at the same time do not write over
// each other's changes. Readers need none: each write replaces the file
// whole. A lock left by a process that has ended is taken over. Released
// by unlock() or when the object goes.
class SettingsFileLock {
public:
    explicit SettingsFileLock(const QString &settingsPath);
    ~SettingsFileLock();
    SettingsFileLock(const SettingsFileLock &) = delete;
    SettingsFileLock &operator=(const SettingsFileLock &) = delete;

    // Done once locked; ResultError when another process kept it for the
    // whole wait, ResultNotConnected when the lock file cannot be made
    // there, with the reason (no folder, no permission, a full disk).
    Outcome lock(int timeoutMs);
    void unlock();
    bool isLocked() const { return m_lock.isLocked(); }

private:
    // Why the lock file could not be made.
    QString whyNotMade() const;

    QLockFile m_lock;
};

// Makes the settings file's folder, with any missing parents; the folder
// itself is private to the user. ResultNotConnected, with the system's
// reason, when it cannot be made.
Outcome makeSettingsFolder(const QString &folder);
