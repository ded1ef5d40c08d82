#include "tevraenergy/energylogs.h"

EnergyLogs::EnergyLogs(QObject *parent)
    : QObject(parent)
{ }
