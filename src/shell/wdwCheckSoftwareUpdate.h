#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;

// The rules of the update check, free of widgets and of the network so that
// tests can run them as tables.
namespace SoftwareUpdate {

// Paths on the update server (ProgramSettings::updateServer() is the host).
inline constexpr const char *VersionPagePath = "/software_update/mac/version.htm";
inline constexpr const char *ReleaseNotesPath = "/software_update/mac/whats_new.htm";
inline constexpr const char *DownloadPath = "/download/Palomir.zip";

// The running version: major "." minor "." revision, each a plain decimal number.
QString installedVersion(int major, int minor, int revision);

// The version page's body split at every "|": field 1 and field 2, as received.
struct VersionPage {
    bool hasTwoFields = false; // false: fewer than two fields, outside the format
    QString latest;            // field 1
    QString freeUpgrade;       // field 2
};
VersionPage parseVersionPage(const QString &body);

// A part of the free-upgrade version as a number: its leading decimal number
// (after leading blanks, with an optional sign), 0 when it has none.
qlonglong partNumber(const QString &part);

enum class FreeUpdate {
    Free,          // every part is at most the running version's part
    NotFree,       // a comparison failed (later parts are not looked at)
    OutsideFormat, // the test reached a part that the version does not have
};
// The free-update test: p1 <= major, then p2 <= minor, then p3 <= revision,
// stopping at the first comparison that fails. Not an ordering of versions.
FreeUpdate freeUpdateTest(const QString &freeUpgradeVersion, int major, int minor, int revision);

enum class Outcome {
    CurrentVersion, // field 1 equals the running version as text
    OfferFree,      // any other field 1; the free-update test holds
    OfferNotFree,   // any other field 1; the free-update test fails
    OutsideFormat,  // the reply is not a version page (see the two cases above)
};
Outcome decide(const QString &body, int major, int minor, int revision);

} // namespace SoftwareUpdate

// The update check window: asks the update server for the version page as
// soon as it is created, and then tells the user that the running version is
// current, offers the new version (wdwSoftwareUpdate), or reports that the
// server could not be reached. When it ends by its own steps and is the only
// open window it shows the connect dialog first; its close box does not.
class wdwCheckSoftwareUpdate : public QDialog {
    Q_OBJECT
public:
    static wdwCheckSoftwareUpdate *instance();
    wdwCheckSoftwareUpdate();
    ~wdwCheckSoftwareUpdate() override;

    QString InstalledVersion;
    QString VersionURL;
    QString ReleaseNotesURL;
    QString LatestAvailableVersion;
    QString FreeUpgradeVersion;

    void Event_Open();
    void cmdCancel_Action();
    // The two events of the HTTP client; body is the reply's body as received.
    void socket_PageReceived(const QByteArray &body);
    void socket_Error(int errorCode);

    // True while the version page has been asked for and no answer has come.
    bool RequestPending() const { return !m_reply.isNull(); }
    // How many GETs of the version page this window has started (one per window).
    int RequestsStarted() const { return m_requestsStarted; }

    // The message shown when the reply is not a version page; the check then
    // ends as after an unreachable server.
    static QString OutsideFormatMessage();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void replyFinished();
    // Stops the request and detaches it so that no handler runs for it.
    void dropRequest();
    // The only-window rule, then close.
    void endCheck();

    QLabel *txtVersion = nullptr;
    QPushButton *cmdCancel = nullptr;
    QNetworkAccessManager *socket = nullptr;
    QPointer<QNetworkReply> m_reply;
    int m_requestsStarted = 0;
};
