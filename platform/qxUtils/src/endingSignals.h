// The temporary files a signal that ends the process must not leave behind: a table of fixed
// size, set up before each write, that a signal handler can read without locks or memory.
#pragma once
#include <string>

namespace qx::detail {

// The signals that end a process and that it may take first: SIGTERM, SIGHUP and SIGINT.
extern const int kEndingSignals[3];

// Keeps the entry name in the folder descriptor folder (open until forgotten) for removal on an
// ending signal, with what it holds when tree: its slot, or -1 when the table is full (the entry
// is then left, as before).
int keepForSignals(int folder, const std::string& name, bool tree = false);
void forgetForSignals(int slot);

} // namespace qx::detail
