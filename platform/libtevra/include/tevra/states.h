/*
 * Holds a list of State values with lookup by state type id; the converting constructor lets any
 * QList<State> be used as States.
 */
#ifndef TEVRA_STATES_H
#define TEVRA_STATES_H

#include "state.h"

#include <QList>

class States : public QList<State>
{
public:
    States() = default;
    States(const QList<State> &other);

    // An invalid State when absent.
    State findById(const StateTypeId &stateTypeId) const;
};
Q_DECLARE_METATYPE(States)

#endif // TEVRA_STATES_H
