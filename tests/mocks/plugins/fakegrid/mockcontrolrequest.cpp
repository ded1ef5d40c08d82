#include "mockcontrolrequest.h"

namespace {

bool isBlank(QChar character)
{
    return character == QLatin1Char(' ') || character == QLatin1Char('\r')
        || character == QLatin1Char('\n');
}

// The line cut at every run of spaces, carriage returns and line feeds; a run at
// either end leaves an empty token there.
QStringList blankSeparatedTokens(const QString &line)
{
    QStringList tokens;
    int tokenStart = 0;
    int i = 0;
    while (i < line.size()) {
        if (!isBlank(line.at(i))) {
            ++i;
            continue;
        }
        tokens.append(line.mid(tokenStart, i - tokenStart));
        while (i < line.size() && isBlank(line.at(i)))
            ++i;
        tokenStart = i;
    }
    tokens.append(line.mid(tokenStart));
    return tokens;
}

} // namespace

MockControlRequest::MockControlRequest(const QByteArray &head)
{
    QByteArray text = head;
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);

    const QString decoded = QString::fromUtf8(text);
    const QString requestLine = decoded.left(decoded.indexOf(QLatin1String("\r\n")));
    const QStringList tokens = blankSeparatedTokens(requestLine);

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
