#include "wdwLoading.h"

#include "mainwindow/wdwMain.h"
#include "ui/Controls.h"
#include "ui/WindowInstance.h"
#include "core/results/DisplayResultsThread.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

ProgressWheel::ProgressWheel(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void ProgressWheel::showEvent(QShowEvent *e)
{
    m_timer->start();
    QWidget::showEvent(e);
}

void ProgressWheel::hideEvent(QHideEvent *e)
{
    m_timer->stop();
    QWidget::hideEvent(e);
}

void ProgressWheel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const qreal outer = qMin(width(), height()) / 2.0;
    const QColor base = palette().color(QPalette::WindowText);
    for (int i = 0; i < 12; ++i) {
        QColor c = base;
        // The spoke at the current step is darkest; the ones behind it fade.
        const int behind = (m_step - i + 12) % 12;
        c.setAlphaF(1.0 - behind * 0.85 / 12.0);
        p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer * 0.95));
        p.rotate(30);
    }
}

wdwLoading *wdwLoading::instance()
{
    return WindowInstance<wdwLoading>::get();
}

wdwLoading *wdwLoading::existing()
{
    return WindowInstance<wdwLoading>::existing();
}

wdwLoading::wdwLoading() : QDialog(wdwMain::existing()), m_hideTimer(new QTimer(this))
{
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, [this] {
        if (m_hidePending)
            hideNow();
    });
    Layout();
    CreateControls();
}

void wdwLoading::Layout()
{
    setObjectName(QStringLiteral("wdwLoading"));
    setWindowTitle(QStringLiteral("Status"));
    // A movable modal dialog: title bar, no close box, not resizable.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    setModal(true);
    setFixedSize(300, 100);
}

void wdwLoading::CreateControls()
{
    _CreateControls0();
}

void wdwLoading::_CreateControls0()
{
    txtStatus = new QLabel(this);
    nameControl(txtStatus, QStringLiteral("txtStatus"));
    txtStatus->setGeometry(15, 15, 235, 20);
    txtStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    pwlStatus = new ProgressWheel(this);
    nameControl(pwlStatus, QStringLiteral("pwlStatus"));
    pwlStatus->setGeometry(269, 17, 16, 16);

    cmdStop = new QPushButton(QStringLiteral("Stop"), this);
    nameControl(cmdStop, QStringLiteral("cmdStop"));
    cmdStop->setGeometry(205, 65, 80, 20);
    cmdStop->setAutoDefault(false);
    cmdStop->setDefault(false);
    connect(cmdStop, &QPushButton::clicked, this, &wdwLoading::cmdStop_Action);
}

void wdwLoading::setHeight(int height)
{
    setFixedSize(300, height);
    // Still up from a held hide, it is shown again without a show event:
    // placed here instead.
    if (isVisible())
        centre();
}

void wdwLoading::setVisible(bool visible)
{
    if (visible) {
        m_hidePending = false;
        m_hideTimer->stop();
        if (isVisible())
            return;
        m_shownFor.start();
        m_exposedFor.invalidate();
        QDialog::setVisible(true);
        if (QWindow *window = windowHandle()) {
            window->installEventFilter(this);
            if (window->isExposed())
                m_exposedFor.start();
        }
        return;
    }
    if (isHidden()) {
        hideNow();
        return;
    }
    m_hidePending = true;
    scheduleHide();
}

void wdwLoading::scheduleHide()
{
    int wait = 0;
    if (m_exposedFor.isValid())
        wait = MinimumShownMs - static_cast<int>(m_exposedFor.elapsed());
    else
        wait = NeverShownAfterMs - static_cast<int>(m_shownFor.elapsed());
    if (wait <= 0) {
        hideNow();
        return;
    }
    // The event loop goes on meanwhile; a show in between cancels it.
    m_hideTimer->start(wait);
}

void wdwLoading::hideNow()
{
    m_hidePending = false;
    m_hideTimer->stop();
    QDialog::setVisible(false);
}

bool wdwLoading::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() && isVisible()
        && !m_exposedFor.isValid()) {
        m_exposedFor.start();
        if (m_hidePending)
            scheduleHide();
    }
    return QDialog::eventFilter(watched, e);
}

void wdwLoading::cmdStop_Action()
{
    // Stop asks the results thread to end, which interrupts its statement;
    // the search's end hides the window.
    wdwMain *main = wdwMain::existing();
    if (DisplayResultsThread *drt = main ? main->DRT() : nullptr)
        drt->Terminate();
}

void wdwLoading::centre()
{
    // Centred on the screen that holds the main window.
    QWidget *anchor = parentWidget() ? parentWidget() : wdwMain::existing();
    QScreen *screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect avail = screen->availableGeometry();
        move(avail.center() - QPoint(width() / 2, height() / 2));
    }
}

void wdwLoading::showEvent(QShowEvent *e)
{
    centre();
    QDialog::showEvent(e);
}

void wdwLoading::closeEvent(QCloseEvent *e)
{
    // The user cannot close it; quitting the program (which closes every
    // window) must not be held up by it.
    if (e->spontaneous()) {
        e->ignore();
        return;
    }
    hideNow();
    e->accept();
}

StatusWindowHider::~StatusWindowHider()
{
    if (m_window)
        m_window->hide();
}
