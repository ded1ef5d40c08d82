/*
 * Defines the library's logging categories and keeps their names in one list that
 * tevraLoggingCategories() hands out by reference.
 */
#include "tevra/loggingcategories.h"

Q_LOGGING_CATEGORY(dcApplication, "Application")
Q_LOGGING_CATEGORY(dcTests, "Tests")
Q_LOGGING_CATEGORY(dcExperiences, "Experiences")
Q_LOGGING_CATEGORY(dcThingManager, "ThingManager")
Q_LOGGING_CATEGORY(dcJsonRpc, "JsonRpc")
Q_LOGGING_CATEGORY(dcDBus, "DBus")
Q_LOGGING_CATEGORY(dcLogEngine, "LogEngine")
Q_LOGGING_CATEGORY(dcPlatform, "Platform")

QStringList &tevraLoggingCategories()
{
    // Built on the first call; callers share this single list and may change it. Its names repeat
    // the category strings above by hand, so a new category needs an entry in both places.
    static QStringList categories = {
        QStringLiteral("Application"),  QStringLiteral("Tests"),    QStringLiteral("Experiences"),
        QStringLiteral("ThingManager"), QStringLiteral("JsonRpc"),  QStringLiteral("DBus"),
        QStringLiteral("LogEngine"),    QStringLiteral("Platform"),
    };
    return categories;
}
