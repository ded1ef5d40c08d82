/*
 * Defines the FakeGrid logging category used by the plugin's messages.
 */
#include "fakegridlogging.h"

Q_LOGGING_CATEGORY(dcFakeGrid, "FakeGrid")
