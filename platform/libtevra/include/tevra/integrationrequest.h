#ifndef TEVRA_INTEGRATIONREQUEST_H
#define TEVRA_INTEGRATIONREQUEST_H

#include "thing.h"

#include <QBasicTimer>
#include <QObject>
#include <QString>

// A request that the core hands to an integration plug-in and that the
// plug-in answers exactly once with finish().
//
// finish() stores the result at once (status() reads it right after) and emits
// finished() queued, from the event loop, so a connection made after the call
// that created the request still sees it. Right after finished() has been
// delivered the request deletes itself (deleteLater): keep no pointer past it.
//
// A request not finished within its time-out finishes with
// Thing::ThingErrorTimeout; aborted() is emitted first so that the plug-in can
// drop its pointer. A second finish() is ignored with a warning.
class IntegrationRequest : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultTimeoutMs = 30000;

    // timeoutMs <= 0: no time-out.
    explicit IntegrationRequest(QObject *parent = nullptr, int timeoutMs = defaultTimeoutMs);

    bool isFinished() const;
    // Thing::ThingErrorNoError until finished.
    Thing::ThingError status() const;
    QString displayMessage() const;

    void finish(Thing::ThingError status, const QString &displayMessage = QString());
    // Arms the time-out from now, for a request created without one: the core
    // arms an action's only once the plug-in has returned without finishing it,
    // so that the many actions answered at once never start a timer.
    void startTimeout(int timeoutMs);

signals:
    void finished();
    void aborted();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void deliverFinished();

    // A basic timer rather than a QTimer child: most requests finish at once,
    // and one is created for every action.
    QBasicTimer m_timeout;
    bool m_finished = false;
    Thing::ThingError m_status = Thing::ThingErrorNoError;
    QString m_displayMessage;
};

#endif // TEVRA_INTEGRATIONREQUEST_H
