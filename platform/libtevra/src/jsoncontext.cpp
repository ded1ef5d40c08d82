/*
 * Holds the client id and the locale of a JSON-RPC call as a plain value.
 */
#include "tevra/jsoncontext.h"

JsonContext::JsonContext(const QUuid &clientId, const QLocale &locale)
    : m_clientId(clientId)
    , m_locale(locale)
{ }

QUuid JsonContext::clientId() const
{
    return m_clientId;
}

QLocale JsonContext::locale() const
{
    return m_locale;
}
