// What the dialogs share: their set-up, their answer to Return, Enter and
// Escape, and where sheets and free dialogs are placed.
#include "ui/DialogBehaviour.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

namespace {

// A dialog set up as the program's dialogs are, with a field and a button
// on its content area.
class KeyDialog : public QDialog {
public:
    QStringList pressed;
    QLineEdit *field = nullptr;
    QPushButton *button = nullptr;

    KeyDialog(bool withDefault, bool withCancel)
    {
        DialogKeys keys;
        if (withDefault)
            keys.pressDefault = [this] { pressed << QStringLiteral("default"); };
        if (withCancel)
            keys.pressCancel = [this] { pressed << QStringLiteral("cancel"); };
        QWidget *content = setUpDialog(this, {.name = QStringLiteral("dlg"),
                                              .title = QStringLiteral("Dialog"),
                                              .flags = Qt::Dialog,
                                              .contentSize = QSize(200, 100),
                                              .keys = keys});
        field = new QLineEdit(content);
        // Auto-default, as a QDialog's buttons are unless told otherwise.
        button = new QPushButton(QStringLiteral("OK"), content);
        connect(button, &QPushButton::clicked, this, [this] { pressed << QStringLiteral("auto-default button"); });
    }
};

} // namespace

class TestDialogBehaviour : public QObject {
    Q_OBJECT
private slots:
    void dialogKeys_data();
    void dialogKeys();
    void keysLeftToTheWindow();
    void otherKeysReachTheBaseClass();
    void sheetSitsOnItsParentsTopEdge();
    void centredOnTheScreen();
    void placedWhenShown();
    void windowFollowsContentAndMenuBar();
};

void TestDialogBehaviour::dialogKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("withDefault");
    QTest::addColumn<bool>("withCancel");
    QTest::addColumn<QStringList>("pressed");

    QTest::newRow("Return, default button") << int(Qt::Key_Return) << true << true << QStringList{"default"};
    QTest::newRow("keypad Enter, default button") << int(Qt::Key_Enter) << true << false << QStringList{"default"};
    QTest::newRow("Escape, cancel button") << int(Qt::Key_Escape) << true << true << QStringList{"cancel"};
    // Without the button the key does nothing: QDialog would close on
    // Escape and press an auto-default button on Return.
    QTest::newRow("Return, no default button") << int(Qt::Key_Return) << false << true << QStringList();
    QTest::newRow("Escape, no cancel button") << int(Qt::Key_Escape) << true << false << QStringList();
}

void TestDialogBehaviour::dialogKeys()
{
    QFETCH(int, key);
    QFETCH(bool, withDefault);
    QFETCH(bool, withCancel);
    QFETCH(QStringList, pressed);

    KeyDialog dialog(withDefault, withCancel);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Typed into the field, which passes the key on to its window.
    QTest::keyClick(dialog.field, Qt::Key(key));
    QCOMPARE(dialog.pressed, pressed);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestDialogBehaviour::keysLeftToTheWindow()
{
    // Without keys of its own the window's class answers them: QDialog
    // closes on Escape.
    QDialog dialog;
    setUpDialog(&dialog, {.name = QStringLiteral("dlg"), .flags = Qt::Dialog, .contentSize = QSize(100, 50)});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
}

void TestDialogBehaviour::otherKeysReachTheBaseClass()
{
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    tab.ignore();
    bool ran = false;
    QVERIFY(!answerDialogKey(&tab, [&ran] { ran = true; }, [&ran] { ran = true; }));
    QVERIFY(!ran);
    QVERIFY(!tab.isAccepted());
}

void TestDialogBehaviour::sheetSitsOnItsParentsTopEdge()
{
    QWidget owner;
    owner.setGeometry(100, 80, 601, 400);
    QWidget sheet(&owner, Qt::Dialog);
    sheet.resize(200, 100);
    placeAsSheet(&sheet);
    QCOMPARE(sheet.pos(), QPoint(100 + (601 - 200) / 2, 80));

    // A window with no parent is left where it is.
    QWidget alone;
    alone.move(33, 44);
    placeAsSheet(&alone);
    QCOMPARE(alone.pos(), QPoint(33, 44));
}

void TestDialogBehaviour::centredOnTheScreen()
{
    QWidget window;
    window.resize(431, 201);
    centreOnScreen(&window);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(QRect(window.pos(), window.size()).center(), area.center());
}

void TestDialogBehaviour::placedWhenShown()
{
    QWidget owner;
    owner.setGeometry(100, 80, 601, 400);
    QWidget sheet(&owner);
    setUpDialog(&sheet, {.name = QStringLiteral("sheet"), .flags = Qt::Dialog, .contentSize = QSize(201, 100),
                         .placement = DialogPlacement::Sheet});
    QWidget free;
    setUpDialog(&free, {.name = QStringLiteral("free"), .flags = Qt::Dialog, .contentSize = QSize(201, 100),
                        .placement = DialogPlacement::CentredOnFirstShow});
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

    // A sheet goes back onto its owner at every showing; the other dialog is
    // centred once and then stays where it was moved.
    for (int showing = 0; showing < 2; ++showing) {
        sheet.show();
        QCOMPARE(sheet.pos(), QPoint(100 + (601 - 201) / 2, 80));
        free.show();
        if (showing == 0)
            QCOMPARE(QRect(free.pos(), free.size()).center(), area.center());
        else
            QCOMPARE(free.pos(), QPoint(7, 9));
        sheet.hide();
        sheet.move(5, 5);
        free.hide();
        free.move(7, 9);
    }
}

void TestDialogBehaviour::windowFollowsContentAndMenuBar()
{
    QWidget window;
    QWidget *content = setUpDialog(&window, {.name = QStringLiteral("w"), .flags = Qt::Dialog,
                                             .contentSize = QSize(300, 120)});
    QCOMPARE(dialogContent(&window), content);
    QCOMPARE(window.size(), QSize(300, 120));
    QCOMPARE(window.minimumSize(), window.maximumSize()); // not resizable

    // A bar goes above the content, which keeps its size and origin below it.
    auto *bar = new QMenuBar(&window);
    bar->setNativeMenuBar(false);
    bar->addMenu(QStringLiteral("File"));
    window.layout()->setMenuBar(bar);
    setContentSize(&window, QSize(300, 80));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(bar->height() > 0);
    QCOMPARE(content->geometry(), QRect(0, bar->height(), 300, 80));
    QCOMPARE(window.size(), QSize(300, 80 + bar->height()));
}

QTEST_MAIN(TestDialogBehaviour)
#include "tst_dialogbehaviour.moc"
