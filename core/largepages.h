#pragma once
// The program's heap in memory the kernel may back with 2 MB pages. The first write to a 4 KB page of
// fresh memory costs a page fault: on a virtual machine some ten microseconds, and a job that builds
// an index of 200,000 records or keeps the texts of its tables writes thousands of such pages, a tenth
// of its time. A 2 MB page is faulted in once, for a few hundred microseconds.

namespace vexilo::core {

// Grows the heap in steps of 128 MB of address space (taken from the system only as it is written),
// keeps up to 256 MB of what it frees for later allocations, serves allocations up to 32 MB and those
// of every thread from it, and advises the kernel to back its first 158 MB with large pages. To be
// called first thing in a program's main, before any thread starts; a second call does nothing. Where
// the kernel has no large page free, or gives none to advised memory, the heap works as before.
void preferLargePages();

}  // namespace vexilo::core
