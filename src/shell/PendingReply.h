#pragma once
#include <QNetworkReply>
#include <QPointer>

// The one network request an object has running. Taking it hands over the
// finished reply, which goes once control is back in the event loop;
// dropping it aborts it so that no handler of the receiver runs for it.
class PendingReply {
public:
    void set(QNetworkReply *reply) { m_reply = reply; }
    QNetworkReply *get() const { return m_reply; }
    bool isPending() const { return !m_reply.isNull(); }
    // The reply, no longer pending; nullptr when there was none.
    QNetworkReply *take();
    void drop(QObject *receiver);

private:
    QPointer<QNetworkReply> m_reply;
};
