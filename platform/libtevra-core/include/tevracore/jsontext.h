#ifndef TEVRACORE_JSONTEXT_H
#define TEVRACORE_JSONTEXT_H

#include <QByteArray>
#include <QVariant>

namespace tevraserver {

// Variants as JSON-RPC text: compact JSON in which UUIDs and the thing
// model's id types are braced text (QJsonDocument alone would drop the id
// types as null).
class JsonText
{
public:
    static QByteArray toJson(const QVariant &value);

private:
    static QVariant toJsonCompatible(const QVariant &value);
};

} // namespace tevraserver

#endif // TEVRACORE_JSONTEXT_H
