#ifndef CHARGINGCONFIGURATIONCHECK_H
#define CHARGINGCONFIGURATIONCHECK_H

#include "chargingconfiguration.h"

#include <QStringList>

// The values a charging configuration may hold for any charger, one field at
// a time. "SetChargingConfiguration" refuses a configuration with a value
// outside them; a value read from "energy.conf" outside them is not used.
class ChargingConfigurationCheck
{
public:
    // The settings keys of the refused fields (each the name of the
    // configuration's property), in the order they are checked.
    static QStringList refusedFields(const ChargingConfiguration &configuration);

    // True when no field is refused; otherwise logs why the first one is.
    static bool acceptsValues(const ChargingConfiguration &configuration);

    // Whether a mode number names one of the charging modes.
    static bool isChargingMode(int mode);

    // A DC charger's discharge floor lies below its target; otherwise there
    // is no state of charge between which it may discharge and charge.
    static bool isSocRange(const ChargingConfiguration &configuration);
    // As isSocRange(); logs why when it does not hold.
    static bool acceptsSocRange(const ChargingConfiguration &configuration);
};

#endif // CHARGINGCONFIGURATIONCHECK_H
