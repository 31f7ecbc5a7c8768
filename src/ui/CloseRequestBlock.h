#pragma once
#include <QAbstractNativeEventFilter>

// While it is on, the window manager's requests to close the program's
// windows (their close boxes) are dropped, as a modal window drops them.
// Under X11, where they come as such; the program's own closing of a
// window, when it quits, goes through all the same.
class CloseRequestBlock : public QAbstractNativeEventFilter {
public:
    void setOn(bool on);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    bool m_on = false;
    quint32 m_protocols = 0;
    quint32 m_deleteWindow = 0;
};
