/*
 * Holds one JSON-RPC reply: the handler and method it belongs to, its data, whether it is sync or
 * async, and a finished flag that finish() sets once and announces with the finished() signal.
 */
#include "tevra/jsonreply.h"

// A sync reply counts as finished from the start, so finish() on it returns without emitting
// finished().
JsonReply::JsonReply(Type type, JsonHandler *handler, const QString &method,
                     const QVariantMap &data)
    : m_type(type)
    , m_handler(handler)
    , m_method(method)
    , m_data(data)
    , m_finished(type == TypeSync)
{ }

JsonReply::Type JsonReply::type() const
{
    return m_type;
}

bool JsonReply::isAsync() const
{
    return m_type == TypeAsync;
}

JsonHandler *JsonReply::handler() const
{
    return m_handler;
}

QString JsonReply::method() const
{
    return m_method;
}

QVariantMap JsonReply::data() const
{
    return m_data;
}

void JsonReply::setData(const QVariantMap &data)
{
    m_data = data;
}

bool JsonReply::isFinished() const
{
    return m_finished;
}

void JsonReply::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    emit finished();
}
