#pragma once
// A random source for the session engine whose draws a test writes down: they are taken
// from `script` in order, each reduced below the range asked for, and once the script
// runs out every draw is 0 (no swap, the first choice). Without a script no shuffle
// happens: questions in table order, answers in their stored slots.

#include "core/session/session_engine.h"

#include <deque>
#include <utility>

namespace qx::testing {

class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::deque<int> draws = {}) : script(std::move(draws)) {}
    int below(int n) override {
        if (script.empty())
            return 0;
        const int d = script.front();
        script.pop_front();
        return d % n;
    }

    std::deque<int> script;
};

}  // namespace qx::testing
