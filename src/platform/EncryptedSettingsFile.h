#pragma once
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
// The file is written with mode 0600.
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
    // folder must exist. False with errorString() when a statement fails or
    // the file cannot be written; nothing is written then.
    bool create(const QString &key, const QStringList &statements = QStringList());
    // Reads and decrypts an existing file. False with errorString() when it is
    // missing, unreadable, not a settings file, damaged or the key is wrong.
    bool open(const QString &key);
    bool isOpen() const { return m_db != nullptr; }

    // Runs one statement with positional bound values. A statement that can
    // change the database is written to disk before this returns; false when
    // the statement or the write failed.
    bool execute(const QString &sql, const QVariantList &bindValues = QVariantList());
    // Runs statements in order and writes the result once. At the first
    // failure it stops and writes nothing.
    bool executeAll(const QStringList &statements);

    struct Rows {
        QStringList columns;
        QList<QVariantList> rows;
    };
    // Runs a query and collects its rows. False when the statement fails
    // (for example a table that does not exist).
    bool select(const QString &sql, const QVariantList &bindValues, Rows &result);

    // Writes the current database to disk now.
    bool save();

    QString errorString() const { return m_error; }

private:
    // Clears the last error and closes the database, before a create or open.
    bool startAfresh();
    // Prepares sql with its bound values; stmt stays null for a text with no
    // statement (only white space or a comment).
    bool prepare(const QString &sql, const QVariantList &bindValues, sqlite3_stmt *&stmt);
    bool run(const QString &sql, const QVariantList &bindValues, bool &changed);
    bool deriveKey(const QString &key);
    bool loadImage(const QByteArray &plain);
    bool writeEncrypted(const QByteArray &plain);
    void closeDatabase();
    bool fail(const QString &message);

    QString m_path;
    sqlite3 *m_db = nullptr;
    QByteArray m_salt;
    std::array<unsigned char, 32> m_key{};
    bool m_haveKey = false;
    QString m_error;
};

// The change lock of one settings file: a lock file beside it
// ("<path>.lock"). Every change reads, changes and writes the file while
// holding it, so that programs saving at the same time do not write over
// each other's changes. Readers need none: each write replaces the file
// whole. A lock left by a process that has ended is taken over. Released
// by unlock() or when the object goes.
class SettingsFileLock {
public:
    enum Result {
        Locked,
        TimedOut,    // another process kept it for the whole wait
        Unavailable, // the lock file cannot be made there (no folder, no permission)
    };
    explicit SettingsFileLock(const QString &settingsPath);
    ~SettingsFileLock();
    SettingsFileLock(const SettingsFileLock &) = delete;
    SettingsFileLock &operator=(const SettingsFileLock &) = delete;

    Result lock(int timeoutMs);
    void unlock();
    bool isLocked() const { return m_lock.isLocked(); }

private:
    QLockFile m_lock;
};
