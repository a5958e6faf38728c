/*
 * Implements the "Quilvex Direct" window: a toolbar with an update action, a tree of news and a
 * status line. Showing the window or pressing F5 starts update(), which fetches the news file over
 * the network; fetched() then chooses between the fresh file, the saved copy or nothing, and
 * finishWith() stores the lines, sets the status and has buildTree() fill the tree. Clicked links
 * go out through the hooks, and only web addresses are passed on.
 */
#include "apps/quilvex/news_window.h"

#include "apps/quilvex/news_file.h"
#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/l10n/localization.h"
#include "strings/ids/text_ids.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>

namespace qx::starter {

namespace {

// The pictures of the tree: a leaf names one by its index.
QIcon treePicture(const QStyle* style, int index) {
    // Index 3 gives the info-view picture; an index outside 0..9 gives an empty icon, so a leaf
    // with picture 42 shows none.
    static constexpr QStyle::StandardPixmap kPictures[] = {
        QStyle::SP_FileIcon,
        QStyle::SP_DirIcon,
        QStyle::SP_DialogHelpButton,
        QStyle::SP_FileDialogInfoView,
        QStyle::SP_DriveNetIcon,
        QStyle::SP_MessageBoxInformation,
        QStyle::SP_ComputerIcon,
        QStyle::SP_DialogOpenButton,
        QStyle::SP_FileDialogDetailedView,
        QStyle::SP_DesktopIcon,
    };
    if (index < 0 || index >= int(std::size(kPictures)))
        return {};
    return style->standardIcon(kPictures[index]);
}

// A leaf keeps an index into links_ under this role, not the link itself.
constexpr int kLinkRole = Qt::UserRole;

}  // namespace

QUrl newsAddressFor(const QString& server) {
    QString base = server.trimmed();
    while (base.endsWith(u'/')) base.chop(1);
    if (base.isEmpty() || !isWebAddress(base))
        return {};
    return QUrl(base + QLatin1String(kNewsPath));
}

QuilvexDirectMenu::QuilvexDirectMenu(TextSource texts, NewsSettings settings, Hooks hooks,
                                     QWidget* parent)
    : QMainWindow(parent),
      texts_(std::move(texts)),
      settings_(std::move(settings)),
      hooks_(std::move(hooks)),
      network_(new QNetworkAccessManager(this)) {
    setObjectName(QStringLiteral("QuilvexDirectMenu"));
    setWindowTitle(texts_(ids::starter::NewsCaption));
    resize(387, 240);

    auto* toolbar = addToolBar(QString());
    toolbar->setObjectName(QStringLiteral("NewsToolBar"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    updateAction_ = toolbar->addAction(style()->standardIcon(QStyle::SP_BrowserReload),
                                       texts_(ids::starter::Update));
    updateAction_->setObjectName(QStringLiteral("UpdateAction"));
    updateAction_->setShortcut(QKeySequence(Qt::Key_F5));
    connect(updateAction_, &QAction::triggered, this, [this] { update(); });

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("NewsTree"));
    tree_->setHeaderHidden(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setMouseTracking(true);
    setCentralWidget(tree_);
    connect(tree_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { leafClicked(item); });

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("NewsStatusText"));
    statusBar()->addWidget(status_, 1);
}

QuilvexDirectMenu::~QuilvexDirectMenu() {
    // The override cursor is application-wide; a window destroyed during a fetch would otherwise
    // leave the wait cursor on.
    if (waitCursor_)
        QApplication::restoreOverrideCursor();
}

void QuilvexDirectMenu::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!isUpdating())
        update();
}

void QuilvexDirectMenu::setStatus(const QString& text) {
    status_->setText(text);
}

void QuilvexDirectMenu::update() {
    if (reply_) {
        // Disconnected first: abort() emits finished, and fetched() would then report the dropped
        // request as a failed connection.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
    lines_.clear();
    // links_ is cleared together with the tree, since leaf items hold indices into it.
    links_.clear();
    tree_->clear();
    if (settings_.address.isEmpty()) {
        setStatus(texts_(ids::starter::NewsOff));
        emit updateFinished();
        return;
    }
    // Set once per running fetch, so the single restore in fetched() or the destructor matches it.
    if (!waitCursor_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        waitCursor_ = true;
    }
    setStatus(texts_(ids::starter::CheckingNews));
    QNetworkRequest request(settings_.address);
    request.setTransferTimeout(settings_.timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        // Past the size limit the fetch is aborted; fetched() then sees an error and falls back to
        // the saved copy when there is one.
        if (received > kMaxNewsBytes)
            reply_->abort();
    });
    connect(reply_, &QNetworkReply::finished, this, [this] { fetched(); });
}

QStringList QuilvexDirectMenu::readSavedCopy() const {
    try {
        return newsLines(readWholeFile(settings_.savedCopyPath));
    } catch (const Error&) {
        return {};  // unreadable: as if there were none
    }
}

void QuilvexDirectMenu::fetched() {
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->deleteLater();
    if (waitCursor_) {
        QApplication::restoreOverrideCursor();
        waitCursor_ = false;
    }
    setStatus({});

    // Looked up before this update writes the file, so it tells whether an older copy exists.
    const bool hasSavedCopy = QFileInfo(settings_.savedCopyPath).isFile();
    const QVariant httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status attribute is present only when an HTTP answer arrived; a failed connection leaves
    // it invalid.
    const bool answered = httpStatus.isValid();
    // A server that answers with an error status has no news file for us, whatever page
    // it sends instead; one that sends its not-found page as the file says so in its
    // first line.
    const bool serverError = answered && httpStatus.toInt() >= 400;
    // Reading one byte past the limit lets an oversized body be told apart: kMaxNewsBytes plus one
    // byte sets failed.
    const QByteArray body = serverError ? QByteArray() : reply->read(kMaxNewsBytes + 1);
    const bool failed =
        (reply->error() != QNetworkReply::NoError && !serverError) || body.size() > kMaxNewsBytes;
    if (failed) {
        const QString prefix = texts_(ids::starter::ConnectionError);
        if (!hasSavedCopy) {
            finishWith({}, prefix + texts_(ids::starter::RequestAborted));
        } else {
            finishWith(readSavedCopy(), prefix + texts_(ids::starter::UsingPrevious));
        }
        return;
    }
    const QStringList lines = newsLines(body);
    if (serverError || looksLikeNotFoundPage(lines)) {
        const QString prefix = texts_(ids::starter::UpdateNotFound);
        if (!hasSavedCopy) {
            finishWith({}, prefix + texts_(ids::starter::RequestAborted));
        } else {
            finishWith(readSavedCopy(), prefix + texts_(ids::starter::UsingPrevious));
        }
        return;
    }
    try {
        QDir().mkpath(QFileInfo(settings_.savedCopyPath).absolutePath());
        // The raw bytes are saved, and newsLines decodes them again when the copy is read.
        writeFileAtomically(settings_.savedCopyPath, body);
    } catch (const Error&) {
        // The news are shown all the same; the next update tries to keep them again.
    }
    finishWith(lines, {});
}

void QuilvexDirectMenu::finishWith(const QStringList& lines, const QString& status) {
    lines_ = lines;
    setStatus(status);
    buildTree();
    emit updateFinished();
}

void QuilvexDirectMenu::buildTree() {
    const NewsTree news = buildNewsTree(lines_);
    for (const NewsGroup& group : news.groups) {
        auto* groupItem = new QTreeWidgetItem(tree_, {group.caption});
        groupItem->setIcon(0, treePicture(style(), kGroupPicture));
        for (const NewsLeaf& leaf : group.leaves) {
            auto* leafItem = new QTreeWidgetItem(groupItem, {leaf.caption});
            leafItem->setIcon(0, treePicture(style(), leaf.picture));
            // The item stores the position its link is about to take, so the data and links_ stay
            // in step: the first leaf gets 0.
            leafItem->setData(0, kLinkRole, int(links_.size()));
            links_ << leaf.link;
        }
    }
    if (QTreeWidgetItem* first = tree_->topLevelItem(0))
        tree_->expandRecursively(tree_->indexFromItem(first));
    // The tree built before the stop stays shown beside the message.
    if (!news.error.isEmpty() && hooks_.message)
        hooks_.message(MessageKind::Error, texts_(ids::starter::TrayHint), news.error);
}

void QuilvexDirectMenu::leafClicked(QTreeWidgetItem* item) {
    // Group items have no parent and carry no link.
    if (!item || !item->parent())
        return;  // a group
    const int index = item->data(0, kLinkRole).toInt();
    if (index < 0 || index >= links_.size())
        return;
    const QString link = links_.at(index);
    // A link that is no web address is shown in the status line but not opened.
    if (!isWebAddress(link)) {
        setStatus(formatText(texts_(ids::starter::NotWebAddress), {link}));
        return;
    }
    setStatus(formatText(texts_(ids::starter::Opening), {link}));
    if (hooks_.openUrl)
        hooks_.openUrl(QUrl(link));
}

}  // namespace qx::starter
