/*
 * Builds each log line once, keeps it in a bounded list in memory and sends the same UTF-8 bytes
 * to an append-only file and, while echo is on, to standard error. LogFile drives the sequence,
 * and WriteToFile opens the file on the first line. A failed open sets m_fileFailed, which ends
 * file output for the life of the object.
 */
#include "ZunLogModule.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

CZunLogModule::CZunLogModule(CZunCliApp* app, const QString& filePath, int keepLines)
    : CZunCliMod(app), m_file(filePath), m_keep(keepLines > 0 ? keepLines : 1)
{
}

CZunLogModule::~CZunLogModule() = default;

QString CZunLogModule::FormatLine(int level, const QString& source, const QString& text)
{
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    // Source and text go in through one arg call, so a "%1" inside the source stays as written;
    // chained calls would fill it in.
    return QStringLiteral("%1 [%2] %3: %4").arg(time).arg(level).arg(source, text);
}

void CZunLogModule::LogFile(int level, QString source, QString text)
{
    const QString line = FormatLine(level, source, text);
    m_recent.append(line);
    while (m_recent.size() > m_keep)
        m_recent.removeFirst();

    const QByteArray bytes = line.toUtf8() + '\n';
    WriteToFile(bytes);
    if (m_echo) {
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fflush(stderr);
    }
}

void CZunLogModule::WriteToFile(const QByteArray& line)
{
    if (m_fileFailed || m_file.fileName().isEmpty())
        return;
    if (!m_file.isOpen()) {
        QDir().mkpath(QFileInfo(m_file.fileName()).absolutePath());
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            // Report once; the lines still reach standard error and memory.
            m_fileFailed = true;
            const QByteArray why = "zun-client: cannot open log file " + QFile::encodeName(m_file.fileName()) + '\n';
            std::fwrite(why.constData(), 1, static_cast<size_t>(why.size()), stderr);
            return;
        }
    }
    m_file.write(line);
    // Flushed per line, so a line doesn't wait in QFile's buffer.
    m_file.flush();
}
