/*
 * Sets TZ and calls tzset(); restore(), which the destructor also runs, puts back the TZ value, or
 * its absence, seen at construction.
 */
#include "testzone.h"

#include <QtGlobal>

#include <ctime>

TestZone::TestZone()
    : m_wasSet(qEnvironmentVariableIsSet("TZ"))
    , m_zone(qgetenv("TZ"))
{ }

TestZone::~TestZone()
{
    restore();
}

void TestZone::use(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

void TestZone::restore() const
{
    if (m_wasSet)
        qputenv("TZ", m_zone);
    else
        qunsetenv("TZ");
    tzset();
}
