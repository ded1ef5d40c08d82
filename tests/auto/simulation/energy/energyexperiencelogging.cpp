#include "energyexperiencelogging.h"

#include <tevra/loggingcategories.h>

Q_LOGGING_CATEGORY(dcEnergyExperience, "EnergyExperience")

namespace {

// Lists the category among the platform's when the program starts.
void registerEnergyExperienceCategory()
{
    const QString name = QStringLiteral("EnergyExperience");
    if (!tevraLoggingCategories().contains(name))
        tevraLoggingCategories().append(name);
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerEnergyExperienceCategory)
