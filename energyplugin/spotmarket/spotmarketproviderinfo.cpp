/*
 * Holds a price provider's id, name, country and website as constant properties, and prints them
 * for debugging.
 */
#include "spotmarketproviderinfo.h"

SpotMarketProviderInfo::SpotMarketProviderInfo(const QUuid &providerId, const QString &name,
                                               QLocale::Country country, const QUrl &website)
    : m_providerId(providerId)
    , m_name(name)
    , m_country(country)
    , m_website(website)
{ }

QUuid SpotMarketProviderInfo::providerId() const
{
    return m_providerId;
}

QString SpotMarketProviderInfo::name() const
{
    return m_name;
}

// Returned as uint, the type of the country property; callers cast it back to QLocale::Country, as
// the debug output does.
uint SpotMarketProviderInfo::country() const
{
    return m_country;
}

QUrl SpotMarketProviderInfo::website() const
{
    return m_website;
}

QDebug operator<<(QDebug debug, const SpotMarketProviderInfo &info)
{
    // Restores the stream's spacing after nospace(), so the caller's later output is unaffected.
    QDebugStateSaver saver(debug);
    debug.nospace() << "SpotMarktProviderInfo(" << info.name() << ", "
                    << static_cast<QLocale::Country>(info.country()) << ", " << info.website()
                    << ", id: " << info.providerId().toString() << ")";
    return debug;
}
