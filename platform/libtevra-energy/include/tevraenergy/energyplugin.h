#ifndef TEVRAENERGY_ENERGYPLUGIN_H
#define TEVRAENERGY_ENERGYPLUGIN_H

#include <QObject>

class EnergyManager;
class JsonRpcServer;
class ThingManager;

// Base of a plug-in of the platform's energy experience. The plug-in class declares
//     Q_PLUGIN_METADATA(IID "io.tevra.EnergyPlugin")
//     Q_INTERFACES(EnergyPlugin)
// The loader sets the accessors, then calls init() once.
class EnergyPlugin : public QObject
{
    Q_OBJECT
public:
    explicit EnergyPlugin(QObject *parent = nullptr);

    virtual void init();

    EnergyManager *energyManager() const;
    ThingManager *thingManager() const;
    JsonRpcServer *jsonRpcServer() const;

    // Called by the loader before init().
    void initPlugin(EnergyManager *energyManager, ThingManager *thingManager,
                    JsonRpcServer *jsonRpcServer);

private:
    EnergyManager *m_energyManager = nullptr;
    ThingManager *m_thingManager = nullptr;
    JsonRpcServer *m_jsonRpcServer = nullptr;
};

#define EnergyPlugin_iid "io.tevra.EnergyPlugin"
Q_DECLARE_INTERFACE(EnergyPlugin, EnergyPlugin_iid)

#endif // TEVRAENERGY_ENERGYPLUGIN_H
