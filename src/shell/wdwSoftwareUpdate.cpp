#include "wdwSoftwareUpdate.h"

#include "app/App.h"
#include "shell/wdwCheckSoftwareUpdate.h"
#include "connections/wdwConnect.h"
#include "platform/ProgramSettings.h"
#include "ui/Controls.h"
#include "ui/DialogBehaviour.h"
#include "ui/Seams.h"
#include "ui/WindowInstance.h"

#include <QKeyEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QStringDecoder>

namespace {

QLabel *makePlainLabel(QWidget *parent, const char *name, const QString &text, const QRect &geometry, bool bold)
{
    auto *label = new QLabel(text, parent);
    nameControl(label, QString::fromLatin1(name));
    label->setGeometry(geometry);
    // The texts set by the check carry the server's version text: never markup.
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

// The page's text: the charset the server names, else the one the page
// declares (byte-order mark or <meta charset>), else UTF-8.
QString decodePage(const QByteArray &body, const QString &contentType)
{
    const int at = contentType.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        QString name = contentType.mid(at + 8).section(QLatin1Char(';'), 0, 0).trimmed();
        name.remove(QLatin1Char('"'));
        if (auto encoding = QStringConverter::encodingForName(name.toLatin1().constData())) {
            QStringDecoder decoder(*encoding);
            return decoder.decode(body);
        }
    }
    QStringDecoder decoder(QStringConverter::encodingForHtml(body).value_or(QStringConverter::Utf8));
    return decoder.decode(body);
}

} // namespace

ReleaseNotesViewer::ReleaseNotesViewer(QWidget *parent) : QTextBrowser(parent)
{
    setReadOnly(true);
    // Links are ours to open: in the default web browser, never inside the viewer.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &ReleaseNotesViewer::linkClicked);
    m_network = new QNetworkAccessManager(this);
}

ReleaseNotesViewer::~ReleaseNotesViewer()
{
    m_reply.drop(this);
}

void ReleaseNotesViewer::LoadURL(const QUrl &url)
{
    m_reply.drop(this);
    m_url = url;
    clear();
    m_reply.set(m_network->get(QNetworkRequest(url)));
    connect(m_reply.get(), &QNetworkReply::finished, this, &ReleaseNotesViewer::replyFinished);
}

void ReleaseNotesViewer::replyFinished()
{
    QNetworkReply *reply = m_reply.take();
    if (!reply)
        return;

    const QByteArray body = reply->readAll();
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (body.isEmpty() && reply->error() != QNetworkReply::NoError) {
        // What a browser would show for a page it could not load: the reason.
        setPlainText(reply->errorString());
    } else if (contentType.startsWith(QLatin1String("text/plain"), Qt::CaseInsensitive)) {
        setPlainText(decodePage(body, contentType));
    } else {
        setHtml(decodePage(body, contentType));
    }
    emit LoadFinished();
}

QVariant ReleaseNotesViewer::loadResource(int type, const QUrl &name)
{
    // Images and style sheets of the page are not fetched, and local files are
    // never read on the page's behalf.
    Q_UNUSED(type);
    Q_UNUSED(name);
    return QVariant();
}

void ReleaseNotesViewer::linkClicked(const QUrl &link)
{
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        scrollToAnchor(link.fragment());
        return;
    }
    const QUrl target = m_url.resolved(link);
    // Only web and mail addresses are handed to the desktop; a page must not
    // make a click open a local file or start another program.
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        Seams::openUrl(target);
}

wdwSoftwareUpdate *wdwSoftwareUpdate::instance()
{
    return WindowInstance<wdwSoftwareUpdate>::get();
}

wdwSoftwareUpdate::wdwSoftwareUpdate()
{
    setObjectName(QStringLiteral("wdwSoftwareUpdate"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Software Update"));
    // A document window with a close box only: not resizable, no minimise or maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(400, 300);

    txtNewVersionAvailable = makePlainLabel(this, "txtNewVersionAvailable",
                                            QStringLiteral("A new version of Palomir is available."),
                                            QRect(15, 15, 370, 20), true);
    txtVersionDetail = makePlainLabel(this, "txtVersionDetail", QString(), QRect(15, 35, 370, 20), false);
    txtReleaseNotes =
        makePlainLabel(this, "txtReleaseNotes", QStringLiteral("Release Notes:"), QRect(15, 70, 370, 20), true);

    htmReleaseNotes = new ReleaseNotesViewer(this);
    nameControl(htmReleaseNotes, QStringLiteral("htmReleaseNotes"));
    htmReleaseNotes->setGeometry(15, 90, 370, 130);

    txtFreeUpdate = makePlainLabel(this, "txtFreeUpdate", QString(), QRect(15, 230, 370, 20), false);

    cmdCancel = makeButton(this, QStringLiteral("cmdCancel"), QStringLiteral("Cancel"), QRect(215, 265, 80, 20));
    connect(cmdCancel, &QPushButton::clicked, this, &wdwSoftwareUpdate::cmdCancel_Action);

    cmdOK = makeButton(this, QStringLiteral("cmdOK"), QStringLiteral("OK"), QRect(305, 265, 80, 20),
                       {.isDefault = true});
    connect(cmdOK, &QPushButton::clicked, this, &wdwSoftwareUpdate::cmdOK_Action);

    centreOnScreen(this);

    Event_Open();
}

void wdwSoftwareUpdate::Event_Open()
{
    DownloadURL = ProgramSettings::updateServer() + QLatin1String(SoftwareUpdate::DownloadPath);
}

void wdwSoftwareUpdate::cmdCancel_Action()
{
    if (App::WindowCount() == 1)
        wdwConnect::instance()->show();
    close();
}

void wdwSoftwareUpdate::cmdOK_Action()
{
    Seams::openUrl(QUrl(DownloadURL));
    Seams::quit();
}

void wdwSoftwareUpdate::keyPressEvent(QKeyEvent *event)
{
    // OK is the default button, Cancel the cancel button.
    if (!answerDialogKey(event, [this] { cmdOK_Action(); }, [this] { cmdCancel_Action(); }))
        QDialog::keyPressEvent(event);
}
