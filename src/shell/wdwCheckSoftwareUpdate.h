#pragma once
#include "core/update/SoftwareUpdate.h"
#include "shell/PendingReply.h"

#include <QDialog>
#include <QString>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;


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
    bool RequestPending() const { return m_reply.isPending(); }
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
    PendingReply m_reply;
    int m_requestsStarted = 0;
    bool m_ended = false;
};
