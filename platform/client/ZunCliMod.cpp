/*
 * Supplies the default behaviour behind the module interface, which a derived module overrides
 * where it needs more. A delivery enters at MessageOn, and MessageGet passes the application's
 * current batch on to MessageData. SetError and refused file paths end in LogFile, which forwards
 * to the application's log module or writes to stderr. The mod, profile and state parameters are
 * stored as given.
 */
#include "ZunCliMod.h"

#include <QDir>

#include "PopMessageBox.h"
#include "ZunCliApp.h"
#include "ZunToolObject.h"

#include <cstdio>

namespace {
// A path below "files/": relative, no "." or ".." parts, a file name at the end.
bool IsSafeRelativePath(const QString& path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path) || path.contains(QLatin1Char('\\'))
        || path.endsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    // Whole parts are compared, so "a..b/c.txt" passes, while "a/../c.txt" fails on ".." and
    // "a//c.txt" on its empty middle part.
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}
} // namespace

CZunCliMod::CZunCliMod(CZunCliApp* app, QWidget* parent) : QMainWindow(parent), m_app(app) {}

CZunCliMod::~CZunCliMod() = default;

QString CZunCliMod::BasePath() const
{
    return m_app ? m_app->BasePath() : QString();
}

CPopMessageBox* CZunCliMod::MessageBox()
{
    if (m_msgBox.isNull())
        m_msgBox = new CPopMessageBox(this);
    return m_msgBox.data();
}

void CZunCliMod::SetModTitle(const QString& title, const QString& subTitle)
{
    m_title = title;
    m_subTitle = subTitle;
    setWindowTitle(title);
}

void CZunCliMod::MessageGet()
{
    if (!m_app)
        return;
    // A copy: a nested delivery may replace the application's current batch.
    const QList<MDXCliParam*> batch = m_app->CurrentMessages();
    // The application frees the batch once its modules have had their turn, so MessageData must
    // not free a message or keep its pointer. Its result is not used here.
    for (MDXCliParam* message : batch) {
        if (message)
            MessageData(message);
    }
}

CZunToolObject* CZunCliMod::doLoadFile(const QString& path, const QString& folder, const QString& options)
{
    Q_UNUSED(options)
    // The path is made from server data (a table name); it must not reach
    // outside the client's own files.
    if (!IsSafeRelativePath(path)) {
        LogFile(5, QStringLiteral("CZunCliMod:doLoadFile"), QStringLiteral("refused path \"%1\"").arg(path));
        return nullptr;
    }
    // For the path "tab/1.txt" the name is "1.txt" and the local target is BasePath() +
    // "files/tab/1.txt".
    const QString name = path.section(QLatin1Char('/'), -1);
    return new CZunToolLoadFile(this, BasePath() + QStringLiteral("files/") + path, folder, name);
}

void CZunCliMod::LogFile(int level, QString source, QString text)
{
    CZunCliMod* log = m_app ? m_app->LogModule() : nullptr;
    // The log module is itself a CZunCliMod, so without the comparison with this its base LogFile
    // would call itself without end. The pointer is null while the application is still
    // constructing that module; such lines go to stderr.
    if (log && log != this) {
        log->LogFile(level, source, text);
        return;
    }
    // Source and text are filled in by one call, so a "%3" inside the source is not taken for a
    // placeholder.
    const QByteArray line = QStringLiteral("[%1] %2: %3\n").arg(level).arg(source, text).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
}

bool CZunCliMod::ModuleStart()
{
    return true;
}

bool CZunCliMod::ModuleStop()
{
    return true;
}

void CZunCliMod::MessageOn()
{
    MessageGet();
}

bool CZunCliMod::MessageData(MDXCliParam* param)
{
    Q_UNUSED(param)
    return false;
}

void CZunCliMod::SetError(int code, QString text)
{
    LogFile(5, objectName() + QStringLiteral(":SetError"), QStringLiteral("%1 %2").arg(code).arg(text));
}

void CZunCliMod::SetParamMod(QString param)
{
    m_paramMod = param;
}

QString CZunCliMod::GetParamMod()
{
    return m_paramMod;
}

void CZunCliMod::SetParamCommand(QString command)
{
    // The command is dropped and has no getter; a module that acts on commands must override this.
    Q_UNUSED(command)
}

void CZunCliMod::SetParamProfile(QString profile)
{
    m_paramProfile = profile;
}

QString CZunCliMod::GetParamProfile()
{
    return m_paramProfile;
}

void CZunCliMod::SetParamState(QString state)
{
    m_paramState = state;
}

QString CZunCliMod::GetParamState()
{
    return m_paramState;
}

void CZunCliMod::ParentResizeOn() {}

QStringList CZunCliMod::GetAlarmsList()
{
    return {};
}

void CZunCliMod::AppIdleEvent() {}

void CZunCliMod::ModSesReconnect() {}

bool CZunCliMod::ModDataEditPost()
{
    return true;
}

bool CZunCliMod::ModDataEditCancel()
{
    return true;
}

void CZunCliMod::slot_modNotify(int code)
{
    Q_UNUSED(code)
}

void CZunCliMod::slot_toolFinished(CZunToolObject* tool)
{
    Q_UNUSED(tool)
}

void CZunCliMod::slot_popMessageBoxClicked(QAbstractButton* button)
{
    Q_UNUSED(button)
    // The answer of an error or information box: nothing to do but close it.
    if (!m_msgBox.isNull())
        m_msgBox->close();
}

void CZunCliMod::slot_endRestructure() {}
