#pragma once
// The largest picture the program decodes, in pixels each way: a picture from another user and a
// bitmap file from the local disk alike. A run-length bitmap of a few bytes can claim any size, so
// the limit is checked on the header, before anything is allocated for the pixels.
namespace nox {

inline constexpr int MaxPictureDimension = 4096;

} // namespace nox
