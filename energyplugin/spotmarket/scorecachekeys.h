#ifndef SCORECACHEKEYS_H
#define SCORECACHEKEYS_H

#include <QString>

// The names inside the score cache, written once: each provider's array holds
// QSettings's own "size" entry and elements of three keys.
namespace ScoreCacheKeys {

inline const QString size = QStringLiteral("size");
inline const QString startDateTime = QStringLiteral("startDateTime");
inline const QString endDateTime = QStringLiteral("endDateTime");
inline const QString value = QStringLiteral("value");

} // namespace ScoreCacheKeys

#endif // SCORECACHEKEYS_H
