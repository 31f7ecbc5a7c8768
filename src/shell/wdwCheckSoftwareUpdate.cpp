#include "wdwCheckSoftwareUpdate.h"

#include "app/App.h"
#include "app/modCommon.h"
#include "shell/wdwSoftwareUpdate.h"
#include "connections/wdwConnect.h"
#include "platform/ProgramSettings.h"
#include "ui/Controls.h"
#include "ui/DialogBehaviour.h"
#include "ui/WindowInstance.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QUrl>

#include <utility>

namespace {

const QString kTitle = QStringLiteral("Software Update");

// A reply that carries an HTTP status (a missing page, a server error) still
// counts as a page received: only the body is read. Everything else that
// failed (no connection, refused, cut off, a proxy or protocol failure) is the
// client's Error event.
bool isTransportFailure(const QNetworkReply *reply)
{
    const QNetworkReply::NetworkError e = reply->error();
    if (e == QNetworkReply::NoError)
        return false;
    const bool hasStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const bool statusError = (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError)
                             || (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError);
    return !(hasStatus && statusError);
}

} // namespace

wdwCheckSoftwareUpdate *wdwCheckSoftwareUpdate::instance()
{
    return WindowInstance<wdwCheckSoftwareUpdate>::get();
}

wdwCheckSoftwareUpdate::wdwCheckSoftwareUpdate()
{
    setObjectName(QStringLiteral("wdwCheckSoftwareUpdate"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    // A document window with a close box only: not resizable, no minimise or maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(400, 100);

    txtVersion = new QLabel(QStringLiteral("Checking for new version of Palomir..."), this);
    nameControl(txtVersion, QStringLiteral("txtVersion"));
    txtVersion->setGeometry(15, 15, 370, 20);

    cmdCancel = makeButton(this, QStringLiteral("cmdCancel"), QStringLiteral("Cancel"), QRect(305, 65, 80, 20));
    connect(cmdCancel, &QPushButton::clicked, this, &wdwCheckSoftwareUpdate::cmdCancel_Action);

    socket = new QNetworkAccessManager(this);
    socket->setObjectName(QStringLiteral("socket"));

    centreOnScreen(this);

    Event_Open();
}

wdwCheckSoftwareUpdate::~wdwCheckSoftwareUpdate()
{
    dropRequest();
}

QString wdwCheckSoftwareUpdate::OutsideFormatMessage()
{
    return QStringLiteral("The update server's reply could not be understood. Please try again later.");
}

void wdwCheckSoftwareUpdate::Event_Open()
{
    InstalledVersion = SoftwareUpdate::installedVersion(App::VersionMajor(), App::VersionMinor(), App::VersionRevision());
    // The server's address is read now, so that it can be changed between checks.
    const QString server = ProgramSettings::updateServer();
    VersionURL = server + QLatin1String(SoftwareUpdate::VersionPagePath);
    ReleaseNotesURL = server + QLatin1String(SoftwareUpdate::ReleaseNotesPath);

    QNetworkRequest request{QUrl(VersionURL)};
    m_reply.set(socket->get(request));
    ++m_requestsStarted;
    connect(m_reply.get(), &QNetworkReply::finished, this, &wdwCheckSoftwareUpdate::replyFinished);
}

void wdwCheckSoftwareUpdate::replyFinished()
{
    QNetworkReply *reply = m_reply.take();
    if (!reply)
        return;
    if (isTransportFailure(reply))
        socket_Error(int(reply->error()));
    else
        socket_PageReceived(reply->readAll());
}

void wdwCheckSoftwareUpdate::socket_PageReceived(const QByteArray &body)
{
    const QString text = QString::fromUtf8(body);
    const SoftwareUpdate::VersionPage page = SoftwareUpdate::parseVersionPage(text);
    LatestAvailableVersion = page.latest;
    FreeUpgradeVersion = page.freeUpgrade;

    const SoftwareUpdate::UpdateDecision decision =
        SoftwareUpdate::decide(text, App::VersionMajor(), App::VersionMinor(), App::VersionRevision());

    if (decision == SoftwareUpdate::UpdateDecision::CurrentVersion) {
        QPointer<wdwCheckSoftwareUpdate> self(this);
        modCommon::ShowMessage(QStringLiteral("This version (") + InstalledVersion
                                   + QStringLiteral(") of Palomir is the current version."),
                               modCommon::IconNote, kTitle, this);
        if (self)
            endCheck();
        return;
    }
    if (decision == SoftwareUpdate::UpdateDecision::OutsideFormat) {
        // Not a version page (an error page, an empty body, a free-upgrade
        // version without enough parts): the check ends as after an
        // unreachable server, with a message of its own.
        QPointer<wdwCheckSoftwareUpdate> self(this);
        modCommon::ShowMessage(OutsideFormatMessage(), modCommon::IconCaution, kTitle, this);
        if (self)
            endCheck();
        return;
    }

    wdwSoftwareUpdate *offer = wdwSoftwareUpdate::instance();
    findControlAs<QLabel>(offer, QStringLiteral("txtVersionDetail"))
        ->setText(QStringLiteral("Do you want to download version ") + LatestAvailableVersion + QStringLiteral(" now?"));
    findControlAs<QLabel>(offer, QStringLiteral("txtFreeUpdate"))
        ->setText(decision == SoftwareUpdate::UpdateDecision::OfferFree
                      ? QStringLiteral("Note: This new version is a free update.")
                      : QStringLiteral("Note: This new version is not a free update."));
    findControlAs<ReleaseNotesViewer>(offer, QStringLiteral("htmReleaseNotes"))->LoadURL(QUrl(ReleaseNotesURL));
    offer->show();
    offer->raise();
    close();
}

void wdwCheckSoftwareUpdate::socket_Error(int errorCode)
{
    Q_UNUSED(errorCode);
    QPointer<wdwCheckSoftwareUpdate> self(this);
    modCommon::ShowMessage(QStringLiteral("The update server could not be contacted. Please check your internet "
                                          "connection, and try again later."),
                           modCommon::IconCaution, kTitle, this);
    if (self)
        endCheck();
}

void wdwCheckSoftwareUpdate::cmdCancel_Action()
{
    endCheck();
}

void wdwCheckSoftwareUpdate::endCheck()
{
    // Once: Cancel may end the check while its answer's box is still up.
    if (std::exchange(m_ended, true))
        return;
    if (App::WindowCount() == 1)
        wdwConnect::instance()->show();
    close();
}

void wdwCheckSoftwareUpdate::dropRequest()
{
    m_reply.drop(this);
}

void wdwCheckSoftwareUpdate::closeEvent(QCloseEvent *event)
{
    // The request ends with the window; no handler runs for it afterwards.
    dropRequest();
    QDialog::closeEvent(event);
}

void wdwCheckSoftwareUpdate::keyPressEvent(QKeyEvent *event)
{
    // Cancel is the cancel button; there is no default button.
    if (!answerDialogKey(event, nullptr, [this] { cmdCancel_Action(); }))
        QDialog::keyPressEvent(event);
}
