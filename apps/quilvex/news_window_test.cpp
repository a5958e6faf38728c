// The news window against a local HTTP server on 127.0.0.1 (and against no server).

#include "apps/quilvex/news_window.h"

#include "core/base/file_io.h"
#include "strings/ids/text_ids.h"
#include "strings/string_tables.h"
#include "tests/support/closed_port.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace qx::starter {
namespace {

// Answers every request with one response; `silent` accepts and never answers.
class NewsServer : public QObject {
public:
    // Port 0 lets the system pick a free loopback port, so tests never collide on a fixed one;
    // url() reads the port back.
    NewsServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { serve(); });
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2")
                        .arg(server_.serverPort())
                        .arg(QLatin1String(kNewsPath)));
    }
    // status 200 answers with the reason "OK" and any other status with "Not Found". Tests may
    // change these fields between updates.
    int status = 200;
    QByteArray body;
    bool silent = false;
    // Every byte received, appended over all connections, so a test can check the first request
    // line or that nothing was sent at all.
    QByteArray lastRequest;

private:
    void serve() {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                lastRequest += s->readAll();
                // Answers once the blank line that ends the headers is in lastRequest. A silent
                // server keeps reading and never answers, so only the window's timeout ends the
                // fetch.
                if (silent || !lastRequest.contains("\r\n\r\n"))
                    return;
                const QByteArray reason = status == 200 ? "OK" : "Not Found";
                // Content-Length and Connection: close mark where the body ends, and the socket is
                // closed after writing.
                s->write("HTTP/1.1 " + QByteArray::number(status) + " " + reason +
                         "\r\nContent-Type: text/plain\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                s->disconnectFromHost();
            });
        }
    }
    QTcpServer server_;
};

// Two groups, the first with two leaves and the second with one. Each leaf is picture
// number|text|link, and the second leaf's link is a local file address.
const QByteArray kNews =
    "item0=Documents\r\nsubitem0-0=3|Manual|https://example.org/manual.html\r\n"
    "subitem0-1=2|Local|file:///etc/passwd\r\nitem1=Other\r\nsubitem1-0=1|Site|http://example.org/"
    "\r\n";

class NewsWindow : public ::testing::Test {
protected:
    // The expected status texts come from the same Starter string table the window uses.
    NewsWindow() { strings::setUpLangManager(lang, strings::Program::Starter); }

    // The saved copy lives in the temporary folder. The hooks record opened addresses in `opened`
    // and error texts in `shown` instead of opening a browser or a dialog.
    void make(const QUrl& address, int timeoutMs = 5000) {
        NewsSettings settings;
        settings.address = address;
        settings.savedCopyPath = savedCopy();
        settings.timeoutMs = timeoutMs;
        QuilvexDirectMenu::Hooks hooks;
        hooks.openUrl = [this](const QUrl& url) { opened << url; };
        hooks.message = [this](MessageKind, const QString&, const QString& text) { shown << text; };
        window = std::make_unique<QuilvexDirectMenu>(
            [this](TextId id) { return lang.langText(id); }, settings, hooks);
    }
    // Shows the window (which updates) and waits for the update to end.
    void showAndWait() {
        // The signal may already have come while show() ran, for example when news is off. Waiting
        // only while the spy is still empty avoids waiting for a second signal that never comes.
        QSignalSpy done(window.get(), &QuilvexDirectMenu::updateFinished);
        window->show();
        if (done.isEmpty()) {
            ASSERT_TRUE(done.wait(10000));
        }
    }
    // Same as showAndWait, but through update() on a window that is already made.
    void updateAndWait() {
        QSignalSpy done(window.get(), &QuilvexDirectMenu::updateFinished);
        window->update();
        if (done.isEmpty()) {
            ASSERT_TRUE(done.wait(10000));
        }
    }
    // The cache folders do not exist until keepSavedCopy or the window's first good fetch creates
    // them.
    QString savedCopy() const { return dir.filePath(QStringLiteral("cache/quilvex/news.inf")); }
    QString status() const {
        return window->findChild<QLabel*>(QStringLiteral("NewsStatusText"))->text();
    }
    QTreeWidget* tree() const {
        return window->findChild<QTreeWidget*>(QStringLiteral("NewsTree"));
    }
    // Expected statuses are two table texts joined with nothing between them: what went wrong,
    // then what is shown instead.
    QString text(TextId a, TextId b) const { return lang.langText(a) + lang.langText(b); }
    // Puts a saved copy in place the way an earlier good fetch would, creating the folders first.
    void keepSavedCopy(const QByteArray& news) {
        QDir().mkpath(QFileInfo(savedCopy()).absolutePath());
        writeFileAtomically(savedCopy(), news);
    }

    // window is declared last, so it is destroyed first, while lang, which its text source uses,
    // and the recording lists still exist.
    TLangManager lang;
    QTemporaryDir dir;
    NewsServer server;
    QList<QUrl> opened;
    QStringList shown;
    std::unique_ptr<QuilvexDirectMenu> window;
};

TEST_F(NewsWindow, FetchesBuildsTheTreeAndKeepsACopy) {
    server.body = kNews;
    make(server.url());
    showAndWait();
    // The window asks for kNewsPath with HTTP/1.1.
    EXPECT_TRUE(server.lastRequest.startsWith("GET /directnews/news.inf HTTP/1.1"));
    EXPECT_EQ(status(), QString());
    ASSERT_EQ(tree()->topLevelItemCount(), 2);
    QTreeWidgetItem* group = tree()->topLevelItem(0);
    EXPECT_EQ(group->text(0), QStringLiteral("Documents"));
    // Only the first group is expanded after the tree is built.
    EXPECT_TRUE(group->isExpanded());
    EXPECT_FALSE(tree()->topLevelItem(1)->isExpanded());
    ASSERT_EQ(group->childCount(), 2);
    EXPECT_EQ(group->child(0)->text(0), QStringLiteral("Manual"));
    // The saved copy is the served body byte for byte.
    EXPECT_EQ(readWholeFile(savedCopy()), kNews);

    // A leaf with a web address: the status names it and the browser opens it.
    emit tree()->itemClicked(group->child(0), 0);
    EXPECT_EQ(status(), QStringLiteral("Opening https://example.org/manual.html"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/manual.html")));
    // A local file is never opened; a group does nothing.
    emit tree()->itemClicked(group->child(1), 0);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(status(),
              QStringLiteral("Not opened: file:///etc/passwd is not the address of a web page."));
    // Clicking a group opens nothing.
    emit tree()->itemClicked(group, 0);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(NewsWindow, NotFoundKeepsThePreviousNews) {
    keepSavedCopy(kNews);
    server.status = 404;
    // An error page with status 404 must neither replace the tree nor overwrite the saved copy.
    server.body = "<html><body>Error code: 404</body></html>";
    make(server.url());
    showAndWait();
    EXPECT_EQ(status(), text(ids::starter::UpdateNotFound, ids::starter::UsingPrevious));
    EXPECT_EQ(tree()->topLevelItemCount(), 2);
    EXPECT_EQ(readWholeFile(savedCopy()), kNews);

    // A server that sends its not-found page as the file.
    server.status = 200;
    // A 200 answer whose first line is "404 Not Found" counts as not found too, so the tree and
    // the saved copy stay as they were.
    server.body = "404 Not Found\r\nitem0=Nothing\r\n";
    updateAndWait();
    EXPECT_EQ(status(), text(ids::starter::UpdateNotFound, ids::starter::UsingPrevious));
    EXPECT_EQ(tree()->topLevelItem(0)->text(0), QStringLiteral("Documents"));
    EXPECT_EQ(readWholeFile(savedCopy()), kNews);
}

// With no saved copy the status says the request was aborted, and no file is written.
TEST_F(NewsWindow, NotFoundWithoutACopyLeavesTheTreeEmpty) {
    server.status = 404;
    make(server.url());
    showAndWait();
    EXPECT_EQ(status(), text(ids::starter::UpdateNotFound, ids::starter::RequestAborted));
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(savedCopy()));
}

// Nothing listens on ClosedPort's port. The second half shows that the saved copy is read at each
// update, because it appears only after the window is made.
TEST_F(NewsWindow, NoServerAtAll) {
    testing::ClosedPort closed;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/directnews/news.inf").arg(closed.port()));
    make(url);
    showAndWait();
    EXPECT_EQ(status(), text(ids::starter::ConnectionError, ids::starter::RequestAborted));
    EXPECT_EQ(tree()->topLevelItemCount(), 0);

    keepSavedCopy(kNews);
    updateAndWait();
    EXPECT_EQ(status(), text(ids::starter::ConnectionError, ids::starter::UsingPrevious));
    EXPECT_EQ(tree()->topLevelItemCount(), 2);
}

// A 300 ms timeout against a server that never answers is reported as a connection error.
TEST_F(NewsWindow, AServerThatNeverAnswersTimesOut) {
    server.silent = true;
    make(server.url(), 300);
    showAndWait();
    EXPECT_EQ(status(), text(ids::starter::ConnectionError, ids::starter::RequestAborted));
}

TEST_F(NewsWindow, AnOversizedAnswerIsRefused) {
    keepSavedCopy(kNews);
    // The body is kMaxNewsBytes + 10 bytes plus the item line, which is over the limit, so it
    // counts as a connection error and the copy is kept.
    server.body = "item0=Huge\r\n" + QByteArray(kMaxNewsBytes + 10, 'x');
    make(server.url());
    showAndWait();
    EXPECT_EQ(status(), text(ids::starter::ConnectionError, ids::starter::UsingPrevious));
    EXPECT_EQ(readWholeFile(savedCopy()), kNews);
}

// An empty address gives the news-off text and sends no request.
TEST_F(NewsWindow, NewsOffWithoutAnAddress) {
    make(QUrl());
    showAndWait();
    EXPECT_EQ(status(), lang.langText(ids::starter::NewsOff));
    EXPECT_TRUE(server.lastRequest.isEmpty());
}

TEST_F(NewsWindow, UpdateButtonAndF5FetchAgain) {
    server.body = kNews;
    make(server.url());
    showAndWait();
    server.body = "item0=Fresh\r\n";
    QSignalSpy done(window.get(), &QuilvexDirectMenu::updateFinished);
    QAction* update = window->findChild<QAction*>(QStringLiteral("UpdateAction"));
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(update->text(), QStringLiteral("Update"));
    update->trigger();
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(tree()->topLevelItem(0)->text(0), QStringLiteral("Fresh"));
}

// A picture of "x" produces one message through the hook, and that leaf is left out while the
// valid leaf stays.
TEST_F(NewsWindow, ALeafPictureThatIsNoNumberIsReported) {
    server.body = "item0=G\r\nsubitem0-0=1|A|http://a/\r\nsubitem0-1=x|B|http://b/\r\n";
    make(server.url());
    showAndWait();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("'x' is not a valid integer value"));
    EXPECT_EQ(tree()->topLevelItem(0)->childCount(), 1);
}

// Surrounding spaces are trimmed and a trailing slash is not doubled. Empty input and a non-http
// scheme both give an empty address.
TEST(NewsAddress, FromTheConfiguredServer) {
    EXPECT_EQ(newsAddressFor(QStringLiteral("https://news.example.org/")),
              QUrl(QStringLiteral("https://news.example.org/directnews/news.inf")));
    EXPECT_EQ(newsAddressFor(QStringLiteral(" http://127.0.0.1:8000 ")),
              QUrl(QStringLiteral("http://127.0.0.1:8000/directnews/news.inf")));
    EXPECT_TRUE(newsAddressFor({}).isEmpty());
    EXPECT_TRUE(newsAddressFor(QStringLiteral("file:///srv/news")).isEmpty());
}

}  // namespace
}  // namespace qx::starter
