/*
 * Offers the supported Windows code pages in a combo box, reads the configured page and writes it
 * back to the machine settings. load() selects a page while loading_ keeps the change flag
 * untouched, then sets changed_ itself when no page was configured. store() writes only while
 * changed_ is set and clears it afterwards. setTexts() relabels the entries in place, holding
 * loading_ so that relabelling never counts as a change.
 */
#include "apps/quilvex-settings/code_page_choice.h"

#include "core/base/codepage.h"
#include "core/settings/config.h"
#include "core/settings/settings_store.h"
#include "strings/ids/text_ids.h"

#include <QComboBox>
#include <QVBoxLayout>

#include <utility>

namespace qx::settings {

namespace {

// Entry i names the page at pages()[i], and setTexts() indexes both lists with the same i, so they
// must keep the same length and order.
constexpr TextId kPageTexts[] = {ids::settings::CodePage874,  ids::settings::CodePage1250,
                                 ids::settings::CodePage1251, ids::settings::CodePage1252,
                                 ids::settings::CodePage1253, ids::settings::CodePage1254,
                                 ids::settings::CodePage1255, ids::settings::CodePage1256,
                                 ids::settings::CodePage1257, ids::settings::CodePage1258};

}  // namespace

const QList<int>& CodePageChoice::pages() {
    static const QList<int> kPages = {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
    return kPages;
}

CodePageChoice::CodePageChoice(const SettingsContext& context, QWidget* parent)
    : QGroupBox(parent), ctx_(context) {
    setObjectName(QStringLiteral("CodePageGroup"));
    List = new QComboBox(this);
    List->setObjectName(QStringLiteral("CodePageList"));
    List->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    List->setMinimumContentsLength(30);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(List);
    // The items get their text later, in setTexts(); each item's data holds the page number that
    // value() returns.
    for (int i = 0; i < pages().size(); ++i) List->addItem(QString(), pages()[i]);
    connect(List, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_)
            changed_ = true;
    });
}

void CodePageChoice::setTexts() {
    // std::exchange keeps the earlier state, so a call made while load() runs does not end its
    // loading early.
    const bool wasLoading = std::exchange(loading_, true);
    setTitle(ctx_.text(ids::settings::CodePageGroup));
    List->setToolTip(ctx_.hint(ids::settings::CodePageHint));
    for (int i = 0; i < pages().size(); ++i) List->setItemText(i, ctx_.text(kPageTexts[i]));
    loading_ = wasLoading;
}

void CodePageChoice::load() {
    loading_ = true;
    const int configured = config::configuredCodePage();
    // Zero means no page is configured. For example, a configured 1250 selects index 1, while a
    // page not in the list selects 1252 at index 3.
    const int page = configured ? configured : CodePage::defaultForLocale();
    const int index = int(pages().indexOf(page));
    List->setCurrentIndex(index >= 0 ? index : int(pages().indexOf(1252)));
    // The first run: the system language's page is stored with OK.
    changed_ = configured == 0;
    loading_ = false;
}

int CodePageChoice::value() const {
    return List->currentData().toInt();
}

void CodePageChoice::store() {
    if (!changed_)
        return;
    // Writes to the machine hive. An exception from opening or writing passes to the caller before
    // changed_ is cleared, so a later store() tries again.
    RegistryKey key(Hive::Machine);
    config::openForWriting(key);
    key.writeInteger(config::kCodePage, value());
    changed_ = false;
}

}  // namespace qx::settings
