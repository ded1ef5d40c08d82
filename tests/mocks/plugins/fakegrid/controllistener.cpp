/*
 * Emits accepted descriptors instead of queuing them as QTcpSocket objects.
 */
#include "controllistener.h"

void ControlListener::incomingConnection(qintptr descriptor)
{
    emit connectionAccepted(descriptor);
}
