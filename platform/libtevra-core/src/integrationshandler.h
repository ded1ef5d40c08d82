/*
 * The server finds the invokables and signals below by name, with a QVariantMap argument. Each
 * must match a method or notification name registered in the constructor, or it is never called or
 * relayed.
 */
#ifndef TEVRACORE_INTEGRATIONSHANDLER_H
#define TEVRACORE_INTEGRATIONSHANDLER_H

#include <tevra/jsonhandler.h>
#include <tevra/paramlist.h>

class Thing;

namespace tevraserver {

class ThingManagerImplementation;

// The namespace "Integrations": adding, listing and removing things and
// executing actions on them.
class IntegrationsHandler : public JsonHandler
{
    Q_OBJECT
public:
    explicit IntegrationsHandler(ThingManagerImplementation *thingManager,
                                 QObject *parent = nullptr);

    QString name() const override;

    Q_INVOKABLE JsonReply *GetThingClasses(const QVariantMap &params);
    Q_INVOKABLE JsonReply *GetThings(const QVariantMap &params);
    Q_INVOKABLE JsonReply *AddThing(const QVariantMap &params);
    Q_INVOKABLE JsonReply *RemoveThing(const QVariantMap &params);
    Q_INVOKABLE JsonReply *ExecuteAction(const QVariantMap &params);

signals:
    // Emitted with the already packed notification params; the server connects them as
    // "ThingAdded(QVariantMap)" and "ThingRemoved(QVariantMap)".
    void ThingAdded(const QVariantMap &params);
    void ThingRemoved(const QVariantMap &params);

private:
    // Static: these conversions use no handler state.
    static QVariantMap packThing(const Thing *thing);
    static QVariantList packParams(const ParamList &params);
    static ParamList unpackParams(const QVariant &params);
    static QVariantMap thingErrorReply(int thingError);

    ThingManagerImplementation *m_thingManager;
};

} // namespace tevraserver

#endif // TEVRACORE_INTEGRATIONSHANDLER_H
