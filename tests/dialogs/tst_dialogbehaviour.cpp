// What the dialogs share: their answer to Return, Enter and Escape, and where
// sheets and free dialogs are placed.
#include "ui/DialogBehaviour.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

namespace {

// A dialog whose keys are answered as the program's dialogs answer them.
class KeyDialog : public QDialog {
public:
    bool withDefault = false;
    bool withCancel = false;
    QStringList pressed;
    QLineEdit *field = new QLineEdit(this);
    // Auto-default, as a QDialog's buttons are unless told otherwise.
    QPushButton *button = new QPushButton(QStringLiteral("OK"), this);

    KeyDialog()
    {
        connect(button, &QPushButton::clicked, this, [this] { pressed << QStringLiteral("auto-default button"); });
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        std::function<void()> pressDefault, pressCancel;
        if (withDefault)
            pressDefault = [this] { pressed << QStringLiteral("default"); };
        if (withCancel)
            pressCancel = [this] { pressed << QStringLiteral("cancel"); };
        if (!answerDialogKey(event, pressDefault, pressCancel))
            QDialog::keyPressEvent(event);
    }
};

} // namespace

class TestDialogBehaviour : public QObject {
    Q_OBJECT
private slots:
    void dialogKeys_data();
    void dialogKeys();
    void otherKeysReachTheBaseClass();
    void sheetSitsOnItsParentsTopEdge();
    void centredOnTheScreen();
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

    KeyDialog dialog;
    dialog.withDefault = withDefault;
    dialog.withCancel = withCancel;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Typed into the field, which passes the key on to its window.
    QTest::keyClick(dialog.field, Qt::Key(key));
    QCOMPARE(dialog.pressed, pressed);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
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

QTEST_MAIN(TestDialogBehaviour)
#include "tst_dialogbehaviour.moc"
