#ifndef TEVRAENERGYLOGGING_H
#define TEVRAENERGYLOGGING_H

#include <QLoggingCategory>

// The category of the whole energy manager: its foundations, the spot market,
// the smart charging manager and the control interfaces.
Q_DECLARE_LOGGING_CATEGORY(dcTevraEnergy)

#endif // TEVRAENERGYLOGGING_H
