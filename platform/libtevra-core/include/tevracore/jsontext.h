#ifndef TEVRACORE_JSONTEXT_H
#define TEVRACORE_JSONTEXT_H

#include <QByteArray>
#include <QVariant>
#include <QVariantMap>

namespace tevraserver {

// Variants as JSON-RPC text: compact JSON in which UUIDs and the thing
// model's id types are braced text (QJsonDocument alone would drop the id
// types as null).
class JsonText
{
public:
    static QByteArray toJson(const QVariant &value);
    // A JSON-RPC message: {"id": id, then the other keys}. The id is written
    // from the integer itself, since QJsonDocument writes integers beyond
    // 2^53 as doubles and would change them.
    static QByteArray toJsonWithId(qint64 id, const QVariantMap &message);

private:
    static QVariant toJsonCompatible(const QVariant &value);
};

} // namespace tevraserver

#endif // TEVRACORE_JSONTEXT_H
