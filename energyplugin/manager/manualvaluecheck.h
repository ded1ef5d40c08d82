#ifndef MANUALVALUECHECK_H
#define MANUALVALUECHECK_H

#include "declaredrange.h"

#include <QtGlobal>

class Thing;

// The manual values a charger in normal mode takes from its user: a user's
// action is remembered only with them, and a value read back from
// "energy.conf" outside them is not used. A charger charges with the phase
// count 1 or 3, and a maximum charging current and a power within the ranges
// that its class declares for them: the ranges in which the platform takes a
// user's action. The limits a charger reports change while it runs (a DC
// charger reports a default maximum until it is read at start), so they
// bound only what is sent to it, not what is remembered.
class ManualValueCheck
{
public:
    explicit ManualValueCheck(const Thing *charger);

    bool acceptsCurrent(double ampere) const;
    bool acceptsPhaseCount(uint phaseCount) const;
    bool acceptsPower(double watt) const;

private:
    DeclaredRange declaredRange(const char *stateName) const;

    const Thing *m_charger = nullptr;
};

#endif // MANUALVALUECHECK_H
