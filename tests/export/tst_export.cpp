// The Export Results dialog over the main window: its controls, the
// choices it keeps, each format through it, and the messages it shows.
#include "mainwindow/MainWindowTestSupport.h"
#include "export/ExportFixtures.h"

#include "app/modCommon.h"
#include "results/wdwExportResults.h"
#include "testsupport/TestSupport.h"

#include "ui/Controls.h"
#include "ui/DialogBehaviour.h"

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace ExportFixtures;
using TestSupport::MessageRecorder;

class TestExport : public QObject {
    Q_OBJECT
private slots:
    // A save-file dialog that is never answered would hang the run.
    void init()
    {
        // init runs before every test function, so a save seam left by the previous test is
        // replaced here. Several tests install lambdas that capture their own locals by reference,
        // and those locals are gone once that test returns.
        Seams::saveFile = [](QWidget *, const QString &, const QString &, const QString &) { return QString(); };
    }

    // Qt runs these slots in declaration order, and dialogFirstShowing must stay first because it
    // expects that no dialog has been made yet.
    void dialogFirstShowing();
    void xmlGreysCheckBoxButKeepsIt();
    void choicesKeptAfterCancelAndExport();
    void returnExportsEscapeCancels();
    void exportPerFormat_data();
    void exportPerFormat();
    void cancelledSaveDialogShowsNothing();
    void uncreatableFileShowsPermissionMessage_data();
    void uncreatableFileShowsPermissionMessage();
    void dialogReadsMainWindowForXmlAndCsv();
    void longExportKeepsEventLoopRunning();

private:
    // One temporary folder serves every test function of this object, so files written by one test
    // are still present in later ones.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Shows the dialog over a main window whose results list shows model.
    wdwExportResults *dialogOver(QAbstractItemModel *model);
};

// The model goes onto the main window's results list before the dialog shows, because the export
// reads what that list shows. The dialog is hidden rather than destroyed between tests, so each
// call returns the same instance with the choices it last held.
wdwExportResults *TestExport::dialogOver(QAbstractItemModel *model)
{
    wdwMain *main = wdwMain::instance();
    main->lstResults->setModel(model);
    main->lstResults->show();
    wdwExportResults *d = wdwExportResults::instance();
    d->show();
    return d;
}

void TestExport::dialogFirstShowing()
{
    // This check holds only while this function is the first to make the dialog.
    QVERIFY(!wdwExportResults::existing());
    QScopedPointer<QStandardItemModel> model(fixture());
    wdwExportResults *d = dialogOver(model.get());
    QCOMPARE(d->windowTitle(), QStringLiteral("Export Results"));
    QCOMPARE(dialogContent(d)->size(), QSize(360, 125));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    QCOMPARE(d->minimumSize(), d->maximumSize());
    QVERIFY(d->isVisible());
    QCOMPARE(d->popFormats->count(), 4);
    const QStringList rows{"Comma-separated (MS Excel)", "Tab-delimited", "HTML", "XML"};
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(d->popFormats->itemText(i), rows[i]);
    QCOMPARE(d->popFormats->currentIndex(), 0);
    QVERIFY(!d->cbxIncludeColumnNames->isChecked());
    QVERIFY(d->cbxIncludeColumnNames->isEnabled());
    QCOMPARE(d->cbxIncludeColumnNames->text(), QStringLiteral("Include column names in first row"));
    // Because Export is the default button, Return triggers it, as returnExportsEscapeCancels
    // relies on.
    QVERIFY(d->cmdExport->isDefault());
    QCOMPARE(d->cmdExport->geometry(), QRect(265, 90, 80, 20));
    QCOMPARE(d->cmdCancel->geometry(), QRect(175, 90, 80, 20));
    // The control found by its object name must be the same widget the dialog exposes as a member.
    QCOMPARE(findControl(d, QStringLiteral("lblFormat")), qobject_cast<QWidget *>(d->lblFormat));
    // The dialogs' menu bar, shown above the controls.
    QVERIFY(d->findChild<QMenuBar *>()->isVisible());
    // Asking for the instance again while one exists gives back the same dialog.
    QCOMPARE(wdwExportResults::instance(), d);
    // Hidden, not deleted, so later tests reuse this dialog.
    d->hide();
}

// Choosing XML (index 3) greys the column-names box but leaves its tick in place. Leaving XML for
// any other format enables the box again, still ticked.
void TestExport::xmlGreysCheckBoxButKeepsIt()
{
    QScopedPointer<QStandardItemModel> model(fixture());
    wdwExportResults *d = dialogOver(model.get());
    d->cbxIncludeColumnNames->setChecked(true);
    d->popFormats->setCurrentIndex(3);
    QVERIFY(!d->cbxIncludeColumnNames->isEnabled());
    QVERIFY(d->cbxIncludeColumnNames->isChecked());
    // XML is chosen again before each other index so that every other format is reached directly
    // from XML.
    for (int i : {2, 1, 0}) {
        d->popFormats->setCurrentIndex(3);
        d->popFormats->setCurrentIndex(i);
        QVERIFY(d->cbxIncludeColumnNames->isEnabled());
        QVERIFY(d->cbxIncludeColumnNames->isChecked());
    }
    // The choice would otherwise carry into later tests through the shared dialog.
    d->cbxIncludeColumnNames->setChecked(false);
    d->hide();
}

// Format and column-names choices survive both a Cancel and a completed export, including the
// greyed state that goes with XML.
void TestExport::choicesKeptAfterCancelAndExport()
{
    QScopedPointer<QStandardItemModel> model(fixture());
    MessageRecorder messages;
    wdwExportResults *d = dialogOver(model.get());
    d->popFormats->setCurrentIndex(3);
    d->cbxIncludeColumnNames->setChecked(true);
    // Cancel hides the dialog without showing any message.
    d->cmdCancel->click();
    QVERIFY(d->isHidden());
    QVERIFY(messages.messages.isEmpty());

    d = dialogOver(model.get());
    QCOMPARE(d->popFormats->currentText(), QStringLiteral("XML"));
    QVERIFY(d->cbxIncludeColumnNames->isChecked());
    QVERIFY(!d->cbxIncludeColumnNames->isEnabled());

    const QString file = path(QStringLiteral("kept.xml"));
    // A non-empty path from the save seam makes the export run, which ends in one success message.
    Seams::saveFile = [&](QWidget *, const QString &, const QString &, const QString &) { return file; };
    d->cmdExport->click();
    QVERIFY(d->isHidden());
    QCOMPARE(messages.messages.size(), 1);
    d = dialogOver(model.get());
    QCOMPARE(d->popFormats->currentText(), QStringLiteral("XML"));
    QVERIFY(d->cbxIncludeColumnNames->isChecked());

    // Restores the defaults so later tests start with comma-separated and no headings.
    d->popFormats->setCurrentIndex(0);
    d->cbxIncludeColumnNames->setChecked(false);
    d->hide();
}

// Return with focus on the combo box reaches the default Export button, so the save seam is asked
// once. Its empty answer then hides the dialog silently. Escape hides the dialog without asking
// again.
void TestExport::returnExportsEscapeCancels()
{
    QScopedPointer<QStandardItemModel> model(fixture());
    MessageRecorder messages;
    int asked = 0;
    Seams::saveFile = [&](QWidget *, const QString &, const QString &, const QString &) {
        ++asked;
        return QString();
    };
    wdwExportResults *d = dialogOver(model.get());
    d->activateWindow();
    // Focus is put on a control other than the Export button.
    d->popFormats->setFocus();
    QTest::keyClick(d, Qt::Key_Return);
    QCOMPARE(asked, 1);
    QVERIFY(d->isHidden());

    d = dialogOver(model.get());
    QTest::keyClick(d, Qt::Key_Escape);
    QCOMPARE(asked, 1);
    QVERIFY(d->isHidden());
    QVERIFY(messages.messages.isEmpty());
}

// Each row gives a format index, the file name proposed to the save dialog, and the first line
// expected in the file. The comma-separated heading quotes "when, made" because of its comma,
// while the tab-delimited heading leaves it bare.
void TestExport::exportPerFormat_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("comma-separated") << 0 << "results.txt" << "id,name,note,sum_of_amount,\"when, made\"";
    QTest::newRow("tab-delimited") << 1 << "results.txt" << "id\tname\tnote\tsum_of_amount\twhen, made";
    QTest::newRow("html") << 2 << "results.htm" << "<html>";
    QTest::newRow("xml") << 3 << "results.xml" << "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
}

// For each format, the proposed name arrives as the seam's third argument with the dialog as
// parent. The written file starts with the expected line, and one note-style success message
// appears over the dialog.
void TestExport::exportPerFormat()
{
    QFETCH(int, format);
    QFETCH(QString, proposed);
    QFETCH(QString, firstLine);
    QScopedPointer<QStandardItemModel> model(fixture());
    MessageRecorder messages;
    wdwExportResults *d = dialogOver(model.get());
    d->popFormats->setCurrentIndex(format);
    d->cbxIncludeColumnNames->setChecked(true);
    const QString file = path(QStringLiteral("dialog-%1").arg(format));
    // Removing the file first ensures that what is read back was written by this export.
    QFile::remove(file);
    QString askedName;
    QWidget *askedParent = nullptr;
    Seams::saveFile = [&](QWidget *parent, const QString &, const QString &name, const QString &) {
        askedName = name;
        askedParent = parent;
        return file;
    };
    d->cmdExport->click();
    QCOMPARE(askedName, proposed);
    QCOMPARE(askedParent, static_cast<QWidget *>(d));
    // Only the text before the first newline is compared.
    QCOMPARE(readAll(file).section(QLatin1Char('\n'), 0, 0), firstLine);
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages[0].message, QStringLiteral("Results exported successfully."));
    QCOMPARE(messages.messages[0].icon, modCommon::IconNote);
    QCOMPARE(messages.messages[0].title, QStringLiteral("Export Results"));
    QCOMPARE(messages.messages[0].parent, static_cast<QWidget *>(d));
    QVERIFY(d->isHidden());
    // Resets the shared dialog's choices for the next row and test.
    d->popFormats->setCurrentIndex(0);
    d->cbxIncludeColumnNames->setChecked(false);
}

// An empty name from the save dialog, in every format, hides the dialog and leaves both the
// message list and the folder's contents unchanged.
void TestExport::cancelledSaveDialogShowsNothing()
{
    QScopedPointer<QStandardItemModel> model(fixture());
    MessageRecorder messages;
    Seams::saveFile = [](QWidget *, const QString &, const QString &, const QString &) { return QString(); };
    // The folder already holds files from earlier tests, so the check compares against this
    // snapshot rather than expecting an empty folder.
    const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    wdwExportResults *d = dialogOver(model.get());
    for (int format = 0; format < 4; ++format) {
        // Each export hides the dialog, so it is shown again before the next format.
        d->show();
        d->popFormats->setCurrentIndex(format);
        d->cmdExport->click();
        QVERIFY(d->isHidden());
    }
    QVERIFY(messages.messages.isEmpty());
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    d->popFormats->setCurrentIndex(0);
}

// Each target is relative to the temporary folder and is paired with the errno whose system text
// should end the message.
void TestExport::uncreatableFileShowsPermissionMessage_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("reason"); // the system's, which follows the sentence
    QTest::newRow("folder that does not exist") << "no such folder/results.txt" << ENOENT;
    QTest::newRow("folder that is a file") << "plainfile/results.txt" << ENOTDIR;
    if (geteuid() != 0) // permissions do not hold the superuser back
        QTest::newRow("read-only folder") << "readonly/results.txt" << EACCES;
}

// Whichever folder the target needs is prepared on every row: a plain file named plainfile, so
// that "plainfile/results.txt" fails with ENOTDIR, and a folder that grants its owner read and
// execute but not write, so that creating inside it fails with EACCES.
void TestExport::uncreatableFileShowsPermissionMessage()
{
    QFETCH(QString, target);
    QFETCH(int, reason);
    QDir dir(m_dir.path());
    {
        QFile plain(dir.filePath(QStringLiteral("plainfile")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    dir.mkpath(QStringLiteral("readonly"));
    QFile::setPermissions(dir.filePath(QStringLiteral("readonly")), QFile::ReadOwner | QFile::ExeOwner);

    QScopedPointer<QStandardItemModel> model(fixture());
    MessageRecorder messages;
    const QString file = dir.filePath(target);
    Seams::saveFile = [&](QWidget *, const QString &, const QString &, const QString &) { return file; };
    wdwExportResults *d = dialogOver(model.get());
    for (int format = 0; format < 4; ++format) {
        messages.clear();
        d->show();
        d->popFormats->setCurrentIndex(format);
        d->cmdExport->click();
        QCOMPARE(messages.messages.size(), 1);
        // The message is the fixed sentence, a newline, then the system's text for the errno, for
        // example the text for ENOENT when the folder is missing.
        QCOMPARE(messages.messages[0].message,
                 QStringLiteral("An error occurred trying to export results. Please check permissions of the folder "
                                "in which you are trying to save the file.\n")
                     + QString::fromLocal8Bit(std::strerror(reason)));
        QCOMPARE(messages.messages[0].icon, modCommon::IconCaution);
        QCOMPARE(messages.messages[0].title, QStringLiteral("Error"));
        QVERIFY(d->isHidden());
        // A failed export must not leave a file behind in any format.
        QVERIFY(!QFileInfo::exists(file));
    }
    QFile::setPermissions(dir.filePath(QStringLiteral("readonly")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    d->popFormats->setCurrentIndex(0);
}

// The comma-separated writer chooses quoting by each column's type, taken from the main window's
// display-field list and matched by name rather than position. "name" is listed first there yet
// written second, quoted as Text, while "id" stays bare as Numeric. No heading line appears
// because the box is unticked.
void TestExport::dialogReadsMainWindowForXmlAndCsv()
{
    QScopedPointer<QStandardItemModel> model(makeModel({"id", "name"}, {{"1", "Ann"}}));
    MessageRecorder messages;
    wdwExportResults *d = dialogOver(model.get());
    wdwMain *main = wdwMain::instance();

    // The comma-separated writer asks the display-field list for each column's type.
    main->lstDisplayFields->clear();
    new QTreeWidgetItem(main->lstDisplayFields, QStringList{"name", "Text"});
    new QTreeWidgetItem(main->lstDisplayFields, QStringList{"id", "Numeric"});
    const QString csv = path(QStringLiteral("main.csv"));
    Seams::saveFile = [&](QWidget *, const QString &, const QString &, const QString &) { return csv; };
    d->popFormats->setCurrentIndex(0);
    d->cmdExport->click();
    QCOMPARE(readAll(csv), QStringLiteral("1,\"Ann\"\n"));
    // Clears the types so they cannot affect later tests.
    main->lstDisplayFields->clear();

    // The XML writer nests by the browse lists the window shows.
    main->lstDatabaseNames->show();
    main->lstSchemaNames->hide();
    main->setDatabaseName(QStringLiteral("shop"));
    main->setSchemaName(QStringLiteral("ignored"));
    main->setTableViewName(QStringLiteral("people"));
    const QString xml = path(QStringLiteral("main.xml"));
    Seams::saveFile = [&](QWidget *, const QString &, const QString &, const QString &) { return xml; };
    d->show();
    d->popFormats->setCurrentIndex(3);
    d->cmdExport->click();
    QCOMPARE(readAll(xml), lines({"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<!--Database: shop-->", "<shop>",
                                  "\t<!--Table: people-->", "\t<people>", "\t\t<id>1</id>", "\t\t<name>Ann</name>",
                                  "\t</people>", "</shop>"}));
    // Two successful exports give two messages.
    QCOMPARE(messages.messages.size(), 2);
    d->popFormats->setCurrentIndex(0);
}

// A zero-delay timer can fire only if the event loop runs while the 200,000-row tab-delimited
// export is under way. The message seam records whether it had fired by the time the completion
// message is shown.
void TestExport::longExportKeepsEventLoopRunning()
{
    CountingModel model(200000);
    MessageRecorder messages;
    wdwExportResults *d = dialogOver(&model);
    const QString file = path(QStringLiteral("long.txt"));
    Seams::saveFile = [&](QWidget *, const QString &, const QString &, const QString &) { return file; };
    bool timerRan = false;
    bool timerRanBeforeMessage = false;
    Seams::message = [&](const QString &, int, const QString &, QWidget *) { timerRanBeforeMessage = timerRan; };
    QTimer::singleShot(0, this, [&timerRan] { timerRan = true; });
    d->popFormats->setCurrentIndex(1);
    d->cmdExport->click();
    QVERIFY(timerRanBeforeMessage);
    QCOMPARE(QFileInfo(file).size() > 0, true);
    // Detaches the stack-held model from the shared main window before the model is destroyed at
    // return.
    wdwMain::instance()->lstResults->setModel(nullptr);
    d->popFormats->setCurrentIndex(0);
}

MAINWINDOW_TEST_MAIN(TestExport)
#include "tst_export.moc"
