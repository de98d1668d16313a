#pragma once

// Heap memory the program frees is overwritten at once, so that text a locked notebook let go
// (records, transcripts, names in widgets, decoded buffers) is not left readable in the process
// for a core dump or a debugger. glibc overwrites a freed block when `M_PERTURB` is set, except
// the blocks its per-thread cache keeps for reuse; that cache can only be turned off before the
// process starts (a tunable read at start), so the program starts itself once more with it off.

namespace rizi::freed_memory {

// The byte freed blocks are filled with (new blocks get its complement).
inline constexpr int kFillByte = 0x5a;

// Called first in `main`, before any thread or library starts: when the per-thread cache is
// still on, the program is started again in place (same process, same arguments) with it off;
// then every freed block is overwritten. Where that cannot be done (the exec fails, glibc
// refuses the tunable) the program goes on with what could be set.
void overwriteOnFree(char** argv);

// Zeroes the calling thread's vector registers. Copies and string routines move text through
// them, and a thread that then sleeps keeps the last bytes it moved (up to about 2 KB with
// AVX-512); a thread it starts inherits them. A core dump holds every thread's registers, so the
// program's own threads call this before they wait for work.
void clearVectorRegisters();

}  // namespace rizi::freed_memory
