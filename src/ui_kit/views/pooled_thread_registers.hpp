#pragma once

namespace rizi::ui_kit {

// Clears the vector registers of the calling thread and of the toolkit's own pooled threads
// (image scaling and conversion run there). A pooled thread sleeps between jobs holding what its
// registers last carried, and one it starts inherits the starter's, text included; a core dump
// holds them all. Returns at once; the pooled threads clear theirs as they take the jobs.
void clearPooledThreadRegisters();

}  // namespace rizi::ui_kit
