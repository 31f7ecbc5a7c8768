#include "App.h"

#include "platform/DatabaseConnection.h"
#include "platform/FileSizeLimit.h"
#include "platform/ProgramSettings.h"
#include "ui/Seams.h"

#include <QCursor>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

App::App(int &argc, char **argv) : QApplication(argc, argv)
{
    // From the start: a write past the file-size limit (the settings file's
    // included) fails as a full disk does, instead of ending the program.
    failWritesPastFileSizeLimit();
    setApplicationName(QStringLiteral("Palomir"));
    setApplicationVersion(QStringLiteral("%1.%2.%3").arg(VersionMajor()).arg(VersionMinor()).arg(VersionRevision()));
    // Quitting is judged by ScheduleQuitCheck, after the handler that closed a window.
    setQuitOnLastWindowClosed(false);
    installEventFilter(this);

    m_menuHandlers.insert(QStringLiteral("FileManageConnections"), [this] { return FileManageConnections(); });
    m_menuHandlers.insert(QStringLiteral("FileAboutPLR"), [this] { return FileAboutPLR(); });
    m_menuHandlers.insert(QStringLiteral("QueryEstimate"), [this] { return QueryEstimate(); });
    m_menuHandlers.insert(QStringLiteral("QueryExplain"), [this] { return QueryExplain(); });
    m_menuHandlers.insert(QStringLiteral("FileConnect"), [this] { return FileConnect(); });
    m_menuHandlers.insert(QStringLiteral("FileExportResults"), [this] { return FileExportResults(); });
    m_menuHandlers.insert(QStringLiteral("HelpSupport"), [this] { return HelpSupport(); });
    m_menuHandlers.insert(QStringLiteral("FileCheckUpdates"), [this] { return FileCheckUpdates(); });

    // Should anything connect on the interface's thread, the busy cursor
    // says so. (Every wait on a server runs on a thread of its own, under
    // the status window: see StatusWindowWait.)
    DatabaseConnection::connectWait = [](bool waiting) {
        if (waiting)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    };
}

App::~App()
{
    DatabaseConnection::connectWait = nullptr;
}

int App::VersionMajor() { return PALOMIR_VERSION_MAJOR; }
int App::VersionMinor() { return PALOMIR_VERSION_MINOR; }
int App::VersionRevision() { return PALOMIR_VERSION_REVISION; }

QString App::VersionText(int major, int minor, int revision)
{
    return QStringLiteral("Version %1.%2.%3").arg(major).arg(minor).arg(revision);
}

void App::Event_Open()
{
    AutoQuit = true;
    SupportFilesPath = ProgramSettings::dataHome() + QStringLiteral("/Palomir");
    ConnectorPaths = ProgramSettings::connectorPaths();
    QueryLimit = ProgramSettings::queryLimit();
}

bool App::HandleMenuItem(const QString &itemName)
{
    const auto it = m_menuHandlers.constFind(itemName);
    if (it == m_menuHandlers.constEnd())
        return false;
    const bool handled = (*it)();
    ScheduleQuitCheck();
    return handled;
}

int App::WindowCount()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        // A box or file dialog belongs to the window it stands over: a
        // window closed from under its box (Cancel pressed through
        // accessibility) is the last one, and the connect dialog follows.
        const bool box = qobject_cast<QMessageBox *>(w) || qobject_cast<QFileDialog *>(w);
        if (w->isVisible() && !box && (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet))
            ++n;
    }
    return n;
}

void App::ScheduleQuitCheck()
{
    if (m_quitCheckPending)
        return;
    m_quitCheckPending = true;
    // Queued: a handler may close its window and then show another.
    QTimer::singleShot(0, this, [this] {
        m_quitCheckPending = false;
        quitIfNoWindow();
    });
}

void App::quitIfNoWindow()
{
    if (AutoQuit && WindowCount() == 0)
        Seams::quit();
}

bool App::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::Close || event->type() == QEvent::Hide) && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->isWindow())
        ScheduleQuitCheck();
    return QApplication::eventFilter(watched, event);
}

namespace {

QPixmap drawDatabaseIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 70, 140), 1));
    p.setBrush(QColor(120, 160, 230));
    p.drawRect(QRectF(2.5, 3.5, 11, 9));
    p.drawEllipse(QRectF(2.5, 10, 11, 5));
    p.setBrush(QColor(170, 200, 245));
    p.drawEllipse(QRectF(2.5, 1, 11, 5));
    return pm;
}

QPixmap drawTableIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 11);
    p.fillRect(2, 3, 12, 3, QColor(110, 150, 210));
    for (int y : {6, 9})
        p.drawLine(1, y, 14, y);
    p.drawLine(6, 6, 6, 13);
    return pm;
}

QPixmap drawTitle()
{
    QPixmap pm(148, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(16);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 148, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Palomir"));
    return pm;
}

} // namespace

const QPixmap &Pictures::database()
{
    static const QPixmap pm = drawDatabaseIcon();
    return pm;
}

const QPixmap &Pictures::table()
{
    static const QPixmap pm = drawTableIcon();
    return pm;
}

const QPixmap &Pictures::app_title()
{
    static const QPixmap pm = drawTitle();
    return pm;
}
