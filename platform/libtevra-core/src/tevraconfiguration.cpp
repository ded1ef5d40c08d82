/*
 * Reads the server's name, uuid and language once, at construction, from the "tevrad" group of
 * tevrad.conf, and keeps them for the getters.
 */
#include "tevraconfiguration.h"

#include <tevra/loggingcategories.h>
#include <tevra/tevrasettings.h>

#include <QSettings>

namespace tevraserver {

TevraConfiguration::TevraConfiguration()
{
    QSettings settings(TevraSettings::settingsPath() + QStringLiteral("/tevrad.conf"),
                       QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("tevrad"));
    m_serverName = settings.value(QStringLiteral("name"), QStringLiteral("tevra")).toString();
    // A missing or unparsable uuid converts to a null one, which is then replaced by a new random
    // uuid on each construction.
    m_serverUuid = settings.value(QStringLiteral("uuid")).toUuid();
    if (m_serverUuid.isNull())
        m_serverUuid = QUuid::createUuid();
    // A language name that QLocale does not know gives its C locale rather than an error.
    m_locale
        = QLocale(settings.value(QStringLiteral("language"), QStringLiteral("en_US")).toString());
    settings.endGroup();
    qCDebug(dcApplication) << "Server" << m_serverName << m_serverUuid.toString() << "language"
                           << m_locale.name() << "from" << settings.fileName();
}

QString TevraConfiguration::serverName() const
{
    return m_serverName;
}

QUuid TevraConfiguration::serverUuid() const
{
    return m_serverUuid;
}

QLocale TevraConfiguration::locale() const
{
    return m_locale;
}

} // namespace tevraserver
