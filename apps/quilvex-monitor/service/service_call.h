#pragma once
// One operation's view of its call: typed access to the arguments (already checked
// against the operation's signature), its return value and the results it recorded.
// Private to the service's implementation.

#include "apps/quilvex-monitor/service/hashed_list.h"
#include "apps/quilvex-monitor/service/quilvex_service.h"

#include <variant>
#include <vector>

namespace qx::monitor {

class QuilvexService::Call {
public:
    Call(std::vector<remote::Value>& arguments, remote::Value& result, const CallOrigin& origin)
        : args_(arguments), result_(result), origin_(origin) {}

    QString& text(int i) { return std::get<QString>(args_[size_t(i)]); }
    int32_t& integer(int i) { return std::get<int32_t>(args_[size_t(i)]); }
    double& real(int i) { return std::get<double>(args_[size_t(i)]); }
    bool& flag(int i) { return std::get<bool>(args_[size_t(i)]); }
    remote::Value& variant(int i) { return args_[size_t(i)]; }

    // The four session words that lead the call.
    Digest words() const {
        Digest d;
        for (int i = 0; i < remote::kSessionWords; ++i)
            d.words[size_t(i)] = std::get<int32_t>(args_[size_t(i)]);
        return d;
    }

    void setAuthorized(bool on) { result_ = on; }
    void setResult(int32_t code) { result_ = code; }

    const CallOrigin& origin() const { return origin_; }

    // Results of tests the operation ended, to be recorded once the lock is released
    // and the session journal holds the end of the test (so a restart never records a
    // result twice).
    struct Finished {
        ResultRecord record;
        QByteArray journalKey;  // empty: the session was not journalled
    };
    std::vector<Finished> finished;
    // The newest session journal entry of the operation, to be made durable before it is
    // answered; 0 none.
    SessionJournal::Ticket journalled = 0;

private:
    std::vector<remote::Value>& args_;
    remote::Value& result_;
    const CallOrigin& origin_;
};

}  // namespace qx::monitor
