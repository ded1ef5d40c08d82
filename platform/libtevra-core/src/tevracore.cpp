/*
 * Owns the core's single instance and its parts: the configuration, an in-process transport, the
 * JSON-RPC server on that transport, the thing and user managers, the experience manager and two
 * core handlers. instance() creates the core lazily and shutdown() destroys it. init() builds the
 * parts in dependency order and queues loadPlugins(). loadPlugins() loads the integration and
 * experience plug-ins, and only then marks the core initialised and emits initialized().
 */
#include "tevracore/tevracore.h"

#include "integrationshandler.h"
#include "jsonrpchandler.h"
#include "tevraconfiguration.h"
#include "tevracore/experiencemanager.h"
#include "tevracore/jsonrpcserverimplementation.h"
#include "tevracore/mocktcpserver.h"
#include "tevracore/thingmanagerimplementation.h"
#include "tevracore/usermanager.h"

#include <tevra/loggingcategories.h>

namespace tevraserver {

TevraCore *TevraCore::s_instance = nullptr;
// Read only in init(), so it must be set before the first init() to take effect.
bool TevraCore::s_reproducibleThingIds = false;

TevraCore *TevraCore::instance()
{
    if (!s_instance)
        s_instance = new TevraCore();
    return s_instance;
}

void TevraCore::shutdown()
{
    // After this, instance() creates a fresh core that is not yet initialised.
    delete s_instance;
    s_instance = nullptr;
}

void TevraCore::setReproducibleThingIds(bool reproducible)
{
    s_reproducibleThingIds = reproducible;
}

TevraCore::TevraCore(QObject *parent)
    : QObject(parent)
{ }

TevraCore::~TevraCore()
{
    qCDebug(dcApplication) << "Shutting the core down";
    // Experiences first: they use the things, the managers and the server.
    delete m_experienceManager;
    // The handlers go before the managers and the server they were built with. The transport goes
    // after the server that uses it, and the configuration goes last because the JSON-RPC handler
    // holds it.
    qDeleteAll(m_coreHandlers);
    delete m_thingManager;
    delete m_userManager;
    delete m_jsonRpcServer;
    delete m_mockTcpServer;
    delete m_configuration;
}

void TevraCore::init(const QStringList &additionalInterfaces, bool disableLogEngine)
{
    Q_UNUSED(additionalInterfaces)
    Q_UNUSED(disableLogEngine)
    if (m_configuration) {
        // init() creates m_configuration first, so a non-null one means init() has already run.
        qCWarning(dcApplication) << "The core is already initialised";
        return;
    }
    qCDebug(dcApplication) << "Initialising the core";
    m_configuration = new TevraConfiguration();
    m_mockTcpServer = new MockTcpServer();
    // The order matters: the server needs the transport and the locale, and the experience manager
    // needs the thing manager and the server.
    m_jsonRpcServer = new JsonRpcServerImplementation(m_mockTcpServer, m_configuration->locale());
    m_thingManager = new ThingManagerImplementation(
        s_reproducibleThingIds ? ThingIdSource::Reproducible : ThingIdSource::Random);
    m_userManager = new UserManager();
    m_experienceManager = new ExperienceManager(m_thingManager, m_jsonRpcServer);

    auto *jsonRpcHandler = new JsonRpcHandler(m_jsonRpcServer, m_configuration);
    auto *integrationsHandler = new IntegrationsHandler(m_thingManager);
    m_coreHandlers = {jsonRpcHandler, integrationsHandler};
    m_jsonRpcServer->registerCoreHandler(jsonRpcHandler);
    m_jsonRpcServer->registerCoreHandler(integrationsHandler);

    // From the event loop, so that settings files the caller cleared just
    // before are written before plug-ins read them.
    QMetaObject::invokeMethod(this, &TevraCore::loadPlugins, Qt::QueuedConnection);
}

void TevraCore::loadPlugins()
{
    m_thingManager->loadPlugins();
    m_experienceManager->loadExperiencePlugins();
    m_initialized = true;
    qCDebug(dcApplication) << "The core is initialised";
    emit initialized();
}

bool TevraCore::isInitialized() const
{
    return m_initialized;
}

ThingManager *TevraCore::thingManager() const
{
    return m_thingManager;
}

UserManager *TevraCore::userManager() const
{
    return m_userManager;
}

ExperienceManager *TevraCore::experienceManager() const
{
    return m_experienceManager;
}

JsonRpcServer *TevraCore::jsonRpcServer() const
{
    return m_jsonRpcServer;
}

} // namespace tevraserver
