#ifndef COMPOSITIONTESTBASE_H
#define COMPOSITIONTESTBASE_H

#include <tevratests/tevratestbase.h>

#include <QVariantList>
#include <QVariantMap>

// What both composition tests ask of their core.
class CompositionTestBase : public tevraserver::TevraTestBase
{
    Q_OBJECT

protected:
    // The "params" map of the reply to one request.
    QVariantMap replyParams(const QString &method, const QVariantMap &params = QVariantMap());
    // The "experiences" that "JSONRPC.Hello" lists, each a map of name and version.
    QVariantList helloExperiences();
};

#endif // COMPOSITIONTESTBASE_H
