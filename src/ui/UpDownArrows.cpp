/*
 * Draws two stacked arrow halves and turns left-button presses into up() or down() signals. A
 * press picks the half, emits once at once and starts the repeat timer; each timeout emits again.
 * Release, or the control being disabled, stops the timer and clears the pressed half, which
 * paintEvent shades.
 */
#include "UpDownArrows.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QTimer>

namespace {
// The first repeat waits 400 ms; later ones follow every 80 ms.
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 80;
} // namespace

UpDownArrows::UpDownArrows(QWidget *parent) : QWidget(parent), m_repeat(new QTimer(this))
{
    setFocusPolicy(Qt::NoFocus);
    connect(m_repeat, &QTimer::timeout, this, [this] {
        // The first timeout shortens the interval, so a held press steps at 0, 400, 480, 560 ms
        // and so on.
        m_repeat->setInterval(kRepeatMs);
        step();
    });
}

void UpDownArrows::step()
{
    if (m_pressed == Part::Up)
        emit up();
    else if (m_pressed == Part::Down)
        emit down();
}

void UpDownArrows::mousePressEvent(QMouseEvent *e)
{
    // Other buttons, and presses while disabled, go to the base class without stepping.
    if (e->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(e);
        return;
    }
    // The split is at half the height: for a height of 22, y 10.5 is Up and y 11 is Down.
    m_pressed = e->position().y() < height() / 2.0 ? Part::Up : Part::Down;
    update();
    step();
    m_repeat->start(kFirstRepeatMs);
}

void UpDownArrows::mouseReleaseEvent(QMouseEvent *e)
{
    Q_UNUSED(e);
    m_repeat->stop();
    m_pressed = Part::None;
    update();
}

void UpDownArrows::changeEvent(QEvent *e)
{
    // Without this, a control disabled while held would keep emitting from its timer.
    if (e->type() == QEvent::EnabledChange && !isEnabled()) {
        m_repeat->stop();
        m_pressed = Part::None;
    }
    QWidget::changeEvent(e);
}

void UpDownArrows::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    // The half-pixel inset puts the 1-pixel antialiased outline on pixel centres.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal mid = r.center().y();
    const QRectF upper(r.left(), r.top(), r.width(), mid - r.top());
    const QRectF lower(r.left(), mid, r.width(), r.bottom() - mid);

    p.setPen(pal.color(QPalette::Mid));
    p.setBrush(pal.color(QPalette::Button));
    p.drawRoundedRect(r, 3, 3);
    if (m_pressed != Part::None) {
        p.save();
        // Clipping the filled rounded rectangle darkens only the pressed half and keeps its
        // corners round.
        p.setClipRect(m_pressed == Part::Up ? upper : lower);
        p.setBrush(pal.color(QPalette::Dark));
        p.drawRoundedRect(r, 3, 3);
        p.restore();
    }
    p.drawLine(QPointF(r.left(), mid), QPointF(r.right(), mid));

    const QColor arrow = isEnabled() ? pal.color(QPalette::ButtonText)
                                     : pal.color(QPalette::Disabled, QPalette::ButtonText);
    p.setPen(Qt::NoPen);
    p.setBrush(arrow);
    // With the 13-pixel hint, r is 12 wide, so w is min(8, 7) = 7 and h is 3.5.
    const qreal w = qMin<qreal>(r.width() - 4, 7);
    const qreal h = w / 2;
    auto triangle = [&](const QRectF &area, bool pointingUp) {
        const QPointF c = area.center();
        QPainterPath path;
        if (pointingUp) {
            path.moveTo(c.x() - w / 2, c.y() + h / 2);
            path.lineTo(c.x() + w / 2, c.y() + h / 2);
            path.lineTo(c.x(), c.y() - h / 2);
        } else {
            path.moveTo(c.x() - w / 2, c.y() - h / 2);
            path.lineTo(c.x() + w / 2, c.y() - h / 2);
            path.lineTo(c.x(), c.y() + h / 2);
        }
        path.closeSubpath();
        p.drawPath(path);
    };
    triangle(upper, true);
    triangle(lower, false);
}
