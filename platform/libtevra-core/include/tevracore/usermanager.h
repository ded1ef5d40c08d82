#ifndef TEVRACORE_USERMANAGER_H
#define TEVRACORE_USERMANAGER_H

#include "userinfo.h"

#include <QByteArray>
#include <QHash>
#include <QObject>

namespace tevraserver {

// The core's users, kept in memory for the life of the core. User names are
// compared case-insensitively. Passwords are kept only as salted hashes.
// Tokens are issued but the in-process transport does not ask for them.
class UserManager : public QObject
{
    Q_OBJECT
public:
    enum UserError {
        UserErrorNoError = 0,
        UserErrorInvalidUserId,
        UserErrorDuplicateUserId,
        UserErrorBadPassword,
        UserErrorInvalidEmail,
        UserErrorUserNotFound,
    };
    Q_ENUM(UserError)

    explicit UserManager(QObject *parent = nullptr);

    UserInfoList users() const;
    // The password needs at least 8 characters, the e-mail address an "@".
    UserError createUser(const QString &username, const QString &password, const QString &email,
                         const QString &displayName, Types::PermissionScopes scopes,
                         const QList<ThingId> &allowedThingIds = QList<ThingId>());
    UserError removeUser(const QString &username);
    // A new token; empty when the user is unknown or the password wrong.
    QByteArray authenticate(const QString &username, const QString &password,
                            const QString &deviceName);

private:
    struct User
    {
        UserInfo info;
        QByteArray salt;
        QByteArray passwordHash;
    };

    static QByteArray hashPassword(const QByteArray &salt, const QString &password);
    static QByteArray randomBytes(int count);

    // Keyed by the lower-case user name.
    QHash<QString, User> m_users;
};

} // namespace tevraserver

#endif // TEVRACORE_USERMANAGER_H
