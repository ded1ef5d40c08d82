/*
 * Accessors for the parts of a StateType beyond the common value declaration: possible values,
 * step size, writability, the action display name and whether the value is cached.
 */
#include "tevra/statetype.h"

QVariantList StateType::possibleValues() const
{
    return m_possibleValues;
}

void StateType::setPossibleValues(const QVariantList &possibleValues)
{
    m_possibleValues = possibleValues;
}

double StateType::stepSize() const
{
    return m_stepSize;
}

void StateType::setStepSize(double stepSize)
{
    m_stepSize = stepSize;
}

// When this is true, PluginMetadata adds a generated setter action for the state to its thing
// class.
bool StateType::writable() const
{
    return m_writable;
}

void StateType::setWritable(bool writable)
{
    m_writable = writable;
}

QString StateType::displayNameAction() const
{
    return m_displayNameAction;
}

void StateType::setDisplayNameAction(const QString &displayNameAction)
{
    m_displayNameAction = displayNameAction;
}

bool StateType::cached() const
{
    return m_cached;
}

void StateType::setCached(bool cached)
{
    m_cached = cached;
}
