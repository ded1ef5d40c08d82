#ifndef APPLIANCECATALOGUE_H
#define APPLIANCECATALOGUE_H

#include "appliance.h"

// The appliances of a typical family home, with the hours at which they
// usually run.
QVector<Appliance> familyHomeAppliances();

#endif // APPLIANCECATALOGUE_H
