/*
 * Runs one HTTP exchange by hand: the constructor formats the complete request text, start sends
 * it through a ControlSocket once the event loop runs, and each received chunk, and the end of the
 * connection, calls tryToComplete. That parses the head once, waits for the body, and hands over
 * to finish, which closes the socket, turns error statuses into errors and emits the reply's
 * signals. readData then serves the stored body from m_readPosition.
 */
#include "mockcontrolreply.h"

#include "controlsocket.h"

#include <QHostInfo>

#include <cstring>

namespace {

// The host as an address: taken literally where it is one, else looked up.
QHostAddress hostAddress(const QString &host)
{
    // A string that is no address yields a null QHostAddress, so the name is looked up; the lookup
    // blocks, and a name with no addresses returns a null address.
    const QHostAddress literal(host);
    if (!literal.isNull())
        return literal;
    const QList<QHostAddress> found = QHostInfo::fromName(host).addresses();
    return found.isEmpty() ? QHostAddress() : found.first();
}

} // namespace

MockControlReply::MockControlReply(QNetworkAccessManager::Operation operation,
                                   const QNetworkRequest &request, const QByteArray &body,
                                   QObject *parent)
    : QNetworkReply(parent)
    , m_socket(new ControlSocket(this))
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    // Unbuffered leaves no buffer in QIODevice, so reads go straight to readData.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);

    QByteArray target = request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority
                                                | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    const bool post = operation == QNetworkAccessManager::PostOperation;
    // The whole head goes out in one write: the server answers the first piece it reads.
    m_requestBytes = (post ? "POST " : "GET ") + target + " HTTP/1.1\r\nHost: "
        + request.url().host().toUtf8() + ':' + QByteArray::number(request.url().port(80)) + "\r\n";
    for (const QByteArray &name : request.rawHeaderList())
        m_requestBytes += name + ": " + request.rawHeader(name) + "\r\n";
    // An explicit Content-Length from the caller is kept as it is; a GET is sent without one.
    if (post && !request.hasRawHeader("Content-Length"))
        m_requestBytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Asking for close makes the server end the connection, which the ended handler treats as
    // completion.
    m_requestBytes += "Connection: close\r\n\r\n" + body;

    connect(m_socket, &ControlSocket::received, this, [this](const QByteArray &bytes) {
        m_received += bytes;
        tryToComplete(false);
    });
    // The server ending the connection is the normal end of a reply.
    connect(m_socket, &ControlSocket::ended, this, [this]() { tryToComplete(true); });
    connect(m_socket, &ControlSocket::failed, this, &MockControlReply::finishWithError);
    // Callers connect to the reply's signals after it has been returned to them.
    QMetaObject::invokeMethod(this, &MockControlReply::start, Qt::QueuedConnection);
}

void MockControlReply::abort()
{
    if (isFinished())
        return;
    // The finished guard keeps a second abort, or one after completion, from emitting finished()
    // again.
    finishWithError(OperationCanceledError, tr("Operation canceled"));
}

qint64 MockControlReply::bytesAvailable() const
{
    // Before finish m_body is empty, so nothing from the exchange is available until then.
    return m_body.size() - m_readPosition + QNetworkReply::bytesAvailable();
}

qint64 MockControlReply::readData(char *data, qint64 maxSize)
{
    const qint64 count = qMin(maxSize, m_body.size() - m_readPosition);
    if (count <= 0)
        return isFinished() ? -1 : 0;
    std::memcpy(data, m_body.constData() + m_readPosition, static_cast<size_t>(count));
    m_readPosition += count;
    return count;
}

void MockControlReply::start()
{
    // The queued start can run after an abort has already finished the reply.
    if (isFinished())
        return;
    const QHostAddress address = hostAddress(url().host());
    if (address.isNull()) {
        finishWithError(HostNotFoundError, tr("Host not found"));
        return;
    }
    m_socket->send(address, static_cast<quint16>(url().port(80)), m_requestBytes);
}

void MockControlReply::tryToComplete(bool connectionEnded)
{
    if (isFinished())
        return;

    // Until the blank line arrives the head is incomplete, and a closed connection then is an
    // error.
    const int headEnd = m_received.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (connectionEnded)
            finishWithError(RemoteHostClosedError,
                            tr("The connection to %1 ended before the reply head was complete")
                                .arg(url().toString()));
        return;
    }
    // A set status code marks the head as parsed, so later chunks do not parse it again.
    if (!attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
        && !parseHead(m_received.left(headEnd))) {
        finishWithError(ProtocolFailure,
                        tr("The reply from %1 has no valid status line").arg(url().toString()));
        return;
    }

    QByteArray body = m_received.mid(headEnd + 4);
    const QVariant contentLength = header(QNetworkRequest::ContentLengthHeader);
    if (contentLength.isValid()) {
        // With Content-Length 5, three body bytes wait for more; seven are cut to five.
        const int length = contentLength.toInt();
        if (body.size() < length) {
            if (connectionEnded)
                finishWithError(RemoteHostClosedError,
                                tr("The connection to %1 ended before the reply body was complete")
                                    .arg(url().toString()));
            return;
        }
        body.truncate(length);
    } else if (!connectionEnded) {
        // Without a length the body ends with the connection.
        return;
    }
    m_body = body;
    finish();
}

bool MockControlReply::parseHead(const QByteArray &head)
{
    // Trimming removes the '\r' of each line, e.g. "HTTP/1.1 404 Not Found" gives 404 and "Not
    // Found"; a missing code fails toInt and rejects the head.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    bool numeric = false;
    const int statusCode = status.value(1).toInt(&numeric);
    if (!status.first().startsWith("HTTP/") || !numeric)
        return false;

    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, statusCode);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, status.mid(2).join(' ').trimmed());
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        // Lines without a colon, or starting with one, are skipped.
        if (colon > 0)
            setRawHeader(lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed());
    }
    return true;
}

void MockControlReply::finishWithError(NetworkError code, const QString &message)
{
    setError(code, message);
    finish();
}

void MockControlReply::finish()
{
    m_socket->close();

    const int statusCode = attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only when nothing failed before: 404 becomes UnknownContentError and 503 UnknownServerError,
    // with the reason phrase as message; a missing status reads as 0 and stays NoError.
    if (error() == NoError && statusCode >= 400)
        setError(statusCode >= 500 ? UnknownServerError : UnknownContentError,
                 attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());

    // Marked finished before any signal, so handlers running later return at their isFinished
    // checks.
    setFinished(true);
    emit metaDataChanged();
    if (error() != NoError)
        emit errorOccurred(error());
    if (!m_body.isEmpty())
        emit readyRead();
    emit finished();
}
