/*
 * Defines the category object the header declares; logging rules filter it under the name
 * TevraEnergy.
 */
#include "tevraenergylogging.h"

Q_LOGGING_CATEGORY(dcTevraEnergy, "TevraEnergy")
