/*
 * Each TevraSettings object wraps one INI-format QSettings file chosen by its role, and passes
 * key, group and sync calls straight through to it. The file lives in a per-organisation config
 * directory. Static helpers build the config, data, cache and translations directories. The config
 * and translations directories can be overridden by environment variables. Groups nest as in
 * QSettings, so each beginGroup needs a matching endGroup on the same object.
 */
#include "tevra/tevrasettings.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace {

QString organisation()
{
    // When the application has set no organisation name, "tevra" is used instead, so the derived
    // paths never end in a bare slash.
    const QString name = QCoreApplication::organizationName();
    return name.isEmpty() ? QStringLiteral("tevra") : name;
}

// The variable's value when it is set and not empty, otherwise the fallback.
QString environmentOr(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? fallback : value;
}

} // namespace

// The file path is fixed once, here. Setting TEVRA_DEFAULT_CONFIG_PATH or the organisation name
// later does not move the file of an object that already exists.
TevraSettings::TevraSettings(SettingsRole role)
    : m_role(role)
    , m_settings(settingsPath() + QLatin1Char('/') + fileNameForRole(role), QSettings::IniFormat)
{ }

TevraSettings::SettingsRole TevraSettings::settingsRole() const
{
    return m_role;
}

QString TevraSettings::fileName() const
{
    return m_settings.fileName();
}

QStringList TevraSettings::allKeys() const
{
    return m_settings.allKeys();
}

QStringList TevraSettings::childGroups() const
{
    return m_settings.childGroups();
}

QStringList TevraSettings::childKeys() const
{
    return m_settings.childKeys();
}

bool TevraSettings::contains(const QString &key) const
{
    return m_settings.contains(key);
}

QVariant TevraSettings::value(const QString &key, const QVariant &defaultValue) const
{
    return m_settings.value(key, defaultValue);
}

void TevraSettings::setValue(const QString &key, const QVariant &value)
{
    m_settings.setValue(key, value);
}

void TevraSettings::remove(const QString &key)
{
    m_settings.remove(key);
}

void TevraSettings::clear()
{
    m_settings.clear();
}

void TevraSettings::beginGroup(const QString &prefix)
{
    m_settings.beginGroup(prefix);
}

void TevraSettings::endGroup()
{
    m_settings.endGroup();
}

QString TevraSettings::group() const
{
    return m_settings.group();
}

void TevraSettings::sync()
{
    m_settings.sync();
}

QString TevraSettings::settingsPath()
{
    // An empty variable counts as unset. For example, with it unset on Linux and organisation
    // "tevra", the path is typically ~/.config/tevra.
    const QString base
        = environmentOr("TEVRA_DEFAULT_CONFIG_PATH",
                        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    return base + QLatin1Char('/') + organisation();
}

QString TevraSettings::storagePath()
{
    // Unlike settingsPath, the data directory has no environment override; translationsPath builds
    // on it.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
        + organisation();
}

QString TevraSettings::cachePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/')
        + organisation();
}

QString TevraSettings::translationsPath()
{
    return environmentOr("TEVRA_TRANSLATIONS_PATH",
                         storagePath() + QStringLiteral("/translations"));
}

// The roles' files are the platform's own: neither "tevrad.conf" nor
// "energy.conf", so that a role object held open while others write those
// files can never write their keys back.
QString TevraSettings::fileNameForRole(SettingsRole role)
{
    // Any role value not handled by the switch falls through to the shared "tevra.conf".
    switch (role) {
    case SettingsRoleThings:
        return QStringLiteral("things.conf");
    case SettingsRoleRules:
        return QStringLiteral("rules.conf");
    case SettingsRolePlugins:
        return QStringLiteral("plugins.conf");
    case SettingsRoleLogs:
        return QStringLiteral("logging.conf");
    }
    return QStringLiteral("tevra.conf");
}
