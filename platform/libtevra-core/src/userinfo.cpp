/*
 * Holds a user's account data: the constructor stores each field and the getters return them
 * unchanged, with no password material kept here.
 */
#include "tevracore/userinfo.h"

namespace tevraserver {

// Values are stored as given with no checks here; UserManager::createUser() validates them before
// it builds one.
UserInfo::UserInfo(const QString &username, const QString &email, const QString &displayName,
                   Types::PermissionScopes scopes, const QList<ThingId> &allowedThingIds)
    : m_username(username)
    , m_email(email)
    , m_displayName(displayName)
    , m_scopes(scopes)
    , m_allowedThingIds(allowedThingIds)
{ }

QString UserInfo::username() const
{
    return m_username;
}

QString UserInfo::email() const
{
    return m_email;
}

QString UserInfo::displayName() const
{
    return m_displayName;
}

Types::PermissionScopes UserInfo::scopes() const
{
    return m_scopes;
}

QList<ThingId> UserInfo::allowedThingIds() const
{
    return m_allowedThingIds;
}

} // namespace tevraserver
