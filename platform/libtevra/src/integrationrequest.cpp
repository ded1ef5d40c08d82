#include "tevra/integrationrequest.h"
#include "tevra/loggingcategories.h"

#include <QPointer>
#include <QTimerEvent>

IntegrationRequest::IntegrationRequest(QObject *parent, int timeoutMs)
    : QObject(parent)
{
    if (timeoutMs > 0)
        startTimeout(timeoutMs);
}

void IntegrationRequest::startTimeout(int timeoutMs)
{
    if (!m_finished && timeoutMs > 0)
        m_timeout.start(timeoutMs, this);
}

bool IntegrationRequest::isFinished() const
{
    return m_finished;
}

Thing::ThingError IntegrationRequest::status() const
{
    return m_status;
}

QString IntegrationRequest::displayMessage() const
{
    return m_displayMessage;
}

void IntegrationRequest::finish(Thing::ThingError status, const QString &displayMessage)
{
    if (m_finished) {
        qCWarning(dcPlatform) << metaObject()->className() << "finished twice; ignoring" << status;
        return;
    }
    m_finished = true;
    m_status = status;
    m_displayMessage = displayMessage;
    m_timeout.stop();
    // Queued so that whoever receives the request from the call that created
    // it can still connect to finished() after that call returned.
    QMetaObject::invokeMethod(this, &IntegrationRequest::deliverFinished, Qt::QueuedConnection);
}

void IntegrationRequest::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timeout.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_timeout.stop();
    qCWarning(dcPlatform) << metaObject()->className() << "timed out";
    emit aborted();
    finish(Thing::ThingErrorTimeout);
}

void IntegrationRequest::deliverFinished()
{
    // A receiver may delete the request (or its parent) itself.
    QPointer<IntegrationRequest> self(this);
    emit finished();
    if (self)
        deleteLater();
}
