#include "PendingReply.h"

QNetworkReply *PendingReply::take()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (reply)
        reply->deleteLater();
    return reply;
}

void PendingReply::drop(QObject *receiver)
{
    if (QNetworkReply *reply = take()) {
        // Cut off first: aborting finishes the reply at once.
        QObject::disconnect(reply, nullptr, receiver, nullptr);
        reply->abort();
    }
}
