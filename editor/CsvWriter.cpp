/*
 * Collects a record in m_line, then as UTF-8 in m_buffer, which goes out once it reaches 65536
 * bytes. The destructor writes nothing, so the caller must end with flush or lose the tail.
 */
#include "CsvWriter.h"

#include <QIODevice>

namespace {
constexpr int kFlushBytes = 1 << 16;
}

CsvWriter::CsvWriter(QIODevice* out) : m_out(out)
{
    m_buffer = QByteArray("\xEF\xBB\xBF");
}

CsvWriter::~CsvWriter() = default;

QString CsvWriter::quoted(const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // a"b becomes "a""b".
            QString out = text;
            out.replace(QLatin1Char('"'), QLatin1String("\"\""));
            return QLatin1Char('"') + out + QLatin1Char('"');
        }
    }
    return text;
}

void CsvWriter::addField(const QString& text)
{
    if (!m_firstField)
        m_line += QLatin1Char(',');
    m_firstField = false;
    m_line += quoted(text);
}

void CsvWriter::endRecord()
{
    m_line += QLatin1String("\r\n");
    m_buffer += m_line.toUtf8();
    m_line.clear();
    m_firstField = true;
    if (m_buffer.size() >= kFlushBytes)
        flush();
}

void CsvWriter::writeRecord(const QStringList& fields)
{
    for (const QString& f : fields)
        addField(f);
    endRecord();
}

bool CsvWriter::flush()
{
    // A short write counts as failure; after one, nothing more is written, though the buffer is
    // still emptied.
    if (m_ok && !m_buffer.isEmpty() && m_out->write(m_buffer) != m_buffer.size())
        m_ok = false;
    m_buffer.clear();
    return m_ok;
}
