/*
 * All instances share the static list and the previous handler. The constructor clears the list
 * and installs collect, the destructor puts the earlier handler back, and collect keeps warnings
 * while it passes every other message on.
 */
#include "tevratests/warningcollector.h"

QtMessageHandler WarningCollector::s_previous = nullptr;
QStringList WarningCollector::s_warnings;

WarningCollector::WarningCollector()
{
    s_warnings.clear();
    s_previous = qInstallMessageHandler(collect);
}

WarningCollector::~WarningCollector()
{
    qInstallMessageHandler(s_previous);
}

QStringList WarningCollector::warnings() const
{
    return s_warnings;
}

void WarningCollector::collect(QtMsgType type, const QMessageLogContext &context,
                               const QString &message)
{
    if (type == QtWarningMsg)
        s_warnings.append(message);
    else
        s_previous(type, context, message);
}
