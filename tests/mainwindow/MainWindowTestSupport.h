#pragma once
#include "app/App.h"
#include "mainwindow/wdwMain.h"
#include "platform/Seams.h"
#include "testsupport/TestSupport.h"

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

} // namespace MainWindowTest
