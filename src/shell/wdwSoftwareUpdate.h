#pragma once
#include "shell/PendingReply.h"

#include <QDialog>
#include <QString>
#include <QTextBrowser>
#include <QUrl>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;

// The release-notes viewer htmReleaseNotes. Qt 6's base has no web engine, so
// the page is fetched with the network client and shown as rich text in a
// read-only browser; it loads nothing else (no images, no style sheets, no
// local files), and a link the user follows opens in the default web browser.
class ReleaseNotesViewer : public QTextBrowser {
    Q_OBJECT
public:
    explicit ReleaseNotesViewer(QWidget *parent = nullptr);
    ~ReleaseNotesViewer() override;

    // Loads the page at url, replacing what is shown; the previous load, if
    // still running, is dropped.
    void LoadURL(const QUrl &url);
    // The address last given to LoadURL.
    QUrl LoadedURL() const { return m_url; }
    // True while the page is being fetched.
    bool Loading() const { return m_reply.isPending(); }

signals:
    // The fetch has ended and its result (the page, or the failure) is shown.
    void LoadFinished();

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    void replyFinished();
    void linkClicked(const QUrl &link);

    QNetworkAccessManager *m_network = nullptr;
    PendingReply m_reply;
    QUrl m_url;
};

// The offer of a new version: which version, its release notes, whether it is
// a free update; OK opens the archive's address in the browser and quits,
// Cancel closes (showing the connect dialog first when it is the only window).
class wdwSoftwareUpdate : public QDialog {
    Q_OBJECT
public:
    static wdwSoftwareUpdate *instance();
    wdwSoftwareUpdate();

    QString DownloadURL;

    void Event_Open();
    void cmdCancel_Action();
    void cmdOK_Action();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *txtNewVersionAvailable = nullptr;
    QLabel *txtVersionDetail = nullptr;
    QLabel *txtReleaseNotes = nullptr;
    ReleaseNotesViewer *htmReleaseNotes = nullptr;
    QLabel *txtFreeUpdate = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdOK = nullptr;
};
