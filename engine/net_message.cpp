#include "net_message.h"

#include "clock.h"
#include "messenger.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

struct CNetMessengerState {
    std::mutex Lock;
    std::unique_ptr<CMessenger> Messenger;
};

CNetMessengerState& State() {
    static CNetMessengerState state;
    return state;
}

// The messenger is usable once its login records can be read; until then each call tries
// again, as a library that failed to load is loaded again by the next call.
bool SetUp(CNetMessengerState& state) {
    if (state.Messenger)
        return true;
    auto messenger = std::make_unique<CMessenger>(CMessenger::FromEnvironment());
    std::FILE* records = std::fopen(messenger->LoginRecordFile().c_str(), "rbe");
    if (records == nullptr)
        return false;
    std::fclose(records);
    state.Messenger = std::move(messenger);
    return true;
}

} // namespace

bool SendNetMessage(const std::string& recipient, const std::string& text) {
    auto& state = State();
    std::lock_guard lock(state.Lock);
    if (!SetUp(state))
        return false;
    if (recipient.empty() || text.empty())
        return false;
    // Stamped by the engine's clock, the one its tick is decided by.
    return state.Messenger->Send(recipient, text, CurrentTime());
}

void ResetNetMessenger() {
    auto& state = State();
    std::lock_guard lock(state.Lock);
    state.Messenger.reset();
}
