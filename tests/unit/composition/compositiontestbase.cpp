/*
 * Unwraps core replies for the composition tests: the "params" map of any reply, and the
 * experiences "JSONRPC.Hello" lists.
 */
#include "compositiontestbase.h"

QVariantMap CompositionTestBase::replyParams(const QString &method, const QVariantMap &params)
{
    return injectAndWait(method, params).toMap().value(QStringLiteral("params")).toMap();
}

QVariantList CompositionTestBase::helloExperiences()
{
    return replyParams(QStringLiteral("JSONRPC.Hello"))
        .value(QStringLiteral("experiences"))
        .toList();
}
