/*
 * Implements ActionType, the declaration of an action: an id, a name, a display name and the types
 * of its params.
 */
#include "tevra/actiontype.h"

ActionType::ActionType(const ActionTypeId &id, const QString &name)
    : m_id(id)
    , m_name(name)
{ }

ActionTypeId ActionType::id() const
{
    return m_id;
}

QString ActionType::name() const
{
    return m_name;
}

QString ActionType::displayName() const
{
    return m_displayName;
}

void ActionType::setDisplayName(const QString &displayName)
{
    m_displayName = displayName;
}

ParamTypes ActionType::paramTypes() const
{
    return m_paramTypes;
}

void ActionType::setParamTypes(const ParamTypes &paramTypes)
{
    m_paramTypes = paramTypes;
}

// Only the id and the name count; an action type with no display name or params is still valid.
bool ActionType::isValid() const
{
    return !m_id.isNull() && !m_name.isEmpty();
}
