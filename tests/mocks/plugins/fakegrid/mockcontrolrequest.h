#ifndef MOCKCONTROLREQUEST_H
#define MOCKCONTROLREQUEST_H

#include <QString>
#include <QUrlQuery>

// The request line of a mock control request, taken from the request head.
class MockControlRequest
{
public:
    explicit MockControlRequest(const QByteArray &head);

    QString method() const { return m_method; }
    QString target() const { return m_target; }
    QString version() const { return m_version; }
    bool hasHttpVersion() const;

    // The target's path with every percent-escape resolved, and its query.
    QString path() const;
    QUrlQuery query() const;

private:
    QString m_method;
    QString m_target;
    QString m_version;
    QUrl m_url;
};

#endif // MOCKCONTROLREQUEST_H
