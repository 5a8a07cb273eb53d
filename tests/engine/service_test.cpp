// The service shell in-process: its status record through the control requests, the pause
// gate that holds the worker, and a stop that comes while the service is still starting.

#include "datagram_sink.h"
#include "service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// A service whose worker counts the ticks it handles, each after the pause gate, until its
// stop event is set; Init can be held back to keep the service starting.
class CCountingService : public CService {
public:
    CCountingService() : CService("TestService") {}

    bool Init() override {
        std::unique_lock<std::mutex> lock(InitLock);
        InitEntered = true;
        InitChanged.notify_all();
        InitChanged.wait(lock, [this] { return InitReleased; });
        return true;
    }
    void Exit() override {}
    int Run() override {
        CAutoResetEvent* events[] = {&Stop, &Tick};
        while (WaitForAnyEvent(events, 2) == 1) {
            WaitWhilePaused();
            // A tick that came while the worker was held is the same pending tick.
            Tick.TryConsume();
            ++Ticks;
            Handled.Set();
        }
        return 7;
    }
    void OnStop() override { Stop.Set(); }

    void ReleaseInit() {
        std::lock_guard<std::mutex> guard(InitLock);
        InitReleased = true;
        InitChanged.notify_all();
    }
    void WaitUntilInitEntered() {
        std::unique_lock<std::mutex> lock(InitLock);
        InitChanged.wait(lock, [this] { return InitEntered; });
    }

    CAutoResetEvent Stop;
    CAutoResetEvent Tick;
    CAutoResetEvent Handled;
    std::atomic<int> Ticks{0};

private:
    std::mutex InitLock;
    std::condition_variable InitChanged;
    bool InitEntered = false;
    bool InitReleased = false;
};

// The manager's notification socket, bound for one test and named in $NOTIFY_SOCKET.
class CManagerSocket : public qx_test::CDatagramSink {
public:
    CManagerSocket() : CDatagramSink("/tmp/qx_service_test_" + std::to_string(getpid())) {
        setenv("NOTIFY_SOCKET", Path.c_str(), 1);
    }
    ~CManagerSocket() { unsetenv("NOTIFY_SOCKET"); }
};

} // namespace

TEST(ServiceStatusMessage, NamesTheStateAndCarriesTheManagersFlags) {
    const struct {
        ServiceState State;
        std::uint32_t CheckPoint;
        std::uint32_t WaitHint;
        const char* Expected;
    } kCases[] = {
        {ServiceState::StartPending, 1, 1000,
         "STATUS=Start pending (check point 1)\nEXTEND_TIMEOUT_USEC=1000000"},
        {ServiceState::Running, 2, 1000, "READY=1\nSTATUS=Running (check point 2)"},
        {ServiceState::Paused, 1, 1000, "STATUS=Paused (check point 1)"},
        {ServiceState::StopPending, 2, 30000,
         "STOPPING=1\nSTATUS=Stop pending (check point 2)\nEXTEND_TIMEOUT_USEC=30000000"},
        {ServiceState::Stopped, 1, 1000, "STATUS=Stopped (check point 1)"},
    };
    for (const auto& c : kCases) {
        CServiceStatus status;
        status.CurrentState = c.State;
        status.CheckPoint = c.CheckPoint;
        status.WaitHint = c.WaitHint;
        EXPECT_EQ(ServiceStatusMessage(status), c.Expected);
    }
}

TEST(Service, PauseHoldsTheWorkerAtItsGateAndContinueReleasesThePendingTick) {
    CManagerSocket sink;
    CCountingService service;
    service.ServiceMode = true;
    service.ReleaseInit();
    std::thread serviceThread([&] { service.ServiceMain(); });
    EXPECT_EQ(sink.Next(), "STATUS=Start pending (check point 1)\nEXTEND_TIMEOUT_USEC=1000000");
    EXPECT_EQ(sink.Next(), "READY=1\nSTATUS=Running (check point 1)");

    service.Tick.Set();
    ASSERT_TRUE(service.Handled.Wait(10000));
    EXPECT_EQ(service.Ticks, 1);

    service.OnControl(ServiceControl::Pause);
    EXPECT_EQ(sink.Next(), "STATUS=Paused (check point 1)");
    EXPECT_TRUE(service.IsPaused());
    service.Tick.Set();
    service.Tick.Set(); // two ticks while paused are one pending tick
    EXPECT_FALSE(service.Handled.Wait(200)) << "the paused worker handled a tick";
    EXPECT_EQ(service.Ticks, 1);

    service.OnControl(ServiceControl::Interrogate);
    EXPECT_EQ(sink.Next(), "STATUS=Paused (check point 2)");

    // Stop while paused: continue first (the pending tick is handled), then stop.
    service.OnControl(ServiceControl::Stop);
    EXPECT_EQ(sink.Next(), "READY=1\nSTATUS=Running (check point 1)");
    EXPECT_EQ(sink.Next(),
              "STOPPING=1\nSTATUS=Stop pending (check point 1)\nEXTEND_TIMEOUT_USEC=1000000");
    serviceThread.join();
    EXPECT_EQ(service.Ticks, 2);
    EXPECT_EQ(service.WorkerExitCode, 7);
    EXPECT_FALSE(service.IsPaused());
}

TEST(Service, AStopWhileStartingIsActedOnOnceTheWorkerRuns) {
    CManagerSocket sink;
    CCountingService service;
    service.ServiceMode = true;
    std::thread serviceThread([&] { service.ServiceMain(); });
    EXPECT_EQ(sink.Next(), "STATUS=Start pending (check point 1)\nEXTEND_TIMEOUT_USEC=1000000");
    service.WaitUntilInitEntered();
    service.OnControl(ServiceControl::Pause); // not running: only reported again
    EXPECT_EQ(sink.Next(), "STATUS=Start pending (check point 2)\nEXTEND_TIMEOUT_USEC=1000000");
    service.OnControl(ServiceControl::Stop);
    service.ReleaseInit();
    EXPECT_EQ(sink.Next(),
              "STOPPING=1\nSTATUS=Stop pending (check point 1)\nEXTEND_TIMEOUT_USEC=1000000");
    serviceThread.join();
    EXPECT_EQ(service.WorkerExitCode, 7);
    EXPECT_EQ(service.CurrentStatus().CurrentState, ServiceState::StopPending);
    EXPECT_FALSE(service.IsPaused());
}

TEST(Service, OutsideServiceModeNothingIsReported) {
    CCountingService service;
    service.SetStatus(ServiceState::Running, 1000);
    service.OnControl(ServiceControl::Interrogate);
    const CServiceStatus status = service.CurrentStatus();
    EXPECT_EQ(status.CurrentState, ServiceState::Stopped);
    EXPECT_EQ(status.CheckPoint, 1u);
    EXPECT_EQ(status.ServiceType, 0x110u);
}
