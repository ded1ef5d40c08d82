#ifndef TEVRACORE_TEVRACORE_H
#define TEVRACORE_TEVRACORE_H

#include <QObject>
#include <QStringList>

class JsonRpcServer;
class ThingManager;

namespace tevraserver {

class ExperienceManager;
class JsonRpcServerImplementation;
class MockTcpServer;
class TevraConfiguration;
class ThingManagerImplementation;
class UserManager;

// The core running inside the process: its thing manager, JSON-RPC server
// with the in-process transport, experiences and users.
//
// init() creates these at once and loads plug-ins and experiences from the
// event loop; initialized() follows when that is done. shutdown() ends the
// core; instance() then makes a new, not yet initialised one.
class TevraCore : public QObject
{
    Q_OBJECT
public:
    static TevraCore *instance();
    static void shutdown();
    // Whether the cores started from now on give reproducible thing ids
    // (ThingIdSource) instead of random ones as a live core does; off by
    // default. The test base turns it on for its process.
    static void setReproducibleThingIds(bool reproducible);

    // additionalInterfaces is kept for callers and not used; there is no log
    // engine to disable.
    void init(const QStringList &additionalInterfaces = QStringList(),
              bool disableLogEngine = false);
    bool isInitialized() const;

    // Null until init().
    ThingManager *thingManager() const;
    UserManager *userManager() const;
    ExperienceManager *experienceManager() const;
    JsonRpcServer *jsonRpcServer() const;

signals:
    void initialized();

private:
    explicit TevraCore(QObject *parent = nullptr);
    ~TevraCore() override;

    void loadPlugins();

    static TevraCore *s_instance;
    static bool s_reproducibleThingIds;

    bool m_initialized = false;
    TevraConfiguration *m_configuration = nullptr;
    MockTcpServer *m_mockTcpServer = nullptr;
    JsonRpcServerImplementation *m_jsonRpcServer = nullptr;
    ThingManagerImplementation *m_thingManager = nullptr;
    QList<QObject *> m_coreHandlers;
    UserManager *m_userManager = nullptr;
    ExperienceManager *m_experienceManager = nullptr;
};

} // namespace tevraserver

#endif // TEVRACORE_TEVRACORE_H
