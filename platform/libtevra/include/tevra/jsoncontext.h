#ifndef TEVRA_JSONCONTEXT_H
#define TEVRA_JSONCONTEXT_H

#include <QLocale>
#include <QMetaType>
#include <QUuid>

// Who calls a JSON-RPC method. Passed as the second argument to methods
// declared as  Q_INVOKABLE JsonReply *Name(const QVariantMap &params, const JsonContext &context).
class JsonContext
{
public:
    JsonContext() = default;
    JsonContext(const QUuid &clientId, const QLocale &locale);

    QUuid clientId() const;
    // The calling client's locale (from its "JSONRPC.Hello"; the core's default otherwise).
    QLocale locale() const;

private:
    QUuid m_clientId;
    QLocale m_locale;
};
Q_DECLARE_METATYPE(JsonContext)

#endif // TEVRA_JSONCONTEXT_H
