/*
 * Declares a Qt Test object whose private slots run as test functions; each slot ending in _data
 * fills the data table for the slot named without that suffix.
 */
#ifndef TESTCASECATALOGUE_H
#define TESTCASECATALOGUE_H

#include <QObject>

class TestCaseCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void familyOrder_data();
    void familyOrder();
    void unknownFamily();
    void lookUp();
    void disabledCases();
    void multiCaseAccessors();
    void recordDefaults();

    void singleAcRecords_data();
    void singleAcRecords();
    void dcRecords_data();
    void dcRecords();
    void multiRecords_data();
    void multiRecords();

    void testPointDebugOutput_data();
    void testPointDebugOutput();
};

#endif // TESTCASECATALOGUE_H
