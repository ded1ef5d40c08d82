/*
 * Keeps charging configurations as a plain list that meta-object callers can reach by index
 * through the shared gadget-list helpers.
 */
#include "chargingconfigurations.h"
#include "gadgetlist.h"

ChargingConfigurations::ChargingConfigurations(const QList<ChargingConfiguration> &other)
    : QList<ChargingConfiguration>(other)
{ }

QVariant ChargingConfigurations::get(int index) const
{
    return gadgetListGet(*this, index);
}

void ChargingConfigurations::put(const QVariant &variant)
{
    gadgetListPut(*this, variant);
}
