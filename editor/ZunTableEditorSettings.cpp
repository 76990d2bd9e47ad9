// The table editor's display settings: the per-table settings file, its
// menu and the settings dialog's slots.
#include "ZunTableEditor.h"

#include <QFontInfo>
#include <QTreeView>

#include "CommonFunctions.h"
#include "ZunToolObject.h"
#include "ui_ZunTableEditor.h"

void ZunTableEditor::loadinitialsettings()
{
    m_columnAutoWidth = true;
    const QFontInfo font(ui->tvTab->font());
    for (flData& rec : m_flst) {
        rec.visible = true;
        rec.underline = false;
        rec.strikeOut = false;
        rec.fontName = font.family();
        rec.fontSize = static_cast<int>(font.pointSizeF());
        rec.fontStyle = 0;
        rec.fontColor = 0;
        rec.colWidth = 200;
        rec.colOrder = rec.ordinal;
        rec.groupIndex = -1;
        rec.sortIndex = -1;
    }
    const QString file = m_tableName + QStringLiteral("Cfg.xml");
    if (CZunToolObject* tool = doLoadFile(QStringLiteral("Options/") + file, QStringLiteral("Options"), QString())) {
        tool->Perform(false);
        delete tool;
    }
    m_settingsFileExists = checkFileExists(m_optionsDir + file);
}

void ZunTableEditor::loadSettings() {}
void ZunTableEditor::restoresettings() {}
void ZunTableEditor::savesettings() {}
void ZunTableEditor::on_m_butSettings_triggered() {}
void ZunTableEditor::on_actOpenSettings_triggered() {}
void ZunTableEditor::on_actSaveChanges_triggered() {}
void ZunTableEditor::on_actCancelChanges_triggered() {}
void ZunTableEditor::on_actUseSettings_triggered() {}
void ZunTableEditor::on_signal_setDisabled(bool) {}
void ZunTableEditor::on_signal_settings(bool) {}
void ZunTableEditor::on_settings_OK(bool) {}
void ZunTableEditor::on_settings_OK()
{
    on_settings_OK(false);
}
