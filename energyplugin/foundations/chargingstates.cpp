/*
 * Gives the charging state list variant-based element access by index and by appending, using the
 * shared gadget list helpers.
 */
#include "chargingstates.h"
#include "gadgetlist.h"

ChargingStates::ChargingStates(const QList<ChargingState> &other)
    : QList<ChargingState>(other)
{ }

QVariant ChargingStates::get(int index) const
{
    return gadgetListGet(*this, index);
}

void ChargingStates::put(const QVariant &variant)
{
    gadgetListPut(*this, variant);
}
