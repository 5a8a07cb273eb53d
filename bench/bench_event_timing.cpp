// Cost of the timing operations the engine runs for every event: CatchUp from far in the
// past (once per event after each reload; must not grow with the number of periods
// missed) and the per-minute IsDue and Advance. The zone is the environment's (scripts/bench.sh
// runs it with TZ unset and with a zone named).

#include "calendar.h"
#include "clock.h"
#include "local_time.h"
#include "schedule_event.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

namespace {

TimeValue Local(int year, int month, int day, int hour, int minute) {
    return ResolveLocalTime(CLocalFields{year, month, day, hour, minute, 0}).value_or(0);
}

CScheduleEvent Event(PeriodUnit unit, std::uint32_t value, TimeValue start) {
    CScheduleEvent event;
    event.SetPeriodUnits(static_cast<std::int32_t>(unit));
    event.SetPeriodValue(value);
    event.StartTime = start;
    event.NextTime = start;
    return event;
}

// CatchUp over 67 years, by unit (argument: the unit's number), period 1.
void BM_CatchUpFrom1970(benchmark::State& state) {
    const auto unit = static_cast<PeriodUnit>(state.range(0));
    const CScheduleEvent start = Event(unit, 1, Local(1970, 1, 31, 2, 30));
    CFixedClock clock(Local(2037, 10, 25, 2, 30));
    for (auto _ : state) {
        CScheduleEvent event = start;
        event.CatchUp();
        benchmark::DoNotOptimize(event.NextTime);
    }
}
BENCHMARK(BM_CatchUpFrom1970)->DenseRange(1, 6);

// One engine minute for a daily event: IsDue, and Advance when due.
void BM_DueAndAdvanceDaily(benchmark::State& state) {
    CScheduleEvent event = Event(PeriodUnit::Day, 1, Local(1996, 3, 1, 2, 30));
    CFixedClock clock(Local(2037, 1, 1, 0, 0));
    for (auto _ : state) {
        if (event.IsDue())
            event.Advance();
        else
            event.NextTime = event.StartTime;
        benchmark::DoNotOptimize(event.NextTime);
    }
}
BENCHMARK(BM_DueAndAdvanceDaily);

} // namespace

BENCHMARK_MAIN();
