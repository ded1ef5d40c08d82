#ifndef TEVRA_STATE_H
#define TEVRA_STATE_H

#include "typeduuid.h"

#include <QVariant>

// The current value of one state of one thing, with the thing's own bounds
// (which start as the state type's and may be changed per thing).
class State
{
public:
    State() = default;
    State(const StateTypeId &stateTypeId, const ThingId &thingId);

    StateTypeId stateTypeId() const;
    ThingId thingId() const;

    QVariant value() const;
    void setValue(const QVariant &value);

    // Invalid when there is no bound.
    QVariant minValue() const;
    void setMinValue(const QVariant &minValue);
    QVariant maxValue() const;
    void setMaxValue(const QVariant &maxValue);

    QVariantList possibleValues() const;
    void setPossibleValues(const QVariantList &possibleValues);

    bool isValid() const;

private:
    StateTypeId m_stateTypeId;
    ThingId m_thingId;
    QVariant m_value;
    QVariant m_minValue;
    QVariant m_maxValue;
    QVariantList m_possibleValues;
};
Q_DECLARE_METATYPE(State)

#endif // TEVRA_STATE_H
