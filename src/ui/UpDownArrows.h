#pragma once
#include <QWidget>

class QTimer;

// A pair of small stepping arrows, one above the other. Pressing the upper
// half raises up(), the lower half down(); holding the button repeats. The
// control never takes the keyboard focus, so the field beside it keeps it.
class UpDownArrows : public QWidget {
    Q_OBJECT
public:
    explicit UpDownArrows(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(13, 22); }

signals:
    void up();
    void down();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    enum class Part { None, Up, Down };
    void step();
    Part m_pressed = Part::None;
    QTimer *m_repeat;
};
