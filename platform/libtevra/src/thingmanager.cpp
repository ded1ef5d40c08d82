/*
 * Constructs a ThingManager as a plain QObject under the given parent.
 */
#include "tevra/thingmanager.h"

ThingManager::ThingManager(QObject *parent)
    : QObject(parent)
{ }
