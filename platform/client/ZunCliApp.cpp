#include "ZunCliApp.h"

#include <QPointer>

#include "ZunCliMod.h"
#include "ZunCliSes.h"
#include "ZunLogModule.h"
#include "ZunScopeExit.h"

namespace {
QString WithSlash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}
} // namespace

CZunCliApp::CZunCliApp(CZunCliSes* session, const QString& basePath, QObject* parent)
    : QObject(parent), m_session(session), m_log(nullptr), m_basePath(WithSlash(basePath))
{
    m_log = new CZunLogModule(this, LogFilePath());
    m_log->setObjectName(QStringLiteral("ZunLog"));
    if (m_session) {
        // The session's warnings (a queue that overflows) go to the log too,
        // for as long as the logging module lives.
        QPointer<CZunCliMod> log(m_log);
        m_session->SetLogHandler([log](const QString& text) {
            if (log)
                log->LogFile(5, QStringLiteral("CZunCliSes:messages"), text);
        });
    }
}

CZunCliApp::~CZunCliApp()
{
    delete m_log;
}

QString CZunCliApp::LogFilePath() const
{
    return m_basePath + QStringLiteral("zun-client.log");
}

void CZunCliApp::DeliverMessages(const QList<CZunCliMod*>& modules)
{
    if (!m_session)
        return;
    const QList<MDXCliParam*> batch = m_session->TakeMessages();
    if (batch.isEmpty())
        return;
    // A module may run a nested event loop inside MessageOn and so start a
    // second delivery: that one gets its own batch, and ours comes back after.
    const QList<MDXCliParam*> outer = m_current;
    m_current = batch;
    ZunScopeExit done([&] {
        m_current = outer;
        for (MDXCliParam* p : batch)
            m_session->PrmFree(p);
    });
    for (CZunCliMod* mod : modules) {
        if (mod)
            mod->MessageOn();
    }
}
