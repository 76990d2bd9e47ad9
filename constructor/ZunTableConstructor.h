// The table constructor module window: the schema editor.
#pragma once

#include "ZunCliMod.h"

class ZunTableConstructor : public CZunCliMod {
    Q_OBJECT
public:
    explicit ZunTableConstructor(CZunCliApp* app);
    ~ZunTableConstructor() override;

    bool ModuleStart() override;
    bool ModuleStop() override;
    void MessageOn() override;
    bool MessageData(MDXCliParam* param) override;

public slots:
    void slot_popMessageBoxClicked(QAbstractButton* button) override;
};
