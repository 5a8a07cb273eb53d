#pragma once

// The suite's settings library: the editor's settings by section and key, its pick lists of
// programs, messages and receivers, the save option, and a few facts about the platform and
// the editor's own files. Linked by the editor (libqx_sch32.so).
//
// Where the settings live: the user's registry hive (see platform/registry_store.h), key
//   HKEY_CURRENT_USER\Software\Velmont\Quorvex Scheduler
// The section "WindowDefaults" is its sub-key of that name; every other section's keys are
// values of the main key named "<section>\<key>"; the lists are values of the main key named
// "MessageList\<n>", "ReceiverList\<n>" and "ProgramList\<n>\Description", "...\Command",
// "...\Directory" (n from 1). Nothing else is kept anywhere, so deleting the WindowDefaults
// sub-key and then the main key removes every setting. The save option is the key
// "SaveOption" of section "SchedulerDefaults", which the options page edits too.
//
// Every text handed back goes into a caller's buffer of QXSCH32_BUFFER_SIZE bytes: at most
// QXSCH32_BUFFER_SIZE - 1 characters and a NUL, longer texts cut. Null pointers are refused
// (result 0) and never written through.

#ifdef __cplusplus
extern "C" {
#endif

#define QXSCH32_EXPORT __attribute__((visibility("default")))
#define QXSCH32_BUFFER_SIZE 260

// What Scheduler_ReadINIVal returns for a key that is not there.
#define QXSCH32_VALUE_MISSING 0xFFFFu

// Codes of GetWindowsPlatform. The editor treats 2 as the platform without network messages
// (two event types only) whose dialogs keep the system colours, and 3 or 4 as a platform
// with a system event log.
#define QXSCH32_PLATFORM_UNKNOWN 0
#define QXSCH32_PLATFORM_DESKTOP 1     /* a platform without services, messages or event log */
#define QXSCH32_PLATFORM_NO_MESSAGES 2 /* services, but no network messages or event log */
#define QXSCH32_PLATFORM_SERVER_OLD 3  /* services, network messages and a system event log */
#define QXSCH32_PLATFORM_SERVER 4      /* the same; what this system is on Linux */

// Non-zero when `section` has at least one key (for "WindowDefaults": when its sub-key
// exists). The caller uses its built-in defaults otherwise.
QXSCH32_EXPORT int Scheduler_SectionPresent(const char* section);

// Copies the value of `key` in `section` into `buffer`: a string as stored, a number as its
// signed decimal text, and the empty text when the key is missing. Non-zero when found.
QXSCH32_EXPORT int Scheduler_ReadINIString(const char* section, const char* key, char* buffer);

// The value of `key` in `section` as an unsigned 16-bit number: a number's low 16 bits; a
// text reads as "true"/"false" in any case (1/0), else as the decimal number it begins with
// (blanks and a sign allowed; low 16 bits; 0 without digits). QXSCH32_VALUE_MISSING when the
// key is not there.
QXSCH32_EXPORT unsigned short Scheduler_ReadINIVal(const char* section, const char* key);

// Store `text` (any bytes, line breaks included) or the number `value` as `key` of
// `section`, creating the store as needed. Non-zero on success; 0 when the store cannot be
// written or a name is empty or the section name holds '\'.
QXSCH32_EXPORT int Scheduler_WriteINIString(const char* section, const char* key, const char* text);
QXSCH32_EXPORT int Scheduler_WriteINIVal(const char* section, const char* key, int value);

// Non-zero when the settings store (the main key) exists.
QXSCH32_EXPORT int Scheduler_INIPresent(void);

// The save option: 0 save each change at once, 1 only on Save, 2 ask each time. Missing, or
// above 2, reads as 2. The write stores the number given; non-zero on success.
QXSCH32_EXPORT int Scheduler_ReadSaveOption(void);
QXSCH32_EXPORT int Scheduler_WriteSaveOption(int option);

// The lists, 1-based. A read copies entry `index` into `buffer` and returns non-zero while the
// entry exists; callers read 1, 2, ... until 0. A program entry reads as its description,
// `separator`, its command, `separator` and its start directory. A write replaces entry
// `index`, or appends when `index` lies past the end (it is then stored as the entry after
// the last, so no gap can hide it from the reads); an index below 1 fails.
QXSCH32_EXPORT int Scheduler_ReadINIMessageListBox(int index, char* buffer);
QXSCH32_EXPORT int Scheduler_ReadINIReceiverListBox(int index, char* buffer);
QXSCH32_EXPORT int Scheduler_ReadINIProgramListBox(int index, const char* separator, char* buffer);
QXSCH32_EXPORT int Scheduler_WriteINIMessageListBox(int index, const char* text);
QXSCH32_EXPORT int Scheduler_WriteINIReceiverListBox(int index, const char* text);
QXSCH32_EXPORT int Scheduler_WriteINIProgramListBox(int index, const char* description,
                                                    const char* command, const char* directory);

// Empty a list. Non-zero on success (an empty or missing list included).
QXSCH32_EXPORT int Scheduler_WipeINIMessageListBox(void);
QXSCH32_EXPORT int Scheduler_WipeINIProgramListBox(void);

// 1 when `path` names an existing file that is not a directory, else 0.
QXSCH32_EXPORT int Scheduler_DoesFileExist(const char* path);
// Non-zero when `path` names an existing directory.
QXSCH32_EXPORT int Scheduler_DoesDirExist(const char* path);

// The platform code (QXSCH32_PLATFORM_*): QXSCH32_PLATFORM_SERVER here, since the system has
// services (systemd), network messages (terminal delivery) and a system log (syslog). The
// environment variable QX_WINDOWS_PLATFORM (a digit 0 to 4) overrides it, so the editor's
// branches for the other platforms can be tried.
QXSCH32_EXPORT int GetWindowsPlatform(void);

// The version of the program or library file at `path` as major and minor number. A file
// built by this suite may carry a stamp (QXSCH32_VERSION_STAMP below); its numbers are used.
// An unstamped file gets the suite version this library was built with. Non-zero when the
// file could be read; otherwise both numbers are 0.
QXSCH32_EXPORT int GetVersionMagic(const char* path, unsigned short* major, unsigned short* minor);

// The integrity check of the suite's program and library files: non-zero when `path` is a
// readable regular file that is a whole, well-formed ELF object of this machine (executable
// or shared object, of this word size and byte order) whose program and section headers and
// every segment and section they describe lie within the file, and whose bytes can all be
// read. A truncated, overwritten, foreign or unreadable file fails.
QXSCH32_EXPORT int Scheduler_CheckFileIntegrity(const char* path);

// Places the version stamp that GetVersionMagic reads in the program or library that
// expands it (once, at file scope), e.g. QXSCH32_VERSION_STAMP(1, 7); the arguments may be
// macros that expand to the numbers.
#define QXSCH32_TEXT_(x) #x
#define QXSCH32_TEXT(x) QXSCH32_TEXT_(x)
#define QXSCH32_VERSION_STAMP(major, minor)                                                        \
    __attribute__((used)) static const char qxsch32_version_stamp[] =                              \
        "QXVERSION=" QXSCH32_TEXT(major) "." QXSCH32_TEXT(minor)

#ifdef __cplusplus
}
#endif
