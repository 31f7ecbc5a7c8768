#include "ExportFile.h"

#include "platform/FileSizeLimit.h"

ExportFile::ExportFile(const QString &path, const QAbstractItemModel *model, ExportWriters::Yield yield)
    : m_model(model), m_results(qobject_cast<const ResultsModel *>(model)), m_yield(std::move(yield)),
      m_file(path), m_buffer(new char[Capacity])
{
    // Never written in place (QSaveFile does so, if asked, in a folder where
    // no new file can be made): a write that fails there, on a full disk,
    // would leave half a file where a whole earlier one stood. Such a folder
    // refuses the export before anything is written.
    m_file.setDirectWriteFallback(false);
    failWritesPastFileSizeLimit();
    m_at = m_buffer.get();
    m_end = m_at + Capacity;
    watchList();
}

ExportFile::~ExportFile()
{
    for (const QMetaObject::Connection &c : m_listWatch)
        QObject::disconnect(c);
}

void ExportFile::watchList()
{
    if (!m_model)
        return;
    const auto changed = [this] { m_listChanged = true; };
    using M = QAbstractItemModel;
    m_listWatch = {QObject::connect(m_model, &M::modelAboutToBeReset, changed),
                   QObject::connect(m_model, &M::rowsAboutToBeRemoved, changed),
                   QObject::connect(m_model, &M::rowsAboutToBeMoved, changed),
                   QObject::connect(m_model, &M::layoutAboutToBeChanged, changed),
                   QObject::connect(m_model, &M::columnsAboutToBeInserted, changed),
                   QObject::connect(m_model, &M::columnsAboutToBeRemoved, changed)};
}

bool ExportFile::open()
{
    return m_file.open(QIODevice::WriteOnly);
}

Outcome ExportFile::finish()
{
    flush();
    if (!writtenOk() || !m_file.commit())
        return failed(ResultError);
    return Outcome::done();
}

Outcome ExportFile::failed(ResultCode code) const
{
    if (writtenOk() && m_model.isNull())
        return Outcome::failed(code, QStringLiteral("The list went away during the export."));
    if (writtenOk() && m_listChanged)
        return Outcome::failed(code, QStringLiteral("The list changed during the export."));
    return Outcome::failed(code, m_file.errorString());
}

void ExportFile::appendLong(const char *data, size_t bytes)
{
    flush();
    if (bytes >= Capacity) { // a long cell goes straight through
        write(data, bytes);
        return;
    }
    std::memcpy(m_at, data, bytes);
    m_at += bytes;
}

void ExportFile::flush()
{
    write(m_buffer.get(), size_t(m_at - m_buffer.get()));
    m_at = m_buffer.get();
}

void ExportFile::write(const char *data, size_t bytes)
{
    // A short write (a full disk, a size limit) is tried again for the rest,
    // so that the file says why it cannot take it.
    while (bytes > 0 && m_ok) {
        const qint64 written = m_file.write(data, qint64(bytes));
        if (written <= 0) {
            m_ok = false;
            return;
        }
        data += written;
        bytes -= size_t(written);
    }
}
