// The two menu commands of snap_chainages on the point database.
#pragma once

// "Run Snap": moves the chainage of every point of the current road that
// lies in the band of a snap chainage onto that snap chainage.
void runChainageSnap();

// "Change RD of points not in BW": asks for a road and moves to it every
// point of the current road whose chainage lies in no band.
void reassignRoadOutsideBand();
