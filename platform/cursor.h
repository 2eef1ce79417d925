#pragma once
// The single busy (hourglass) pointer: setting it twice and clearing it once leaves it clear,
// as the old program relied on.
namespace nox {
void SetBusy(bool busy);
bool IsBusy();
} // namespace nox
