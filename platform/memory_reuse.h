#pragma once

// Keeps memory that the process frees for its own next use, and hands it back to the system
// when the process chooses to.
//
// The engine and the editor build a parsed copy of the schedule file (for 1000 events some
// hundreds of KiB in a few large blocks: the text read, the serialised text written, the
// model's arena) and drop it again after every look, load and save. By default the C
// library serves the larger of these blocks from mappings of their own, or trims them off
// the top of its heap once they are freed, so the next copy takes them again with a page
// fault per 4 KiB: about 200 faults a save of 1000 events, nearly a third of its work.

// From now on blocks up to 32 MiB come from the heap and freed memory stays with the
// process, to be reused without a fault. Called once, at the start of a program's main.
void ReuseFreedMemory();

// Hands the memory freed so far back to the system. For a long-running program after a
// burst of work (the engine after each pass), so that it keeps no more than it holds.
void ReturnFreedMemory();
