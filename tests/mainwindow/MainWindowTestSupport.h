#pragma once
#include "app/App.h"
#include "core/results/ResultsModel.h"
#include "mainwindow/wdwLoading.h"
#include "mainwindow/wdwMain.h"
#include "ui/Seams.h"
#include "testsupport/TestSupport.h"

#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

// The main window needs the application object.
#define MAINWINDOW_TEST_MAIN(TestClass) PALOMIR_APP_TEST_MAIN(TestClass)

namespace MainWindowTest {

// A new main window, as the first hand-over of the process finds it.
inline wdwMain *freshWindow()
{
    delete wdwMain::existing();
    return wdwMain::instance();
}

// True when the status window is hidden, or its hide has been asked for
// already and follows once the window manager has mapped it; false when
// nothing has asked for it.
inline bool statusWindowHidden()
{
    QPointer<wdwLoading> status = wdwLoading::existing();
    if (!status || status->isHidden())
        return true;
    if (!status->hidePending())
        return false;
    return QTest::qWaitFor([&status] { return !status || status->isHidden(); }, 5000);
}

// The results list's model.
inline ResultsModel *resultsModel(wdwMain *w)
{
    return qobject_cast<ResultsModel *>(w->lstResults->model());
}

// One column of the results list, top to bottom, as it shows it.
inline QStringList resultsColumn(wdwMain *w, int c)
{
    QStringList out;
    for (int r = 0; r < resultsModel(w)->rowCount(); ++r)
        out << resultsModel(w)->cellText(r, c);
    return out;
}

inline QStringList rows(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

inline QTreeWidgetItem *rowNamed(const QTreeWidget *list, const QString &text)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == text)
            return list->topLevelItem(i);
    return nullptr;
}

inline QStringList boldRows(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->font(0).bold())
            out << list->topLevelItem(i)->text(0);
    return out;
}

inline void fillJunk(QTreeWidget *list)
{
    list->clear();
    new QTreeWidgetItem(list, QStringList{QStringLiteral("left over")});
}

// The window's connection state as a hand-over to the test server of that
// type leaves it, before a database is chosen.
inline void connectToServer(wdwMain *w, const QString &type)
{
    const ConnectionTarget t = TestSupport::serverTarget(type);
    w->setConnection({.kind = databaseKindOf(type), .host = t.host, .port = t.port, .username = t.userName,
                      .password = t.password});
    w->setDatabaseName(QString());
    w->setSchemaName(QString());
    w->setTableViewName(QString());
}

// Changes a part of the window's connection (a wrong password, a file that is
// not there, another server), the rest left as it was.
template <typename Change>
void changeConnection(wdwMain *w, Change change)
{
    ConnectionDetails c = w->connectionDetails();
    change(c);
    w->setConnection(c);
}

// A fresh main window connected as a hand-over leaves it (to sqliteFile, or
// to the test server of that type, in pgSchema on PostgreSQL), with the table
// chosen in the table list; nullptr, with a warning, when it is not listed.
inline wdwMain *openTable(const QString &type, const QString &table, const QString &sqliteFile,
                          const QString &pgSchema)
{
    wdwMain *w = freshWindow();
    QString schema;
    if (TestSupport::isSqlite(type)) {
        w->setConnection({.kind = databaseKindOf(type), .databaseFile = sqliteFile});
    } else {
        connectToServer(w, type);
        w->setDatabaseName(TestSupport::serverTarget(type).database);
        if (type == QLatin1String("PostgreSQL"))
            schema = pgSchema;
        w->setSchemaName(schema);
    }
    w->PopulateListTablesViews(w->connectionDetails(), schema);
    if (!TestSupport::waitsEnd())
        qWarning("the listing did not end");
    QTreeWidgetItem *row = rowNamed(w->lstTableViewNames, table);
    if (!row) {
        qWarning("table %s not listed", qPrintable(table));
        return nullptr;
    }
    w->lstTableViewNames->setCurrentItem(row);
    if (!TestSupport::waitsEnd())
        qWarning("the set-up did not end");
    return w;
}

} // namespace MainWindowTest
