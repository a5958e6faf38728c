/*
 * Previews a laid-out report page by page and sends it to a printer or a PDF file. setReport and
 * setTemplate store the table, rows, code page and template, and drop any cached Layout;
 * showReport then rebuilds that Layout, and updateView draws one page of it into a PageView inside
 * a scroll area at a scale chosen by the zoom mode. Printing goes through the cached Layout. PDF
 * writing instead works from the stored table, rows and template. setBusy switches the controls
 * and cursors while either runs, and the Cancel action sets a flag that the print progress
 * callback reads between pages.
 */
#include "apps/quilvex-report/preview_window.h"

#include "core/base/error.h"
#include "core/l10n/localization.h"
#include "strings/ids/text_ids.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QIntValidator>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qx::report {

// The page shown, drawn at the preview's scale on a white sheet.
class PageView : public QWidget {
public:
    explicit PageView(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("PageView"));
    }
    // Items are taken by value and moved in. The widget is fixed to the page size in pixels,
    // rounded up, plus kGap on each side; at a scale of 2 px/mm a 100 mm dimension becomes 200 +
    // 20 pixels.
    void show(std::vector<Item> items, double pxPerMm) {
        items_ = std::move(items);
        pxPerMm_ = pxPerMm;
        setFixedSize(int(std::ceil(kPageWidthMm * pxPerMm_)) + 2 * kGap,
                     int(std::ceil(kPageHeightMm * pxPerMm_)) + 2 * kGap);
        update();
    }

protected:
    // The whole widget is filled dark, then the origin moves kGap inward, so the white sheet and
    // the items, placed in millimetres and scaled by pxPerMm_, sit inside a dark frame.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Dark));
        p.translate(kGap, kGap);
        p.fillRect(QRectF(0, 0, kPageWidthMm * pxPerMm_, kPageHeightMm * pxPerMm_), Qt::white);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        drawItems(p, items_, pxPerMm_);
    }

private:
    // Width in pixels of the dark frame around the sheet, on each side.
    static constexpr int kGap = 10;
    std::vector<Item> items_;
    // Scale used until show() is first called.
    double pxPerMm_ = 1;
};

TReportMenu::TReportMenu(TextSource text, Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), text_(std::move(text)), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("TReportMenu"));
    sink_ = messageBoxSink(this);
    // Default print and PDF dialogs are installed only when the caller left these hooks empty, so
    // tests can supply their own answers.
    if (!hooks_.printDialog) {
        hooks_.printDialog = [this](QPrinter& printer) {
            QPrintDialog dialog(&printer, this);
            return dialog.exec() == QDialog::Accepted;
        };
    }
    if (!hooks_.choosePdf) {
        hooks_.choosePdf = [this](const QString& title) {
            return QFileDialog::getSaveFileName(this, title, QString(),
                                                QStringLiteral("PDF (*.pdf)"));
        };
    }

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("PreviewToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Adds an icon-only toolbar action whose text is left empty until setTexts. The object name
    // lets findChild and tests reach it.
    const auto action = [this](const char* name, QStyle::StandardPixmap icon) {
        auto* a = ToolBar->addAction(style()->standardIcon(icon), QString());
        a->setObjectName(QLatin1String(name));
        return a;
    };
    PrintAct = action("PrintAct", QStyle::SP_DialogSaveButton);
    // A themed print icon is used where the platform has one, with the standard icon as fallback.
    PrintAct->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), PrintAct->icon()));
    PdfAct = action("PdfAct", QStyle::SP_DialogSaveButton);
    ToolBar->addSeparator();
    WholePageAct = action("WholePageAct", QStyle::SP_TitleBarNormalButton);
    PageWidthAct = action("PageWidthAct", QStyle::SP_ToolBarHorizontalExtensionButton);
    RealSizeAct = action("RealSizeAct", QStyle::SP_FileDialogDetailedView);
    // Print and Save as PDF would look alike as pictures alone.
    for (QAction* a : {PrintAct, PdfAct}) {
        if (auto* b = qobject_cast<QToolButton*>(ToolBar->widgetForAction(a)))
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    // The zoom modes are checkable and have their icons cleared, so their buttons show only the
    // names setTexts gives them.
    for (QAction* a : {WholePageAct, PageWidthAct, RealSizeAct}) {
        a->setCheckable(true);
        a->setIcon(QIcon());
        if (auto* b = qobject_cast<QToolButton*>(ToolBar->widgetForAction(a)))
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    ToolBar->addSeparator();
    FirstAct = action("FirstAct", QStyle::SP_MediaSkipBackward);
    PriorAct = action("PriorAct", QStyle::SP_MediaSeekBackward);
    PageEdit = new QLineEdit(ToolBar);
    PageEdit->setObjectName(QStringLiteral("PageEdit"));
    PageEdit->setMaxLength(5);
    PageEdit->setFixedWidth(60);
    // Allows up to five digits, including an empty field, so typing never goes beyond a five-digit
    // page number.
    PageEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,5}")), PageEdit));
    ToolBar->addWidget(PageEdit);
    NextAct = action("NextAct", QStyle::SP_MediaSeekForward);
    LastAct = action("LastAct", QStyle::SP_MediaSkipForward);
    ToolBar->addSeparator();
    ZoomEdit = new QLineEdit(ToolBar);
    ZoomEdit->setObjectName(QStringLiteral("ZoomEdit"));
    ZoomEdit->setFixedWidth(70);
    // Accepts up to three digits, optionally followed by "%" with or without a space, so "150 %",
    // the form updateView writes back, can be edited and sent again.
    ZoomEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,3}( ?%)?")), ZoomEdit));
    ToolBar->addWidget(ZoomEdit);
    ToolBar->addSeparator();
    CancelAct = action("CancelAct", QStyle::SP_BrowserStop);
    CancelAct->setEnabled(false);
    CloseAct = action("CloseAct", QStyle::SP_DialogCloseButton);

    Scroll = new QScrollArea(this);
    Scroll->setObjectName(QStringLiteral("Viewer"));
    Scroll->setAlignment(Qt::AlignCenter);
    Scroll->setBackgroundRole(QPalette::Dark);
    View = new PageView(Scroll);
    Scroll->setWidget(View);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar);
    layout->addWidget(Scroll, 1);

    connect(PrintAct, &QAction::triggered, this, &TReportMenu::print);
    connect(PdfAct, &QAction::triggered, this, &TReportMenu::saveAsPdf);
    connect(WholePageAct, &QAction::triggered, this, [this] { setZoomMode(ZoomMode::WholePage); });
    connect(PageWidthAct, &QAction::triggered, this, [this] { setZoomMode(ZoomMode::PageWidth); });
    connect(RealSizeAct, &QAction::triggered, this, [this] { setZoomMode(ZoomMode::RealSize); });
    connect(FirstAct, &QAction::triggered, this, [this] { goToPage(0); });
    connect(PriorAct, &QAction::triggered, this, [this] { goToPage(page_ - 1); });
    connect(NextAct, &QAction::triggered, this, [this] { goToPage(page_ + 1); });
    connect(LastAct, &QAction::triggered, this, [this] { goToPage(pageCount() - 1); });
    // The typed number is one-based and goToPage takes a zero-based index; updateView clamps it
    // into range, so 0 or 99999 lands on the first or last page. Text that does not parse, such as
    // an empty field, is replaced by the current page number.
    connect(PageEdit, &QLineEdit::returnPressed, this, [this] {
        bool ok = false;
        const int n = PageEdit->text().toInt(&ok);
        if (ok)
            goToPage(n - 1);
        else
            PageEdit->setText(QString::number(page_ + 1));
    });
    // "250 %" becomes "250 " with the sign removed and is read as 250. Unparsable text or 0 falls
    // back to 100, and setZoomPercent clamps the rest into 10..999.
    connect(ZoomEdit, &QLineEdit::returnPressed, this, [this] {
        QString t = ZoomEdit->text();
        t.remove(u'%');
        bool ok = false;
        const int z = t.trimmed().toInt(&ok);
        setZoomPercent(ok && z > 0 ? z : 100);
    });
    // Only sets the flag; the progress callback in print() reads it and stops the run.
    connect(CancelAct, &QAction::triggered, this, [this] { cancelled_ = true; });
    // Close hides the window and keeps it, with its layout, for the next showReport.
    connect(CloseAct, &QAction::triggered, this, &QWidget::hide);

    setTexts();
    // The window starts with the whole-page mode shown as checked.
    WholePageAct->setChecked(true);
    resize(800, 900);
}

TReportMenu::~TReportMenu() = default;

// Every visible string comes through text_, so calling this again relabels the window in the
// current language.
void TReportMenu::setTexts() {
    using namespace ids::report;
    setWindowTitle(text_(ReportPreview));
    PrintAct->setText(text_(Print));
    PrintAct->setToolTip(text_(PrintHint));
    PdfAct->setText(text_(SaveAsPdf));
    PdfAct->setToolTip(text_(SaveAsPdf));
    // The zoom modes have no pictures that say what they do: they show their names.
    WholePageAct->setText(text_(WholePage));
    WholePageAct->setToolTip(text_(WholePage));
    PageWidthAct->setText(text_(PageWidth));
    PageWidthAct->setToolTip(text_(PageWidth));
    RealSizeAct->setText(text_(RealSize));
    RealSizeAct->setToolTip(text_(RealSize));
    FirstAct->setToolTip(text_(FirstPage));
    PriorAct->setToolTip(text_(PreviousPage));
    PageEdit->setToolTip(text_(PageNumber));
    NextAct->setToolTip(text_(NextPage));
    LastAct->setToolTip(text_(LastPage));
    ZoomEdit->setToolTip(text_(ScaleHint));
    CancelAct->setToolTip(text_(CancelProcess));
    CancelAct->setText(text_(ids::shared::Cancel));
    CloseAct->setText(text_(ids::shared::Close));
    CloseAct->setToolTip(text_(ids::shared::Close));
}

// Table and code page are kept as pointers, so the caller keeps them alive while this window uses
// them. The cached Layout is dropped, so the next showReport or print rebuilds it from the new
// data.
void TReportMenu::setReport(const Table* table, std::vector<int> rows, const CodePage* cp) {
    table_ = table;
    rows_ = std::move(rows);
    cp_ = cp;
    layout_.reset();
}

void TReportMenu::setTemplate(const ReportTemplate& layout) {
    template_ = layout;
    layout_.reset();
}

// A null table lays out as an empty one and a null code page as the system code page. The page
// resets to the first, and the window is maximised only when hidden, so a size the user chose
// later is kept.
void TReportMenu::showReport() {
    setBusy(true);
    static const Table kEmpty;
    layout_ = std::make_unique<Layout>(template_, table_ ? *table_ : kEmpty, rows_,
                                       cp_ ? *cp_ : CodePage::system());
    setBusy(false);
    page_ = 0;
    if (!isVisible()) {
        showMaximized();
    }
    updateView();
    raise();
    activateWindow();
}

int TReportMenu::pageCount() const {
    return layout_ ? layout_->pageCount() : 0;
}

double TReportMenu::pixelsPerMm() const {
    const double real = logicalDpiX() / 25.4;
    const QSize area = Scroll->viewport()->size() - QSize(24, 24);
    switch (mode_) {
        case ZoomMode::WholePage:
            return std::max(0.2,
                            std::min(area.width() / kPageWidthMm, area.height() / kPageHeightMm));
        case ZoomMode::PageWidth:
            return std::max(0.2, area.width() / kPageWidthMm);
        case ZoomMode::RealSize:
            return real;
        case ZoomMode::Fixed:
            break;
    }
    return real * zoom_ / 100.0;
}

// Without a Layout nothing is drawn. zoom_ is recomputed from the scale actually used, so in fit
// modes the zoom box still shows a percentage; at 96 dpi, 5.67 px/mm shows as 150 %. The
// navigation buttons are enabled by position: none backward on the first page, none forward on the
// last.
void TReportMenu::updateView() {
    if (!layout_)
        return;
    page_ = std::clamp(page_, 0, pageCount() - 1);
    const double px = pixelsPerMm();
    zoom_ = int(std::lround(px / (logicalDpiX() / 25.4) * 100));
    View->show(layout_->page(page_), px);
    PageEdit->setText(QString::number(page_ + 1));
    ZoomEdit->setText(QStringLiteral("%1 %").arg(zoom_));
    FirstAct->setEnabled(page_ > 0);
    PriorAct->setEnabled(page_ > 0);
    NextAct->setEnabled(page_ + 1 < pageCount());
    LastAct->setEnabled(page_ + 1 < pageCount());
}

void TReportMenu::goToPage(int index) {
    page_ = index;
    updateView();
}

// The three zoom buttons act as one exclusive group; Fixed leaves all of them unchecked.
void TReportMenu::setZoomMode(ZoomMode mode) {
    mode_ = mode;
    WholePageAct->setChecked(mode == ZoomMode::WholePage);
    PageWidthAct->setChecked(mode == ZoomMode::PageWidth);
    RealSizeAct->setChecked(mode == ZoomMode::RealSize);
    updateView();
}

// Values beyond 10..999 are pulled to the nearest limit, so 5 becomes 10.
void TReportMenu::setZoomPercent(int percent) {
    zoom_ = std::clamp(percent, 10, 999);
    setZoomMode(ZoomMode::Fixed);
}

// Only the fit modes depend on the viewport size, so only they are redrawn on resize.
void TReportMenu::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (mode_ == ZoomMode::WholePage || mode_ == ZoomMode::PageWidth)
        updateView();
}

// While busy, the page and zoom boxes are disabled and Cancel is enabled. The toolbar and view
// show a wait cursor, but the Cancel button keeps the arrow so it still looks clickable.
void TReportMenu::setBusy(bool busy) {
    busy_ = busy;
    PageEdit->setEnabled(!busy);
    ZoomEdit->setEnabled(!busy);
    CancelAct->setEnabled(busy);
    if (busy) {
        ToolBar->setCursor(Qt::WaitCursor);
        Scroll->setCursor(Qt::WaitCursor);
        if (QWidget* cancel = ToolBar->widgetForAction(CancelAct))
            cancel->setCursor(Qt::ArrowCursor);
    } else {
        ToolBar->unsetCursor();
        Scroll->unsetCursor();
    }
    // The cursor's shape is refreshed where it stands.
    QCursor::setPos(QCursor::pos());
}

// Builds the Layout if none is cached and stops quietly when it has no pages. The printer is set
// for A4 with no margins and a default range from the current page to the last in one-based
// numbers: on page index 2 of 5 the dialog offers 3..5.
void TReportMenu::print() {
    if (!layout_)
        showReport();
    if (!layout_ || pageCount() == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Report"));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    printer.setFromTo(page_ + 1, pageCount());
    if (!hooks_.printDialog(printer))
        return;
    // After the dialog, a chosen range is turned into zero-based indices, "current page" prints
    // only page_, and any other choice prints every page.
    int from = 0, to = pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage() - 1;
        to = printer.toPage() - 1;
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        from = to = page_;
    }
    cancelled_ = false;
    setBusy(true);
    // The callback runs pending events so a Cancel click is seen, and returns false to stop the
    // printing once it has been.
    const bool ok = printPages(printer, *layout_, from, to, [this] {
        QCoreApplication::processEvents();
        return !cancelled_;
    });
    setBusy(false);
    if (!ok) {
        // The failure message names the output file when printing to a file, and the printer
        // otherwise.
        sink_(MessageKind::Error, windowTitle(),
              formatText(text_(ids::report::WriteFailed),
                         {printer.outputFileName().isEmpty() ? printer.printerName()
                                                             : printer.outputFileName()}));
    }
}

// An empty path means the dialog was cancelled. The extension is checked case-insensitively: "out"
// becomes "out.pdf" and "A.PDF" stays as it is. writePdf works from the stored table, rows and
// template, so no Layout from showReport is needed. On an Error the busy state is cleared before
// the message is shown.
void TReportMenu::saveAsPdf() {
    QString path = hooks_.choosePdf(text_(ids::report::SaveAsPdf));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    static const Table kEmpty;
    setBusy(true);
    try {
        writePdf(path, table_ ? *table_ : kEmpty, rows_, cp_ ? *cp_ : CodePage::system(),
                 template_);
    } catch (const Error& e) {
        setBusy(false);
        sink_(MessageKind::Error, windowTitle(),
              formatText(text_(ids::report::WriteFailed), {e.message()}));
        return;
    }
    setBusy(false);
}

}  // namespace qx::report
