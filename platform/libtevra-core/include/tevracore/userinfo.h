/*
 * A plain value type holding what the core shows of one user: name, e-mail, display name,
 * permission scopes and allowed thing ids. The constructor sets them and there are no setters;
 * UserManager keeps one beside each user's salted password hash.
 */
#ifndef TEVRACORE_USERINFO_H
#define TEVRACORE_USERINFO_H

#include <tevra/types.h>
#include <tevra/typeduuid.h>

#include <QList>
#include <QString>

namespace tevraserver {

// What the core knows of a user (never the password).
class UserInfo
{
public:
    // Default-constructed: empty user name, e-mail and display name, and no allowed thing ids.
    UserInfo() = default;
    UserInfo(const QString &username, const QString &email, const QString &displayName,
             Types::PermissionScopes scopes, const QList<ThingId> &allowedThingIds);

    QString username() const;
    QString email() const;
    QString displayName() const;
    Types::PermissionScopes scopes() const;
    QList<ThingId> allowedThingIds() const;

private:
    QString m_username;
    QString m_email;
    QString m_displayName;
    Types::PermissionScopes m_scopes;
    QList<ThingId> m_allowedThingIds;
};

using UserInfoList = QList<UserInfo>;

} // namespace tevraserver

#endif // TEVRACORE_USERINFO_H
