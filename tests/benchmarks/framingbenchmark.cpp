// Prints what cutting a client's byte stream into JSON-RPC messages costs,
// together with the server's reading of each message: 100,000 small requests
// that arrive in one piece. Run with -callgrind for the instruction count.

#include <tevracore/jsonmessageframer.h>

#include <QJsonDocument>
#include <QTest>

using namespace tevraserver;

namespace {

constexpr int requestCount = 100000;

QByteArray requests()
{
    QByteArray stream;
    for (int id = 1; id <= requestCount; ++id)
        stream += R"({"id": )" + QByteArray::number(id)
            + R"(, "method": "Energy.SetChargingConfiguration", "params": )"
              R"({"evChargerThingId": "{0b9f6a2e-5d1c-4c1e-9a53-7f0e2b1c3d4e}", )"
              R"("chargingMode": 1, "targetPercentage": 80}})"
              "\n";
    return stream;
}

// The request as the server reads it: the document that the framer parsed, or
// else the message's text.
QVariant request(const JsonMessageFramer::Message &message)
{
    if (message.document.isNull())
        return QJsonDocument::fromJson(message.text).toVariant();
    return message.document.toVariant();
}

} // namespace

class FramingBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void framingInstructions();
};

void FramingBenchmark::framingInstructions()
{
    const QByteArray stream = requests();
    int read = 0;
    QBENCHMARK
    {
        JsonMessageFramer framer;
        const QList<JsonMessageFramer::Message> messages = framer.append(stream);
        for (const JsonMessageFramer::Message &message : messages)
            read += request(message).isValid();
    }
    qInfo("%d requests read, %d bytes a round", read, int(stream.size()));
}

QTEST_GUILESS_MAIN(FramingBenchmark)
#include "framingbenchmark.moc"
