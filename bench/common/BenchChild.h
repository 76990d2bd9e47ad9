// Each way of a benchmark runs in a child process of its own (a process
// inherits its parent's peak memory, and one way's peak must not hide
// another's). The child prints its figures as one line of name=value pairs;
// the parent runs the children, reads their lines and takes the medians.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

namespace bench {

// One child's figures by name.
using Figures = std::map<std::string, double>;

// Prints the figures on stdout as the line the parent reads.
void report(const Figures& f);

// The figures of a line printed by report(); empty when it is none.
Figures parse(const QByteArray& line);

// Runs this program (or `program`) with the arguments, its errors passed on,
// and returns the figures it reported; empty when it reported none. Its exit
// status goes to `exitCode` when given.
Figures runChild(const QStringList& arguments, const QString& program = QString(), int* exitCode = nullptr);

// A figure, or `fallback` when the child did not report it.
double value(const Figures& f, const std::string& name, double fallback = 0);

double median(std::vector<double> values);
// Each figure's own median over the runs (a figure a run lacks counts as 0).
Figures medianOfEach(const QList<Figures>& runs);
// The run whose `name` is the median, whole: its other figures stay its own.
Figures runOfMedian(QList<Figures> runs, const std::string& name);

// Seeds in a child: this program (or `program`) with "--child seed" and the
// arguments. Returns the seconds it took, or a negative number on failure.
double seedInChild(const QStringList& arguments, const QString& program = QString());
// The seeding child's exit status; says why it failed on stderr.
int seedStatus(const QString& why);

// This process's resident memory and its peak since the last resetPeak(),
// in KiB, from /proc/self/status.
long statusKb(const char* field);
long currentRssKb();
long peakRssKb();
void resetPeak();

// Windows are drawn off screen unless QT_QPA_PLATFORM says otherwise; call
// before the application is made.
void offscreenByDefault();

} // namespace bench
