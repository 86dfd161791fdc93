#pragma once

namespace vantry {

// Where the current branch stands against the same-named branch of "origin".
struct GitSyncStatus {
    int ahead = 0;           // local commits that origin's branch lacks
    int behind = 0;          // commits of origin's branch that the local branch lacks
    bool hasRemote = false;  // the remote listing mentions "origin" somewhere
};

}  // namespace vantry
