#ifndef TEVRACORE_PLUGINDIRECTORIES_H
#define TEVRACORE_PLUGINDIRECTORIES_H

#include <tevra/loggingcategories.h>

#include <QList>
#include <QObject>
#include <QPluginLoader>
#include <QString>
#include <QStringList>

namespace tevraserver {

// Where plug-ins of one kind are looked for.
//
// A path variable that is set (even to empty text) replaces the default
// directories; the extra variable adds directories. Both are ":"-separated;
// empty entries are dropped.
class PluginDirectories
{
public:
    // The library files in those directories whose Qt plug-in metadata names
    // the interface id, in directory order, each file once.
    static QStringList pluginFiles(const char *pathVariable, const char *extraPathVariable,
                                   const QStringList &defaultDirectories,
                                   const QString &interfaceId);

    // A loader of each file whose plug-in implements T, holding the loaded
    // plug-in; the other files are skipped with a warning naming the file.
    // Unloading a loader deletes its plug-in; the library stays in memory (Qt's
    // plug-in loaders keep it), and the next call makes a new instance.
    template<typename T>
    static QList<QPluginLoader *> loaders(const QStringList &fileNames);
    // The plug-in instance of each file that implements T, held by Qt's
    // loader; a deleted instance is made anew by the next call.
    template<typename T>
    static QList<T *> instances(const QStringList &fileNames);

private:
    static QStringList directories(const char *pathVariable, const char *extraPathVariable,
                                   const QStringList &defaultDirectories);
    // Null, with a warning, when the file does not load.
    static QPluginLoader *loader(const QString &fileName);
};

template<typename T>
QList<QPluginLoader *> PluginDirectories::loaders(const QStringList &fileNames)
{
    QList<QPluginLoader *> result;
    for (const QString &fileName : fileNames) {
        QPluginLoader *pluginLoader = loader(fileName);
        if (!pluginLoader)
            continue;
        if (qobject_cast<T *>(pluginLoader->instance())) {
            result.append(pluginLoader);
            continue;
        }
        qCWarning(dcApplication) << "The plug-in" << fileName << "is no"
                                 << T::staticMetaObject.className();
        delete pluginLoader;
    }
    return result;
}

template<typename T>
QList<T *> PluginDirectories::instances(const QStringList &fileNames)
{
    QList<T *> result;
    const QList<QPluginLoader *> pluginLoaders = loaders<T>(fileNames);
    for (QPluginLoader *pluginLoader : pluginLoaders) {
        result.append(qobject_cast<T *>(pluginLoader->instance()));
        delete pluginLoader; // the plug-in stays
    }
    return result;
}

} // namespace tevraserver

#endif // TEVRACORE_PLUGINDIRECTORIES_H
