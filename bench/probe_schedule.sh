# Sourced by the latency scripts. probe_schedule DIR EVENTS FIRST writes DIR/qx_sched.sdf:
# the probe, which appends its own start time (`date +%s.%N`, through `sh -c` as cron starts
# its jobs) to DIR/probe.txt every minute from FIRST ("%d-%m-%Y %H:%M") on, and EVENTS - 1
# fillers that are never due in a run. The run log goes to DIR. The probe appends to a file of
# its own because the engine keeps a job's output in its run history, not on its own output.
probe_schedule() {
    probe_dir=$1
    probe_events=$2
    probe_first=$3
    probe_far=$(date -d "+30 days" '+%d-%m-%Y %H:%M')
    mkdir -p "$probe_dir"
    {
        printf '[SchedulerSetup]\nLogFile=%s/qx_sched.log\nFileStatus=CHANGES_MADE\n\n' "$probe_dir"
        printf '[Event:Probe]\nStartTime=%s\nEndTime= \nWeekendDisable=FALSE\nEnabled=TRUE\n' "$probe_first"
        printf 'PeriodUnits=MINUTE\nPeriodValue=1\nEventType=SPAWN\nCmdLine=sh\n'
        printf 'CmdParams=-c "date +%%s.%%N >> %s/probe.txt"\n' "$probe_dir"
        printf 'WindowType=HIDDEN\nLogAction=NEVER\n\n'
        probe_i=1
        while [ $probe_i -lt "$probe_events" ]; do
            printf '[Event:Filler %d]\nDescription=Never due in this run\nStartTime=%s\n' $probe_i "$probe_far"
            printf 'EndTime= \nWeekendDisable=FALSE\nEnabled=TRUE\nPeriodUnits=DAY\nPeriodValue=1\n'
            printf 'EventType=SPAWN\nCmdLine=true\nCmdParams=/scan %%HOST\nWindowType=NORMAL\n'
            printf 'TargetMachine=LOCAL\nUserToNotify= \nLogAction=ALWAYS\n\n'
            probe_i=$((probe_i + 1))
        done
    } > "$probe_dir/qx_sched.sdf"
    chmod 0644 "$probe_dir/qx_sched.sdf"
}
