#ifndef TEVRA_LOGGINGCATEGORIES_H
#define TEVRA_LOGGINGCATEGORIES_H

#include <QLoggingCategory>
#include <QStringList>

// The names of every logging category in the process. Starts with the
// platform's own; components append theirs (unless already present) when they
// create their category.
QStringList &tevraLoggingCategories();

// The platform's categories.
Q_DECLARE_LOGGING_CATEGORY(dcApplication) // "Application"
Q_DECLARE_LOGGING_CATEGORY(dcTests) // "Tests": the test base and the verification programs
Q_DECLARE_LOGGING_CATEGORY(dcExperiences) // "Experiences"
Q_DECLARE_LOGGING_CATEGORY(dcThingManager) // "ThingManager"
Q_DECLARE_LOGGING_CATEGORY(dcJsonRpc) // "JsonRpc"
Q_DECLARE_LOGGING_CATEGORY(dcDBus) // "DBus"
Q_DECLARE_LOGGING_CATEGORY(dcLogEngine) // "LogEngine"
Q_DECLARE_LOGGING_CATEGORY(dcPlatform) // "Platform": the thing model and plug-in metadata

#endif // TEVRA_LOGGINGCATEGORIES_H
