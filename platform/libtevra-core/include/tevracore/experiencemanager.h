#ifndef TEVRACORE_EXPERIENCEMANAGER_H
#define TEVRACORE_EXPERIENCEMANAGER_H

#include <QList>
#include <QObject>

class ExperiencePlugin;
class JsonRpcServer;
class ThingManager;

namespace tevraserver {

// The experiences running in the core: loaded from the directories of
// TEVRA_EXPERIENCE_PLUGINS_PATH (replacing the built-in default, so an empty
// value loads none) and TEVRA_EXPERIENCE_PLUGINS_EXTRA_PATH, or handed over
// in-process.
class ExperienceManager : public QObject
{
    Q_OBJECT
public:
    ExperienceManager(ThingManager *thingManager, JsonRpcServer *jsonRpcServer,
                      QObject *parent = nullptr);
    // Deletes the experiences, newest first.
    ~ExperienceManager() override;

    void loadExperiencePlugins();
    // Takes ownership; the experience's init() has run when this returns.
    void loadExperiencePlugin(ExperiencePlugin *experiencePlugin);

private:
    ThingManager *m_thingManager;
    JsonRpcServer *m_jsonRpcServer;
    QList<ExperiencePlugin *> m_experiencePlugins;
};

} // namespace tevraserver

#endif // TEVRACORE_EXPERIENCEMANAGER_H
