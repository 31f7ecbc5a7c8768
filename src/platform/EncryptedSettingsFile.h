#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <array>

struct sqlite3;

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

    // Makes a new, empty database and writes it to the path encrypted with
    // key, replacing whatever file is there. The folder must exist. False
    // with errorString() when the file cannot be written.
    bool create(const QString &key);
    // Reads and decrypts an existing file. False with errorString() when it is
    // missing, unreadable, not a settings file, damaged or the key is wrong.
    bool open(const QString &key);
    bool isOpen() const { return m_db != nullptr; }

    // Runs one statement with positional bound values. A statement that can
    // change the database is written to disk before this returns; false when
    // the statement or the write failed.
    bool execute(const QString &sql, const QVariantList &bindValues = QVariantList());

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
