#ifndef ENERGYEXPERIENCELOGGING_H
#define ENERGYEXPERIENCELOGGING_H

#include <QLoggingCategory>

// The category of the mock energy experience, its energy manager and logger.
Q_DECLARE_LOGGING_CATEGORY(dcEnergyExperience)

#endif // ENERGYEXPERIENCELOGGING_H
