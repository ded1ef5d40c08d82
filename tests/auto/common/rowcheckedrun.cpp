#include "rowcheckedrun.h"

#include <QTest>

#include <algorithm>
#include <cstdio>
#include <iterator>

QSet<QByteArray> RowCheckedRun::s_ranTests;

namespace {

// QTest's options that take the next argument as their value.
const char *const optionsWithValue[]
    = {"-o",           "-eventdelay",   "-keydelay",     "-mousedelay", "-maxwarnings",
       "-perfcounter", "-minimumvalue", "-minimumtotal", "-iterations", "-median"};

bool takesValue(const char *option)
{
    return std::any_of(std::begin(optionsWithValue), std::end(optionsWithValue),
                       [option](const char *name) { return qstrcmp(option, name) == 0; });
}

} // namespace

QByteArrayList RowCheckedRun::selectedTests(int argc, char **argv)
{
    QByteArrayList selections;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith('-')) {
            if (takesValue(argv[i]))
                ++i;
            continue;
        }
        // An empty row, as in "function:", selects every row of the function.
        selections << (argument.endsWith(':') ? argument.chopped(1) : argument);
    }
    return selections;
}

void RowCheckedRun::noteRunningTest()
{
    const QByteArray function(QTest::currentTestFunction());
    s_ranTests.insert(function);
    const QByteArray row(QTest::currentDataTag());
    if (!row.isEmpty())
        s_ranTests.insert(function + ':' + row);
}

int RowCheckedRun::exec(QObject *testObject, int argc, char **argv)
{
    const int result = QTest::qExec(testObject, argc, argv);
    if (result != 0)
        return result;

    bool allRan = true;
    for (const QByteArray &selection : selectedTests(argc, argv)) {
        if (s_ranTests.contains(selection))
            continue;
        std::fprintf(stderr, "Selected test never ran: %s\n", selection.constData());
        allRan = false;
    }
    return allRan ? 0 : 1;
}
