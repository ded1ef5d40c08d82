#ifndef TEVRA_EXPERIENCEPLUGIN_H
#define TEVRA_EXPERIENCEPLUGIN_H

#include <QObject>

class JsonRpcServer;
class ThingManager;

// Base of an experience: a component that lives inside the core, reads its
// things and serves JSON-RPC namespaces. A plug-in loaded from disk declares
//     Q_PLUGIN_METADATA(IID "io.tevra.ExperiencePlugin")
//     Q_INTERFACES(ExperiencePlugin)
// An experience created in-process (ExperienceManager::loadExperiencePlugin)
// may use Q_INTERFACES(ExperiencePlugin) without plug-in metadata.
class ExperiencePlugin : public QObject
{
    Q_OBJECT
public:
    explicit ExperiencePlugin(QObject *parent = nullptr);

    // Called once by the core after the accessors below are set.
    virtual void init();

    ThingManager *thingManager() const;
    JsonRpcServer *jsonRpcServer() const;

    // Called by the core before init().
    void initPlugin(ThingManager *thingManager, JsonRpcServer *jsonRpcServer);

private:
    ThingManager *m_thingManager = nullptr;
    JsonRpcServer *m_jsonRpcServer = nullptr;
};

#define ExperiencePlugin_iid "io.tevra.ExperiencePlugin"
Q_DECLARE_INTERFACE(ExperiencePlugin, ExperiencePlugin_iid)

#endif // TEVRA_EXPERIENCEPLUGIN_H
