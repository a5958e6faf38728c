/*
 * Builds the Network page's controls, shows a NetworkSettings in them and reads them back as they
 * will be stored. Every edit emits changed(), except while load() or setTexts() fill the controls
 * under loading_. The address field is normalised by correctIpv4 in three cases: when editing
 * finishes, when it loses focus (through the event filter), and when the window's OK calls
 * correctAddress. values() passes the text through rejectInvalidIpv4 and never changes the field.
 * The browse button and a double click on the host field run the replaceable browser_, and
 * computerNameOf cuts the result down to its last backslash-separated part.
 */
#include "apps/quilvex-settings/network_page.h"

#include "core/settings/ipv4.h"
#include "strings/ids/text_ids.h"
#include "widgets/dialogs/computer_browse_dialog.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace qx::settings {

namespace {

// Four groups of three digit positions separated by dots, blanks in empty positions.
constexpr char kAddressMask[] = "000.000.000.000; ";

}  // namespace

NetworkPage::NetworkPage(const SettingsContext& context, QWidget* parent)
    : QWidget(parent), ctx_(context) {
    setObjectName(QStringLiteral("NetworkPage"));
    ConnectionGroup = new QGroupBox(this);
    ConnectionLabel = new QLabel(ConnectionGroup);
    ConnectionList = new QComboBox(ConnectionGroup);
    ConnectionList->setObjectName(QStringLiteral("ConnectionList"));
    HostLabel = new QLabel(ConnectionGroup);
    HostEdit = new QLineEdit(ConnectionGroup);
    HostEdit->setObjectName(QStringLiteral("HostEdit"));
    HostBrowseButton = new QToolButton(ConnectionGroup);
    HostBrowseButton->setObjectName(QStringLiteral("HostBrowseButton"));
    HostBrowseButton->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    AddressLabel = new QLabel(ConnectionGroup);
    AddressEdit = new QLineEdit(ConnectionGroup);
    AddressEdit->setObjectName(QStringLiteral("AddressEdit"));
    // With this mask the three dots stay in the text even when no digit is typed, which is why the
    // tests expect "..." as the shown form of an address that has no value.
    AddressEdit->setInputMask(QLatin1String(kAddressMask));
    // Fifteen characters is the longest dotted address: four groups of three digits plus three
    // dots, as in 255.255.255.255.
    AddressEdit->setMaxLength(15);
    PortLabel = new QLabel(ConnectionGroup);
    PortEdit = new QSpinBox(ConnectionGroup);
    PortEdit->setObjectName(QStringLiteral("PortEdit"));
    // Port 0 cannot be entered; the spin box clamps anything outside 1..65535.
    PortEdit->setRange(1, 65535);
    // This value is only what is shown until load() replaces it with the stored port.
    PortEdit->setValue(config::kDefaultRemotePort);
    PortLabel->setBuddy(PortEdit);
    ConnectionLabel->setBuddy(ConnectionList);
    HostLabel->setBuddy(HostEdit);
    AddressLabel->setBuddy(AddressEdit);

    auto* grid = new QGridLayout(ConnectionGroup);
    grid->addWidget(ConnectionLabel, 0, 0, 1, 2);
    grid->addWidget(ConnectionList, 1, 0, 1, 2);
    grid->addWidget(HostLabel, 2, 0, 1, 2);
    grid->addWidget(HostEdit, 3, 0);
    grid->addWidget(HostBrowseButton, 3, 1);
    grid->addWidget(AddressLabel, 4, 0, 1, 2);
    grid->addWidget(AddressEdit, 5, 0);
    grid->addWidget(PortLabel, 6, 0, 1, 2);
    grid->addWidget(PortEdit, 7, 0, Qt::AlignLeft);
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(0, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ConnectionGroup);

    // One handler serves all four controls. Changes made while loading_ is set are not user edits,
    // so the window's networkChanged_ stays false after load() and setTexts().
    const auto mark = [this] {
        if (!loading_)
            emit changed();
    };
    connect(ConnectionList, &QComboBox::currentIndexChanged, this, mark);
    connect(HostEdit, &QLineEdit::textChanged, this, mark);
    connect(AddressEdit, &QLineEdit::textChanged, this, mark);
    connect(PortEdit, &QSpinBox::valueChanged, this, mark);
    connect(HostBrowseButton, &QToolButton::clicked, this, &NetworkPage::browseComputer);
    connect(AddressEdit, &QLineEdit::editingFinished, this, &NetworkPage::correctAddress);
    // The filter turns a double click on the host field into a browse and a focus loss on the
    // address field into a correction; see eventFilter.
    HostEdit->installEventFilter(this);
    AddressEdit->installEventFilter(this);

    // The default browser opens the computer dialog over this page, using the page's texts. Tests
    // swap it through setComputerBrowser. An empty optional leaves the host field as it was.
    browser_ = [this](const QString& current) -> std::optional<QString> {
        TComputerBrowseDialog dialog(this);
        dialog.setTexts([this](TextId id) { return ctx_.text(id); }, ids::settings::SelectComputer);
        dialog.setNames(knownHostNames({}));
        return dialog.ask(current);
    };
}

void NetworkPage::setTexts() {
    // Clearing and refilling the list changes its current index, so loading_ is set for the whole
    // refill. The previous value is restored rather than cleared, so a call made during a load
    // keeps loading_ set.
    const bool wasLoading = std::exchange(loading_, true);
    ConnectionGroup->setTitle(ctx_.text(ids::shared::ConnectionType));
    ConnectionLabel->setText(ctx_.text(ids::settings::ConnectionLabel));
    ConnectionList->setToolTip(ctx_.hint(ids::settings::ConnectionHint));
    // On the first call the list is empty and currentIndex is -1; max clamps it to 0, the "no
    // connection" entry. Later calls keep the selection across a language switch.
    const int current = std::max(0, ConnectionList->currentIndex());
    ConnectionList->clear();
    // The two kinds say how the Monitor is found: there is no DCOM here, and both speak
    // the suite's own protocol over TCP.
    ConnectionList->addItem(ctx_.text(ids::shared::NoConnection));
    ConnectionList->addItem(ctx_.text(ids::settings::ByComputerName));
    ConnectionList->addItem(ctx_.text(ids::settings::ByAddress));
    ConnectionList->setCurrentIndex(current);
    HostLabel->setText(ctx_.text(ids::settings::HostLabel));
    HostEdit->setToolTip(ctx_.hint(ids::settings::HostHint));
    HostBrowseButton->setToolTip(ctx_.hint(ids::settings::HostBrowseHint));
    AddressLabel->setText(ctx_.text(ids::settings::AddressLabel));
    AddressEdit->setToolTip(ctx_.hint(ids::settings::AddressHint));
    PortLabel->setText(ctx_.text(ids::settings::PortLabel));
    PortEdit->setToolTip(ctx_.hint(ids::settings::PortHint));
    loading_ = wasLoading;
}

void NetworkPage::load(const config::NetworkSettings& n) {
    loading_ = true;
    // The stored kind is used directly as the list index: 0 no connection, 1 by computer name, 2
    // by address, the order in which setTexts adds the items.
    ConnectionList->setCurrentIndex(int(n.connection));
    HostEdit->setText(n.remoteHost);
    AddressEdit->setText(n.remoteHostIP);
    PortEdit->setValue(n.remotePort);
    loading_ = false;
}

config::NetworkSettings NetworkPage::values() const {
    config::NetworkSettings n;
    // The index is mapped back through remoteConnectionFromStored, the counterpart of the int cast
    // in load().
    n.connection = config::remoteConnectionFromStored(ConnectionList->currentIndex());
    n.remoteHost = HostEdit->text().trimmed();
    n.remoteHostIP = rejectInvalidIpv4(AddressEdit->text());
    n.remotePort = PortEdit->value();
    return n;
}

void NetworkPage::correctAddress() {
    if (correcting_)
        return;  // setting the text below must not run this again
    correcting_ = true;
    AddressEdit->setText(correctIpv4(AddressEdit->text()));
    correcting_ = false;
}

QString NetworkPage::computerNameOf(const QString& browsed) {
    QString name = browsed;
    while (name.startsWith(QLatin1Char('\\'))) name.remove(0, 1);
    // For "\\\\DOMAIN\\LAB-7", the loop strips the two leading backslashes, leaving
    // "DOMAIN\\LAB-7". The last backslash is at index 6, so mid(7) gives "LAB-7". A name with no
    // backslash is returned as it stands.
    const int last = name.lastIndexOf(QLatin1Char('\\'));
    return last >= 0 ? name.mid(last + 1) : name;
}

void NetworkPage::browseComputer() {
    // browser_ can be empty if a caller passed an empty function to setComputerBrowser.
    if (!browser_)
        return;
    // The current host text is handed to the browser. A chosen name replaces it, and the
    // textChanged signal marks the page changed.
    if (const auto chosen = browser_(HostEdit->text()))
        HostEdit->setText(computerNameOf(*chosen));
}

bool NetworkPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == HostEdit && event->type() == QEvent::MouseButtonDblClick) {
        browseComputer();
        // Returning true consumes the double click, so the line edit never handles it itself.
        return true;
    }
    if (watched == AddressEdit && event->type() == QEvent::FocusOut)
        correctAddress();
    return QWidget::eventFilter(watched, event);
}

}  // namespace qx::settings
