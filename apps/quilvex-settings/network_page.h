#pragma once
// The Network page: how the Test reaches the Monitor (no connection, by computer name,
// by address), the Monitor's computer name, its IPv4 address and its port.

#include "apps/quilvex-settings/settings_context.h"
#include "core/settings/config.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace qx::settings {

class NetworkPage : public QWidget {
    Q_OBJECT
public:
    NetworkPage(const SettingsContext& context, QWidget* parent = nullptr);

    void setTexts();
    void load(const config::NetworkSettings& network);
    // The values as they will be stored (the address in rejecting mode).
    config::NetworkSettings values() const;

    // Normalises the address field in correcting mode, as on leaving it.
    void correctAddress();

    // The dialog that picks a computer; replaceable for tests. Returns the chosen name.
    using ComputerBrowser = std::function<std::optional<QString>(const QString& current)>;
    void setComputerBrowser(ComputerBrowser browser) { browser_ = std::move(browser); }

    QComboBox* connectionList() const { return ConnectionList; }
    QLineEdit* hostEdit() const { return HostEdit; }
    QLineEdit* addressEdit() const { return AddressEdit; }
    QSpinBox* portEdit() const { return PortEdit; }

    // The name a computer browser returned, as the field takes it: without leading
    // backslashes and anything up to the last backslash.
    static QString computerNameOf(const QString& browsed);

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void browseComputer();

    const SettingsContext& ctx_;
    QGroupBox* ConnectionGroup;
    QLabel* ConnectionLabel;
    QComboBox* ConnectionList;
    QLabel* HostLabel;
    QLineEdit* HostEdit;
    QToolButton* HostBrowseButton;
    QLabel* AddressLabel;
    QLineEdit* AddressEdit;
    QLabel* PortLabel;
    QSpinBox* PortEdit;
    ComputerBrowser browser_;
    bool loading_ = false;
    bool correcting_ = false;
};

}  // namespace qx::settings
