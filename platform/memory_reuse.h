#pragma once

// Keeps memory that the process frees for its own next use instead of handing it back to
// the system at once.
//
// The engine and the editor build a parsed copy of the schedule file (for 1000 events some
// hundreds of KiB in a few large blocks: the text read, the serialised text written, the
// model's arena) and drop it again after every look, load and save. By default the C
// library serves blocks of that size from fresh mappings and gives them back when they are
// freed, or trims them off the top of its heap, so the next copy takes them again with a
// page fault per 4 KiB: about 200 faults a save, nearly a third of a 1000-event save's
// work. Kept, they are reused without one.
//
// Blocks below 1 MiB come from the heap, and up to 2 MiB freed at its top stay there: enough
// for the copies of a schedule of 1000 events. Larger blocks (a program file read whole to
// check its stamp) are still mapped on their own and returned when freed, so a long-running
// engine keeps little more than it holds (measured with 1000 events: 8.7 MiB resident after
// its load instead of 7.9). Called once, at the start of a program's main.
void ReuseFreedMemory();
