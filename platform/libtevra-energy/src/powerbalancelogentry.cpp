/*
 * Implements the value type. The constructor copies each argument into its own field, and each
 * getter returns its field unchanged, so an entry reads back exactly what it was built with.
 */
#include "tevraenergy/powerbalancelogentry.h"

// Values are stored as given, with no unit conversion or range check. The header gives power in W
// and totals in kWh, so callers must pass them in those units.
PowerBalanceLogEntry::PowerBalanceLogEntry(const QDateTime &timestamp, double consumption,
                                           double production, double acquisition, double storage,
                                           double totalConsumption, double totalProduction,
                                           double totalAcquisition, double totalReturn)
    : m_timestamp(timestamp)
    , m_consumption(consumption)
    , m_production(production)
    , m_acquisition(acquisition)
    , m_storage(storage)
    , m_totalConsumption(totalConsumption)
    , m_totalProduction(totalProduction)
    , m_totalAcquisition(totalAcquisition)
    , m_totalReturn(totalReturn)
{ }

QDateTime PowerBalanceLogEntry::timestamp() const
{
    return m_timestamp;
}

double PowerBalanceLogEntry::consumption() const
{
    return m_consumption;
}

double PowerBalanceLogEntry::production() const
{
    return m_production;
}

double PowerBalanceLogEntry::acquisition() const
{
    return m_acquisition;
}

double PowerBalanceLogEntry::storage() const
{
    return m_storage;
}

double PowerBalanceLogEntry::totalConsumption() const
{
    return m_totalConsumption;
}

double PowerBalanceLogEntry::totalProduction() const
{
    return m_totalProduction;
}

double PowerBalanceLogEntry::totalAcquisition() const
{
    return m_totalAcquisition;
}

double PowerBalanceLogEntry::totalReturn() const
{
    return m_totalReturn;
}
