// The host's application object: the session, the logging module and the
// base path of the client's files.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class CZunCliSes;
class CZunCliMod;
struct MDXCliParam;

class CZunCliApp : public QObject {
    Q_OBJECT
public:
    // basePath ends in "/" (added when missing).
    CZunCliApp(CZunCliSes* session, const QString& basePath, QObject* parent = nullptr);
    ~CZunCliApp() override;

    CZunCliSes* Session() const { return m_session; }
    // The module that writes the log (LogFile); never null.
    CZunCliMod* LogModule() const { return m_log; }
    QString BasePath() const { return m_basePath; }
    // Log file under the base path ("zun-client.log").
    QString LogFilePath() const;

    // Notifications being delivered by the host right now (see
    // CZunCliMod::MessageGet); empty outside a delivery.
    const QList<MDXCliParam*>& CurrentMessages() const { return m_current; }
    // Takes every pending notification of the session and hands the batch to
    // each module's MessageOn in turn; frees the batch afterwards.
    void DeliverMessages(const QList<CZunCliMod*>& modules);

private:
    CZunCliSes* m_session;
    CZunCliMod* m_log;
    QString m_basePath;
    QList<MDXCliParam*> m_current;
};
