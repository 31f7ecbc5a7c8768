#include "EncryptedSettingsFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QThread>

#include <sodium.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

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

namespace {

Outcome failure(const QString &message)
{
    return Outcome::failed(ResultError, message);
}

} // namespace

Outcome EncryptedSettingsFile::keep(ResultCode failureCode, const Outcome &outcome)
{
    m_outcome = outcome.ok() ? Outcome::done() : Outcome::failed(failureCode, outcome.text);
    return m_outcome;
}

Outcome EncryptedSettingsFile::sqliteFailure() const
{
    return Outcome::failed(ResultStatementFailed, QString::fromUtf8(sqlite3_errmsg(m_db)));
}

void EncryptedSettingsFile::closeDatabase()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

Outcome EncryptedSettingsFile::deriveKey(const QString &key)
{
    const QByteArray keyText = key.toUtf8();
    if (crypto_pwhash(m_key.data(), m_key.size(), keyText.constData(), static_cast<size_t>(keyText.size()),
                      reinterpret_cast<const unsigned char *>(m_salt.constData()), kOpsLimit, kMemLimit,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return failure(QStringLiteral("The settings key could not be prepared (out of memory)."));
    m_haveKey = true;
    return Outcome::done();
}

Outcome EncryptedSettingsFile::startAfresh()
{
    closeDatabase();
    if (!sodiumReady())
        return failure(QStringLiteral("The encryption library could not be initialised."));
    return Outcome::done();
}

Outcome EncryptedSettingsFile::create(const QString &key, const QStringList &statements)
{
    // Whatever step failed, the file was not made.
    return keep(ResultNotConnected, build(key, statements));
}

Outcome EncryptedSettingsFile::build(const QString &key, const QStringList &statements)
{
    if (const Outcome ready = startAfresh(); !ready)
        return ready;

    m_salt.resize(kSaltBytes);
    randombytes_buf(m_salt.data(), kSaltBytes);
    if (const Outcome derived = deriveKey(key); !derived)
        return derived;
    if (const Outcome loaded = loadImage(QByteArray()); !loaded)
        return loaded;
    // Built whole in memory first: a file that exists is a complete one.
    for (const QString &sql : statements) {
        if (const Ran ran = run(sql, {}); !ran.outcome) {
            closeDatabase();
            return ran.outcome;
        }
    }
    if (const Outcome saved = save(); !saved) {
        closeDatabase();
        return saved;
    }
    return Outcome::done();
}

Outcome EncryptedSettingsFile::open(const QString &key)
{
    // Whatever step failed, the file did not open.
    return keep(ResultNotConnected, read(key));
}

Outcome EncryptedSettingsFile::read(const QString &key)
{
    if (const Outcome ready = startAfresh(); !ready)
        return ready;

    QFile file(m_path);
    if (!file.exists())
        return failure(QStringLiteral("The settings file \"%1\" does not exist.").arg(m_path));
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("The settings file \"%1\" could not be read: %2").arg(m_path, file.errorString()));
    const QByteArray data = file.readAll();
    file.close();

    if (data.size() < kHeaderBytes + kTagBytes || std::memcmp(data.constData(), kMagic, kMagicBytes) != 0)
        return failure(QStringLiteral("The file \"%1\" is not a settings file.").arg(m_path));

    m_salt = data.mid(kMagicBytes, kSaltBytes);
    const auto *nonce = reinterpret_cast<const unsigned char *>(data.constData() + kMagicBytes + kSaltBytes);
    if (const Outcome derived = deriveKey(key); !derived)
        return derived;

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
        return failure(
            QStringLiteral("The settings file \"%1\" could not be decrypted: the key is wrong or the file is damaged.")
                .arg(m_path));
    }
    plain.resize(static_cast<qsizetype>(plainLen));
    const Outcome loaded = loadImage(plain);
    wipe(plain);
    return loaded;
}

Outcome EncryptedSettingsFile::loadImage(const QByteArray &plain)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        return failure(QStringLiteral("The settings database could not be set up: %1").arg(why));
    }
    if (!plain.isEmpty()) {
        const auto size = static_cast<sqlite3_int64>(plain.size());
        auto *buffer = static_cast<unsigned char *>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size)));
        if (!buffer) {
            sqlite3_close_v2(db);
            return failure(QStringLiteral("The settings database could not be set up: out of memory"));
        }
        std::memcpy(buffer, plain.constData(), static_cast<size_t>(size));
        // SQLite owns (and frees) the buffer from here on, also on failure.
        const int rc = sqlite3_deserialize(db, "main", buffer, size, size,
                                           SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
        if (rc != SQLITE_OK) {
            const QString why = QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(db);
            return failure(QStringLiteral("The settings file \"%1\" holds no valid database: %2").arg(m_path, why));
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
        return failure(QStringLiteral("The settings file \"%1\" holds no valid database: %2").arg(m_path, why));
    }
    m_db = db;
    return Outcome::done();
}

Outcome EncryptedSettingsFile::save()
{
    if (!m_db || !m_haveKey)
        return m_outcome = failure(QStringLiteral("The settings database is not open."));
    sqlite3_int64 size = 0;
    unsigned char *image = sqlite3_serialize(m_db, "main", &size, 0);
    if (!image && size > 0)
        return m_outcome = failure(QStringLiteral("The settings database could not be written: out of memory"));
    QByteArray plain;
    if (image) {
        plain = QByteArray(reinterpret_cast<const char *>(image), static_cast<qsizetype>(size));
        sodium_memzero(image, static_cast<size_t>(size));
        sqlite3_free(image);
    }
    m_outcome = writeEncrypted(plain);
    wipe(plain);
    return m_outcome;
}

Outcome EncryptedSettingsFile::writeEncrypted(const QByteArray &plain)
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
    auto notWritten = [&] {
        return failure(QStringLiteral("The settings file \"%1\" could not be written: %2").arg(m_path, file.errorString()));
    };
    // Unbuffered, so that a write the disk cannot take fails here with the
    // system's reason rather than in a later flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return notWritten();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write (a full disk) is tried again for the rest: the second
    // try is the one that fails and says why.
    for (qsizetype at = 0; at < out.size();) {
        const qint64 written = file.write(out.constData() + at, out.size() - at);
        if (written <= 0)
            return notWritten();
        at += written;
    }
    if (!file.commit())
        return notWritten();
    return Outcome::done();
}

EncryptedSettingsFile::Prepared EncryptedSettingsFile::prepare(const QString &sql, const QVariantList &bindValues)
{
    Prepared p;
    if (!m_db) {
        p.outcome = Outcome::failed(ResultStatementFailed, QStringLiteral("The settings database is not open."));
        return p;
    }
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size()), &p.statement, nullptr)
        != SQLITE_OK) {
        p.outcome = sqliteFailure();
        return p;
    }
    if (!p.statement) // only white space or a comment
        return p;
    for (int i = 0; i < bindValues.size(); ++i) {
        if (bindValue(p.statement, i + 1, bindValues.at(i)) != SQLITE_OK) {
            p.outcome = sqliteFailure();
            sqlite3_finalize(p.statement);
            p.statement = nullptr;
            return p;
        }
    }
    return p;
}

EncryptedSettingsFile::Ran EncryptedSettingsFile::run(const QString &sql, const QVariantList &bindValues)
{
    const Prepared p = prepare(sql, bindValues);
    if (!p.outcome || !p.statement)
        return {false, p.outcome};
    const bool changed = !sqlite3_stmt_readonly(p.statement);
    int rc;
    while ((rc = sqlite3_step(p.statement)) == SQLITE_ROW) {
    }
    sqlite3_finalize(p.statement);
    if (rc != SQLITE_DONE)
        return {changed, sqliteFailure()};
    return {changed, Outcome::done()};
}

Outcome EncryptedSettingsFile::execute(const QString &sql, const QVariantList &bindValues)
{
    const Ran ran = run(sql, bindValues);
    if (!ran.outcome)
        return m_outcome = ran.outcome;
    if (ran.changed)
        return save();
    return m_outcome = Outcome::done();
}

Outcome EncryptedSettingsFile::executeAll(const QStringList &statements)
{
    bool any = false;
    for (const QString &sql : statements) {
        const Ran ran = run(sql, {});
        if (!ran.outcome)
            return m_outcome = ran.outcome;
        any = any || ran.changed;
    }
    if (any)
        return save();
    return m_outcome = Outcome::done();
}

EncryptedSettingsFile::Rows EncryptedSettingsFile::select(const QString &sql, const QVariantList &bindValues)
{
    Rows result;
    const Prepared p = prepare(sql, bindValues);
    if (!p.outcome) {
        result.outcome = m_outcome = p.outcome;
        return result;
    }
    if (!p.statement) {
        result.outcome = m_outcome = Outcome::failed(ResultStatementFailed, QStringLiteral("The statement is empty."));
        return result;
    }
    sqlite3_stmt *stmt = p.statement;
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
        result.outcome = m_outcome = sqliteFailure();
        return result;
    }
    m_outcome = Outcome::done();
    return result;
}

SettingsFileLock::SettingsFileLock(const QString &settingsPath) : m_lock(settingsPath + QStringLiteral(".lock"))
{
    // A change takes well under a second; a lock file this old whose holder
    // no longer holds it was left by a process that hung or died. (A holder
    // that has ended is recognised at once, whatever the age.)
    m_lock.setStaleLockTime(30000);
}

SettingsFileLock::~SettingsFileLock() = default;

Outcome SettingsFileLock::lock(int timeoutMs)
{
    if (m_lock.isLocked())
        return Outcome::done();
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Polled in short, uneven steps rather than QLockFile's doubling
        // waits, so that a program saving many times in a row does not keep
        // another one out until it gives up.
        if (m_lock.tryLock(0))
            return Outcome::done();
        if (m_lock.error() == QLockFile::PermissionError || m_lock.error() == QLockFile::UnknownError)
            return Outcome::failed(ResultNotConnected,
                                   QStringLiteral("The settings file's lock \"%1\" could not be made: %2")
                                       .arg(m_lock.fileName(), whyNotMade()));
        if (deadline.hasExpired())
            return Outcome::failed(ResultError,
                                   QStringLiteral("Another program kept the settings file's lock \"%1\".").arg(m_lock.fileName()));
        QThread::msleep(5 + QRandomGenerator::global()->bounded(20));
    }
}

void SettingsFileLock::unlock()
{
    m_lock.unlock();
}

QString SettingsFileLock::whyNotMade() const
{
    const QString folder = QFileInfo(m_lock.fileName()).absolutePath();
    const QFileInfo info(folder);
    if (!info.exists())
        return QStringLiteral("the folder \"%1\" does not exist").arg(folder);
    if (!info.isDir())
        return QStringLiteral("\"%1\" is a file, not a folder").arg(folder);
    // The lock file says nothing of why it failed: a file made and written
    // there the same way hears the system's reason (no permission, a
    // read-only or full disk).
    QTemporaryFile probe(folder + QStringLiteral("/.settings.db.probe.XXXXXX"));
    if (!probe.open())
        return probe.errorString();
    if (probe.write(QByteArray(128, 'x')) != 128 || !probe.flush())
        return probe.errorString();
    return QStringLiteral("the reason is unknown");
}

Outcome makeSettingsFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return Outcome::done();
    auto notMade = [&](const QString &why) {
        return Outcome::failed(ResultNotConnected,
                               QStringLiteral("The settings folder \"%1\" could not be made: %2").arg(folder, why));
    };
    if (info.exists())
        return notMade(QStringLiteral("\"%1\" is a file, not a folder").arg(folder));
    // Level by level from the top, so that the level that cannot be made
    // gives the system's reason; the parents as the user's folders are
    // made, the settings folder private to the user.
    const QStringList levels = QDir::cleanPath(info.absoluteFilePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (qsizetype i = 0; i < levels.size(); ++i) {
        path += QLatin1Char('/') + levels.at(i);
        const bool last = i == levels.size() - 1;
        if (::mkdir(QFile::encodeName(path).constData(), last ? 0700 : 0777) == 0)
            continue;
        const int error = errno;
        if (error == EEXIST && QFileInfo(path).isDir())
            continue; // there already, or made meanwhile by another program
        if (error == EEXIST)
            return notMade(QStringLiteral("\"%1\" is a file, not a folder").arg(path));
        return notMade(QString::fromLocal8Bit(std::strerror(error)));
    }
    return Outcome::done();
}
