#pragma once
// The code page the databases keep their names in (the machine value CodePage), with the
// languages each page covers. When the value is missing (the first run) the page of the
// system's language is offered and stored with OK.

#include "apps/quilvex-settings/settings_context.h"

#include <QGroupBox>

class QComboBox;

namespace qx::settings {

class CodePageChoice : public QGroupBox {
    Q_OBJECT
public:
    CodePageChoice(const SettingsContext& context, QWidget* parent = nullptr);

    void setTexts();
    // Reads CodePage; a missing or unsupported value shows the system language's page
    // and counts as a change, so that OK stores it.
    void load();
    // The page chosen.
    int value() const;
    bool changed() const { return changed_; }
    // Stores the chosen page when it changed; throws Error when the store refuses.
    void store();

    QComboBox* list() const { return List; }
    // The pages offered, in list order.
    static const QList<int>& pages();

private:
    const SettingsContext& ctx_;
    QComboBox* List;
    bool loading_ = false;
    bool changed_ = false;
};

}  // namespace qx::settings
