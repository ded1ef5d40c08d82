#ifndef TESTHANDLER_H
#define TESTHANDLER_H

#include <tevra/jsonhandler.h>

// The namespace "PlatformTest": methods whose params exercise the server's
// validation; each replies its params unchanged.
class TestHandler : public JsonHandler
{
    Q_OBJECT
public:
    explicit TestHandler(QObject *parent = nullptr);

    QString name() const override;

    Q_INVOKABLE JsonReply *Configure(const QVariantMap &params);
    Q_INVOKABLE JsonReply *Broken(const QVariantMap &params);
};

#endif // TESTHANDLER_H
