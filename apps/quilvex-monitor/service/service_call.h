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

    // Results recorded by the operation, to be made durable once the lock is released.
    std::vector<ResultsRecorder::Ticket> recorded;

private:
    std::vector<remote::Value>& args_;
    remote::Value& result_;
    const CallOrigin& origin_;
};

}  // namespace qx::monitor
