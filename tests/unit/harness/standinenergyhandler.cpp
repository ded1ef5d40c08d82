/*
 * Gives the JSON handler the namespace name "TevraEnergy" and nothing more.
 */
#include "standinenergyhandler.h"

StandInEnergyHandler::StandInEnergyHandler(QObject *parent)
    : JsonHandler(parent)
{ }

QString StandInEnergyHandler::name() const
{
    return QStringLiteral("TevraEnergy");
}
