/*
 * Builds, as lists of gnuplot command lines, the charts a run renders from its two CSV files: the
 * recorded input "original.csv" and the replayed result "simulation.csv". The anonymous helpers
 * supply the shared axis header, the multi-line plot command and the per-charger colours. The
 * public builders pick CSV columns by number, so those numbers must match the column order the
 * runs write. singleChargerChart or multiChargerSimulation produces the chart that script() places
 * after the original-data chart, and script() sets the PNG names that SimulationOutput later
 * copies into the results.
 */
#include "simulationchartlines.h"

namespace {

// Makes one gnuplot command continued over several lines: every line but the last ends in a
// backslash, so {"a", "b"} gives "plot \", "a, \" and "b" on three lines.
QString plotCommand(const QStringList &items)
{
    return QStringLiteral("plot \\\n") + items.join(QStringLiteral(", \\\n"));
}

// Axes of both simulation charts. x is time read from epoch seconds (timefmt '%s') with one tick
// per hour (3600 s). x2 counts replay iterations from 0 to powerBalanceCount in steps of 100. y2
// is a fixed 0..100 % scale for the lines drawn with "axes x1y2". "nomirror" keeps the x and y
// ticks off the opposite borders, where x2 and y2 draw their own.
QStringList simulationChartHeader(const QString &title, int powerBalanceCount)
{
    return {QStringLiteral("set title '%1'").arg(title),
            QStringLiteral("set grid"),
            QStringLiteral("set timefmt '%s'"),
            QStringLiteral("set xdata time"),
            QStringLiteral("set format x '%H:%M'"),
            QStringLiteral("set xtics 3600"),
            QStringLiteral("set xlabel 'time'"),
            QStringLiteral("set ylabel '[W]'"),
            QStringLiteral("set x2tics 100"),
            QStringLiteral("set xtics nomirror"),
            QStringLiteral("set x2label 'iterations'"),
            QStringLiteral("set x2range [0:%1]").arg(powerBalanceCount),
            QStringLiteral("set style fill transparent solid 0.3"),
            QStringLiteral("set y2tics 10"),
            QStringLiteral("set ytics nomirror"),
            QStringLiteral("set y2label '[%]'"),
            QStringLiteral("set y2range [0:100]")};
}

// Only the first three chargers get distinct colours; index 3 and above all share the grey, so
// their boxes differ only by title.
QString chargerColour(int index)
{
    static const QStringList colours
        = {QStringLiteral("#7FF3DE8A"), QStringLiteral("#7FA020F0"), QStringLiteral("#7F2EC4B6")};
    return index < colours.count() ? colours.at(index) : QStringLiteral("#7F888888");
}

} // namespace

// The recorded input alone, from the columns of original.csv: 1 time, 2 meter, 3 production, 4
// consumption, 5 house limit. It has no y2 axis, which is why it does not use
// simulationChartHeader.
QStringList SimulationChartLines::originalData(int powerBalanceCount)
{
    return {QStringLiteral("set title 'Original energy data'"),
            QStringLiteral("set grid"),
            QStringLiteral("set timefmt '%s'"),
            QStringLiteral("set xdata time"),
            QStringLiteral("set xtics 3600"),
            QStringLiteral("set format x '%H:%M'"),
            QStringLiteral("set xlabel 'Time'"),
            QStringLiteral("set ylabel '[W]'"),
            QStringLiteral("set style fill transparent solid 0.3"),
            QStringLiteral("set x2tics 100"),
            QStringLiteral("set xtics nomirror"),
            QStringLiteral("set x2label 'iterations'"),
            QStringLiteral("set x2range [0:%1]").arg(powerBalanceCount),
            plotCommand({QStringLiteral("'original.csv' using 1:3 with boxes lt rgb '#7F75C23A' "
                                        "title 'Production'"),
                         QStringLiteral("'original.csv' using 1:4 with boxes lt rgb '#7F3590F3' "
                                        "title 'Consumption'"),
                         QStringLiteral("'original.csv' using 1:5 with line lt rgb 'orange' "
                                        "title 'House limit'"),
                         QStringLiteral("'original.csv' using 1:2 with line lt rgb 'red' title "
                                        "'Meter'")}),
            QString()};
}

QStringList SimulationChartLines::simulation(const QString &title, int powerBalanceCount)
{
    QStringList lines = simulationChartHeader(title, powerBalanceCount);
    // Curve order is drawing order. Column 9 is filled down to the x axis in light grey, then
    // column 8 is filled over it in white, so only the band between 8 and 9 stays grey as the
    // charger range. "1:5:4" fills between column 5 (charger) and column 4, drawing house
    // consumption as the band between them.
    lines << plotCommand(
        {QStringLiteral("'simulation.csv' using 1:9 title 'Charger range' w filledcurves x1 lc "
                        "rgb '#fff0f0f0'"),
         QStringLiteral("'simulation.csv' using 1:8 notitle w filledcurves x1 lc rgb '#ffffffff'"),
         QStringLiteral("'simulation.csv' using 1:3 with boxes lt rgb '#0A75C23A' title "
                        "'Production'"),
         QStringLiteral("'simulation.csv' using 1:17 with boxes lt rgb '#7FA020F0' title 'Energy "
                        "storage'"),
         QStringLiteral("'simulation.csv' using 1:5 with boxes lt rgb '#7FF3DE8A' title 'Charger'"),
         QStringLiteral("'simulation.csv' using 1:5:4 with filledcurves lc rgb '#243590F3' title "
                        "'House consumption'"),
         QStringLiteral("'simulation.csv' using 1:13 with line lt rgb 'green' title 'Acquisition "
                        "Limit'"),
         QStringLiteral("'simulation.csv' using 1:11 with line lt rgb 'black' axes x1y2 title "
                        "'Battery [%]'"),
         QStringLiteral("'simulation.csv' using 1:18 with line lt rgb 'purple ' axes x1y2 title "
                        "'Energy storage [%]'"),
         QStringLiteral("'simulation.csv' using 1:14 with line lt rgb 'purple' axes x1y2 title "
                        "'Car plugged in into charger'"),
         QStringLiteral("'simulation.csv' using 1:10 with line lt rgb 'orange' title 'House "
                        "limit'"),
         QStringLiteral("'simulation.csv' using 1:2 with line lt rgb 'red' title 'Meter'")})
          << QString();
    return lines;
}

QStringList SimulationChartLines::multiChargerSimulation(const QString &title,
                                                         int powerBalanceCount, int chargerCount)
{
    QStringList items
        = {QStringLiteral("'simulation.csv' using 1:9 title 'Charger range' w filledcurves x1 lc "
                          "rgb '#fff0f0f0'"),
           QStringLiteral("'simulation.csv' using 1:8 notitle w filledcurves x1 lc rgb "
                          "'#ffffffff'"),
           QStringLiteral("'simulation.csv' using 1:3 with boxes lt rgb '#0A75C23A' title "
                          "'Production'")};
    // Charger i's boxes read column chargerCount + i + 20 and are added from the last charger
    // down, so charger 1 is drawn last, on top. With two chargers, charger 2 reads column 23 and
    // charger 1 reads column 22.
    for (int i = chargerCount - 1; i >= 0; --i)
        items << QStringLiteral("'simulation.csv' using 1:%1 with boxes lt rgb '%2' title "
                                "'Charger %3'")
                     .arg(chargerCount + i + 20)
                     .arg(chargerColour(i))
                     .arg(i + 1);
    // The lower edge 2 * chargerCount + 19 is the last charger's box column, chargerCount +
    // (chargerCount - 1) + 20. With two chargers the band runs from column 23 to column 4.
    items << QStringLiteral("'simulation.csv' using 1:%1:4 with filledcurves lc rgb '#243590F3' "
                            "title 'House consumption'")
                 .arg(2 * chargerCount + 19);
    // State-of-charge lines follow the box columns: charger i reads 2 * chargerCount + 20 + i, so
    // columns 24 and 25 for two chargers, on the 0..100 % axis.
    for (int i = chargerCount - 1; i >= 0; --i)
        items << QStringLiteral("'simulation.csv' using 1:%1 with lines lw 2 lt rgb '%2' axes "
                                "x1y2 title 'Charger %3 SoC'")
                     .arg(2 * chargerCount + 20 + i)
                     .arg(chargerColour(i))
                     .arg(i + 1);
    items << QStringLiteral("'simulation.csv' using 1:13 with line lt rgb 'green' title "
                            "'Acquisition Limit'")
          << QStringLiteral("'simulation.csv' using 1:14 with line lt rgb 'purple' axes x1y2 "
                            "title 'Car plugged in into charger'")
          << QStringLiteral("'simulation.csv' using 1:10 with line lt rgb 'orange' title 'House "
                            "limit'")
          << QStringLiteral("'simulation.csv' using 1:2 with line lt rgb 'red' title 'Meter'");

    // The header is put in front only once the plot items are complete; the result is header, plot
    // command, empty line.
    QStringList lines = simulationChartHeader(title, powerBalanceCount);
    lines << plotCommand(items) << QString();
    return lines;
}

QStringList SimulationChartLines::spotMarketData(int powerBalanceCount)
{
    // Price strip from simulation.csv: column 16 is the price on the left axis, and column 15 is
    // the scoring on the right 0..100 % axis.
    return {QStringLiteral("set title 'Spot maket data'"),
            QStringLiteral("set grid"),
            QStringLiteral("set timefmt '%s'"),
            QStringLiteral("set xdata time"),
            QStringLiteral("set format x '%H:%M'"),
            QStringLiteral("set xtics 3600"),
            QStringLiteral("set xlabel 'Time'"),
            QStringLiteral("set ylabel 'Price [Cent/kWh]'"),
            QStringLiteral("set x2tics 100"),
            QStringLiteral("set xtics nomirror"),
            QStringLiteral("set x2label 'iterations'"),
            QStringLiteral("set x2range [0:%1]").arg(powerBalanceCount),
            QStringLiteral("set y2tics"),
            QStringLiteral("set ytics nomirror"),
            QStringLiteral("set y2label '[%]'"),
            QStringLiteral("set y2range [0:100]"),
            plotCommand({QStringLiteral("'simulation.csv' using 1:15 with boxes fs solid lt rgb "
                                        "'#fff0f0f0' axes x1y2 title 'Spotmarket scoring [%]'"),
                         QStringLiteral("'simulation.csv' using 1:16 with line lt rgb 'black' "
                                        "axes x1y1 title 'Price [Cent/kWh]'")}),
            QString()};
}

QStringList SimulationChartLines::singleChargerChart(const QString &title, int powerBalanceCount,
                                                     bool spotMarketEnabled)
{
    // Without the spot market the chart is exactly simulation().
    if (!spotMarketEnabled)
        return simulation(title, powerBalanceCount);

    // Multiplot puts two charts on one PNG. The simulation takes the upper 80 % (size 1,0.8 at
    // origin 0,0.2), the price strip the lower 20 % at origin 0,0, and "unset multiplot" ends the
    // page.
    QStringList lines = {QStringLiteral("set multiplot layout 2,1"),
                         QStringLiteral("set size 1,0.8"), QStringLiteral("set origin 0,0.2")};
    lines << simulation(title, powerBalanceCount) << QStringLiteral("set size 1,0.2")
          << QStringLiteral("set origin 0,0") << spotMarketData(powerBalanceCount)
          << QStringLiteral("unset multiplot");
    return lines;
}

QStringList SimulationChartLines::script(const SimulationCaseData &data, int powerBalanceCount,
                                         const QStringList &simulationChart, bool tall)
{
    // 200 pixels per simulated hour with a floor of 1200: 18 hours give 3600, while 5 hours give
    // 1000 and so get 1200.
    const int width = qMax(data.hours * 200, 1200);
    // The original chart is always 800 high. Its name "<name>-00-original.png" and the later
    // "<name>-01.png" are the files SimulationOutput::render copies, so the two places must change
    // together.
    QStringList lines = {QStringLiteral("set term png size %1,800").arg(width),
                         QStringLiteral("set output '%1-00-original.png'").arg(data.simulationName),
                         QStringLiteral("set datafile separator ','")};
    // Each "set term" and "set output" pair starts a new PNG. The second keeps the width and
    // becomes 1600 high when tall; the separator is set again before the given chart's lines.
    lines << originalData(powerBalanceCount)
          << QStringLiteral("set term png size %1,%2").arg(width).arg(tall ? 1600 : 800)
          << QStringLiteral("set output '%1-01.png'").arg(data.simulationName)
          << QStringLiteral("set datafile separator ','") << simulationChart;
    return lines;
}
