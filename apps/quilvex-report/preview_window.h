#pragma once
// TReportMenu: the preview of the printed report, with its toolbar: print, save as PDF,
// the three zoom modes, page moves, the page box, the zoom box, cancel and close. The
// report is laid out again from the current rows every time the window is shown.

#include "report/printed_report.h"
#include "widgets/dialogs/message_sink.h"
#include "widgets/dialogs/text_source.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QLineEdit;
class QScrollArea;
class QToolBar;
class QPrinter;

namespace qx::report {

class PageView;

class TReportMenu : public QWidget {
    Q_OBJECT
public:
    enum class ZoomMode { WholePage, PageWidth, RealSize, Fixed };

    struct Hooks {
        // Shows the print dialog for `printer`; true for OK. The system's dialog unless
        // replaced.
        std::function<bool(QPrinter& printer)> printDialog;
        // Asks for the PDF file to write; "" for Cancel.
        std::function<QString(const QString& title)> choosePdf;
    };

    explicit TReportMenu(TextSource text, Hooks hooks = {}, QWidget* parent = nullptr);
    ~TReportMenu() override;

    void setTexts();
    void setMessageSink(MessageSink sink) { sink_ = std::move(sink); }

    // The rows to print, in order (the grid's filter and order). The table must stay
    // while the window shows it.
    void setReport(const Table* table, std::vector<int> rows, const CodePage* cp);
    // The layout the report is drawn by (the layout editor's current template).
    void setTemplate(const ReportTemplate& layout);
    const ReportTemplate& reportTemplate() const { return template_; }
    // Lays the report out again, goes to the first page and shows the window.
    void showReport();
    // The print command: the print dialog, then printing from the page shown.
    void print();
    void saveAsPdf();

    int pageCount() const;
    int currentPage() const { return page_; }  // from 0
    int zoomPercent() const { return zoom_; }
    ZoomMode zoomMode() const { return mode_; }
    bool busy() const { return busy_; }

    void goToPage(int index);
    void setZoomMode(ZoomMode mode);
    void setZoomPercent(int percent);  // releases the zoom buttons

    QLineEdit* pageBox() const { return PageEdit; }
    QLineEdit* zoomBox() const { return ZoomEdit; }
    QAction* cancelAction() const { return CancelAct; }
    QAction* wholePageAction() const { return WholePageAct; }
    QAction* pageWidthAction() const { return PageWidthAct; }
    QAction* realSizeAction() const { return RealSizeAct; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateView();
    void setBusy(bool busy);
    double pixelsPerMm() const;  // at the zoom in force

    TextSource text_;
    Hooks hooks_;
    MessageSink sink_;
    const Table* table_ = nullptr;
    std::vector<int> rows_;
    const CodePage* cp_ = nullptr;
    ReportTemplate template_ = defaultTemplate();
    std::unique_ptr<Layout> layout_;
    int page_ = 0;
    int zoom_ = 100;
    ZoomMode mode_ = ZoomMode::WholePage;
    bool busy_ = false;
    bool cancelled_ = false;

    QToolBar* ToolBar;
    QAction* PrintAct;
    QAction* PdfAct;
    QAction* WholePageAct;
    QAction* PageWidthAct;
    QAction* RealSizeAct;
    QAction* FirstAct;
    QAction* PriorAct;
    QLineEdit* PageEdit;
    QAction* NextAct;
    QAction* LastAct;
    QLineEdit* ZoomEdit;
    QAction* CancelAct;
    QAction* CloseAct;
    QScrollArea* Scroll;
    PageView* View;
};

}  // namespace qx::report
