#ifndef STANDINENERGYHANDLER_H
#define STANDINENERGYHANDLER_H

#include <tevra/jsonhandler.h>

// Serves an empty namespace "TevraEnergy", so that the harness finds the
// energy experience listed when the real energy plug-in is not built.
class StandInEnergyHandler : public JsonHandler
{
    Q_OBJECT
public:
    explicit StandInEnergyHandler(QObject *parent = nullptr);

    QString name() const override;
};

#endif // STANDINENERGYHANDLER_H
