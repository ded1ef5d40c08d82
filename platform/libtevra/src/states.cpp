/*
 * A QList of State with a linear lookup by state type id.
 */
#include "tevra/states.h"

States::States(const QList<State> &other)
    : QList<State>(other)
{ }

// Returns the first match; when nothing matches, the default State it returns is invalid.
State States::findById(const StateTypeId &stateTypeId) const
{
    for (const State &state : *this) {
        if (state.stateTypeId() == stateTypeId)
            return state;
    }
    return State();
}
