#include "mockcontrolrequest.h"

#include <QRegularExpression>

MockControlRequest::MockControlRequest(const QByteArray &head)
{
    QByteArray text = head;
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);

    const QString requestLine = QString::fromUtf8(text).section(QStringLiteral("\r\n"), 0, 0);
    static const QRegularExpression separator(QStringLiteral("[ \r\n][ \r\n]*"));
    const QStringList tokens = requestLine.split(separator);

    // A line with fewer than three tokens has no version and is refused as such.
    m_method = tokens.value(0).simplified();
    m_target = tokens.value(1).simplified();
    m_version = tokens.value(2).simplified();

    // A fixed base turns the origin-form target into a URL that QUrl can take apart;
    // a target without its leading slash changes the host and so never names a path.
    m_url = QUrl(QStringLiteral("http://fakegrid") + m_target, QUrl::TolerantMode);
}

bool MockControlRequest::hasHttpVersion() const
{
    return m_version.contains(QStringLiteral("HTTP"));
}

QString MockControlRequest::path() const
{
    return m_url.path(QUrl::FullyDecoded);
}

QUrlQuery MockControlRequest::query() const
{
    return QUrlQuery(m_url);
}
