// The application's logging module: each LogFile line goes, with its time,
// level and source, to the log file under the base path and to standard
// error; the last lines are also kept in memory.
#pragma once

#include <QFile>
#include <QStringList>

#include "ZunCliMod.h"

class CZunLogModule : public CZunCliMod {
    Q_OBJECT
public:
    // filePath: the log file (opened for appending on the first line).
    CZunLogModule(CZunCliApp* app, const QString& filePath, int keepLines = 500);
    ~CZunLogModule() override;

    void LogFile(int level, QString source, QString text) override;

    // The last lines written, oldest first, as they went to the file.
    QStringList RecentLines() const { return m_recent; }
    QString FilePath() const { return m_file.fileName(); }
    // Standard error gets every line unless switched off.
    void SetEchoToStderr(bool on) { m_echo = on; }

    static QString FormatLine(int level, const QString& source, const QString& text);

private:
    void WriteToFile(const QByteArray& line);

    QFile m_file;
    QStringList m_recent;
    int m_keep;
    bool m_echo = true;
    bool m_fileFailed = false;
};
