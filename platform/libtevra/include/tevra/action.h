#ifndef TEVRA_ACTION_H
#define TEVRA_ACTION_H

#include "paramlist.h"
#include "typeduuid.h"

#include <QObject>

// A request to do something with a thing.
class Action
{
    Q_GADGET
public:
    // Who caused the action: TriggeredByUser (0) for a user's request
    // ("Integrations.ExecuteAction"), TriggeredByRule (1) for anything else.
    enum TriggeredBy {
        TriggeredByUser = 0,
        TriggeredByRule = 1,
    };
    Q_ENUM(TriggeredBy)

    explicit Action(const ActionTypeId &actionTypeId = ActionTypeId(),
                    const ThingId &thingId = ThingId(), TriggeredBy triggeredBy = TriggeredByUser);

    ActionTypeId actionTypeId() const;
    ThingId thingId() const;
    TriggeredBy triggeredBy() const;

    ParamList params() const;
    void setParams(const ParamList &params);
    // Invalid when the action has no such param.
    QVariant paramValue(const ParamTypeId &paramTypeId) const;

private:
    ActionTypeId m_actionTypeId;
    ThingId m_thingId;
    TriggeredBy m_triggeredBy = TriggeredByUser;
    ParamList m_params;
};
Q_DECLARE_METATYPE(Action)

QDebug operator<<(QDebug debug, const Action &action);

#endif // TEVRA_ACTION_H
