#pragma once
#include "platform/Outcome.h"

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>

class QSqlDriver;

// A client library's connection that the program's own login made (see
// OwnLogin.h). Qt's drivers take no connection made outside them, so Qt's
// SQL module reaches this one through a driver of the program's own
// (adoptSession()), and everything above the connection layer keeps using
// QSqlDatabase and QSqlQuery as before. Every value is the server's text.
class NativeSession {
public:
    virtual ~NativeSession() = default; // closes the library's connection

    // The library's handle, typed as Qt's own drivers give theirs ("PGconn*",
    // "MYSQL*"), which the kind's DatabaseClient reads.
    virtual QVariant handle() const = 0;

    // A NULL cell.
    static QVariant nullCell() { return QVariant(QMetaType(QMetaType::QString)); }

    // One statement's rows, read forward.
    class Rows {
    public:
        virtual ~Rows() = default; // reads or drops what is left: the session is free again
        // The next row, each cell the server's text, NULL a null QVariant;
        // false at the end of the rows, or on a failure, which outcome() says.
        virtual bool next(QVariantList &row) = 0;
        const Outcome &outcome() const { return m_outcome; }

        QStringList headings; // none: the statement returns no rows
        int affected = -1;

    protected:
        Outcome m_outcome;
    };
    // Rows read whole as the statement ran.
    class ReadRows : public Rows {
    public:
        bool next(QVariantList &row) override
        {
            if (m_next >= rows.size())
                return false;
            row = rows.at(m_next++);
            return true;
        }
        QList<QVariantList> rows;

    private:
        qsizetype m_next = 0;
    };

    // Runs one statement, its "?" placeholders bound to values in order. A
    // failure has the server's or the library's text, or, where they give
    // none, a sentence that says what failed.
    virtual Outcome run(const QString &statement, const QVariantList &values, std::unique_ptr<Rows> &rows) = 0;
};

// A Qt driver, open already, that runs its statements on session and closes
// it when it is closed; for QSqlDatabase::addDatabase(driver, name), which
// takes it over. A forward-only query reads its rows as they come; any
// other reads them whole first.
QSqlDriver *adoptSession(std::unique_ptr<NativeSession> session);
