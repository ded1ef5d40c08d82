/*
 * Holds the current value of one state type on one thing, together with optional bounds and a list
 * of possible values. All of them are stored as given, without checks.
 */
#include "tevra/state.h"

State::State(const StateTypeId &stateTypeId, const ThingId &thingId)
    : m_stateTypeId(stateTypeId)
    , m_thingId(thingId)
{ }

StateTypeId State::stateTypeId() const
{
    return m_stateTypeId;
}

ThingId State::thingId() const
{
    return m_thingId;
}

QVariant State::value() const
{
    return m_value;
}

void State::setValue(const QVariant &value)
{
    m_value = value;
}

QVariant State::minValue() const
{
    return m_minValue;
}

void State::setMinValue(const QVariant &minValue)
{
    m_minValue = minValue;
}

QVariant State::maxValue() const
{
    return m_maxValue;
}

void State::setMaxValue(const QVariant &maxValue)
{
    m_maxValue = maxValue;
}

QVariantList State::possibleValues() const
{
    return m_possibleValues;
}

void State::setPossibleValues(const QVariantList &possibleValues)
{
    m_possibleValues = possibleValues;
}

// Validity rests only on the state type id. A default State, such as the one States::findById()
// returns when nothing matches, has a null id and is therefore invalid.
bool State::isValid() const
{
    return !m_stateTypeId.isNull();
}
