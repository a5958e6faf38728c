#pragma once
// The Test program's start: the registration window is prepared and shown under the
// logo, then opens its data (the connection type, the databases or the Monitor). The
// logo gives way to the first question or message, so nothing is asked behind it.

#include <optional>

namespace qx {
class TLogoScreenMenu;
}

namespace qx::test {

class TMainMenu;

// Runs the start with `splash` already shown. Returns the exit status when the program
// must end now (the data could not be opened, and why has been shown; or the window was
// closed meanwhile), nullopt when the event loop should run.
std::optional<int> startTestProgram(TMainMenu& window, TLogoScreenMenu& splash);

}  // namespace qx::test
