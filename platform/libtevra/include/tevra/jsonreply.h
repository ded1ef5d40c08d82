#ifndef TEVRA_JSONREPLY_H
#define TEVRA_JSONREPLY_H

#include <QObject>
#include <QVariantMap>

class JsonHandler;

// The answer of a JSON-RPC method: the map that becomes the reply's "params".
// The server takes ownership of the reply a method returns.
//
// A synchronous reply (JsonHandler::createReply) is complete when returned. An
// asynchronous reply (JsonHandler::createAsyncReply) is completed later with
// setData() and finish(); the server sends it on finished().
class JsonReply : public QObject
{
    Q_OBJECT
public:
    enum Type {
        TypeSync,
        TypeAsync,
    };
    Q_ENUM(Type)

    JsonReply(Type type, JsonHandler *handler, const QString &method,
              const QVariantMap &data = QVariantMap());

    Type type() const;
    bool isAsync() const;
    JsonHandler *handler() const;
    QString method() const;

    QVariantMap data() const;
    void setData(const QVariantMap &data);

    bool isFinished() const;
    // Completes an asynchronous reply; emits finished() once.
    void finish();

signals:
    void finished();

private:
    Type m_type;
    JsonHandler *m_handler;
    QString m_method;
    QVariantMap m_data;
    bool m_finished;
};
Q_DECLARE_METATYPE(JsonReply *)

#endif // TEVRA_JSONREPLY_H
