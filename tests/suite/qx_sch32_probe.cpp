// A separate process over the settings library, for the tests: each argument group is one
// call, and what a read returns is printed on its own line.
//   get SECTION KEY        print Scheduler_ReadINIString's text
//   val SECTION KEY        print Scheduler_ReadINIVal
//   set SECTION KEY TEXT   Scheduler_WriteINIString
//   setval SECTION KEY N   Scheduler_WriteINIVal
//   saveoption             print Scheduler_ReadSaveOption
//   messages | receivers   print every entry, one a line
//   programs SEPARATOR     print every program entry, one a line
// The exit status is 0 when every call succeeded, 1 otherwise, 2 for a bad command line.
#include "qx_sch32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

QXSCH32_VERSION_STAMP(3, 14);

int main(int argc, char** argv) {
    int status = 0;
    char buffer[QXSCH32_BUFFER_SIZE];
    for (int i = 1; i < argc;) {
        std::string op = argv[i];
        auto need = [&](int n) { return i + n < argc; };
        if (op == "get" && need(2)) {
            Scheduler_ReadINIString(argv[i + 1], argv[i + 2], buffer);
            std::printf("%s\n", buffer);
            i += 3;
        } else if (op == "val" && need(2)) {
            std::printf("%u\n",
                        static_cast<unsigned>(Scheduler_ReadINIVal(argv[i + 1], argv[i + 2])));
            i += 3;
        } else if (op == "set" && need(3)) {
            if (!Scheduler_WriteINIString(argv[i + 1], argv[i + 2], argv[i + 3]))
                status = 1;
            i += 4;
        } else if (op == "setval" && need(3)) {
            if (!Scheduler_WriteINIVal(argv[i + 1], argv[i + 2], std::atoi(argv[i + 3])))
                status = 1;
            i += 4;
        } else if (op == "saveoption") {
            std::printf("%d\n", Scheduler_ReadSaveOption());
            i += 1;
        } else if (op == "messages" || op == "receivers") {
            auto read = op == "messages" ? Scheduler_ReadINIMessageListBox
                                         : Scheduler_ReadINIReceiverListBox;
            for (int n = 1; read(n, buffer); ++n)
                std::printf("%s\n", buffer);
            i += 1;
        } else if (op == "programs" && need(1)) {
            for (int n = 1; Scheduler_ReadINIProgramListBox(n, argv[i + 1], buffer); ++n)
                std::printf("%s\n", buffer);
            i += 2;
        } else {
            std::fprintf(stderr, "qx_sch32_probe: bad command at '%s'\n", argv[i]);
            return 2;
        }
    }
    return status;
}
