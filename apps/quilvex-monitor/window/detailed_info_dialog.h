#pragma once
// TDetailedInfoDialog: the texts of one row of the connected list, read-only: who the
// client is at the top, and two pages below, the testee's details and the test's
// figures. Each page's title says whose they are: the current testee's, or the last
// testee's while the row's status is "Started" (the client is between two tests).
// Block and Disconnect act on the rows selected in the connected list.

#include "apps/quilvex-monitor/window/connected_clients_model.h"
#include "widgets/dialogs/text_source.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace qx::monitor {

class TDetailedInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDetailedInfoDialog(TextSource texts, QWidget* parent = nullptr);

    // Shows a row's texts and turns to the "Testee Details" page; `turnPage` false keeps
    // the page shown (a live update of the same row).
    void setRow(const ConnectedClientsModel::Cells& cells, bool turnPage = true);

    // The operator's pauses and extra time and the session's resumptions, with their
    // times, on the "Incidents" page.
    void setIncidents(const std::vector<SessionIncident>& incidents);
    QPlainTextEdit* incidents() const { return Incidents; }

    // The title both pages show.
    QString pageTitle() const;
    QTabWidget* pages() const { return Pages; }
    // The field of a column of the connected list (each column has one but "No" and the
    // status, which are shown as Client ID and Status).
    QLineEdit* field(int column) const { return fields_[size_t(column)]; }

signals:
    void blockRequested();
    void disconnectRequested();

private:
    QLineEdit* makeField(int column);
    QLabel* makeLabel(TextId textId, QLineEdit* buddy);

    TextSource texts_;
    std::array<QLineEdit*, ConnectedClientsModel::kColumnCount> fields_{};
    QTabWidget* Pages;
    QPlainTextEdit* Incidents;
    QLabel* TesteeTitleLabel;
    QLabel* TestInfoTitleLabel;
    QPushButton* BlockButton;
    QPushButton* DisconnectButton;
    QPushButton* CloseButton;
};

}  // namespace qx::monitor
