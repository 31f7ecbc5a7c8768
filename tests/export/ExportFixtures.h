#pragma once
// The models the export tests write: a small one with the cells each format
// has to take care of, and one of any length made on demand.
#include <QAbstractTableModel>
#include <QFile>
#include <QHash>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>

namespace ExportFixtures {

inline QStandardItemModel *makeModel(const QStringList &headings, const QList<QStringList> &rows, QObject *parent = nullptr)
{
    auto *m = new QStandardItemModel(int(rows.size()), int(headings.size()), parent);
    m->setHorizontalHeaderLabels(headings);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            m->setItem(r, c, new QStandardItem(rows[r][c]));
    return m;
}

// Headings and cells that each format has to take care of.
inline QStandardItemModel *fixture(QObject *parent = nullptr)
{
    return makeModel({"id", "name", "note", "sum_of_amount", "when, made"},
                     {{"1", "Smith, \"Jo\"", "a<b & c>d", "1,234.50", "2024-02-29"},
                      {"2", "", "line1\r\nline2", "", ""},
                      {"3", QStringLiteral("Zoë 東京 😀"), "tab\there \"q\"", "-5", "x'y\nz"}},
                     parent);
}

// The type names of the fixture's columns, as the display-field list has them.
inline QString fixtureType(const QString &heading)
{
    static const QHash<QString, QString> types{
        {"id", "Numeric"}, {"name", "Text"}, {"note", "Long Text"}, {"when, made", "Date/Time"}};
    return types.value(heading);
}

inline QString lines(const QStringList &l) { return l.join(QLatin1Char('\n')) + QLatin1Char('\n'); }

inline QString readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<no file>");
    return QString::fromUtf8(f.readAll());
}

// Rows made on demand, so that 200,000 of them cost nothing to hold.
class CountingModel : public QAbstractTableModel {
public:
    explicit CountingModel(int rows, QObject *parent = nullptr) : QAbstractTableModel(parent), m_rows(rows) {}
    int rowCount(const QModelIndex & = {}) const override { return m_rows; }
    int columnCount(const QModelIndex & = {}) const override { return 5; }
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        switch (i.column()) {
        case 0: return QString::number(i.row() + 1);
        case 1: return QStringLiteral("name %1, \"x\"").arg(i.row());
        case 2: return QStringLiteral("a < b & c");
        case 3: return QString::number(i.row() * 0.25, 'f', 2);
        default: return QStringLiteral("2024-01-01 10:00:00");
        }
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return QStringList{"id", "name", "note", "amount", "stamp"}.value(s);
    }

private:
    int m_rows;
};

} // namespace ExportFixtures
