#ifndef WARNINGCOLLECTOR_H
#define WARNINGCOLLECTOR_H

#include <QStringList>
#include <QtGlobal>

// Takes the warnings logged while it lives, instead of printing them, so that
// a test can tell which warnings were logged, and that no other was. Other
// messages go to the handler that was installed before. One at a time.
class WarningCollector
{
public:
    WarningCollector();
    ~WarningCollector();
    Q_DISABLE_COPY(WarningCollector)

    QStringList warnings() const;

private:
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message);

    static QtMessageHandler s_previous;
    static QStringList s_warnings;
};

#endif // WARNINGCOLLECTOR_H
