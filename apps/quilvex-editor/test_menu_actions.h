#pragma once
// The main window's own actions, shared by the files that make up the window.

#include "apps/quilvex-editor/test_menu.h"

#include <QAction>
#include <QUrl>

#include <tuple>
#include <vector>

namespace qx::editor {

struct TTestMenu::Actions {
    QAction* CreateNewDBAction;
    QAction* OpenDBAction;
    QAction* ReloadDBAction;
    QAction* SaveDBAction;
    QAction* SaveAsDBAction;
    QAction* ImportDBAction;
    QAction* MakeDBDefDBAction;
    QAction* TestPropertiesAction;
    QAction* LockDBAction;
    QAction* SaveAndExitAction;
    QAction* ExitAction;
    QAction* ChangePasswordAction;
    QAction* NextQuestionAction;
    QAction* PriorQuestionAction;
    QAction* GoToAction;
    QAction* GotoRecordNoAction;
    QAction* StatusBarAction;
    QAction* FullScreenModeAction;
    QAction* ShowToolbarsAction;
    QAction* HelpContentsAction;
    QAction* NorvaleHomePageAction;
    QAction* QuilvexHomePageAction;
    QAction* HelpAboutAction;
    QAction* PreviewQuestionAction;
    QAction* PreviewTestAction;
    QAction* ClearRecentAction;
    QAction* RemoveObsoleteAction;
    QUrl norvaleHomePage;
    QUrl quilvexHomePage;
    // Caption and hint ids of every action above that has them.
    std::vector<std::tuple<QAction*, TextId, TextId>> texts;
};

}  // namespace qx::editor
