#pragma once
// The game's rules: every change a request makes to the world model, and
// the figures the tick and the replies share.
//
// Lock order: a world's workflow lock (Workflow::Mu), then the world's own
// lock, then the player's lock. A rule takes the locks it needs itself, in
// that order, and never asks again for one it holds; its comment names the
// locks it takes and those the caller must not hold. The error texts are
// the ones the interface shows.

namespace veltra::rules {

inline constexpr const char* kNotAuthenticated = "not authenticated";
inline constexpr const char* kNoCurrentWorld = "no current world";
inline constexpr const char* kBuildingNotFound = "building not found";
inline constexpr const char* kWorldNotFound = "world not found";
inline constexpr const char* kLinkedWorldNotFound = "linked world not found";

}  // namespace veltra::rules
