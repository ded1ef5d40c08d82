/*
 * Only constructs the manager as a QObject under the given parent.
 */
#include "tevraenergy/energymanager.h"

EnergyManager::EnergyManager(QObject *parent)
    : QObject(parent)
{ }
