/*
 * Starts the Test program's registration window behind the logo splash and returns an exit status
 * when the program must end, or nullopt when the event loop should run.
 */
#include "apps/quilvex-test/program_start.h"

#include "apps/quilvex-test/main_menu.h"
#include "widgets/dialogs/logo_screen_menu.h"

#include <QApplication>

namespace qx::test {

std::optional<int> startTestProgram(TMainMenu& window, TLogoScreenMenu& splash) {
    // The splash is dismissed just before the window's first dialog so that no question is hidden
    // behind it; the hook is cleared at 129 so later dialogs leave the splash alone.
    window.setBeforeFirstDialog([&splash] { splash.dismiss(); });
    window.prepare();
    window.show();
    // Lets the shown window paint before openData runs.
    QApplication::processEvents();
    const bool opened = window.openData();
    window.setBeforeFirstDialog(nullptr);
    if (!opened) {
        splash.dismiss();
        return 1;
    }
    if (!window.isVisible()) {
        // Closed by the testee while the start was still under way.
        splash.dismiss();
        return 0;
    }
    splash.finish();
    return std::nullopt;
}

}  // namespace qx::test
