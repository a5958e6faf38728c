#pragma once
// The "Quilvex Direct" window: a tree of news groups and links fetched from the news
// server, with an Update button (and F5). The last good news file is kept in the user's
// cache folder and shown when the server cannot be reached or has no news file.

#include "widgets/dialogs/message_sink.h"
#include "widgets/dialogs/text_source.h"

#include <QMainWindow>
#include <QStringList>
#include <QUrl>

#include <functional>

class QAction;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QTreeWidget;
class QTreeWidgetItem;

namespace qx::starter {

// The news file's path on the server, below the configured address.
inline constexpr char kNewsPath[] = "/directnews/news.inf";
// A news file is a few kilobytes; a server that sends more is not a news server.
inline constexpr qint64 kMaxNewsBytes = 1024 * 1024;

struct NewsSettings {
    // The news file's address; empty when no news address is configured (news off).
    QUrl address;
    // The saved copy of the last good news file.
    QString savedCopyPath;
    int timeoutMs = 15000;
};

// The news address from a configured server address ("https://news.example.org"): the
// server with kNewsPath; empty when `server` is empty or not an http(s) address.
QUrl newsAddressFor(const QString& server);

class QuilvexDirectMenu : public QMainWindow {
    Q_OBJECT
public:
    struct Hooks {
        // Opens a web page in the default browser.
        std::function<void(const QUrl&)> openUrl;
        // Shows an error (a leaf whose picture is not a number).
        MessageSink message;
    };

    QuilvexDirectMenu(TextSource texts, NewsSettings settings, Hooks hooks,
                      QWidget* parent = nullptr);
    ~QuilvexDirectMenu() override;

    // Empties the tree and fetches the news file (the Update button, F5, showing the
    // window). updateFinished() follows when the tree and the status text are final.
    void update();
    bool isUpdating() const { return reply_ != nullptr; }

    // The links of the leaves, in the order of the tree.
    const QStringList& links() const { return links_; }

signals:
    void updateFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fetched();
    void finishWith(const QStringList& lines, const QString& status);
    void buildTree();
    void leafClicked(QTreeWidgetItem* item);
    QStringList readSavedCopy() const;
    void setStatus(const QString& text);

    TextSource texts_;
    NewsSettings settings_;
    Hooks hooks_;
    QAction* updateAction_;
    QTreeWidget* tree_;
    QLabel* status_;
    QNetworkAccessManager* network_;
    QNetworkReply* reply_ = nullptr;
    bool waitCursor_ = false;
    QStringList lines_;
    QStringList links_;
};

}  // namespace qx::starter
