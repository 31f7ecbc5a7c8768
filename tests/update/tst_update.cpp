// The software update check: the rules as tables, and the two
// windows against a small HTTP server of the test's own on 127.0.0.1.
#include "update/CannedHttpServer.h"

#include "app/App.h"
#include "app/modCommon.h"
#include "shell/wdwCheckSoftwareUpdate.h"
#include "shell/wdwSoftwareUpdate.h"
#include "shell/wdwStartup.h"
#include "connections/wdwConnect.h"
#include "ui/Controls.h"
#include "ui/Seams.h"
#include "ui/WindowInstance.h"
#include "testsupport/TestSupport.h"

#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

using SoftwareUpdate::FreeUpdate;
using SoftwareUpdate::UpdateDecision;

namespace {

// Title of the update check's messages and windows; updateMessages filters the recorder by it, so
// messages from other windows are ignored.
const QString kTitle = QStringLiteral("Software Update");
// Text the tests expect when no usable reply arrives, whether the connection is refused or the
// transfer is cut short.
const QString kUnreachable = QStringLiteral(
    "The update server could not be contacted. Please check your internet connection, and try again later.");
// Path that the check window requests on the test server; the server's base URL goes in front of
// it.
const QString kVersionPath = QStringLiteral("/software_update/mac/version.htm");
// Path that the offer window loads its release notes from; some tests leave it unset, so the
// server's own 404 page is what loads.
const QString kNotesPath = QStringLiteral("/software_update/mac/whats_new.htm");

// The running version as the update code formats it from the app's three parts. A version page's
// first field must equal this text for the check to report the current version.
QString running()
{
    return SoftwareUpdate::installedVersion(App::VersionMajor(), App::VersionMinor(), App::VersionRevision());
}
// A version whose major number is above the running one.
QString newer()
{
    return QStringLiteral("%1.0.0").arg(App::VersionMajor() + 1);
}

} // namespace

// Tests the update rules directly, and tests the two windows against one CannedHttpServer shared
// by every test function. init and cleanup reset the seams, replies and recorder around each
// function, so each one starts with no windows and no held requests.
class TestUpdate : public QObject {
    Q_OBJECT
public:
    // Per-run data folder; main names it as the data home before the App is built.
    QTemporaryDir dataHome;
    CannedHttpServer server;
    // Counts calls to the quit seam; the tests read it to tell whether a window would have ended
    // the program.
    int quits = 0;
    // URLs handed to the open-URL seam, in order, in place of a browser.
    QList<QUrl> opened;
    // Created in init and deleted in cleanup, so each test sees only its own messages and the
    // previous message seam comes back afterwards.
    TestSupport::MessageRecorder *recorder = nullptr;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The rules, without windows or network.
    void partNumber_data();
    void partNumber();
    void freeUpdateTest_data();
    void freeUpdateTest();
    void decide_data();
    void decide();
    void parseKeepsFieldsAsReceived();

    // The windows against the server.
    void checkFromStartWindow_data();
    void checkFromStartWindow();
    void currentVersionFromMenuShowsNoConnectDialog();
    void unreachableServer();
    void malformedReplyKeepsProgramRunning();
    void offerShowsReleaseNotes();
    void releaseNotesThatCannotBeLoaded();
    void releaseNoteLinksOpenInBrowser();
    void downloadOpensArchiveAndQuits();
    void returnPressesOKEscapePressesCancel();
    void cancelOfferAsOnlyWindow();
    void cancelOfferWithAnotherWindow();
    void closeBoxOnOfferShowsNoConnectDialog();
    void cancelWhileChecking();
    void escapeWhileCheckingPressesCancel();
    void closeBoxWhileCheckingShowsNoConnectDialog();
    void closeBoxWithAnotherWindowOpenDoesNotQuit();
    void secondOpenSendsNoSecondRequest();
    void serverIsReadAtEachCheck();
    void realMessageBoxIsNotCountedAsAWindow();

private:
    // Runs posted events and deferred deletions a few rounds over, since closing one window can
    // queue the deletion of one window and the showing of another. Checks for existing windows are
    // made only after this.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Closes each visible top-level window so the next test starts with none; settle then lets
    // their deletions complete.
    void closeAll()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        settle();
    }
    // The defaults give a plain 200 reply that is sent in full; only the tests of error pages,
    // held requests and cut-off transfers change the status and mode.
    void setVersionPage(const QByteArray &body, int status = 200,
                        CannedHttpServer::Mode mode = CannedHttpServer::Mode::Answer)
    {
        CannedHttpServer::Reply r;
        r.status = status;
        r.body = body;
        r.contentType = "text/html";
        r.mode = mode;
        server.setReply(kVersionPath, r);
    }
    void setReleaseNotes(const QByteArray &html)
    {
        CannedHttpServer::Reply r;
        r.body = html;
        server.setReply(kNotesPath, r);
    }
    // Starts the check as the start window's button does; answers the check window.
    wdwCheckSoftwareUpdate *startCheckFromStartWindow()
    {
        // The tests expect the check window to exist as soon as the click returns, so it is looked
        // up straight away.
        wdwStartup *start = wdwStartup::instance();
        findControlAs<QPushButton>(start, QStringLiteral("cmdCheckForUpdates"))->click();
        return WindowInstance<wdwCheckSoftwareUpdate>::existing();
    }
    // Waits until the check window is gone (its check has ended).
    bool waitForCheckToEnd()
    {
        // Done once the check window instance is gone or hidden, within 10 seconds. The settle
        // afterwards lets whatever the end of the check opened appear: a message, the offer or the
        // connect dialog.
        const bool ended = QTest::qWaitFor(
            [] {
                return !WindowInstance<wdwCheckSoftwareUpdate>::existing()
                       || !WindowInstance<wdwCheckSoftwareUpdate>::existing()->isVisible();
            },
            10000);
        settle();
        return ended;
    }
    wdwSoftwareUpdate *offer() { return WindowInstance<wdwSoftwareUpdate>::existing(); }
    // Visibility is checked too, because an instance can exist while hidden.
    bool connectDialogShown()
    {
        return WindowInstance<wdwConnect>::existing() && WindowInstance<wdwConnect>::existing()->isVisible();
    }
    // Keeps only the messages titled as the update check, so messages from other windows do not
    // upset the counts.
    QList<TestSupport::RecordedMessage> updateMessages() const
    {
        QList<TestSupport::RecordedMessage> out;
        for (const auto &m : recorder->messages)
            if (m.title == kTitle)
                out << m;
        return out;
    }
};

void TestUpdate::initTestCase()
{
    // The server's port is chosen by the system at listen, so the server address can be put in the
    // environment only after the server has started.
    QVERIFY(server.start());
    qputenv("PALOMIR_UPDATE_SERVER", server.baseUrl().toUtf8());
}

void TestUpdate::init()
{
    quits = 0;
    opened.clear();
    // Quitting is counted instead of ending the run, and URLs are collected instead of opened.
    Seams::quit = [this] { ++quits; };
    Seams::openUrl = [this](const QUrl &u) { opened << u; return true; };
    recorder = new TestSupport::MessageRecorder;
    // Clears the replies and the recorded paths. The server variable is set again because some
    // tests aim it elsewhere.
    server.clearReplies();
    qputenv("PALOMIR_UPDATE_SERVER", server.baseUrl().toUtf8());
}

void TestUpdate::cleanup()
{
    // Windows close before held requests are released, so the release finds no check window
    // waiting; releaseHeld answers only sockets that are still connected.
    closeAll();
    server.releaseHeld();
    delete recorder;
    recorder = nullptr;
    quits = 0;
}

// ---------------------------------------------------------------------------
// The rules

void TestUpdate::partNumber_data()
{
    // One version part reads as its leading digits after blanks, with an optional minus sign, and
    // as 0 when there are none. As the last three rows show, a value saturates at
    // 999999999999999999 instead of wrapping, even for a 19-digit part.
    QTest::addColumn<QString>("part");
    QTest::addColumn<qlonglong>("number");
    QTest::newRow("plain") << "10" << 10LL;
    QTest::newRow("leading zeros") << "007" << 7LL;
    QTest::newRow("digits then letters") << "10beta" << 10LL;
    QTest::newRow("no digits") << "beta" << 0LL;
    QTest::newRow("empty") << "" << 0LL;
    QTest::newRow("leading blank") << " 7" << 7LL;
    QTest::newRow("trailing newline") << "0\n" << 0LL;
    QTest::newRow("negative") << "-3" << -3LL;
    QTest::newRow("huge saturates, never wraps") << "99999999999999999999999" << Q_INT64_C(999999999999999999);
    QTest::newRow("19 digits above the limit saturate") << "9300000000000000000" << Q_INT64_C(999999999999999999);
    QTest::newRow("just below the limit") << "999999999999999998" << Q_INT64_C(999999999999999998);
}

void TestUpdate::partNumber()
{
    QFETCH(QString, part);
    QFETCH(qlonglong, number);
    QCOMPARE(SoftwareUpdate::partNumber(part), number);
}

void TestUpdate::freeUpdateTest_data()
{
    // Each free-upgrade part is compared as a number with the matching running part, major part
    // first. The first part above the running one makes the update not free: 1.9.0 against a
    // running 2.0.0 is not free because 9 > 0. A part that the comparison reaches but the text
    // lacks gives OutsideFormat. "2" against 1.9.9 fails on its first part, before any missing
    // part is reached.
    QTest::addColumn<QString>("freeUpgrade");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<int>("expected");
    const int free = int(FreeUpdate::Free), notFree = int(FreeUpdate::NotFree),
              outside = int(FreeUpdate::OutsideFormat);
    QTest::newRow("1.2.0 running 1.2.10: each part at most") << "1.2.0" << 1 << 2 << 10 << free;
    QTest::newRow("equal parts are free") << "1.2.10" << 1 << 2 << 10 << free;
    QTest::newRow("2.0.0 running 1.9.9: first part fails") << "2.0.0" << 1 << 9 << 9 << notFree;
    QTest::newRow("1.9.0 running 1.10.0: parts are numbers, 9 <= 10") << "1.9.0" << 1 << 10 << 0 << free;
    QTest::newRow("1.10.0 running 1.9.0: 10 > 9") << "1.10.0" << 1 << 9 << 0 << notFree;
    QTest::newRow("1.9.0 running 2.0.0: not an ordering, 9 > 0") << "1.9.0" << 2 << 0 << 0 << notFree;
    QTest::newRow("2.0.5 running 2.1.0: 5 > 0") << "2.0.5" << 2 << 1 << 0 << notFree;
    QTest::newRow("revision above") << "1.2.11" << 1 << 2 << 10 << notFree;
    QTest::newRow("a huge part is above any running part") << "9300000000000000000.0.0" << 1 << 2 << 10 << notFree;
    QTest::newRow("letters count as 0") << "x.y.z" << 1 << 2 << 10 << free;
    QTest::newRow("suffix after digits") << "1.2.10beta" << 1 << 2 << 10 << free;
    QTest::newRow("fourth part ignored") << "1.2.10.99" << 1 << 2 << 10 << free;
    QTest::newRow("trailing newline") << "1.2.0\n" << 1 << 2 << 10 << free;
    QTest::newRow("missing revision, test reaches it") << "1.2" << 1 << 2 << 10 << outside;
    QTest::newRow("missing minor, test reaches it") << "1" << 1 << 2 << 10 << outside;
    QTest::newRow("empty: one empty part (0), then missing") << "" << 1 << 2 << 10 << outside;
    QTest::newRow("missing parts never reached: first fails") << "2" << 1 << 9 << 9 << notFree;
    QTest::newRow("missing revision never reached: minor fails") << "1.3" << 1 << 2 << 10 << notFree;
}

void TestUpdate::freeUpdateTest()
{
    QFETCH(QString, freeUpgrade);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(int, expected);
    QCOMPARE(int(SoftwareUpdate::freeUpdateTest(freeUpgrade, major, minor, revision)), expected);
}

void TestUpdate::decide_data()
{
    // The body is split at bars. The first field is compared as text with the running version, and
    // equality means current; otherwise the second field decides free or not free. So "01.2.10"
    // and "1.2.10 " differ from 1.2.10 and are offered. A body without a bar is OutsideFormat even
    // when it holds the running version, and fields after the second are ignored.
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<int>("expected");
    const int current = int(UpdateDecision::CurrentVersion), free = int(UpdateDecision::OfferFree),
              notFree = int(UpdateDecision::OfferNotFree), outside = int(UpdateDecision::OutsideFormat);
    QTest::newRow("1.2.10|1.0.0 running 1.2.10: current") << "1.2.10|1.0.0" << 1 << 2 << 10 << current;
    QTest::newRow("1.3.0|1.2.0 running 1.2.10: free offer") << "1.3.0|1.2.0" << 1 << 2 << 10 << free;
    QTest::newRow("2.0.0|2.0.0 running 1.9.9: not free") << "2.0.0|2.0.0" << 1 << 9 << 9 << notFree;
    QTest::newRow("1.2.9|1.0.0 running 1.2.10: older is offered") << "1.2.9|1.0.0" << 1 << 2 << 10 << free;
    QTest::newRow("1.10.0 running 1.9.0: text differs, offered") << "1.10.0|1.0.0" << 1 << 9 << 0 << free;
    QTest::newRow("1.9.0 running 1.10.0: text differs, offered") << "1.9.0|1.0.0" << 1 << 10 << 0 << free;
    QTest::newRow("01.2.10 running 1.2.10: compared as text") << "01.2.10|1.0.0" << 1 << 2 << 10 << free;
    QTest::newRow("1.2.10 then a blank: not equal") << "1.2.10 |1.0.0" << 1 << 2 << 10 << free;
    QTest::newRow("third field ignored, current") << "1.2.10|1.0.0|junk" << 1 << 2 << 10 << current;
    QTest::newRow("third field ignored, offer") << "1.3.0|1.0.0|9.9.9" << 1 << 2 << 10 << free;
    QTest::newRow("trailing newline after field 2") << "1.2.10|1.0.0\n" << 1 << 2 << 10 << current;
    QTest::newRow("current needs no free-upgrade parts") << "1.2.10|1" << 1 << 2 << 10 << current;
    QTest::newRow("current with empty field 2") << "1.2.10|" << 1 << 2 << 10 << current;
    QTest::newRow("missing parts never reached") << "2.0.0|2" << 1 << 9 << 9 << notFree;
    QTest::newRow("missing part reached") << "1.3.0|1.2" << 1 << 2 << 10 << outside;
    QTest::newRow("empty field 2 on an offer") << "1.3.0|" << 1 << 2 << 10 << outside;
    QTest::newRow("no bar") << "1.3.0" << 1 << 2 << 10 << outside;
    QTest::newRow("running version without bar") << "1.2.10" << 1 << 2 << 10 << outside;
    QTest::newRow("empty body") << "" << 1 << 2 << 10 << outside;
    QTest::newRow("an HTML error page") << "<html><body>Not Found</body></html>" << 1 << 2 << 10 << outside;
}

void TestUpdate::decide()
{
    QFETCH(QString, body);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(int, expected);
    QCOMPARE(int(SoftwareUpdate::decide(body, major, minor, revision)), expected);
}

void TestUpdate::parseKeepsFieldsAsReceived()
{
    // The fields keep their blanks and newline exactly as received. The trailing "|x" is a third
    // field and does not stop the page from having two fields.
    const auto page = SoftwareUpdate::parseVersionPage(QStringLiteral(" 1.3.0 |1.2.0\n|x"));
    QVERIFY(page.hasTwoFields);
    QCOMPARE(page.latest, QStringLiteral(" 1.3.0 "));
    QCOMPARE(page.freeUpgrade, QStringLiteral("1.2.0\n"));
    QVERIFY(!SoftwareUpdate::parseVersionPage(QStringLiteral("1.3.0")).hasTwoFields);
    // installedVersion joins the parts with dots and no padding, so 1.10.0 keeps its two-digit
    // minor part.
    QCOMPARE(SoftwareUpdate::installedVersion(1, 10, 0), QStringLiteral("1.10.0"));
    QCOMPARE(SoftwareUpdate::installedVersion(2, 0, 5), QStringLiteral("2.0.5"));
}

// ---------------------------------------------------------------------------
// The windows

void TestUpdate::checkFromStartWindow_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("mode");
    // The version page is read whatever the HTTP status, so a 404 or 500 reply with a valid body
    // decides like a 200. The server's HTML error page is outside the format, and only a transfer
    // cut short counts as unreachable.
    QTest::addColumn<QString>("expect"); // current, free, notfree, outside, unreachable
    const int answer = int(CannedHttpServer::Mode::Answer);
    // The bodies are built from the running version, so the rows hold whatever version the app is
    // built as; nw has a major part one above it.
    const QByteArray cur = running().toUtf8();
    const QByteArray nw = newer().toUtf8();
    const QByteArray major = QByteArray::number(App::VersionMajor());
    QTest::newRow("current version") << cur + "|0.0.0" << 200 << answer << "current";
    QTest::newRow("current version, with a newline") << cur + "|0.0.0\n" << 200 << answer << "current";
    QTest::newRow("status not examined: 404 with a version page") << cur + "|0.0.0" << 404 << answer << "current";
    QTest::newRow("newer, free") << nw + "|0.0.0" << 200 << answer << "free";
    QTest::newRow("newer, not free") << nw + "|" + nw << 200 << answer << "notfree";
    QTest::newRow("older server version is offered") << QByteArray("0.0.1|0.0.0") << 200 << answer << "free";
    QTest::newRow("status not examined: 500 with a version page") << nw + "|0.0.0" << 500 << answer << "free";
    QTest::newRow("HTML error page") << QByteArray("<html><body><h1>Not Found</h1></body></html>") << 404 << answer
                                     << "outside";
    QTest::newRow("garbage") << QByteArray("garbage") << 200 << answer << "outside";
    QTest::newRow("empty body") << QByteArray() << 200 << answer << "outside";
    // nw followed by a bar and the running major: the next major is offered, and the free-upgrade
    // text holds only a major part. That part equals the running major, so the comparison reaches
    // the missing minor part.
    QTest::newRow("free-upgrade version runs out of parts") << nw + "|" + major << 200 << answer << "outside";
    // The explicit length keeps the embedded zero bytes in the body.
    QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe|\x00.\x80", 7) << 200 << answer << "outside";
    QTest::newRow("transfer cut off") << nw + "|0.0.0" << 200 << int(CannedHttpServer::Mode::CutOff)
                                      << "unreachable";
}

void TestUpdate::checkFromStartWindow()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, mode);
    QFETCH(QString, expect);
    setVersionPage(body, status, CannedHttpServer::Mode(mode));
    setReleaseNotes("<html><body><h1>What's new</h1><p>Everything.</p></body></html>");

    // Right after the click, the window shows its checking text and already holds URLs built from
    // the server in the environment.
    wdwCheckSoftwareUpdate *check = startCheckFromStartWindow();
    QVERIFY(check && check->isVisible());
    QCOMPARE(findControlAs<QLabel>(check, QStringLiteral("txtVersion"))->text(),
             QStringLiteral("Checking for new version of Palomir..."));
    QCOMPARE(check->windowTitle(), kTitle);
    QCOMPARE(check->InstalledVersion, running());
    QCOMPARE(check->VersionURL, server.baseUrl() + kVersionPath);
    QCOMPARE(check->ReleaseNotesURL, server.baseUrl() + kNotesPath);
    // Only the check window is counted. This is what sends the ends without an offer on to the
    // connect dialog.
    QCOMPARE(App::WindowCount(), 1);
    QVERIFY(waitForCheckToEnd());

    // The version page is the first request of the check.
    QCOMPARE(server.requests.value(0), kVersionPath);
    QCOMPARE(quits, 0);
    QCOMPARE(App::WindowCount(), 1);
    const auto messages = updateMessages();

    if (expect == QLatin1String("free") || expect == QLatin1String("notfree")) {
        QCOMPARE(messages.size(), 0);
        QVERIFY(!connectDialogShown());
        QVERIFY(offer() && offer()->isVisible());
        // The offered version is the body up to the first bar, here the next major's x.0.0.
        const QString latest = QString::fromUtf8(body).section(QLatin1Char('|'), 0, 0);
        QCOMPARE(findControlAs<QLabel>(offer(), QStringLiteral("txtVersionDetail"))->text(),
                 QStringLiteral("Do you want to download version %1 now?").arg(latest));
        QCOMPARE(findControlAs<QLabel>(offer(), QStringLiteral("txtFreeUpdate"))->text(),
                 expect == QLatin1String("free") ? QStringLiteral("Note: This new version is a free update.")
                                                 : QStringLiteral("Note: This new version is not a free update."));
        return;
    }

    // Every other end shows one message and then the connect dialog, since the
    // check window was the only window.
    QVERIFY(!offer());
    QVERIFY(connectDialogShown());
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().title, kTitle);
    // Compared by pointer only, since the check window may already be hidden or deleted by now.
    QCOMPARE(messages.first().parent, static_cast<QWidget *>(check));
    if (expect == QLatin1String("current")) {
        QCOMPARE(messages.first().message,
                 QStringLiteral("This version (%1) of Palomir is the current version.").arg(running()));
        QCOMPARE(messages.first().icon, modCommon::IconNote);
    } else if (expect == QLatin1String("outside")) {
        QCOMPARE(messages.first().message, wdwCheckSoftwareUpdate::OutsideFormatMessage());
        QCOMPARE(messages.first().icon, modCommon::IconCaution);
    } else {
        QCOMPARE(messages.first().message, kUnreachable);
        QCOMPARE(messages.first().icon, modCommon::IconCaution);
    }
}

void TestUpdate::currentVersionFromMenuShowsNoConnectDialog()
{
    setVersionPage(running().toUtf8() + "|0.0.0");
    // An extra open window means the check is not the only window, so the end of the check leaves
    // the connect dialog unshown.
    QWidget mainWindowStandIn;
    mainWindowStandIn.setWindowTitle(QStringLiteral("main window"));
    mainWindowStandIn.show();

    // The test expects the menu handler to return false for this item while it opens the check
    // window, which makes two counted windows.
    QVERIFY(!App::instance()->HandleMenuItem(QStringLiteral("FileCheckUpdates")));
    QVERIFY(WindowInstance<wdwCheckSoftwareUpdate>::existing());
    QCOMPARE(App::WindowCount(), 2);
    QVERIFY(waitForCheckToEnd());

    QCOMPARE(updateMessages().size(), 1);
    QCOMPARE(updateMessages().first().icon, modCommon::IconNote);
    QVERIFY(!connectDialogShown());
    QCOMPARE(App::WindowCount(), 1);
    QVERIFY(mainWindowStandIn.isVisible());
    QCOMPARE(quits, 0);
}

void TestUpdate::unreachableServer()
{
    // A port this run holds and nobody listens at: the connection is refused.
    const TestSupport::RefusingPort closed;
    QVERIFY(closed.held());
    // Aims the app at the refusing port; init sets the test server again for the next test.
    qputenv("PALOMIR_UPDATE_SERVER", QByteArray("http://127.0.0.1:") + QByteArray::number(closed.port()));

    wdwCheckSoftwareUpdate *check = startCheckFromStartWindow();
    QVERIFY(check);
    QVERIFY(waitForCheckToEnd());
    const auto messages = updateMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().message, kUnreachable);
    QCOMPARE(messages.first().icon, modCommon::IconCaution);
    QCOMPARE(messages.first().title, kTitle);
    QVERIFY(connectDialogShown());
    QVERIFY(!offer());
    QCOMPARE(App::WindowCount(), 1);
    QCOMPARE(quits, 0);
}

void TestUpdate::malformedReplyKeepsProgramRunning()
{
    setVersionPage("this is | not.a | version page");
    // "this is " is not the running version, and the free-upgrade version
    // " not.a " runs out of parts: not a version page.
    wdwCheckSoftwareUpdate *check = startCheckFromStartWindow();
    QVERIFY(check);
    QVERIFY(waitForCheckToEnd());
    QCOMPARE(updateMessages().size(), 1);
    QCOMPARE(updateMessages().first().message, wdwCheckSoftwareUpdate::OutsideFormatMessage());
    QCOMPARE(updateMessages().first().icon, modCommon::IconCaution);
    QVERIFY(connectDialogShown());
    QCOMPARE(quits, 0);

    // The program goes on: another check from the menu runs normally.
    setVersionPage(running().toUtf8() + "|0.0.0");
    recorder->clear();
    App::instance()->HandleMenuItem(QStringLiteral("FileCheckUpdates"));
    QVERIFY(waitForCheckToEnd());
    QCOMPARE(updateMessages().size(), 1);
    QCOMPARE(updateMessages().first().icon, modCommon::IconNote);
    QCOMPARE(quits, 0);
}

void TestUpdate::offerShowsReleaseNotes()
{
    setVersionPage(newer().toUtf8() + "|0.0.0");
    // The notes name a link and an image outside the server; the request count below shows that
    // neither was fetched.
    setReleaseNotes("<html><head><meta charset=\"utf-8\"></head><body><h1>What\xe2\x80\x99s new</h1>"
                    "<p>Faster searches. <a href=\"https://example.com/more\">More</a></p>"
                    "<img src=\"file:///etc/passwd\"></body></html>");
    startCheckFromStartWindow();
    QVERIFY(waitForCheckToEnd());
    QVERIFY(offer() && offer()->isVisible());
    QCOMPARE(offer()->windowTitle(), kTitle);
    // The download address is built from the same server base as the version page.
    QCOMPARE(offer()->DownloadURL, server.baseUrl() + QStringLiteral("/download/Palomir.zip"));
    QCOMPARE(findControlAs<QLabel>(offer(), QStringLiteral("txtNewVersionAvailable"))->text(),
             QStringLiteral("A new version of Palomir is available."));
    QVERIFY(findControlAs<QLabel>(offer(), QStringLiteral("txtNewVersionAvailable"))->font().bold());
    QCOMPARE(findControlAs<QLabel>(offer(), QStringLiteral("txtReleaseNotes"))->text(),
             QStringLiteral("Release Notes:"));

    auto *notes = findControlAs<ReleaseNotesViewer>(offer(), QStringLiteral("htmReleaseNotes"));
    QVERIFY(notes);
    QCOMPARE(notes->LoadedURL(), QUrl(server.baseUrl() + kNotesPath));
    // The notes load after the offer appears, so the test polls until the viewer stops loading.
    QTRY_VERIFY_WITH_TIMEOUT(!notes->Loading(), 10000);
    QVERIFY2(notes->toPlainText().contains(QStringLiteral("What\u2019s new")), qPrintable(notes->toPlainText()));
    QVERIFY(notes->toPlainText().contains(QStringLiteral("Faster searches.")));
    QVERIFY(notes->isReadOnly());
    QVERIFY(server.requests.contains(kNotesPath));
    // Only the two pages were asked for: nothing else the page names.
    QCOMPARE(server.requests.size(), 2);
    QVERIFY(!connectDialogShown());
    QCOMPARE(App::WindowCount(), 1);
}

void TestUpdate::releaseNotesThatCannotBeLoaded()
{
    setVersionPage(newer().toUtf8() + "|0.0.0");
    // No release notes page: the server's own 404 page is what the load produces.
    startCheckFromStartWindow();
    QVERIFY(waitForCheckToEnd());
    auto *notes = findControlAs<ReleaseNotesViewer>(offer(), QStringLiteral("htmReleaseNotes"));
    QTRY_VERIFY_WITH_TIMEOUT(!notes->Loading(), 10000);
    QVERIFY(notes->toPlainText().contains(QStringLiteral("Not Found")));
    // The offer stays usable.
    findControlAs<QPushButton>(offer(), QStringLiteral("cmdOK"))->click();
    // OK still opens the download and quits, even though the notes failed to load.
    QCOMPARE(opened.size(), 1);
    QCOMPARE(quits, 1);
}

void TestUpdate::releaseNoteLinksOpenInBrowser()
{
    setVersionPage(newer().toUtf8() + "|0.0.0");
    setReleaseNotes("<p><a href=\"older.htm\">Older notes</a></p>");
    startCheckFromStartWindow();
    QVERIFY(waitForCheckToEnd());
    auto *notes = findControlAs<ReleaseNotesViewer>(offer(), QStringLiteral("htmReleaseNotes"));
    QTRY_VERIFY_WITH_TIMEOUT(!notes->Loading(), 10000);
    // The viewer does not follow links itself; the emits below stand for clicks that reach
    // anchorClicked.
    QVERIFY(!notes->openLinks());

    emit notes->anchorClicked(QUrl(QStringLiteral("https://example.com/more")));
    emit notes->anchorClicked(QUrl(QStringLiteral("older.htm")));
    emit notes->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    emit notes->anchorClicked(QUrl(QStringLiteral("#top")));
    // Of the four links, only the web link and the relative one reach the open seam. The relative
    // one is resolved against the folder of the notes page; the file link and the in-page anchor
    // are dropped.
    QCOMPARE(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.com/more")),
                                  QUrl(server.baseUrl() + QStringLiteral("/software_update/mac/older.htm"))}));
    // The viewer itself stays on the release notes.
    QCOMPARE(notes->LoadedURL(), QUrl(server.baseUrl() + kNotesPath));
    QCOMPARE(quits, 0);
}

void TestUpdate::downloadOpensArchiveAndQuits()
{
    setVersionPage(newer().toUtf8() + "|0.0.0");
    setReleaseNotes("<p>notes</p>");
    QWidget mainWindowStandIn; // the offer quits even with another window open
    mainWindowStandIn.show();
    App::instance()->HandleMenuItem(QStringLiteral("FileCheckUpdates"));
    QVERIFY(waitForCheckToEnd());
    QVERIFY(offer());
    findControlAs<QPushButton>(offer(), QStringLiteral("cmdOK"))->click();
    // Only the archive is opened and quit is called, with no connect dialog, even though another
    // window is open.
    QCOMPARE(opened, (QList<QUrl>{QUrl(server.baseUrl() + QStringLiteral("/download/Palomir.zip"))}));
    QCOMPARE(quits, 1);
    QVERIFY(!connectDialogShown());
}

void TestUpdate::returnPressesOKEscapePressesCancel()
{
    setVersionPage(newer().toUtf8() + "|0.0.0");
    startCheckFromStartWindow();
    QVERIFY(waitForCheckToEnd());
    QVERIFY(findControlAs<QPushButton>(offer(), QStringLiteral("cmdOK"))->isDefault());
    // Return triggers the default OK button, so the archive opens and quit is called; the call is
    // counted here instead of ending the run.
    QTest::keyClick(offer(), Qt::Key_Return);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(quits, 1);

    // The offer is still open after the counted quit, so Escape can act as Cancel; with no other
    // window, the connect dialog follows.
    QTest::keyClick(offer(), Qt::Key_Escape);
    settle();
    QVERIFY(!offer());
    QVERIFY(connectDialogShown());
}

void TestUpdate::cancelOfferAsOnlyWindow()
{
    setVersionPage(newer().toUtf8() + "|0.0.0");
    startCheckFromStartWindow();
    QVERIFY(waitForCheckToEnd());
    QCOMPARE(App::WindowCount(), 1);
    findControlAs<QPushButton>(offer(), QStringLiteral("cmdCancel"))->click();
    settle();
    QVERIFY(!offer());
    // Cancel while the offer is the only window leads to the connect dialog instead of quitting.
    QVERIFY(connectDialogShown());
    QCOMPARE(App::WindowCount(), 1);
    QCOMPARE(quits, 0);
    QVERIFY(opened.isEmpty());
}

void TestUpdate::cancelOfferWithAnotherWindow()
{
    setVersionPage(newer().toUtf8() + "|0.0.0");
    QWidget mainWindowStandIn;
    mainWindowStandIn.show();
    App::instance()->HandleMenuItem(QStringLiteral("FileCheckUpdates"));
    QVERIFY(waitForCheckToEnd());
    QVERIFY(offer());
    findControlAs<QPushButton>(offer(), QStringLiteral("cmdCancel"))->click();
    settle();
    QVERIFY(!offer());
    // With another window open, cancelling the offer just closes it.
    QVERIFY(!connectDialogShown());
    QCOMPARE(App::WindowCount(), 1);
    QCOMPARE(quits, 0);
}

void TestUpdate::closeBoxOnOfferShowsNoConnectDialog()
{
    setVersionPage(newer().toUtf8() + "|0.0.0");
    startCheckFromStartWindow();
    QVERIFY(waitForCheckToEnd());
    QVERIFY(offer());
    offer()->close(); // the title-bar close box
    settle();
    QVERIFY(!offer());
    // Unlike Cancel, the close box treats the offer as the last window: no connect dialog, and
    // quit is called.
    QVERIFY(!connectDialogShown());
    QCOMPARE(App::WindowCount(), 0);
    QCOMPARE(quits, 1); // it was the only window
}

void TestUpdate::cancelWhileChecking()
{
    // Hold keeps the request unanswered, so the check is still pending when the window is
    // cancelled.
    setVersionPage(running().toUtf8() + "|0.0.0", 200, CannedHttpServer::Mode::Hold);
    wdwCheckSoftwareUpdate *check = startCheckFromStartWindow();
    // Polls until the server has read the request, so the cancel acts on a request that was really
    // sent.
    QTRY_COMPARE(server.requests.size(), 1);
    // RequestPending shows the window is still awaiting the reply when Cancel is clicked.
    QVERIFY(check->RequestPending());
    findControlAs<QPushButton>(check, QStringLiteral("cmdCancel"))->click();
    settle();
    QVERIFY(!WindowInstance<wdwCheckSoftwareUpdate>::existing());
    QVERIFY(connectDialogShown());
    QCOMPARE(App::WindowCount(), 1);

    // The request went with the window: its connection is closed, so no
    // answer can reach a handler.
    QTRY_COMPARE(server.heldOpen(), 0);
    // Releasing now answers nothing: releaseHeld skips sockets that are no longer connected, so no
    // message or offer can appear.
    server.releaseHeld();
    settle();
    QVERIFY(updateMessages().isEmpty());
    QVERIFY(!offer());
    QCOMPARE(quits, 0);
}

void TestUpdate::escapeWhileCheckingPressesCancel()
{
    setVersionPage(running().toUtf8() + "|0.0.0", 200, CannedHttpServer::Mode::Hold);
    wdwCheckSoftwareUpdate *check = startCheckFromStartWindow();
    QTest::keyClick(check, Qt::Key_Return); // no default button
    settle();
    QVERIFY(WindowInstance<wdwCheckSoftwareUpdate>::existing());
    // Escape acts as Cancel: the check window goes, the connect dialog shows, and no message is
    // recorded.
    QTest::keyClick(check, Qt::Key_Escape);
    settle();
    QVERIFY(!WindowInstance<wdwCheckSoftwareUpdate>::existing());
    QVERIFY(connectDialogShown());
    QVERIFY(updateMessages().isEmpty());
}

void TestUpdate::closeBoxWhileCheckingShowsNoConnectDialog()
{
    setVersionPage(running().toUtf8() + "|0.0.0", 200, CannedHttpServer::Mode::Hold);
    wdwCheckSoftwareUpdate *check = startCheckFromStartWindow();
    QTRY_COMPARE(server.requests.size(), 1);
    check->close(); // the title-bar close box
    settle();
    QVERIFY(!WindowInstance<wdwCheckSoftwareUpdate>::existing());
    // The close box differs from Cancel: no connect dialog, and because the check window was the
    // only window, quit is called.
    QVERIFY(!connectDialogShown());
    QCOMPARE(App::WindowCount(), 0);
    QCOMPARE(quits, 1); // the program ends: it was the only window

    QTRY_COMPARE(server.heldOpen(), 0);
    server.releaseHeld();
    settle();
    QVERIFY(updateMessages().isEmpty());
    QVERIFY(!connectDialogShown());
}

void TestUpdate::closeBoxWithAnotherWindowOpenDoesNotQuit()
{
    setVersionPage(running().toUtf8() + "|0.0.0", 200, CannedHttpServer::Mode::Hold);
    QWidget mainWindowStandIn;
    mainWindowStandIn.show();
    App::instance()->HandleMenuItem(QStringLiteral("FileCheckUpdates"));
    QTRY_COMPARE(server.requests.size(), 1);
    // Closing the check window while another window is open leaves one counted window, and quit is
    // not called.
    WindowInstance<wdwCheckSoftwareUpdate>::existing()->close();
    settle();
    QVERIFY(!connectDialogShown());
    QCOMPARE(App::WindowCount(), 1);
    QCOMPARE(quits, 0);
}

void TestUpdate::secondOpenSendsNoSecondRequest()
{
    setVersionPage(running().toUtf8() + "|0.0.0", 200, CannedHttpServer::Mode::Hold);
    QWidget mainWindowStandIn;
    mainWindowStandIn.show();
    App::instance()->HandleMenuItem(QStringLiteral("FileCheckUpdates"));
    wdwCheckSoftwareUpdate *first = WindowInstance<wdwCheckSoftwareUpdate>::existing();
    QTRY_COMPARE(server.requests.size(), 1);
    // A second menu choice while the request is held returns the window already open and starts no
    // second request.
    App::instance()->HandleMenuItem(QStringLiteral("FileCheckUpdates"));
    QCOMPARE(WindowInstance<wdwCheckSoftwareUpdate>::existing(), first);
    // RequestsStarted counts the window's own requests; it matches the single path the server
    // recorded.
    QCOMPARE(first->RequestsStarted(), 1);

    // The one request is answered once; by then the server has seen no other.
    server.releaseHeld();
    QVERIFY(waitForCheckToEnd());
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(updateMessages().size(), 1);
    QCOMPARE(quits, 0);
}

void TestUpdate::serverIsReadAtEachCheck()
{
    // A second server started here, with the environment aimed at it, shows that the address is
    // read at each check rather than once.
    CannedHttpServer other;
    QVERIFY(other.start());
    CannedHttpServer::Reply r;
    r.body = running().toUtf8() + "|0.0.0";
    other.setReply(kVersionPath, r);
    qputenv("PALOMIR_UPDATE_SERVER", other.baseUrl().toUtf8() + "/"); // a trailing "/" is dropped
    QWidget mainWindowStandIn;
    mainWindowStandIn.show();
    App::instance()->HandleMenuItem(QStringLiteral("FileCheckUpdates"));
    // The built URL has no doubled slash, because the trailing slash from the variable has been
    // dropped.
    QCOMPARE(WindowInstance<wdwCheckSoftwareUpdate>::existing()->VersionURL, other.baseUrl() + kVersionPath);
    QVERIFY(waitForCheckToEnd());
    QCOMPARE(other.requests, QStringList{kVersionPath});
    // The shared server received nothing, so the address set in init played no part in this check.
    QVERIFY(server.requests.isEmpty());
    QCOMPARE(updateMessages().size(), 1);
    QCOMPARE(updateMessages().first().icon, modCommon::IconNote);
}

void TestUpdate::realMessageBoxIsNotCountedAsAWindow()
{
    // With the platform's own message box: while it shows, it is a window of
    // its own; once dismissed it no longer counts, so the only-window rule
    // still sees the check window alone.
    const auto previous = Seams::message;
    // Restoring the defaults replaces every seam, so the counting quit and URL seams are put back.
    // The guard reinstalls the recorder's message seam on return, so deleting the recorder in
    // cleanup restores the seam it replaced.
    Seams::restoreDefaults();
    Seams::quit = [this] { ++quits; };
    Seams::openUrl = [this](const QUrl &u) { opened << u; return true; };
    const auto restore = qScopeGuard([previous] { Seams::message = previous; });

    setVersionPage(running().toUtf8() + "|0.0.0");
    QString seenText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QWidget *seenParent = nullptr;
    QTimer poll;
    // A real box waits for a user, so a timer polls every 20 ms for a visible box, notes its text,
    // icon and parent, and accepts it so the check can end.
    connect(&poll, &QTimer::timeout, this, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                seenText = box->text();
                seenIcon = box->icon();
                seenParent = box->parentWidget();
                box->accept();
            }
    });
    poll.start(20);
    wdwCheckSoftwareUpdate *check = startCheckFromStartWindow();
    QVERIFY(waitForCheckToEnd());
    QCOMPARE(seenText, QStringLiteral("This version (%1) of Palomir is the current version.").arg(running()));
    // The note icon, which the recorder sees as IconNote, shows on a real box as Information.
    QCOMPARE(seenIcon, QMessageBox::Information);
    QCOMPARE(seenParent, static_cast<QWidget *>(check));
    QVERIFY(connectDialogShown());
    // The dismissed box no longer counts, so the check window was alone, and the connect dialog
    // follows without a quit.
    QCOMPARE(App::WindowCount(), 1);
    QCOMPARE(quits, 0);
}

int main(int argc, char **argv)
{
    // The test server is local: no proxy from the environment may stand in between.
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    // The test object is built first so that its temporary folder can be named as the data home
    // before the App is built.
    TestUpdate test;
    qputenv("PALOMIR_DATA_HOME", test.dataHome.path().toUtf8());
    App app(argc, argv);
    app.Event_Open();
    const int failures = QTest::qExec(&test, argc, argv);
    // The failure count is set as the app's exit code and is also main's return value.
    app.setExitCode(failures);
    return failures;
}

#include "tst_update.moc"
