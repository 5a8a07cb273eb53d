// The install step that writes the engine's service unit for the system's service manager,
// the same unit that "qxschnts -install" writes when the installed program is run as root:
//
//   write_service_unit <installed program path> <unit directory>
//
// It writes <unit directory>/ZandrelScheduler.service.

#include "event_log_source.h"
#include "scheduler_service.h"
#include "service_units.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 || argv[1][0] != '/') {
        std::fprintf(stderr, "usage: %s <absolute program path> <unit directory>\n", argv[0]);
        return 2;
    }
    CEventLogSource eventLog("Quorvex", 2);
    const CSchedulerService service(eventLog);
    const std::string text = ServiceUnitText(service.Installer().UnitDescription(argv[1], false));
    const std::string path = std::string(argv[2]) + "/" + service.ServiceName + ".service";
    if (text.empty()) {
        std::fprintf(stderr, "%s: no unit can start the program %s\n", argv[0], argv[1]);
        return 1;
    }
    if (const int error = WriteServiceUnitFile(path, text); error != 0) {
        std::fprintf(stderr, "%s: cannot write %s: error %d\n", argv[0], path.c_str(), error);
        return 1;
    }
    return 0;
}
