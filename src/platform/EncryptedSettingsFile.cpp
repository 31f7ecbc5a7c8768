#include "EncryptedSettingsFile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>

#include <sodium.h>
#include <sqlite3.h>

#include <cstring>

namespace {

// File layout: magic, salt, nonce, then the ciphertext of the SQLite image
// with its authentication tag. Magic and salt are bound to the ciphertext as
// associated data, so a changed header fails like a changed body.
constexpr char kMagic[8] = {'P', 'L', 'R', 'S', 'E', 'T', '0', '1'};
constexpr int kMagicBytes = sizeof(kMagic);
constexpr int kSaltBytes = crypto_pwhash_SALTBYTES;
constexpr int kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr int kHeaderBytes = kMagicBytes + kSaltBytes + kNonceBytes;
constexpr int kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// Modest Argon2id limits: the key text is a program setting rather than a
// user's passphrase, and every store operation opens the file afresh, so
// opening has to stay quick.
constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 8u * 1024u * 1024u;

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Wipes a plaintext copy before its memory is given back.
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

QVariant columnValue(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(stmt, i);
        return QVariant(QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_NULL:
        return QVariant();
    default: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
        return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(stmt, i)));
    }
    }
}

int bindValue(sqlite3_stmt *stmt, int index, const QVariant &v)
{
    if (v.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        return sqlite3_bind_int64(stmt, index, v.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, index, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob64(stmt, index, b.constData(), static_cast<sqlite3_uint64>(b.size()),
                                   SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        return sqlite3_bind_text64(stmt, index, t.constData(), static_cast<sqlite3_uint64>(t.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

} // namespace

EncryptedSettingsFile::EncryptedSettingsFile(const QString &path) : m_path(path) {}

EncryptedSettingsFile::~EncryptedSettingsFile()
{
    closeDatabase();
    sodium_memzero(m_key.data(), m_key.size());
}

bool EncryptedSettingsFile::fail(const QString &message)
{
    m_error = message;
    return false;
}

void EncryptedSettingsFile::closeDatabase()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool EncryptedSettingsFile::deriveKey(const QString &key)
{
    const QByteArray keyText = key.toUtf8();
    if (crypto_pwhash(m_key.data(), m_key.size(), keyText.constData(), static_cast<size_t>(keyText.size()),
                      reinterpret_cast<const unsigned char *>(m_salt.constData()), kOpsLimit, kMemLimit,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return fail(QStringLiteral("The settings key could not be prepared (out of memory)."));
    m_haveKey = true;
    return true;
}

bool EncryptedSettingsFile::startAfresh()
{
    m_error.clear();
    closeDatabase();
    if (!sodiumReady())
        return fail(QStringLiteral("The encryption library could not be initialised."));
    return true;
}

bool EncryptedSettingsFile::create(const QString &key, const QStringList &statements)
{
    if (!startAfresh())
        return false;

    m_salt.resize(kSaltBytes);
    randombytes_buf(m_salt.data(), kSaltBytes);
    if (!deriveKey(key))
        return false;
    if (!loadImage(QByteArray()))
        return false;
    // Built whole in memory first: a file that exists is a complete one.
    for (const QString &sql : statements) {
        bool changed = false;
        if (!run(sql, {}, changed)) {
            closeDatabase();
            return false;
        }
    }
    if (!save()) {
        closeDatabase();
        return false;
    }
    return true;
}

bool EncryptedSettingsFile::open(const QString &key)
{
    if (!startAfresh())
        return false;

    QFile file(m_path);
    if (!file.exists())
        return fail(QStringLiteral("The settings file \"%1\" does not exist.").arg(m_path));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The settings file \"%1\" could not be read: %2").arg(m_path, file.errorString()));
    const QByteArray data = file.readAll();
    file.close();

    if (data.size() < kHeaderBytes + kTagBytes || std::memcmp(data.constData(), kMagic, kMagicBytes) != 0)
        return fail(QStringLiteral("The file \"%1\" is not a settings file.").arg(m_path));

    m_salt = data.mid(kMagicBytes, kSaltBytes);
    const auto *nonce = reinterpret_cast<const unsigned char *>(data.constData() + kMagicBytes + kSaltBytes);
    if (!deriveKey(key))
        return false;

    const auto *cipher = reinterpret_cast<const unsigned char *>(data.constData() + kHeaderBytes);
    const auto cipherLen = static_cast<unsigned long long>(data.size() - kHeaderBytes);
    QByteArray plain(static_cast<qsizetype>(cipherLen - kTagBytes), Qt::Uninitialized);
    unsigned long long plainLen = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char *>(plain.data()), &plainLen, nullptr, cipher, cipherLen,
            reinterpret_cast<const unsigned char *>(data.constData()), kMagicBytes + kSaltBytes, nonce,
            m_key.data())
        != 0) {
        wipe(plain);
        return fail(QStringLiteral("The settings file \"%1\" could not be decrypted: the key is wrong or the file is damaged.")
                        .arg(m_path));
    }
    plain.resize(static_cast<qsizetype>(plainLen));
    const bool ok = loadImage(plain);
    wipe(plain);
    return ok;
}

bool EncryptedSettingsFile::loadImage(const QByteArray &plain)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        return fail(QStringLiteral("The settings database could not be set up: %1").arg(why));
    }
    if (!plain.isEmpty()) {
        const auto size = static_cast<sqlite3_int64>(plain.size());
        auto *buffer = static_cast<unsigned char *>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size)));
        if (!buffer) {
            sqlite3_close_v2(db);
            return fail(QStringLiteral("The settings database could not be set up: out of memory"));
        }
        std::memcpy(buffer, plain.constData(), static_cast<size_t>(size));
        // SQLite owns (and frees) the buffer from here on, also on failure.
        const int rc = sqlite3_deserialize(db, "main", buffer, size, size,
                                           SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
        if (rc != SQLITE_OK) {
            const QString why = QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(db);
            return fail(QStringLiteral("The settings file \"%1\" holds no valid database: %2").arg(m_path, why));
        }
    }
    // The image is only read lazily; check it now so a bad one fails the open.
    sqlite3_stmt *probe = nullptr;
    int rc = sqlite3_prepare_v2(db, "select count(*) from sqlite_master", -1, &probe, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(probe);
    sqlite3_finalize(probe);
    if (rc != SQLITE_ROW) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        return fail(QStringLiteral("The settings file \"%1\" holds no valid database: %2").arg(m_path, why));
    }
    m_db = db;
    return true;
}

bool EncryptedSettingsFile::save()
{
    if (!m_db || !m_haveKey)
        return fail(QStringLiteral("The settings database is not open."));
    sqlite3_int64 size = 0;
    unsigned char *image = sqlite3_serialize(m_db, "main", &size, 0);
    if (!image && size > 0)
        return fail(QStringLiteral("The settings database could not be written: out of memory"));
    QByteArray plain;
    if (image) {
        plain = QByteArray(reinterpret_cast<const char *>(image), static_cast<qsizetype>(size));
        sodium_memzero(image, static_cast<size_t>(size));
        sqlite3_free(image);
    }
    const bool ok = writeEncrypted(plain);
    wipe(plain);
    return ok;
}

bool EncryptedSettingsFile::writeEncrypted(const QByteArray &plain)
{
    QByteArray out(kHeaderBytes + plain.size() + kTagBytes, Qt::Uninitialized);
    auto *bytes = reinterpret_cast<unsigned char *>(out.data());
    std::memcpy(bytes, kMagic, kMagicBytes);
    std::memcpy(bytes + kMagicBytes, m_salt.constData(), kSaltBytes);
    unsigned char *nonce = bytes + kMagicBytes + kSaltBytes;
    randombytes_buf(nonce, kNonceBytes);
    unsigned long long cipherLen = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(bytes + kHeaderBytes, &cipherLen,
                                               reinterpret_cast<const unsigned char *>(plain.constData()),
                                               static_cast<unsigned long long>(plain.size()), bytes,
                                               kMagicBytes + kSaltBytes, nullptr, nonce, m_key.data());
    out.resize(kHeaderBytes + static_cast<qsizetype>(cipherLen));

    // Written to a temporary file beside the target and renamed over it:
    // an interrupted write leaves the previous file as it was.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("The settings file \"%1\" could not be written: %2").arg(m_path, file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(out) != out.size() || !file.commit())
        return fail(QStringLiteral("The settings file \"%1\" could not be written: %2").arg(m_path, file.errorString()));
    return true;
}

bool EncryptedSettingsFile::prepare(const QString &sql, const QVariantList &bindValues, sqlite3_stmt *&stmt)
{
    stmt = nullptr;
    if (!m_db)
        return fail(QStringLiteral("The settings database is not open."));
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size()), &stmt, nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
    if (!stmt) // only white space or a comment
        return true;
    for (int i = 0; i < bindValues.size(); ++i) {
        if (bindValue(stmt, i + 1, bindValues.at(i)) != SQLITE_OK) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_finalize(stmt);
            stmt = nullptr;
            return fail(why);
        }
    }
    return true;
}

bool EncryptedSettingsFile::run(const QString &sql, const QVariantList &bindValues, bool &changed)
{
    changed = false;
    sqlite3_stmt *stmt = nullptr;
    if (!prepare(sql, bindValues, stmt))
        return false;
    if (!stmt)
        return true;
    changed = !sqlite3_stmt_readonly(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        return fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
    return true;
}

bool EncryptedSettingsFile::execute(const QString &sql, const QVariantList &bindValues)
{
    m_error.clear();
    bool changed = false;
    if (!run(sql, bindValues, changed))
        return false;
    return changed ? save() : true;
}

bool EncryptedSettingsFile::executeAll(const QStringList &statements)
{
    m_error.clear();
    bool any = false;
    for (const QString &sql : statements) {
        bool changed = false;
        if (!run(sql, {}, changed))
            return false;
        any = any || changed;
    }
    return any ? save() : true;
}

bool EncryptedSettingsFile::select(const QString &sql, const QVariantList &bindValues, Rows &result)
{
    m_error.clear();
    result = Rows();
    sqlite3_stmt *stmt = nullptr;
    if (!prepare(sql, bindValues, stmt))
        return false;
    if (!stmt)
        return fail(QStringLiteral("The statement is empty."));
    const int columns = sqlite3_column_count(stmt);
    for (int i = 0; i < columns; ++i)
        result.columns << QString::fromUtf8(sqlite3_column_name(stmt, i));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << columnValue(stmt, i);
        result.rows << row;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        result = Rows();
        return fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    return true;
}

SettingsFileLock::SettingsFileLock(const QString &settingsPath) : m_lock(settingsPath + QStringLiteral(".lock"))
{
    // A change takes well under a second; a lock file this old whose holder
    // no longer holds it was left by a process that hung or died. (A holder
    // that has ended is recognised at once, whatever the age.)
    m_lock.setStaleLockTime(30000);
}

SettingsFileLock::~SettingsFileLock() = default;

SettingsFileLock::Result SettingsFileLock::lock(int timeoutMs)
{
    if (m_lock.isLocked())
        return Locked;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Polled in short, uneven steps rather than QLockFile's doubling
        // waits, so that a program saving many times in a row does not keep
        // another one out until it gives up.
        if (m_lock.tryLock(0))
            return Locked;
        if (m_lock.error() == QLockFile::PermissionError || m_lock.error() == QLockFile::UnknownError)
            return Unavailable;
        if (deadline.hasExpired())
            return TimedOut;
        QThread::msleep(5 + QRandomGenerator::global()->bounded(20));
    }
}

void SettingsFileLock::unlock()
{
    m_lock.unlock();
}
