#ifndef REQUESTFUZZTEST_H
#define REQUESTFUZZTEST_H

#include "energytestbase.h"
#include "schemafuzzer.h"

#include <QHash>
#include <QStringList>

class FuzzValues;
class JsonRpcProbe;

// Sends seeded malformed, mistyped and out-of-range requests to every method
// of the "TevraEnergy", "Energy" and "Integrations" namespaces that the core's
// introspection lists, and to the mock devices' control servers over TCP. A
// case fails on a reply that does not come, a reply that does not carry the
// request's id, or a success whose read-back differs from what was sent; a
// crash ends the program. TEVRA_FUZZ_SEED replays another seed and
// TEVRA_FUZZ_CASES changes the number of cases per method. A fixed table of
// thing and action params outside their declarations stands beside the
// fuzzed cases, so that those cases are checked at every seed.
class RequestFuzzTest : public EnergyTestBase
{
    Q_OBJECT
public:
    explicit RequestFuzzTest(QObject *parent = nullptr);

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void jsonRpcMethods_data();
    void jsonRpcMethods();
    void requestIds();
    void malformedLines();
    void controlServers();
    void controlRequestSplits();
    void paramsCheckedAsDeclared_data();
    void paramsCheckedAsDeclared();

private:
    ThingId addBaseThing(MockKind kind);
    void addBaseThings();
    void restoreBaseThings();
    void learnBaseThingIds();
    quint16 portOfThing(const QUuid &thingId) const;
    void learnVocabulary();
    void runMethodCase(const QString &method, SchemaFuzzer &fuzzer, int caseId,
                       QStringList &failures);
    QString firstPlainGetter() const;
    QString readBackFailure(const QString &method, const QVariantMap &params,
                            const QVariantMap &reply);
    QString setterReadBackFailure(const QString &method, const QVariantMap &params);
    QString addedThingFailure(const QVariantMap &params, const QVariantMap &reply);
    QString executedActionFailure(const QVariantMap &params);
    QString controlCaseFailure(quint16 port, const QByteArray &request, bool wellFormed);
    QByteArray controlRequest(FuzzValues &values, const Thing *thing, bool &wellFormed);
    QVariantList actionHistory(quint16 port);
    QVariantMap addThingRequest(const ThingClass &thingClass, const QString &paramName,
                                const QVariant &value) const;

    static bool succeeded(const QVariantMap &reply);
    static void failOn(const QStringList &failures);

    quint64 m_seed = 0;
    int m_casesPerMethod = 0;
    QVariantMap m_methods;
    FuzzVocabulary m_vocabulary;
    JsonRpcProbe *m_probe = nullptr;
    // The things every case can address, one of each mock kind, on mockPorts.
    std::array<ThingId, MockKindCount> m_baseThings;
};

#endif // REQUESTFUZZTEST_H
