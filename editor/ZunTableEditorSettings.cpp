// The table editor's display settings: the per-table settings file, its
// menu and the settings dialog's slots.
#include "ZunTableEditor.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QSaveFile>
#include <QTextCodec>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "CommonFunctions.h"
#include "PopMessageBox.h"
#include "SettingsFile.h"
#include "ZunCliSes.h"
#include "ZunScopeExit.h"
#include "ZunToolObject.h"
#include "popTableSettings.h"
#include "ui_ZunTableEditor.h"

QString ZunTableEditor::settingsFilePath() const
{
    const QString name = SettingsFile::fileName(m_tableName);
    return name.isEmpty() ? QString() : m_optionsDir + name;
}

void ZunTableEditor::setDefaultSettings()
{
    m_columnAutoWidth = true;
    const QFontInfo font(ui->tvTab->font());
    SettingsFile::setDefaults(m_flst, font.family(), static_cast<int>(font.pointSizeF()));
}

void ZunTableEditor::loadinitialsettings()
{
    setDefaultSettings();
    const QString name = SettingsFile::fileName(m_tableName);
    if (name.isEmpty()) {
        m_settingsFileExists = false;
        return;
    }
    // A local file the server has not taken yet is newer than the server's
    // copy: it is sent again rather than overwritten.
    if (m_unsentSettings.contains(m_tableName)) {
        if (uploadSettings(nullptr))
            m_unsentSettings.remove(m_tableName);
    } else if (CZunToolObject* tool = doLoadFile(QStringLiteral("Options/") + name, QStringLiteral("Options"), QString())) {
        tool->Perform(false);
        delete tool;
    }
    m_settingsFileExists = checkFileExists(m_optionsDir + name);
}

void ZunTableEditor::loadSettings()
{
    const QString path = settingsFilePath();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    QDomDocument doc;
    const bool parsed = doc.setContent(&file);
    file.close();
    if (!parsed)
        return;
    m_settingsDoc = doc;
    SettingsFile::apply(m_settingsDoc, m_flst, m_columnAutoWidth, false);
}

void ZunTableEditor::restoresettings()
{
    SettingsFile::apply(m_settingsDoc, m_flst, m_columnAutoWidth, true);
}

bool ZunTableEditor::savesettings(QString* error)
{
    const QString path = settingsFilePath();
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("Имя таблицы \"%1\" не годится для имени файла настроек").arg(m_tableName);
        return false;
    }
    QDir().mkpath(m_optionsDir);
    // Written aside and renamed: a failed write keeps the previous file whole.
    QSaveFile file(path);
    const QByteArray bytes = SettingsFile::text(SettingsFile::build(m_flst, m_columnAutoWidth));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Не удалось записать файл настроек %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool ZunTableEditor::uploadSettings(QString* error)
{
    const QString path = settingsFilePath();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Не удалось прочитать файл настроек %1").arg(path);
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    CZunCliSes* ses = session();
    if (!ses) {
        if (error)
            *error = getServerErrorText(2);
        return false;
    }
    const QString name = SettingsFile::fileName(m_tableName);
    const QByteArray encoded = ses->Codec() ? ses->Codec()->fromUnicode(name) : name.toUtf8();
    MDXCliParam* reply = nullptr;
    ZunScopeExit release([&] { ses->PrmFree(reply); });
    const int code = ses->FilePut("Options", encoded.constData(), bytes.constData(), bytes.size(), 0.0, &reply, true);
    if (code == 0)
        return true;
    if (error) {
        const char* text = reply ? MDRGetTextPtr(reply, 2) : nullptr;
        *error = text && *text ? QString::fromUtf8(text) : getServerErrorText(code);
    }
    return false;
}

void ZunTableEditor::showSettingsError(const QString& text)
{
    log(QStringLiteral("on_actSaveChanges_triggered"), text);
    CPopMessageBox* box = MessageBox();
    box->setMessage(QStringLiteral("Ошибка"), text, 1, 2, "1slot_popMessageBoxClicked(QAbstractButton*)");
    box->show();
}

void ZunTableEditor::setSettingsChangesEnabled(bool enabled)
{
    ui->actSaveChanges->setEnabled(enabled);
    ui->actCancelChanges->setEnabled(enabled);
}

void ZunTableEditor::on_m_butSettings_triggered()
{
    m_butSettings->setChecked(ui->actSettings->isChecked());
}

void ZunTableEditor::on_actOpenSettings_triggered()
{
    const bool first = !m_settingsPopup;
    if (first) {
        m_settingsPopup = new CpopTableSettings(this);
        // After the dialog's own OK handler, which applies the staged edits.
        connect(m_settingsPopup->btnOK, SIGNAL(clicked(bool)), this, SLOT(on_settings_OK(bool)));
    }
    m_settingsPopup->loadInfo();
    m_settingsPopup->show();
    // The dialog does its own show handling: it is placed over the editor
    // once, and stays where the user puts it afterwards.
    if (first) {
        QRect frame = m_settingsPopup->frameGeometry();
        frame.moveCenter(window()->frameGeometry().center());
        m_settingsPopup->move(frame.topLeft());
    }
}

void ZunTableEditor::closeSettingsDialog()
{
    // The dialog works on the open table's records only.
    if (m_settingsPopup && m_settingsPopup->isVisible())
        m_settingsPopup->hide();
}

void ZunTableEditor::on_actSaveChanges_triggered()
{
    setSettingsChangesEnabled(false);
    QString why;
    if (!savesettings(&why)) {
        setSettingsChangesEnabled(true);
        showSettingsError(why);
        return;
    }
    // What was just written is what "cancel" goes back to from now on.
    QFile written(settingsFilePath());
    QDomDocument saved;
    if (written.open(QIODevice::ReadOnly) && saved.setContent(&written))
        m_settingsDoc = saved;
    m_settingsFileExists = true;
    if (!uploadSettings(&why)) {
        // Until the server takes it, the local file must not be replaced by
        // the server's older copy.
        m_unsentSettings.insert(m_tableName);
        setSettingsChangesEnabled(true);
        showSettingsError(QStringLiteral("Настройки отображения не сохранены на сервере: %1").arg(why));
        return;
    }
    m_unsentSettings.remove(m_tableName);
}

void ZunTableEditor::on_actCancelChanges_triggered()
{
    setSettingsChangesEnabled(false);
    // Back to the settings as last loaded or saved: the defaults, then the
    // stored document when there is one.
    setDefaultSettings();
    if (!m_settingsDoc.isNull())
        restoresettings();
    updateGroupTableColumnParams();
    updateColumnsParams();
}

void ZunTableEditor::on_actUseSettings_triggered()
{
    m_settingsDoc = QDomDocument();
    loadinitialsettings();
    if (ui->actUseSettings->isChecked() && m_settingsFileExists)
        loadSettings();
    // The change shows at once.
    updateGroupTableColumnParams();
    updateColumnsParams();
}

void ZunTableEditor::on_signal_setDisabled(bool opt)
{
    ui->toolBar->setDisabled(opt);
}

void ZunTableEditor::on_signal_settings(bool state)
{
    m_butSettings->setChecked(state);
    m_butSettings->setEnabled(state);
}

void ZunTableEditor::on_settings_OK(bool)
{
    updateColumnsParams();
    setSettingsChangesEnabled(true);
}

void ZunTableEditor::on_settings_OK()
{
    on_settings_OK(false);
}
