/*
 * Implements Action, a value naming an action type, the thing to run it on, what triggered it and
 * the params it carries.
 */
#include "tevra/action.h"

Action::Action(const ActionTypeId &actionTypeId, const ThingId &thingId, TriggeredBy triggeredBy)
    : m_actionTypeId(actionTypeId)
    , m_thingId(thingId)
    , m_triggeredBy(triggeredBy)
{ }

ActionTypeId Action::actionTypeId() const
{
    return m_actionTypeId;
}

ThingId Action::thingId() const
{
    return m_thingId;
}

Action::TriggeredBy Action::triggeredBy() const
{
    return m_triggeredBy;
}

ParamList Action::params() const
{
    return m_params;
}

void Action::setParams(const ParamList &params)
{
    m_params = params;
}

QVariant Action::paramValue(const ParamTypeId &paramTypeId) const
{
    return m_params.paramValue(paramTypeId);
}

// QDebugStateSaver undoes nospace() when the function returns, so printing Action({id} on {id},
// trigger, params) leaves the caller's debug stream spacing as it was.
QDebug operator<<(QDebug debug, const Action &action)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Action(" << action.actionTypeId().toString() << " on "
                    << action.thingId().toString() << ", " << action.triggeredBy() << ", "
                    << action.params() << ')';
    return debug;
}
