#pragma once
// SessionDriver: what the test window needs of a session, whoever evaluates it. The
// local driver runs the session engine on the test database in memory; the remote driver
// asks the Monitor for every question and sends it the chosen slots. The window shows
// the question, turns clicks and keys into select(), and calls answer(), bypass(),
// tick() and finish(); it never evaluates anything itself.

#include "widgets/containers/container_geometry.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace qx::test {

// What one display slot of the shown question holds.
struct SlotContent {
    bool richText = false;   // rich text, else an OLE object
    QByteArray blob;         // empty: the place is shown empty
    ContainerBounds bounds;  // the place, in 1/100000 of the panel
    int64_t runVerb = 0;     // F<a>RunVerb of what is shown there
};

class SessionDriver {
public:
    virtual ~SessionDriver() = default;

    // The shown question: its type (0..3) and its answer counts. The slots it has are 0,
    // 1..answerCount1() and 11..10 + answerCount2().
    virtual int questionType() const = 0;
    virtual int answerCount1() const = 0;
    virtual int answerCount2() const = 0;
    // REQUIRES: `slot` is one of the shown question's slots.
    virtual SlotContent slotContent(int slot) const = 0;

    // The selection, by the session engine's rules: whether the slot was accepted.
    virtual bool select(int slot) = 0;
    virtual const std::vector<int>& selection() const = 0;
    // The selection in slot numbers as the answer display shows it ("1+3", "1—2; 2—1").
    virtual QString displayText() const = 0;

    // Answers with the selection and moves on (finished() tells whether that was the
    // last question).
    virtual void answer() = 0;
    virtual bool canBypass() const = 0;
    // Moves on without answering. False when the question stays (the Monitor refused).
    virtual bool bypass() = 0;
    // One second passes. True when the time ran out: the question was answered (question
    // timing) or the session finished.
    virtual bool tick() = 0;
    // Whether the shown question runs against a clock, and how much of it is left (a
    // day fraction).
    virtual bool timeLimited() const = 0;
    virtual double remainingTime() const = 0;

    // Ends the session with the answers given so far (the window was closed).
    virtual void finish() = 0;
    virtual bool finished() const = 0;
    // The session cannot go on (the Monitor refused a call or the connection failed);
    // the reason has been shown and the program is ending. The window stops asking.
    virtual bool broken() const { return false; }

    // Network use answers later. After answer(), bypass(), a tick() that returned true or
    // finish(), the driver may be busy(): the window then waits, its input blocked, until
    // the driver tells it through the function given to setChanged().
    virtual bool busy() const { return false; }
    // Whether the last bypass() moved on, once the driver is no longer busy (a driver that
    // answers at once says so through bypass() itself).
    virtual bool bypassMoved() const { return true; }
    // What the window shows over the question while the test cannot go on for a while
    // (the connection is being mended, the operator paused the test). The clock stands
    // still meanwhile: tick() does not count.
    enum class Notice { None, Reconnecting, Paused };
    virtual Notice notice() const { return Notice::None; }
    // Extra time the operator gave since the window last asked (a day fraction; 0 none).
    virtual double takeExtraTime() { return 0; }
    // Told when busy(), notice(), broken(), the time or the shown question changed on the
    // driver's own account. Null: nobody is told.
    virtual void setChanged(std::function<void()> changed) { (void)changed; }

    // The subject line (the shown question's subtest) and the question counter.
    virtual QString subject() const = 0;
    virtual int answeredCount() const = 0;
    virtual int questionCount() const = 0;
};

}  // namespace qx::test
