/*
 * Drives one core, with the test integration, energy plug-in and experiences, through a mock TCP
 * server over JSON-RPC, and checks its replies, notifications and state. Each test starts from the
 * core that startCore builds, and cleanup() restores that core after each test or data row.
 * Helpers parse the server's outgoing messages from a QSignalSpy, so a test can compare the order
 * of notifications and replies. ReplyFilter drops notifications for tests that count replies. Many
 * tests feed bytes in pieces through injectInPieces to check how the message framer ends, limits
 * and refuses messages; keysCompareAsQtsParser checks JsonMessageFramer's verdict against
 * QJsonDocument's. The memory tests read the resident size from /proc.
 */
#include <tevra/thingactioninfo.h>
#include <tevra/thingmanager.h>
#include <tevracore/jsonmessageframer.h>
#include <tevracore/mocktcpserver.h>
#include <tevracore/tevracore.h>
#include <tevracore/usermanager.h>
#include <tevratests/childoutcome.h>
#include <tevratests/tevratestbase.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <unistd.h>

using namespace tevraserver;

// Ids of thing classes, params, states and actions of the loaded plug-ins. The tests send them as
// text in requests, so an id that no plug-in declares shows as ThingClassNotFound or
// ActionTypeNotFound rather than as a compile error.
static const ThingClassId testMeterClassId("b6f1a2c3-d4e5-4f67-8899-aabbccddeeff");
static const ThingClassId testDialClassId("c7d8e9fa-0b1c-42d3-a4e5-6f708192a3b5");
static const ParamTypeId testDialChannelParamTypeId("d8e9fa0b-1c2d-43e4-b5f6-708192a3b4c6");
static const ThingClassId testSwitchClassId("f4a5b6c7-d8e9-4fa0-b1c2-3d4e5f607182");
static const ThingClassId oldApiClassId("5e6f7081-92a3-4b45-86d7-e8f90a1b2c3d");
static const ThingClassId builtInMockClassId("753f0d32-0468-4d08-82ed-1964aab03298");
static const ParamTypeId builtInMockPortParamTypeId("d4f06047-125e-4479-9810-b54c189917f5");
static const ParamTypeId testMeterPortParamTypeId("c1d2e3f4-a5b6-4c7d-8e9f-0a1b2c3d4e5f");
// A writable state's generated action uses the state's id both as its own id and as its single
// param's id, as metadataGivesWritableStateActions checks for currentPower.
static const StateTypeId currentPowerStateTypeId("d2e3f4a5-b6c7-4d8e-9fa0-1b2c3d4e5f60");
static const StateTypeId originalPowerStateTypeId("e3f4a5b6-c7d8-4e9f-a0b1-2c3d4e5f6071");
static const ActionTypeId powerActionTypeId("a5b6c7d8-e9fa-40b1-82c3-4d5e6f708193");
static const ActionTypeId levelActionTypeId("b6c7d8e9-fa0b-41c2-93d4-5e6f708192a4");

// Builds one entry of a params list in the form the API takes it, e.g.
// paramMap(testMeterPortParamTypeId, 4242) gives a map with the id as text under "paramTypeId" and
// 4242 under "value".
static QVariantMap paramMap(const QUuid &paramTypeId, const QVariant &value)
{
    return {{"paramTypeId", paramTypeId.toString()}, {"value", value}};
}

// Messages the core sent, in order, parsed.
static QVariantList messages(const QSignalSpy &spy)
{
    QVariantList result;
    // Argument 1 of each emission is the raw JSON, for both outgoingData and ReplyFilter::replied.
    // Data that does not parse still adds an entry, so the indices here match those of the spy.
    for (const QList<QVariant> &emission : spy)
        result.append(QJsonDocument::fromJson(emission.at(1).toByteArray()).toVariant());
    return result;
}

static int indexOfNotification(const QSignalSpy &spy, const QString &notification)
{
    // Returns the first match, or -1 when there is none. Callers check ">= 0" first, because -1
    // would otherwise compare as earlier than any index.
    const QVariantList all = messages(spy);
    for (int i = 0; i < all.count(); ++i) {
        if (all.at(i).toMap().value("notification") == notification)
            return i;
    }
    return -1;
}

static int indexOfReply(const QSignalSpy &spy, const QVariant &reply)
{
    const QVariantList all = messages(spy);
    for (int i = 0; i < all.count(); ++i) {
        const QVariantMap message = all.at(i).toMap();
        // Only replies carry "status", so a notification is never taken for the reply even if it
        // holds an "id" that equals the reply's.
        if (message.contains("status") && message.value("id") == reply.toMap().value("id"))
            return i;
    }
    return -1;
}

// What Qt's parser makes of an object written with keyCount keys: a repeat
// when the object it reads holds fewer.
static QString qtVerdict(const QByteArray &object, int keyCount)
{
    const QJsonDocument document = QJsonDocument::fromJson(object);
    if (document.isNull())
        return QStringLiteral("unreadable");
    return document.object().count() < keyCount ? QStringLiteral("repeat")
                                                : QStringLiteral("distinct");
}

// The same as the framer sees it, with a request after the object on its line:
// an object that the parser reads or that repeats a key ends at its closing
// bracket, and one that the parser refuses takes the rest of the line with it.
static QString framerVerdict(const QByteArray &object)
{
    // A fresh framer for each object, so nothing that an earlier object left buffered changes the
    // verdict.
    JsonMessageFramer framer;
    // The request follows the object with no separator, so the framer must find the object's end
    // by itself. Two messages mean the object ended at its bracket; one message without repeatsKey
    // means the object took the request with it. Any other result is returned as a count, so that
    // QCOMPARE prints it.
    const QList<JsonMessageFramer::Message> framed = framer.append(object + R"({"id": 1})" + '\n');
    if (framed.count() == 2)
        return framed.first().repeatsKey ? QStringLiteral("repeat") : QStringLiteral("distinct");
    if (framed.count() == 1 && !framed.first().repeatsKey)
        return QStringLiteral("unreadable");
    return QStringLiteral("%1 messages").arg(framed.count());
}

static qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // The second field of statm counts resident pages. For example, 5000 pages at 4096 bytes each
    // give 20480000 bytes. If the file cannot be opened the result is -1.
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Fails when the resident memory grew by what a leak or an unbounded buffer
// would add; what grew is told in the failure.
static void verifyMemoryFlat(qint64 growth, const QString &what)
{
#ifdef __SANITIZE_ADDRESS__
    Q_UNUSED(growth)
    Q_UNUSED(what)
    QSKIP("The sanitizer holds freed memory back; its leak check stands for the bound here");
#else
    // The bound is 16 MiB. The messages of repeatedKeysLeaveMemoryFlat add up to about 49 MB, so
    // keeping even a third of them would fail here. The message reports the growth in whole MB.
    QVERIFY2(growth < 16 * 1024 * 1024,
             qPrintable(QStringLiteral("%1 added %2 MB").arg(what).arg(growth / 1024 / 1024)));
#endif
}

// Passes on the replies among the server's outgoing messages. Tests that count
// replies use it: a notification, such as the energy log's entry at the turn
// of every minute, may come between them at any time.
class ReplyFilter : public QObject
{
    Q_OBJECT

public:
    // The filter has no parent. A test keeps it on its stack, and the connection ends when the
    // filter is destroyed at the end of that test.
    explicit ReplyFilter(MockTcpServer *server)
    {
        connect(server, &MockTcpServer::outgoingData, this,
                [this](const QUuid &clientId, const QByteArray &data) {
                    // Data that is not a JSON object parses to an empty object and so is passed on
                    // as a reply, which makes it visible to the test instead of hidden.
                    if (!QJsonDocument::fromJson(data).object().contains("notification"))
                        emit replied(clientId, data);
                });
    }

signals:
    void replied(const QUuid &clientId, const QByteArray &data);
};

// QtTest runs the private slots in their declaration order and calls cleanup() after each test
// function and each data row. Every test therefore relies on cleanup() to hand it the core that
// startCore builds.
class PlatformTest : public TevraTestBase
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void helloListsExperiences();
    void meterBecomesRootMeterBeforeAddThingReply();
    void rootMeterPowerChangesBalanceAtOnce();
    void addThingErrors_data();
    void addThingErrors();
    void metadataGivesWritableStateActions();
    void executeActionOverJsonRpc_data();
    void executeActionOverJsonRpc();
    void executeActionTakesValuesAsSent_data();
    void executeActionTakesValuesAsSent();
    void executeActionInProcessFinishesLater();
    void paramValidation_data();
    void paramValidation();
    void malformedRequestsGetErrors_data();
    void malformedRequestsGetErrors();
    void requestInPiecesGetsOneReply_data();
    void requestInPiecesGetsOneReply();
    void overlongMessageInPiecesGetsOneError_data();
    void overlongMessageInPiecesGetsOneError();
    void messageSizeLimitHoldsHoweverSplit_data();
    void messageSizeLimitHoldsHoweverSplit();
    void repeatedKeysAreRefusedUnparsed_data();
    void repeatedKeysAreRefusedUnparsed();
    void keysCompareAsQtsParser_data();
    void keysCompareAsQtsParser();
    void repeatedKeysLeaveMemoryFlat_data();
    void repeatedKeysLeaveMemoryFlat();
    void refusedMessageLeavesMemoryFlat_data();
    void refusedMessageLeavesMemoryFlat();
    void messagesEndAlikeHoweverSplit_data();
    void messagesEndAlikeHoweverSplit();
    void requestIdsComeBackAsSent_data();
    void requestIdsComeBackAsSent();
    void usersOfTheStartUp();
    void thingIdsRepeatWithEveryCore();
    void liveCoreGivesRandomThingIds();
    void coreRestartsFresh();
    void emptyExperiencePathLoadsNoExperience();
    void exitWithoutShutdownKeepsExitCode_data();
    void exitWithoutShutdownKeepsExitCode();

private:
    // The core every test starts with: all experiences, no things, and the test
    // client notified of "Integrations" and "Energy".
    void startCore();
    // Returns the id from the reply's params. A reply without "thingId" gives a null ThingId.
    ThingId addThing(const ThingClassId &thingClassId, const QVariantList &thingParams = {});
    void removeThing(const ThingId &thingId);
    // Restarts the core and adds a meter, a switch and a meter again.
    QList<ThingId> addThingsToNewCore();
    // An empty map when checkNotification gives an invalid value, because toMap of an invalid
    // QVariant is empty.
    static QVariantMap newestParams(const QSignalSpy &spy, const QString &notification)
    {
        return checkNotification(spy, notification).toMap().value("params").toMap();
    }
    // Asks the instance on every call, so the result follows the core across restarts instead of
    // pointing into a core that was shut down.
    ThingManager *thingManager() const { return TevraCore::instance()->thingManager(); }
    // Pieces of that size (all at once for 0) from the test client.
    void injectInPieces(const QByteArray &data, int pieceSize);

    // Every start of a core connects a new client.
    QUuid m_startedClientId;
};

void PlatformTest::initTestCase()
{
    // The paths must be in the environment before startCore, because the core looks for its
    // plug-ins when it starts; emptyExperiencePathLoadsNoExperience depends on the same order.
    qputenv("TEVRA_PLUGINS_EXTRA_PATH", TEST_INTEGRATION_DIR);
    // Its energy plug-in serves the namespace "PlatformTest".
    qputenv("TEVRA_ENERGY_PLUGINS_EXTRA_PATH", TEST_ENERGY_PLUGIN_DIR);
    startCore();
}

void PlatformTest::cleanupTestCase()
{
    TevraTestBase::cleanupTestCase();
    QVERIFY(MockTcpServer::servers().isEmpty());
    QVERIFY(!TevraCore::instance()->isInitialized());
}

// A test that restarted the core, or failed before it removed its things,
// leaves the next test the core it starts with.
void PlatformTest::cleanup()
{
    // Each start connects a new client, so a changed m_clientId means the test started another
    // core, possibly without experiences or notifications. That core is shut down and the standard
    // one is started again.
    if (m_clientId != m_startedClientId) {
        TevraTestBase::cleanupTestCase();
        startCore();
        return;
    }
    // Held in a local before removal starts, so the manager's changes during removeThing do not
    // alter what the loop walks.
    const Things left = thingManager()->thingList();
    for (const Thing *thing : left)
        removeThing(thing->id());
}

void PlatformTest::startCore()
{
    // Logging rules that turn off debug output for every category except Tests.
    TevraTestBase::initTestCase(QStringLiteral("*.debug=false\nTests.debug=true"));
    // The tests that look for ThingAdded, ThingRemoved and Energy notifications in a spy depend on
    // this; a restarted core has neither until it is enabled again.
    enableNotifications({"Integrations", "Energy"});
    m_startedClientId = m_clientId;
}

ThingId PlatformTest::addThing(const ThingClassId &thingClassId, const QVariantList &thingParams)
{
    const QVariant reply = injectAndWait("Integrations.AddThing",
                                         {{"thingClassId", thingClassId.toString()},
                                          {"name", "Test thing"},
                                          {"thingParams", thingParams}});
    verifyThingError(reply);
    return ThingId(reply.toMap().value("params").toMap().value("thingId").toUuid());
}

void PlatformTest::removeThing(const ThingId &thingId)
{
    verifyThingError(injectAndWait("Integrations.RemoveThing", {{"thingId", thingId.toString()}}));
}

void PlatformTest::injectInPieces(const QByteArray &data, int pieceSize)
{
    // A size of 0 or less sends everything at once. For example, 10 bytes in pieces of 3 go as 3,
    // 3, 3 and 1 bytes from positions 0, 3, 6 and 9. Empty data sends nothing.
    const int step = pieceSize > 0 ? pieceSize : data.size();
    for (int position = 0; position < data.size(); position += step)
        m_mockTcpServer->injectData(m_clientId, data.mid(position, step));
}

void PlatformTest::helloListsExperiences()
{
    const QVariantMap params = injectAndWait("JSONRPC.Hello").toMap().value("params").toMap();
    const QVariantList experiences = params.value("experiences").toList();
    // The maps are compared whole, so both the name and the version must match. On failure the
    // full Hello params are printed.
    QVERIFY2(experiences.contains(QVariantMap({{"name", "Energy"}, {"version", "1.0"}})),
             qPrintable(QJsonDocument::fromVariant(params).toJson()));
    QVERIFY(experiences.contains(QVariantMap({{"name", "PlatformTest"}, {"version", "0.1"}})));
}

void PlatformTest::meterBecomesRootMeterBeforeAddThingReply()
{
    // The spy is set up before the add, so the indices below give the order in which the messages
    // left the server.
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    // With no things, GetRootMeter answers with empty params.
    QVERIFY(injectAndWait("Energy.GetRootMeter").toMap().value("params").toMap().isEmpty());

    const QVariant addReply
        = injectAndWait("Integrations.AddThing",
                        {{"thingClassId", testMeterClassId.toString()},
                         {"name", "Meter"},
                         {"thingParams", QVariantList {paramMap(testMeterPortParamTypeId, 4242)}}});
    verifyThingError(addReply);
    const QUuid meterId = addReply.toMap().value("params").toMap().value("thingId").toUuid();
    QVERIFY(!meterId.isNull());
    QCOMPARE(thingManager()->thingById(meterId)->paramValue("port").toInt(), 4242);

    // The energy experience reacts to thingAdded before clients hear of the thing.
    const int rootMeterChanged = indexOfNotification(spy, "Energy.RootMeterChanged");
    const int thingAdded = indexOfNotification(spy, "Integrations.ThingAdded");
    QVERIFY(rootMeterChanged >= 0);
    QVERIFY(rootMeterChanged < thingAdded);
    // The reply comes last, after both notifications.
    QVERIFY(thingAdded < indexOfReply(spy, addReply));
    QCOMPARE(newestParams(spy, "Energy.RootMeterChanged").value("rootMeterThingId").toUuid(),
             meterId);
    QCOMPARE(injectAndWait("Energy.GetRootMeter")
                 .toMap()
                 .value("params")
                 .toMap()
                 .value("rootMeterThingId")
                 .toUuid(),
             meterId);

    // Cleared so that the indices below count only the messages of the removal.
    spy.clear();
    const QVariant removeReply
        = injectAndWait("Integrations.RemoveThing", {{"thingId", meterId.toString()}});
    verifyThingError(removeReply);
    const int rootMeterUnset = indexOfNotification(spy, "Energy.RootMeterChanged");
    const int thingRemoved = indexOfNotification(spy, "Integrations.ThingRemoved");
    QVERIFY(rootMeterUnset >= 0);
    QVERIFY(rootMeterUnset < thingRemoved);
    QVERIFY(thingRemoved < indexOfReply(spy, removeReply));
    // Unsetting the root meter sends RootMeterChanged without a "rootMeterThingId".
    QVERIFY(newestParams(spy, "Energy.RootMeterChanged").isEmpty());
    QCOMPARE(newestParams(spy, "Integrations.ThingRemoved").value("thingId").toUuid(), meterId);
    QVERIFY(!thingManager()->thingById(meterId));
    QVERIFY(injectAndWait("Integrations.GetThings")
                .toMap()
                .value("params")
                .toMap()
                .value("things")
                .toList()
                .isEmpty());
}

void PlatformTest::rootMeterPowerChangesBalanceAtOnce()
{
    // The meter becomes the root meter when it is added, as the test above checks, so its power
    // feeds the balance.
    const ThingId meterId = addThing(testMeterClassId);
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    // Listeners of the balance must see the meter's new value before the
    // caller that set it goes on.
    thingManager()->thingById(meterId)->setStateValue("currentPower", 1500.0);
    // No event loop runs between setting the value and reading the spy, so this passes only if the
    // notification was sent before setStateValue returned.
    const QVariantMap balance = newestParams(spy, "Energy.PowerBalanceChanged");
    // With the root meter as the only thing, acquisition and consumption both read 1500.0.
    QCOMPARE(balance.value("currentPowerAcquisition").toDouble(), 1500.0);
    QCOMPARE(balance.value("currentPowerConsumption").toDouble(), 1500.0);

    spy.clear();
    // A change of originalPower must send no balance notification at all.
    thingManager()->thingById(meterId)->setStateValue("originalPower", 1500.0);
    QVERIFY(!checkNotification(spy, "Energy.PowerBalanceChanged").isValid());
    removeThing(meterId);
}

void PlatformTest::addThingErrors_data()
{
    QTest::addColumn<QString>("thingClassId");
    QTest::addColumn<QVariantList>("thingParams");
    QTest::addColumn<Thing::ThingError>("error");

    // The only row of a class outside the test plug-in, which must succeed with its port param.
    QTest::newRow("built-in mock")
        << builtInMockClassId.toString()
        << QVariantList {paramMap(builtInMockPortParamTypeId, 42010)} << Thing::ThingErrorNoError;
    QTest::newRow("unknown class")
        << QUuid::createUuid().toString() << QVariantList() << Thing::ThingErrorThingClassNotFound;
    // The class of the plug-in that declares an older interface version is unknown, because the
    // core did not load that plug-in.
    QTest::newRow("plug-in of another interface version")
        << oldApiClassId.toString() << QVariantList() << Thing::ThingErrorThingClassNotFound;
    QTest::newRow("unknown param")
        << testMeterClassId.toString() << QVariantList {paramMap(QUuid::createUuid(), 1)}
        << Thing::ThingErrorInvalidParameter;
    QTest::newRow("value of another type")
        << testMeterClassId.toString()
        << QVariantList {paramMap(testMeterPortParamTypeId, "no number")}
        << Thing::ThingErrorInvalidParameter;
    // Left out, a param takes its declared default; without one, the empty
    // value of its type, which must meet the declaration as a sent value does.
    QTest::newRow("left out, declared without a default outside its range")
        << testDialClassId.toString() << QVariantList() << Thing::ThingErrorInvalidParameter;
    QTest::newRow("null, declared without a default")
        << testDialClassId.toString()
        << QVariantList {paramMap(testDialChannelParamTypeId, QVariant::fromValue(nullptr))}
        << Thing::ThingErrorInvalidParameter;
    // A value that the dial's declaration accepts, so the same class that fails above adds without
    // error here.
    QTest::newRow("declared without a default, sent in its range")
        << testDialClassId.toString() << QVariantList {paramMap(testDialChannelParamTypeId, 3)}
        << Thing::ThingErrorNoError;
}

void PlatformTest::addThingErrors()
{
    QFETCH(QString, thingClassId);
    QFETCH(QVariantList, thingParams);
    QFETCH(Thing::ThingError, error);

    const QVariant reply = injectAndWait(
        "Integrations.AddThing",
        {{"thingClassId", thingClassId}, {"name", "Test Mock"}, {"thingParams", thingParams}});
    verifyThingError(reply, error);
    const QVariantMap params = reply.toMap().value("params").toMap();
    // Only a successful add returns a "thingId".
    QCOMPARE(params.contains("thingId"), error == Thing::ThingErrorNoError);
    // cleanup() leaves no things, so a success means exactly one thing and a failure means none.
    QCOMPARE(thingManager()->thingList().count(), error == Thing::ThingErrorNoError ? 1 : 0);
    // Removed here so that the next row starts empty, without relying on cleanup().
    if (params.contains("thingId"))
        removeThing(ThingId(params.value("thingId").toUuid()));
}

void PlatformTest::metadataGivesWritableStateActions()
{
    const ThingClass meterClass = thingManager()->findThingClass(testMeterClassId);
    QCOMPARE(meterClass.interfaces(), QStringList {"energymeter"});
    const ActionType setPower = meterClass.actionTypes().findByName("currentPower");
    QCOMPARE(setPower.id(), ActionTypeId(currentPowerStateTypeId));
    QCOMPARE(setPower.paramTypes().count(), 1);
    QCOMPARE(setPower.paramTypes().first().id(), ParamTypeId(currentPowerStateTypeId));
    // A param of the generated action takes the state's type, here Double.
    QCOMPARE(setPower.paramTypes().first().type(), QMetaType::Double);
    // "writable": "true" is text, not the JSON boolean.
    QVERIFY(!meterClass.actionTypes().findById(ActionTypeId(originalPowerStateTypeId)).isValid());
}

void PlatformTest::executeActionOverJsonRpc_data()
{
    QTest::addColumn<bool>("knownThing");
    QTest::addColumn<QString>("actionTypeId");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<Thing::ThingError>("error");

    QTest::newRow("switch on") << true << powerActionTypeId.toString() << QVariant(true)
                               << Thing::ThingErrorNoError;
    QTest::newRow("unknown thing") << false << powerActionTypeId.toString() << QVariant(true)
                                   << Thing::ThingErrorThingNotFound;
    QTest::newRow("unknown action type") << true << QUuid::createUuid().toString() << QVariant(true)
                                         << Thing::ThingErrorActionTypeNotFound;
    QTest::newRow("unusable value")
        << true << powerActionTypeId.toString() << QVariant(QVariantList {1, 2})
        << Thing::ThingErrorInvalidParameter;
}

void PlatformTest::executeActionOverJsonRpc()
{
    QFETCH(bool, knownThing);
    QFETCH(QString, actionTypeId);
    QFETCH(QVariant, value);
    QFETCH(Thing::ThingError, error);

    const ThingId switchId = addThing(testSwitchClassId);
    QStringList order;
    QList<Action> executed;
    // The lambda captures locals by reference, so its connection must end before the function
    // returns. QCOMPARE inside it returns only from the lambda.
    connect(thingManager(), &ThingManager::actionExecuted, this,
            [&](const Action &action, Thing::ThingError status) {
                order.append("actionExecuted");
                executed.append(action);
                QCOMPARE(status, error);
            });
    QVariant reply;
    connect(m_mockTcpServer, &MockTcpServer::outgoingData, this,
            [&](const QUuid &, const QByteArray &data) {
                // A message with "status" is a reply; notifications lack it.
                if (QJsonDocument::fromJson(data).object().contains("status"))
                    order.append("reply");
            });

    reply = injectAndWait(
        "Integrations.ExecuteAction",
        {{"thingId", knownThing ? switchId.toString() : QUuid::createUuid().toString()},
         {"actionTypeId", actionTypeId},
         {"params", QVariantList {paramMap(powerActionTypeId, value)}}});
    // Disconnected before verifyThingError, whose failure would leave the function early while the
    // lambdas still point at locals.
    disconnect(thingManager(), nullptr, this, nullptr);
    disconnect(m_mockTcpServer, nullptr, this, nullptr);
    verifyThingError(reply, error);
    // actionExecuted comes before the reply for every row, the failing ones included.
    QCOMPARE(order, QStringList({"actionExecuted", "reply"}));
    // Actions that arrive over JSON-RPC are marked as triggered by the user.
    QCOMPARE(executed.first().triggeredBy(), Action::TriggeredByUser);
    // The switch is on only after a successful action; a failed action leaves it off.
    QCOMPARE(thingManager()->thingById(switchId)->stateValue("power").toBool(),
             error == Thing::ThingErrorNoError);
    removeThing(switchId);
}

void PlatformTest::executeActionTakesValuesAsSent_data()
{
    QTest::addColumn<ActionTypeId>("actionTypeId");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<Thing::ThingError>("error");

    const ActionTypeId power = powerActionTypeId;
    const ActionTypeId level = levelActionTypeId;
    const Thing::ThingError invalid = Thing::ThingErrorInvalidParameter;
    QTest::newRow("bool") << power << QVariant(true) << Thing::ThingErrorNoError;
    QTest::newRow("number for bool") << power << QVariant(1) << invalid;
    QTest::newRow("fraction for bool") << power << QVariant(3.7) << invalid;
    QTest::newRow("text for bool") << power << QVariant("true") << invalid;
    QTest::newRow("fraction text for bool") << power << QVariant("0.5") << invalid;
    QTest::newRow("null") << level << QVariant::fromValue(nullptr) << invalid;
    QTest::newRow("int at the minimum") << level << QVariant(0) << Thing::ThingErrorNoError;
    QTest::newRow("int at the maximum") << level << QVariant(100) << Thing::ThingErrorNoError;
    QTest::newRow("whole double for int") << level << QVariant(42.0) << Thing::ThingErrorNoError;
    QTest::newRow("below the minimum") << level << QVariant(-1) << invalid;
    // The smallest 32-bit int, far below the level's minimum.
    QTest::newRow("smallest int") << level << QVariant(-2147483648LL) << invalid;
    QTest::newRow("above the maximum") << level << QVariant(101) << invalid;
    // 4294967297 is 2^32 + 1. Cut to 32 bits it would read as 1, which is in range, so a refusal
    // shows that the value was not truncated.
    QTest::newRow("beyond the int range") << level << QVariant(4294967297LL) << invalid;
    QTest::newRow("fraction for int") << level << QVariant(3.7) << invalid;
    QTest::newRow("text for int") << level << QVariant("42") << invalid;
}

void PlatformTest::executeActionTakesValuesAsSent()
{
    QFETCH(ActionTypeId, actionTypeId);
    QFETCH(QVariant, value);
    QFETCH(Thing::ThingError, error);

    const ThingId switchId = addThing(testSwitchClassId);
    Thing *thing = thingManager()->thingById(switchId);
    const ActionType actionType = thing->thingClass().actionTypes().findById(actionTypeId);
    // The state before the action, used as the expectation when the action fails.
    const QVariant before = thing->stateValue(actionType.name());
    const QVariant reply
        = injectAndWait("Integrations.ExecuteAction",
                        {{"thingId", switchId.toString()},
                         {"actionTypeId", actionTypeId.toString()},
                         {"params", QVariantList {paramMap(actionTypeId, value)}}});
    verifyThingError(reply, error);
    const QVariant expected = error == Thing::ThingErrorNoError ? value : before;
    // Compared as doubles, so true becomes 1.0 and the whole double 42.0 equals an int 42. Failing
    // rows expect the value from before the action.
    QCOMPARE(thing->stateValue(actionType.name()).toDouble(), expected.toDouble());
    removeThing(switchId);
}

void PlatformTest::executeActionInProcessFinishesLater()
{
    const ThingId switchId = addThing(testSwitchClassId);
    // Executed in the process rather than over JSON-RPC, with a trigger other than the user.
    Action action(powerActionTypeId, switchId, Action::TriggeredByRule);
    action.setParams({Param(powerActionTypeId, true)});
    QStringList order;
    connect(thingManager(), &ThingManager::actionExecuted, this,
            [&order] { order.append("actionExecuted"); });

    // finished is connected only after the call. That works because, as the next lines show, the
    // action reports from the event loop and not before executeAction returns.
    ThingActionInfo *info = thingManager()->executeAction(action);
    // Applied synchronously, reported from the event loop.
    QVERIFY(thingManager()->thingById(switchId)->stateValue("power").toBool());
    QVERIFY(order.isEmpty());
    // info is captured by value as a pointer and read only while finished is being emitted.
    connect(info, &ThingActionInfo::finished, this, [&order, info] {
        order.append("finished");
        QCOMPARE(info->status(), Thing::ThingErrorNoError);
    });
    // QTRY_COMPARE runs the event loop until both signals arrive in this order.
    QTRY_COMPARE(order, QStringList({"actionExecuted", "finished"}));
    // The lambda captures the local order by reference, so it is disconnected before the function
    // returns.
    disconnect(thingManager(), nullptr, this, nullptr);
    removeThing(switchId);
}

void PlatformTest::paramValidation_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("status");

    // The one required key of "config" for Configure; each row adds or breaks one thing.
    const QVariantMap config {{"mode", "TestModeEco"}};
    QTest::newRow("valid") << "Configure" << QVariantMap {{"config", config}} << "success";
    QTest::newRow("optional object key given")
        << "Configure"
        << QVariantMap {{"config", QVariantMap {{"mode", "TestModeNormal"}, {"limit", 16}}}}
        << "success";
    QTest::newRow("unknown enum key in object")
        << "Configure" << QVariantMap {{"config", QVariantMap {{"mode", "TestModeBlablaa"}}}}
        << "error";
    QTest::newRow("missing object key")
        << "Configure" << QVariantMap {{"config", QVariantMap()}} << "error";
    QTest::newRow("missing required param") << "Configure" << QVariantMap() << "error";
    QTest::newRow("null for optional key")
        << "Configure" << QVariantMap {{"config", config}, {"count", QVariant::fromValue(nullptr)}}
        << "success";
    QTest::newRow("int for double and double for uint")
        << "Configure" << QVariantMap {{"config", config}, {"maxCurrent", 16}, {"count", 80.0}}
        << "success";
    QTest::newRow("negative uint")
        << "Configure" << QVariantMap {{"config", config}, {"count", -1}} << "error";
    // 4294967295 is 2^32 - 1, the largest unsigned 32-bit value; the next row's 4294967296 is one
    // more.
    QTest::newRow("largest uint") << "Configure"
                                  << QVariantMap {{"config", config}, {"count", 4294967295u}}
                                  << "success";
    QTest::newRow("uint beyond 32 bits")
        << "Configure" << QVariantMap {{"config", config}, {"count", 4294967296LL}} << "error";
    QTest::newRow("fraction for uint")
        << "Configure" << QVariantMap {{"config", config}, {"count", 3.7}} << "error";
    // -2147483648 is -2^31, the smallest int. The next rows go one past either end: 2^31 and -2^31
    // - 1.
    QTest::newRow("smallest int") << "Configure"
                                  << QVariantMap {{"config", config}, {"offset", -2147483648LL}}
                                  << "success";
    QTest::newRow("int beyond 32 bits")
        << "Configure" << QVariantMap {{"config", config}, {"offset", 2147483648LL}} << "error";
    QTest::newRow("int below 32 bits")
        << "Configure" << QVariantMap {{"config", config}, {"offset", -2147483649LL}} << "error";
    QTest::newRow("fraction for int")
        << "Configure" << QVariantMap {{"config", config}, {"offset", -3.7}} << "error";
    QTest::newRow("huge double for int")
        << "Configure" << QVariantMap {{"config", config}, {"offset", 1e300}} << "error";
    QTest::newRow("number for double")
        << "Configure" << QVariantMap {{"config", config}, {"maxCurrent", 1e300}} << "success";
    // 9223372036854775807 is 2^63 - 1, far beyond the range of a 32-bit uint.
    QTest::newRow("log bound beyond the uint range")
        << "Energy.GetPowerBalanceLogs"
        << QVariantMap {{"sampleRate", "SampleRate1Min"}, {"from", 9223372036854775807LL}}
        << "error";
    QTest::newRow("text for bool")
        << "Configure" << QVariantMap {{"config", config}, {"enabled", "true"}} << "error";
    // An enum of the Energy namespace used in a PlatformTest method: a known key passes and an
    // unknown key fails.
    QTest::newRow("enum of another namespace")
        << "Configure"
        << QVariantMap {{"config", config}, {"energyError", "EnergyErrorInvalidParameter"}}
        << "success";
    QTest::newRow("unknown key of another namespace's enum")
        << "Configure" << QVariantMap {{"config", config}, {"energyError", "EnergyErrorBlablaa"}}
        << "error";
    QTest::newRow("uuid list") << "Configure"
                               << QVariantMap {{"config", config},
                                               {"thingIds",
                                                QVariantList {QUuid::createUuid().toString(),
                                                              QUuid().toString()}}}
                               << "success";
    QTest::newRow("malformed uuid in list")
        << "Configure" << QVariantMap {{"config", config}, {"thingIds", QVariantList {"no-uuid"}}}
        << "error";
    // A param whose type reference is not resolved fails only when a value is sent for it.
    QTest::newRow("unresolved reference") << "Broken" << QVariantMap {{"value", 1}} << "error";
    QTest::newRow("unresolved reference not given") << "Broken" << QVariantMap() << "success";
}

void PlatformTest::paramValidation()
{
    QFETCH(QString, method);
    QFETCH(QVariantMap, params);
    QFETCH(QString, status);

    // A method without a dot belongs to the PlatformTest namespace. For example, "Configure"
    // becomes "PlatformTest.Configure", while "Energy.GetPowerBalanceLogs" stays as it is.
    const QString fullMethod = method.contains('.') ? method : "PlatformTest." + method;
    const QVariantMap reply = injectAndWait(fullMethod, params).toMap();
    QCOMPARE(reply.value("status").toString(), status);
    if (status == "error")
        QVERIFY(!reply.value("error").toString().isEmpty());
}

void PlatformTest::malformedRequestsGetErrors_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("error");

    const QString noObject
        = QStringLiteral("Failed to parse JSON data: a request must be a JSON object");
    const QString illegalValue = QStringLiteral("Failed to parse JSON data: illegal value");
    QTest::newRow("no JSON") << QByteArray("{not json")
                             << "Failed to parse JSON data: unterminated object";
    QTest::newRow("an array") << QByteArray("[1, 2]") << noObject;
    QTest::newRow("an empty array") << QByteArray("[]") << noObject;
    QTest::newRow("an array of a request")
        << QByteArray(R"([{"id": 7, "method": "JSONRPC.Hello"}])") << noObject;
    // A top-level number, string or null gives the parser's "illegal value"; a top-level array
    // parses and is refused as not being an object.
    QTest::newRow("a number") << QByteArray("7") << illegalValue;
    QTest::newRow("a string") << QByteArray(R"("JSONRPC.Hello")") << illegalValue;
    QTest::newRow("null") << QByteArray("null") << illegalValue;
    // Only an integer that fits in 64 bits counts as an id.
    QTest::newRow("no id") << QByteArray(R"({"method": "JSONRPC.Hello"})")
                           << "The request has no \"id\" that is an integer of 64 bits";
    QTest::newRow("no namespace") << QByteArray(R"({"id": 7, "method": "Hello"})")
                                  << R"("method" must be "Namespace.Method")";
    QTest::newRow("unknown method") << QByteArray(R"({"id": 7, "method": "JSONRPC.Nothing"})")
                                    << R"(Unknown method "JSONRPC.Nothing")";
    QTest::newRow("params no object")
        << QByteArray(R"({"id": 7, "method": "JSONRPC.Hello", "params": [1]})")
        << R"("params" must be an object)";
    QTest::newRow("param list entry no object")
        << QByteArray(R"({"id": 7, "method": "Integrations.AddThing", "params": )"
                      R"({"thingClassId": "{753f0d32-0468-4d08-82ed-1964aab03298}", )"
                      R"("name": "x", "thingParams": [1]}})")
        << R"(Invalid params: "thingParams[0]" must be of type Object)";
}

void PlatformTest::malformedRequestsGetErrors()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, error);

    // Filtered so that a notification arriving in between cannot become the first message.
    ReplyFilter replyFilter(m_mockTcpServer);
    QSignalSpy spy(&replyFilter, &ReplyFilter::replied);
    m_mockTcpServer->injectData(m_clientId, request + '\n');
    QVERIFY(spy.wait());
    // The error text is compared exactly, as the client receives it.
    const QVariantMap reply = messages(spy).first().toMap();
    QCOMPARE(reply.value("status").toString(), QString("error"));
    QCOMPARE(reply.value("error").toString(), error);
    // The client can go on.
    QCOMPARE(injectAndWait("JSONRPC.Hello").toMap().value("status").toString(), QString("success"));
}

void PlatformTest::requestInPiecesGetsOneReply_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("pieceSize");

    // Brackets, braces and escaped quotes inside a string do not end a message.
    const QByteArray configure = R"({"id": 41, "method": "PlatformTest.Configure", "params": )"
                                 R"({"config": {"mode": "TestModeEco"}, "note": "}] \"{[\\"}})";
    QTest::newRow("in one piece") << configure + '\n' << 0;
    QTest::newRow("byte by byte") << configure + '\n' << 1;
    // Without a newline, the message must end at its final brace.
    QTest::newRow("without a newline, byte by byte") << configure << 1;
    QTest::newRow("without a newline, three bytes a piece") << configure << 3;
    QTest::newRow("white space before and after") << " \t\r" + configure + " \r\n" << 2;
}

void PlatformTest::requestInPiecesGetsOneReply()
{
    QFETCH(QByteArray, request);
    QFETCH(int, pieceSize);

    ReplyFilter replyFilter(m_mockTcpServer);
    QSignalSpy spy(&replyFilter, &ReplyFilter::replied);
    injectInPieces(request, pieceSize);
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    const QVariantMap reply = messages(spy).first().toMap();
    QCOMPARE(reply.value("id").toInt(), 41);
    // The note decoded: the escaped quote and backslash each become one character.
    QCOMPARE(reply.value("params").toMap().value("note").toString(), QString(R"(}] "{[\)"));
    // No second reply within 50 ms, so neither the white space around the request nor its bytes
    // produced another message.
    QVERIFY(!spy.wait(50));
}

void PlatformTest::overlongMessageInPiecesGetsOneError_data()
{
    QTest::addColumn<int>("pieceSize");

    QTest::newRow("4 KiB pieces") << 4 * 1024;
    QTest::newRow("1 MiB pieces") << 1024 * 1024;
}

// The server keeps at most 4 MB of an unfinished message. Past that it
// answers once and skips to the message's end; the next request is served.
void PlatformTest::overlongMessageInPiecesGetsOneError()
{
    QFETCH(int, pieceSize);

    ReplyFilter replyFilter(m_mockTcpServer);
    QSignalSpy spy(&replyFilter, &ReplyFilter::replied);
    const QByteArray head = R"({"id": 5, "method": "JSONRPC.Hello", "params": {"padding": [)";
    m_mockTcpServer->injectData(m_clientId, head);
    // Each "1," is two bytes, so a piece has pieceSize bytes; for example, 2048 repeats give 4096
    // bytes.
    const QByteArray piece = QByteArray("1,").repeated(pieceSize / 2);
    const int limit = JsonMessageFramer::maximumMessageBytes;
    int buffered = head.size();
    // Sends pieces while the buffered total stays within the limit, so "buffered" ends at most at
    // the limit and one more piece goes over it.
    for (; buffered + piece.size() <= limit; buffered += piece.size())
        m_mockTcpServer->injectData(m_clientId, piece);
    QVERIFY2(spy.isEmpty(), "An unfinished message within the limit got an answer");

    m_mockTcpServer->injectData(m_clientId, piece);
    QTRY_COMPARE(spy.count(), 1);
    // "1]}}" closes the array, "params" and the request. The framer has to find that end to
    // resume.
    m_mockTcpServer->injectData(m_clientId, piece + "1]}}");
    m_mockTcpServer->injectData(m_clientId,
                                QByteArray(R"({"id": 6, "method": "JSONRPC.Hello"})") + '\n');
    QTRY_COMPARE(spy.count(), 2);
    QVERIFY(!spy.wait(50));

    const QVariantList answers = messages(spy);
    // The refusal comes first and the request with id 6 is served after it.
    QCOMPARE(answers.first().toMap().value("error").toString(), QString("Message too long"));
    QCOMPARE(answers.last().toMap().value("id").toInt(), 6);
    QCOMPARE(answers.last().toMap().value("status").toString(), QString("success"));
}

void PlatformTest::messageSizeLimitHoldsHoweverSplit_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("pieceSize"); // 0: in one piece
    QTest::addColumn<QString>("error"); // empty: answered

    const int limit = JsonMessageFramer::maximumMessageBytes;
    // A request with that many bytes before its closing brace.
    auto request = [](int bytesBeforeEnd) {
        QByteArray text = R"({"id": 8, "method": "JSONRPC.Hello", "note": ")";
        text += QByteArray(bytesBeforeEnd - text.size() - 1, 'x') + "\"}";
        return text;
    };
    const QString tooLong = QStringLiteral("Message too long");
    // Text that is no JSON value ends at its newline only.
    const QString illegalValue = QStringLiteral("Failed to parse JSON data: illegal value");
    const QList<std::tuple<const char *, QByteArray, QString>> streams {
        {"a request at the limit", request(limit), QString()},
        {"a request one byte over", request(limit + 1), tooLong},
        {"a request 16 bytes over", request(limit + 16), tooLong},
        {"white space before a request at the limit", ' ' + request(limit), tooLong},
        {"a line of text at the limit", QByteArray(limit, 'x') + '\n', illegalValue},
        {"a line of text one byte over", QByteArray(limit + 1, 'x') + '\n', tooLong},
    };
    for (const auto &[name, stream, error] : streams) {
        QTest::addRow("%s, in one piece", name) << stream << 0 << error;
        QTest::addRow("%s, in 7-byte pieces", name) << stream << 7 << error;
        // The same stream in one piece, in 7-byte pieces and in 64 KiB pieces must give the same
        // reply.
        QTest::addRow("%s, in 64 KiB pieces", name) << stream << 64 * 1024 << error;
    }
}

// However a message arrives, its bytes decide whether it is too long: a
// client's reads can be of any size.
void PlatformTest::messageSizeLimitHoldsHoweverSplit()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, pieceSize);
    QFETCH(QString, error);

    ReplyFilter replyFilter(m_mockTcpServer);
    QSignalSpy spy(&replyFilter, &ReplyFilter::replied);
    injectInPieces(stream, pieceSize);
    QTRY_COMPARE(spy.count(), 1);
    const QVariantMap reply = messages(spy).first().toMap();
    QCOMPARE(reply.value("error").toString(), error);
    // Error replies carry -1 as their id, as requestIdsComeBackAsSent also checks.
    QCOMPARE(reply.value("id").toInt(), error.isEmpty() ? 8 : -1);
    // The rest of a refused message is skipped and the client goes on.
    QCOMPARE(injectAndWait("JSONRPC.Hello").toMap().value("status").toString(), QString("success"));
    // The refused message's remaining bytes produced no reply; only the refusal and Hello's reply
    // arrived.
    QCOMPARE(spy.count(), 2);
}

void PlatformTest::repeatedKeysAreRefusedUnparsed_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("pieceSize"); // 0: in one piece
    QTest::addColumn<QString>("error"); // empty: answered

    const QString refused = QStringLiteral("Failed to parse JSON data: duplicate key");
    // The request is answered whatever its "note" holds.
    auto hello = [](const QByteArray &note) {
        // The note is a key of the request object itself; Hello does not depend on it.
        return R"({"id": 8, "method": "JSONRPC.Hello", "note": )" + note + "}\n";
    };
    QTest::newRow("arrays under one key") << hello(R"({"x": [1], "x": [1]})") << 0 << refused;
    // 120000 copies of the 8-byte "x":[1], make 960000 bytes; chopped drops the last comma.
    const QByteArray manyRepeats = R"({"id":1,"method":"JSONRPC.Hello","params":{)"
        + QByteArray(R"("x":[1],)").repeated(120000).chopped(1) + "}}\n";
    QTest::newRow("a 0.96 MB request") << manyRepeats << 0 << refused;
    QTest::newRow("objects under one key") << hello(R"({"x": {}, "x": {"y": 1}})") << 0 << refused;
    QTest::newRow("numbers under one key") << hello(R"({"x": 1, "x": 2})") << 0 << refused;
    QTest::newRow("the envelope repeats its id")
        << QByteArray(R"({"id": 8, "id": 8, "method": "JSONRPC.Hello"})") + '\n'
        << 0 << refused;
    QTest::newRow("in an object in an array") << hello(R"([{"x": 1, "x": 2}])") << 0 << refused;
    QTest::newRow("written once as a Unicode escape")
        << hello(R"({"a": 1, "\u0061": 2})") << 0 << refused;
    QTest::newRow("written once with an escaped slash")
        << hello(R"({"/": 1, "\/": 2})") << 0 << refused;
    QTest::newRow("written once with an unknown escape")
        << hello(R"({"q": 1, "\q": 2})") << 0 << refused;
    // The raw UTF-8 bytes of one character and the escaped surrogate pair of the same character.
    QTest::newRow("written once as a surrogate pair")
        << hello("{\"\xF0\x9F\x98\x80\": 1, \"\\ud83d\\ude00\": 2}") << 0 << refused;
    QTest::newRow("after a byte order mark")
        << "\xEF\xBB\xBF" + hello(R"({"x": [1], "x": [1]})") << 0 << refused;
    QTest::newRow("after white space that trimming removes")
        << "\v" + hello(R"({"x": [1], "x": [1]})") << 0 << refused;
    QTest::newRow("without a newline")
        << hello(R"({"x": [1], "x": [1]})").chopped(1) << 0 << refused;
    // The repeat is recognised only after decoding an escape that arrives one byte at a time.
    QTest::newRow("escaped, byte by byte") << hello(R"({"ab": 1, "a\u0062": 2})") << 1 << refused;
    QTest::newRow("without a newline, byte by byte")
        << hello(R"({"x": [1], "x": [1]})").chopped(1) << 1 << refused;
    // The parser goes 1024 levels deep and refuses anything deeper.
    const QByteArray nesting = QByteArray(R"({"a": )").repeated(1022);
    const QByteArray closing = QByteArray("}").repeated(1022);
    QTest::newRow("at the parser's deepest level")
        << hello(nesting + R"({"x": 1, "x": 2})" + closing) << 0 << refused;
    QTest::newRow("below the parser's deepest level")
        << hello(nesting + R"({"a": {"x": 1, "x": 2}})" + closing) << 0
        << "Failed to parse JSON data: too deeply nested document";

    QTest::newRow("in a finished object before a key the parser refuses")
        << hello(R"({"x": {"a": [1], "a": [1]}, "\u0x41": 1})") << 0 << refused;
    // The object is still open when the parser meets the bad escape, so the parser's error wins
    // over the repeat.
    QTest::newRow("before a key the parser refuses in the same object")
        << hello(R"({"a": [1], "a": [1], "\u0x41": 1})") << 0
        << "Failed to parse JSON data: invalid escape sequence";
    // The line leaves the request open, so the parser's error for an unterminated object wins over
    // the repeated "id".
    QTest::newRow("in an object that its line leaves open")
        << QByteArray(R"({"id": 8, "id": 8, "method": "JSONRPC.Hello", "params": {})") + '\n'
        << 0 << "Failed to parse JSON data: unterminated object";

    // The same key in different objects, or as a value, is no repeat.
    QTest::newRow("one key in nested objects") << hello(R"({"x": {"x": [1]}})") << 0 << QString();
    QTest::newRow("one key in sibling objects")
        << hello(R"([{"x": 1}, {"x": 2}])") << 0 << QString();
    QTest::newRow("a key again as a value") << hello(R"({"x": "x", "y": "x"})") << 0 << QString();
    QTest::newRow("keys that differ in an escape")
        << hello(R"({"n": 1, "\n": 2, "\\n": 3, "\"": 4, "\\": 5})") << 0 << QString();

    // The parser keeps a U+FEFF wherever it stands in a key, raw or escaped.
    const QByteArray byteOrderMark = "\xEF\xBB\xBF";
    QTest::newRow("written once escaped and once raw, with U+FEFF first")
        << hello(R"({"\ufeffa": {}, ")" + byteOrderMark + R"(a": 1})") << 0 << refused;
    QTest::newRow("written once escaped and once raw, with U+FEFF after an escape")
        << hello(R"({"x\n\ufeff": 1, "x\n)" + byteOrderMark + R"(": 2})") << 0 << refused;
    // Keys that differ after a raw NUL byte still count as a repeat, because the parser compares
    // such keys only up to the NUL.
    QTest::newRow("arrays under keys that differ after a raw NUL byte")
        << hello(QByteArrayLiteral("{\"\0a\": [1], \"\0b\": [1]}")) << 0 << refused;
    // A raw U+FEFF at the start of a key is kept, so that key differs from the same key without
    // it.
    QTest::newRow("a key and the same after a raw U+FEFF")
        << hello(R"({")" + byteOrderMark + R"(a": 1, "a": 2})") << 0 << QString();
    QTest::newRow("an empty key and a lone raw U+FEFF")
        << hello(R"({"": 1, ")" + byteOrderMark + R"(": 2})") << 0 << QString();
}

// Qt's parser leaks the value that a repeated key replaces: such a message
// never reaches it and gets the parse-error reply, however it arrives.
void PlatformTest::repeatedKeysAreRefusedUnparsed()
{
    QFETCH(QByteArray, message);
    QFETCH(int, pieceSize);
    QFETCH(QString, error);

    ReplyFilter replyFilter(m_mockTcpServer);
    QSignalSpy spy(&replyFilter, &ReplyFilter::replied);
    injectInPieces(message, pieceSize);
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    const QVariantMap reply = messages(spy).first().toMap();
    QCOMPARE(reply.value("error").toString(), error);
    QCOMPARE(reply.value("status").toString(), QString(error.isEmpty() ? "success" : "error"));
    QCOMPARE(injectAndWait("JSONRPC.Hello").toMap().value("status").toString(), QString("success"));
}

void PlatformTest::keysCompareAsQtsParser_data()
{
    // The rows give no expected verdict. keysCompareAsQtsParser takes QJsonDocument's verdict as
    // the one the framer must match.
    QTest::addColumn<QByteArrayList>("keys"); // as written between the quotes

    const QByteArray replacement = "\xEF\xBF\xBD"; // U+FFFD
    QTest::newRow("a letter and its escape") << QByteArrayList {"A", R"(\u0041)"};
    QTest::newRow("a letter and its escape in capitals") << QByteArrayList {"J", R"(\u004A)"};
    QTest::newRow("a letter and an escape with 0x in its digits")
        << QByteArrayList {R"(\u0x41)", "A"};
    QTest::newRow("a letter and an escape with a space in its digits")
        << QByteArrayList {R"(\u 041)", "A"};
    QTest::newRow("a letter and an escape with a plus in its digits")
        << QByteArrayList {R"(\u+041)", "A"};
    QTest::newRow("a letter and an escape of three digits") << QByteArrayList {"A", R"(\u041)"};
    QTest::newRow("a lone high surrogate and a raw U+FFFD")
        << QByteArrayList {R"(\ud800)", replacement};
    QTest::newRow("a lone low surrogate and a raw U+FFFD")
        << QByteArrayList {R"(\udfff)", replacement};
    QTest::newRow("two lone surrogates and two raw U+FFFD")
        << QByteArrayList {R"(\udc00\ud800)", replacement + replacement};
    QTest::newRow("two lone surrogates and one raw U+FFFD")
        << QByteArrayList {R"(\ud800\ud800)", replacement};
    QTest::newRow("a lone surrogate and a raw U+FFFD, each between letters")
        << QByteArrayList {R"(x\ud800y)", "x" + replacement + "y"};
    QTest::newRow("a lone surrogate and the escape of U+FFFD")
        << QByteArrayList {R"(\ud800)", R"(\ufffd)"};
    QTest::newRow("a lone high and a lone low surrogate")
        << QByteArrayList {R"(\ud800)", R"(\udc00)"};
    QTest::newRow("the escape of U+FFFD and a raw U+FFFD")
        << QByteArrayList {R"(\ufffd)", replacement};
    QTest::newRow("a surrogate pair and its raw character")
        << QByteArrayList {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"};
    QTest::newRow("an escaped and a raw e with acute") << QByteArrayList {R"(\u00e9)", "\xC3\xA9"};
    QTest::newRow("an escaped and a raw U+FEFF before a letter") << QByteArrayList {R"(\ufeffa)",
                                                                                    "\xEF\xBB\xBF"
                                                                                    "a"};
    for (const char byte : {'\x80', '\xBF', '\xC0', '\xFF'}) {
        const QByteArray hex = QByteArray(1, byte).toHex();
        QTest::addRow("a backslash before byte 0x%s and the escapes it reads as", hex.constData())
            << QByteArrayList {"\\" + QByteArray(1, byte), R"(\ud7bf\udf)" + hex};
    }
    QTest::newRow("a backslash before byte 0x80 and raw U+D7BF U+FFFD")
        << QByteArrayList {"\\\x80", "\xED\x9E\xBF" + replacement};
    QTest::newRow("a backslash before a UTF-8 lead byte and its continuation")
        << QByteArrayList {"\\\xC3\xA9", "x"};
    QTest::newRow("a backslash before a NUL byte and the escape of NUL")
        << QByteArrayList {QByteArray("\\\0", 2), R"(\u0000)"};
    QTest::newRow("a letter and the letter before an escape") << QByteArrayList {"a", R"(a\n)"};
    QTest::newRow("a raw control character twice") << QByteArrayList {"\x01", "\x01"};
    QTest::newRow("a raw U+FFFE twice") << QByteArrayList {"\xEF\xBF\xBE", "\xEF\xBF\xBE"};
    QTest::newRow("a stray continuation byte twice") << QByteArrayList {"a\x80", "a\x80"};
    QTest::newRow("a cut UTF-8 sequence twice") << QByteArrayList {"a\xC3", "a\xC3"};
    QTest::newRow("an overlong NUL twice") << QByteArrayList {"\xC0\x80", "\xC0\x80"};
    QTest::newRow("a raw and an escaped surrogate") << QByteArrayList {"\xED\xA0\x80", R"(\ud800)"};
    QTest::newRow("a code point beyond U+10FFFF twice")
        << QByteArrayList {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"};
    QTest::newRow("invalid UTF-8 after an escape twice") << QByteArrayList {"\\n\xFF", "\\n\xFF"};
    QTest::newRow("a key the parser refuses before a repeat")
        << QByteArrayList {R"(\u0x41)", "a", "a"};
    QTest::newRow("a repeat before a key the parser refuses")
        << QByteArrayList {"a", "a", R"(\u0x41)"};
    QTest::newRow("a raw U+FFFD, U+E000 and a lone surrogate")
        << QByteArrayList {replacement, R"(\ue000)", R"(\ud800)"};

    // The parser compares two keys without escapes only up to a raw NUL byte,
    // and by their length in bytes; any other two keys by all their characters.
    QTest::newRow("raw NUL bytes before different letters")
        << QByteArrayList {QByteArrayLiteral("\0a"), QByteArrayLiteral("\0b")};
    QTest::newRow("a raw NUL byte before two letters and before a two-byte character")
        << QByteArrayList {QByteArrayLiteral("a\0bc"), QByteArrayLiteral("a\0\xC3\xA9")};
    // Twenty plain keys k0 to k19 come before the NUL keys, so the comparison has to find them
    // among many.
    QByteArrayList manyKeys;
    for (int i = 0; i < 20; ++i)
        manyKeys.append("k" + QByteArray::number(i));
    QTest::newRow("raw NUL bytes before different letters, after many keys")
        << manyKeys + QByteArrayList {QByteArrayLiteral("\0a"), QByteArrayLiteral("\0b")};
    QTest::newRow("a raw NUL byte before a letter and before another NUL")
        << QByteArrayList {QByteArrayLiteral("\0a"), QByteArrayLiteral("\0\0")};
    QTest::newRow("a raw NUL byte before one letter and before two")
        << QByteArrayList {QByteArrayLiteral("a\0b"), QByteArrayLiteral("a\0cd")};
    QTest::newRow("a letter and the letter before a raw NUL byte")
        << QByteArrayList {"a", QByteArrayLiteral("a\0")};
    QTest::newRow("raw NUL bytes after an escape, before different letters")
        << QByteArrayList {QByteArrayLiteral("\\n\0a"), QByteArrayLiteral("\\n\0b")};
    QTest::newRow("escaped NULs before different letters")
        << QByteArrayList {R"(\u0000a)", R"(\u0000b)"};
    QTest::newRow("a letter and the letter before an escaped NUL")
        << QByteArrayList {R"(x\u0000)", "x"};
    QTest::newRow("a raw and an escaped NUL before one letter")
        << QByteArrayList {QByteArrayLiteral("\0a"), R"(\u0000a)"};
    QTest::newRow("a raw and an escaped NUL before different letters")
        << QByteArrayList {QByteArrayLiteral("\0b"), R"(\u0000a)"};
    QTest::newRow("raw NUL bytes before letters around an escaped NUL")
        << QByteArrayList {QByteArrayLiteral("\0a"), R"(\u0000b)", QByteArrayLiteral("\0c")};
}

// Which keys repeat decides whether a message is parsed at all, and where it
// ends: both must agree with Qt's own parser. The values are numbers, which
// the parser does not leak when it drops one.
void PlatformTest::keysCompareAsQtsParser()
{
    QFETCH(QByteArrayList, keys);

    QByteArray object = "{";
    for (int i = 0; i < keys.count(); ++i)
        object += (i > 0 ? ", \"" : "\"") + keys.at(i) + "\": " + QByteArray::number(i);
    object += '}';
    const char *const unsortedRepeat
        = "The parser finds a repeat only between keys that its sort puts side by side, "
          "which its comparison, not transitive with lone surrogates or raw NUL bytes, can "
          "keep apart; the scanner refuses any two keys that compare equal";
    // Abort ends these rows at the expected failure instead of running on.
    QEXPECT_FAIL("a raw U+FFFD, U+E000 and a lone surrogate", unsortedRepeat, Abort);
    QEXPECT_FAIL("raw NUL bytes before letters around an escaped NUL", unsortedRepeat, Abort);
    // framerVerdict needs no key count: it sees a repeat through repeatsKey.
    QCOMPARE(framerVerdict(object), qtVerdict(object, keys.count()));
}

void PlatformTest::repeatedKeysLeaveMemoryFlat_data()
{
    QTest::addColumn<QByteArray>("firstKey");
    QTest::addColumn<QByteArray>("secondKey");

    QTest::newRow("a lone surrogate and a raw U+FFFD")
        << QByteArray(R"(\udc00)") << QByteArray("\xEF\xBF\xBD");
    QTest::newRow("a backslash before byte 0x80 and the escapes it reads as")
        << QByteArray("\\\x80") << QByteArray(R"(\ud7bf\udf80)");
}

// Each of these messages would leak the array that the parser drops.
void PlatformTest::repeatedKeysLeaveMemoryFlat()
{
    QFETCH(QByteArray, firstKey);
    QFETCH(QByteArray, secondKey);

    // Each element is 35 bytes, so 2800 of them make an array of about 98 KB, and 500 messages
    // about 49 MB.
    const QByteArray array
        = "[" + QByteArray(R"("0123456789abcdef0123456789abcdef",)").repeated(2800) + "0]";
    const QByteArray message = R"({"id": 8, "method": "JSONRPC.Hello", "params": {")" + firstKey
        + "\": " + array + ", \"" + secondKey + "\": 1}}\n";
    ReplyFilter replyFilter(m_mockTcpServer);
    QSignalSpy spy(&replyFilter, &ReplyFilter::replied);
    const int messageCount = 500;
    qint64 before = 0;
    // Sends 501 messages. The size is read after the first reply, so allocations that a first
    // message makes only once are not counted.
    for (int sent = 0; sent <= messageCount; ++sent) {
        m_mockTcpServer->injectData(m_clientId, message);
        // Waits for each reply before sending the next, so no unread data piles up in the server
        // and inflates the growth.
        QTRY_COMPARE(spy.count(), sent + 1);
        if (sent == 0)
            before = residentBytes();
    }
    const qint64 growth = residentBytes() - before;

    // Every message must have been refused as a duplicate key, or the measurement would not be
    // about these keys.
    for (const QVariant &reply : messages(spy))
        QCOMPARE(reply.toMap().value("error").toString(),
                 QString("Failed to parse JSON data: duplicate key"));
    verifyMemoryFlat(
        growth, QStringLiteral("%1 messages of %2 bytes").arg(messageCount).arg(message.size()));
}

void PlatformTest::refusedMessageLeavesMemoryFlat_data()
{
    QTest::addColumn<QByteArray>("head"); // over the limit, an object open at its end

    const int limit = JsonMessageFramer::maximumMessageBytes;
    // A string of exactly the limit inside an object that is left open.
    QTest::newRow("an object over the limit")
        << R"({"id": 8, "pad": ")" + QByteArray(limit, 'x') + R"(", )";
    // White space alone, one byte over the limit, before an object is opened.
    QTest::newRow("white space over the limit before an object")
        << QByteArray(limit + 1, ' ') + R"({"id": 8, )";
}

// Only the end of a refused message is looked for, however many keys the
// rest of it brings.
void PlatformTest::refusedMessageLeavesMemoryFlat()
{
    QFETCH(QByteArray, head);

    ReplyFilter replyFilter(m_mockTcpServer);
    QSignalSpy spy(&replyFilter, &ReplyFilter::replied);
    injectInPieces(head, 64 * 1024);
    // The refusal comes as soon as the limit is crossed, before the message ends.
    QTRY_COMPARE(spy.count(), 1);
    const qint64 before = residentBytes();
    int key = 0;
    // 160 pieces of at least 65536 bytes each send more than 10 MiB of new keys, none of them
    // repeated.
    for (int piece = 0; piece < 160; ++piece) {
        QByteArray keys;
        while (keys.size() < 64 * 1024)
            keys += "\"k" + QByteArray::number(key++) + "\": 1, ";
        m_mockTcpServer->injectData(m_clientId, keys);
    }
    const qint64 growth = residentBytes() - before;
    // This closes the object opened in the head and ends the refused message, so the server serves
    // the next request.
    m_mockTcpServer->injectData(m_clientId, "\"end\": 1}\n");

    QCOMPARE(messages(spy).first().toMap().value("error").toString(), QString("Message too long"));
    QCOMPARE(injectAndWait("JSONRPC.Hello").toMap().value("status").toString(), QString("success"));
    // Only the refusal and Hello's reply arrived; the keys after the refusal produced no replies.
    QCOMPARE(spy.count(), 2);
    verifyMemoryFlat(growth, QStringLiteral("%1 keys after the refusal").arg(key));
}

void PlatformTest::messagesEndAlikeHoweverSplit_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("pieceSize"); // 0: in one piece
    QTest::addColumn<QStringList>("replies"); // "ran" and the id, or the error

    auto hello = [](int id) {
        return R"({"id": )" + QByteArray::number(id) + R"(, "method": "JSONRPC.Hello"})";
    };
    const QString illegalValue = QStringLiteral("Failed to parse JSON data: illegal value");
    // Each stream lists its replies in order: "ran" and the id for a success, otherwise the error
    // text.
    const QList<std::tuple<const char *, QByteArray, QStringList>> streams {
        {"text after a request on its line", hello(1) + " x\n", {"ran 1", illegalValue}},
        {"two requests on one line", hello(1) + hello(2) + '\n', {"ran 1", "ran 2"}},
        {"a form feed after a request", hello(1) + '\f', {"ran 1"}},
        {"a form feed before a request, then another on its line",
         '\f' + hello(1) + hello(2) + '\n',
         {"ran 1", "ran 2"}},
        {"a vertical tab before a request, then another on its line",
         "\v " + hello(1) + hello(2) + '\n',
         {"ran 1", "ran 2"}},
        {"a request without a newline, then another",
         hello(1) + " \t" + hello(2),
         {"ran 1", "ran 2"}},
        {"a refused request, then another on its line",
         R"({"id": 1, "id": 1})" + hello(2) + '\n',
         {"Failed to parse JSON data: duplicate key", "ran 2"}},
        {"an invalid message, then a request without a newline",
         QByteArray(R"({"id": 1]])") + '\n' + hello(2),
         {"Failed to parse JSON data: unterminated object", "ran 2"}},
        {"several messages in one piece",
         hello(1) + "\r\n\n" + hello(2) + "\n x\n" + hello(3) + '\n',
         {"ran 1", "ran 2", illegalValue, "ran 3"}},
    };
    for (const auto &[name, stream, replies] : streams) {
        QTest::addRow("%s, in one piece", name) << stream << 0 << replies;
        // Sending byte by byte must give the same replies as sending in one piece.
        QTest::addRow("%s, byte by byte", name) << stream << 1 << replies;
    }
}

// TCP may split a client's bytes anywhere: where a message ends, and so which
// requests run, must not depend on it.
void PlatformTest::messagesEndAlikeHoweverSplit()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, pieceSize);
    QFETCH(QStringList, replies);

    ReplyFilter replyFilter(m_mockTcpServer);
    QSignalSpy spy(&replyFilter, &ReplyFilter::replied);
    injectInPieces(stream, pieceSize);
    // Waits for the expected number of replies, then 50 ms more to catch any extra one.
    QTRY_COMPARE(spy.count(), replies.count());
    QVERIFY(!spy.wait(50));
    QStringList answers;
    for (const QVariant &message : messages(spy)) {
        const QVariantMap reply = message.toMap();
        // Any status other than success is recorded by its error text.
        const bool ran = reply.value("status").toString() == QLatin1String("success");
        answers.append(ran ? "ran " + reply.value("id").toString()
                           : reply.value("error").toString());
    }
    QCOMPARE(answers, replies);
    QCOMPARE(injectAndWait("JSONRPC.Hello").toMap().value("status").toString(), QString("success"));
}

void PlatformTest::requestIdsComeBackAsSent_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("expectedId"); // as text in the reply
    QTest::addColumn<QString>("status");

    QTest::newRow("int") << QByteArray("7") << QByteArray("7") << "success";
    QTest::newRow("negative") << QByteArray("-3") << QByteArray("-3") << "success";
    // 2147483648 is 2^31, one more than the largest int; the next row goes one below the smallest.
    QTest::newRow("beyond int") << QByteArray("2147483648") << QByteArray("2147483648")
                                << "success";
    QTest::newRow("below int") << QByteArray("-2147483649") << QByteArray("-2147483649")
                               << "success";
    QTest::newRow("largest 64-bit integer")
        << QByteArray("9223372036854775807") << QByteArray("9223372036854775807") << "success";
    // No id the client could match: the reply says "no id".
    QTest::newRow("beyond 64 bits")
        << QByteArray("18446744073709551616") << QByteArray("-1") << "error";
    QTest::newRow("exponent") << QByteArray("1e300") << QByteArray("-1") << "error";
    QTest::newRow("fraction") << QByteArray("7.5") << QByteArray("-1") << "error";
    QTest::newRow("text") << QByteArray("\"7\"") << QByteArray("-1") << "error";
    QTest::newRow("bool") << QByteArray("true") << QByteArray("-1") << "error";
    QTest::newRow("null") << QByteArray("null") << QByteArray("-1") << "error";
}

void PlatformTest::requestIdsComeBackAsSent()
{
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, expectedId);
    QFETCH(QString, status);

    ReplyFilter replyFilter(m_mockTcpServer);
    QSignalSpy spy(&replyFilter, &ReplyFilter::replied);
    m_mockTcpServer->injectData(m_clientId,
                                R"({"id": )" + id + R"(, "method": "JSONRPC.Hello"})" + '\n');
    QVERIFY(spy.wait());
    const QByteArray replyText = spy.first().at(1).toByteArray();
    // The reply's text is searched so that the digits are compared exactly as written, not after
    // conversion to a number. "[,}]" keeps 7 from matching an id of 75.
    const QRegularExpression idPattern(R"("id":)" + QRegularExpression::escape(expectedId)
                                       + "[,}]");
    QVERIFY2(idPattern.match(QString::fromUtf8(replyText)).hasMatch(), replyText.constData());
    QCOMPARE(messages(spy).first().toMap().value("status").toString(), status);
}

void PlatformTest::usersOfTheStartUp()
{
    UserManager *users = TevraCore::instance()->userManager();
    const auto all = Types::PermissionScopes(Types::PermissionScopeAll);
    // The same password serves all valid users, so that only the user id, password or address
    // decides the error.
    QCOMPARE(users->createUser("dummy", "Kelmo5Xq?", "dummy@example.org", "Dummy", all),
             UserManager::UserErrorNoError);
    // "DUMMY" repeats "dummy", so user ids compare regardless of case.
    QCOMPARE(users->createUser("DUMMY", "Kelmo5Xq?", "dummy@example.org", "Dummy", all),
             UserManager::UserErrorDuplicateUserId);
    QCOMPARE(users->createUser("other", "short", "other@example.org", "Other", all),
             UserManager::UserErrorBadPassword);
    QCOMPARE(users->createUser("other", "Kelmo5Xq?", "no address", "Other", all),
             UserManager::UserErrorInvalidEmail);
    // Authentication accepts the user id in another case and gives an empty token for a wrong
    // password.
    QVERIFY(!users->authenticate("Dummy", "Kelmo5Xq?", "testcase").isEmpty());
    QVERIFY(users->authenticate("Dummy", "wrong password", "testcase").isEmpty());
    QCOMPARE(users->users().count(), 1);
    // The user id is stored in lower case.
    QCOMPARE(users->users().first().username(), QString("dummy"));
    QCOMPARE(users->removeUser("Dummy"), UserManager::UserErrorNoError);
    // An empty user id finds no user.
    QCOMPARE(users->removeUser(""), UserManager::UserErrorUserNotFound);
    QVERIFY(users->users().isEmpty());
}

QList<ThingId> PlatformTest::addThingsToNewCore()
{
    // The core is restarted without enabling notifications; cleanup() sees the new client and
    // brings back the standard core.
    TevraTestBase::cleanupTestCase();
    TevraTestBase::initTestCase();
    QList<ThingId> thingIds;
    for (const ThingClassId &thingClassId : {testMeterClassId, testSwitchClassId, testMeterClassId})
        thingIds.append(addThing(thingClassId));
    // The things are removed again, so only their ids are kept, in the order of their adding.
    for (const ThingId &thingId : qAsConst(thingIds))
        removeThing(thingId);
    return thingIds;
}

// The test programs' output must not change from run to run with the ids.
void PlatformTest::thingIdsRepeatWithEveryCore()
{
    const QList<ThingId> first = addThingsToNewCore();
    // The three ids are different within one core.
    QCOMPARE(QSet<ThingId>(first.cbegin(), first.cend()).count(), first.count());
    // A new core hands out the same ids in the same order.
    QCOMPARE(addThingsToNewCore(), first);
}

void PlatformTest::liveCoreGivesRandomThingIds()
{
    TevraCore::setReproducibleThingIds(false);
    // The scope guard restores reproducible ids even when a check below fails and leaves the
    // function early.
    const auto restore = qScopeGuard([] { TevraCore::setReproducibleThingIds(true); });
    const QList<ThingId> first = addThingsToNewCore();
    const QList<ThingId> second = addThingsToNewCore();
    // Each position must differ between the two cores.
    for (int i = 0; i < first.count(); ++i)
        QVERIFY(first.at(i) != second.at(i));
}

void PlatformTest::coreRestartsFresh()
{
    // As the simulation does per data row: shut down with things left, start anew.
    for (int round = 0; round < 3; ++round) {
        // The meter is left behind when the core shuts down.
        addThing(testMeterClassId);
        TevraTestBase::cleanupTestCase();
        QVERIFY(MockTcpServer::servers().isEmpty());
        QVERIFY(!TevraCore::instance()->isInitialized());

        // A new core with new plug-in instances, without the old things.
        TevraTestBase::initTestCase();
        // The new core holds none of the old things.
        QVERIFY(TevraCore::instance()->thingManager()->thingList().isEmpty());
        QCOMPARE(MockTcpServer::servers().count(), 1);
        // The energy experience and its energy plug-in serve the new core once each.
        QCOMPARE(injectAndWait("JSONRPC.Hello")
                     .toMap()
                     .value("params")
                     .toMap()
                     .value("experiences")
                     .toList()
                     .count(),
                 2);
        // The new core has a new client, which starts without notifications.
        enableNotifications({"Energy"});
        QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
        const ThingId meterId = addThing(testMeterClassId);
        // The energy experience of the new core makes the new meter its root meter.
        QCOMPARE(newestParams(spy, "Energy.RootMeterChanged").value("rootMeterThingId").toUuid(),
                 meterId);
        removeThing(meterId);
    }
}

void PlatformTest::emptyExperiencePathLoadsNoExperience()
{
    TevraTestBase::cleanupTestCase();
    // Set before the start, when the core reads it, and unset right after, so that later starts
    // load the experiences again.
    qputenv("TEVRA_EXPERIENCE_PLUGINS_PATH", "");
    TevraTestBase::initTestCase();
    qunsetenv("TEVRA_EXPERIENCE_PLUGINS_PATH");
    const QVariantMap params = injectAndWait("JSONRPC.Hello").toMap().value("params").toMap();
    QVERIFY(!params.contains("experiences"));
    // Without the energy experience, the Energy namespace does not exist.
    QCOMPARE(injectAndWait("Energy.GetRootMeter").toMap().value("status").toString(),
             QString("error"));
}

void PlatformTest::exitWithoutShutdownKeepsExitCode_data()
{
    QTest::addColumn<bool>("energyPluginFirst");

    QTest::newRow("energy plug-in deleted first") << true;
    QTest::newRow("experience deleted first") << false;
}

// Qt's clean-up at exit deletes the plug-ins it loaded that are still there,
// in the order of their paths: either order ends the program as it chose.
void PlatformTest::exitWithoutShutdownKeepsExitCode()
{
    QFETCH(bool, energyPluginFirst);
    if (QStringLiteral(ENERGY_EXPERIENCE_FILE).isEmpty())
        QSKIP("Built without the energy experience");

    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    // The program's clean-up deletes plug-ins in the order of their paths, so the directory named
    // "a" is deleted first.
    const QString experienceDirectory = directory.filePath(energyPluginFirst ? "b" : "a");
    const QString energyPluginDirectory = directory.filePath(energyPluginFirst ? "a" : "b");
    for (const auto &[file, target] :
         {std::pair(QStringLiteral(ENERGY_EXPERIENCE_FILE), experienceDirectory),
          std::pair(QStringLiteral(TEST_ENERGY_PLUGIN_FILE), energyPluginDirectory)}) {
        QVERIFY(QDir().mkpath(target));
        // Copies of the two plug-in files, so that each directory holds only its one plug-in.
        QVERIFY(QFile::copy(file, target + '/' + QFileInfo(file).fileName()));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TEVRA_EXPERIENCE_PLUGINS_PATH", experienceDirectory);
    environment.insert("TEVRA_ENERGY_PLUGINS_PATH", energyPluginDirectory);
    // Clears the plug-in path and drops the extra paths, so the program loads only the two copies.
    environment.insert("TEVRA_PLUGINS_PATH", QString());
    environment.remove("TEVRA_ENERGY_PLUGINS_EXTRA_PATH");
    environment.remove("TEVRA_PLUGINS_EXTRA_PATH");

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(EXIT_WITHOUT_SHUTDOWN), QStringList());
    // Fails if the program does not end within five minutes.
    QVERIFY(program.waitForFinished(5 * 60 * 1000));
    // The program chooses a non-zero exit code, so only a sanitizer's report
    // is left for the child's outcome to judge; the code is checked below.
    const QByteArray output = program.readAll();
    const QString report
        = ChildOutcome::problemOf(program, output, ChildOutcome::End::KilledByTest);
    QVERIFY2(report.isEmpty(), qPrintable(report));
    const QString ending = QStringLiteral("exit status %1, code %2; output: %3")
                               .arg(program.exitStatus())
                               .arg(program.exitCode())
                               .arg(QString::fromUtf8(output.right(600)));
    // 3 is the exit code that the program passes to QCoreApplication::exit.
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 3,
             qPrintable(ending));
}

QTEST_GUILESS_MAIN(PlatformTest)
#include "platformtest.moc"
