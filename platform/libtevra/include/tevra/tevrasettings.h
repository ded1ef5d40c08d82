#ifndef TEVRA_TEVRASETTINGS_H
#define TEVRA_TEVRASETTINGS_H

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

// The platform's own settings files, one per role, in settingsPath(), and the
// platform's directories.
//
// The organisation is QCoreApplication::organizationName(), or "tevra" when
// that is empty; every path is computed on each call, so a program may set the
// organisation (for example one per simulation instance) before using them.
class TevraSettings
{
public:
    enum SettingsRole {
        SettingsRoleThings = 1, // "things.conf"
        SettingsRoleRules = 2, // "rules.conf"
        SettingsRolePlugins = 3, // "plugins.conf"
        SettingsRoleLogs = 4, // "logging.conf"
    };

    explicit TevraSettings(SettingsRole role);
    TevraSettings(const TevraSettings &) = delete;
    TevraSettings &operator=(const TevraSettings &) = delete;

    SettingsRole settingsRole() const;
    QString fileName() const;

    QStringList allKeys() const;
    QStringList childGroups() const;
    QStringList childKeys() const;
    bool contains(const QString &key) const;
    QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    void clear();
    void beginGroup(const QString &prefix);
    void endGroup();
    QString group() const;
    void sync();

    // TEVRA_DEFAULT_CONFIG_PATH when set and not empty, else the user's generic
    // configuration location; then "/" and the organisation. Holds "tevrad.conf"
    // and "energy.conf".
    static QString settingsPath();
    // The user's generic data location + "/" + organisation.
    static QString storagePath();
    // The user's generic cache location + "/" + organisation.
    static QString cachePath();
    // TEVRA_TRANSLATIONS_PATH when set and not empty, else storagePath() + "/translations".
    static QString translationsPath();

private:
    static QString fileNameForRole(SettingsRole role);

    SettingsRole m_role;
    QSettings m_settings;
};

#endif // TEVRA_TEVRASETTINGS_H
