/*
 * Keeps user accounts in memory, keyed by the lower-cased user name, each with a salted SHA-256
 * password hash. createUser() validates a new account and stores it, removeUser() drops one by
 * name, authenticate() checks a password and returns a fresh random token, and users() lists the
 * public infos.
 */
#include "tevracore/usermanager.h"

#include <tevra/loggingcategories.h>

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace tevraserver {

static const int minimumPasswordLength = 8;

UserManager::UserManager(QObject *parent)
    : QObject(parent)
{ }

UserInfoList UserManager::users() const
{
    UserInfoList result;
    for (const User &user : m_users)
        result.append(user.info);
    return result;
}

UserManager::UserError UserManager::createUser(const QString &username, const QString &password,
                                               const QString &email, const QString &displayName,
                                               Types::PermissionScopes scopes,
                                               const QList<ThingId> &allowedThingIds)
{
    // Lower-casing makes names case-insensitive: "Alice" and "alice" collide, while the stored
    // info keeps the case as given.
    const QString key = username.toLower();
    // The checks run in this order, and a whitespace-only name fails here, before the duplicate
    // check.
    if (username.trimmed().isEmpty()) {
        qCWarning(dcApplication) << "Cannot create a user without a name";
        return UserErrorInvalidUserId;
    }
    if (m_users.contains(key)) {
        qCWarning(dcApplication) << "Cannot create the user" << username << ": it exists";
        return UserErrorDuplicateUserId;
    }
    // Length is counted in UTF-16 code units of the QString.
    if (password.length() < minimumPasswordLength) {
        qCWarning(dcApplication) << "Cannot create the user" << username
                                 << ": the password is too short";
        return UserErrorBadPassword;
    }
    // Only the presence of an '@' is required.
    if (!email.contains(QLatin1Char('@'))) {
        qCWarning(dcApplication) << "Cannot create the user" << username
                                 << ": the e-mail address is not valid";
        return UserErrorInvalidEmail;
    }
    User user;
    user.info = UserInfo(username, email, displayName, scopes, allowedThingIds);
    // Each user gets a new 16-byte salt, so equal passwords give different hashes.
    user.salt = randomBytes(16);
    user.passwordHash = hashPassword(user.salt, password);
    m_users.insert(key, user);
    qCDebug(dcApplication) << "User created:" << username;
    return UserErrorNoError;
}

UserManager::UserError UserManager::removeUser(const QString &username)
{
    if (!m_users.remove(username.toLower()))
        return UserErrorUserNotFound;
    qCDebug(dcApplication) << "User removed:" << username;
    return UserErrorNoError;
}

QByteArray UserManager::authenticate(const QString &username, const QString &password,
                                     const QString &deviceName)
{
    const auto user = m_users.constFind(username.toLower());
    // An unknown user and a wrong password fail alike, with an empty array.
    if (user == m_users.constEnd() || hashPassword(user->salt, password) != user->passwordHash) {
        qCWarning(dcApplication) << "Authentication of" << username << "on" << deviceName
                                 << "failed";
        return QByteArray();
    }
    qCDebug(dcApplication) << "User" << username << "authenticated on" << deviceName;
    // Returns 32 random bytes as base64, which is 44 characters; nothing here stores the token.
    return randomBytes(32).toBase64();
}

QByteArray UserManager::hashPassword(const QByteArray &salt, const QString &password)
{
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

QByteArray UserManager::randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // count must be a multiple of four, because only whole 32-bit words are filled; the callers
    // ask for 16 and 32.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

} // namespace tevraserver
