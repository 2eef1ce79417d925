#pragma once
// Polling waits: let the event loop run (so socket events and other windows' handlers run inside
// the wait) until a condition holds or a deadline passes. The deadline uses the monotonic clock;
// the loop sleeps in the event dispatcher between checks instead of spinning.
#include <functional>

namespace nox {

// Runs the event loop until done() is true or seconds have passed; true when done() held.
// Gives up at once (false) when the program is shutting down.
bool WaitUntil(const std::function<bool()> &done, double seconds);

// Lets the event loop run for the given time (a plain time-out); ends early on shut-down.
void Pause(double seconds);

// Lets the event loop handle what is pending now, without waiting (the old "yield once").
void YieldOnce();

// Set once the program has begun to shut down: every wait then returns at once.
void SetShuttingDown(bool on);
bool IsShuttingDown();

} // namespace nox
