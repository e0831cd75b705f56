// The channel each of the run's files is open on, all in one table, so no two
// steps can pick the same number for different files and a put-back knows
// which channels belong to the area in progress.
#pragma once

namespace listomat::channel {

constexpr int kConfiguration = 1;  // read
constexpr int kAreaFile = 2;       // SFFAREA.DAT, record access, open for the run
constexpr int kListing = 3;        // the new SFFILES.BBS (written under its hidden name)
constexpr int kBackup = 4;         // the listing sorted, read where it lies
constexpr int kChunk1 = 5;         // the first chunk of a large listing
constexpr int kChunk2 = 6;         // the second chunk
constexpr int kProgress = 8;       // LISTOMAT.RUN, the in-progress record
constexpr int kCdromListing = 9;   // a CD-ROM area's ready-made listing, read
constexpr int kMaster = 10;        // the master list, written for the whole run
constexpr int kMasterHeader = 11;  // the master header file, read
constexpr int kEntries = 12;       // a listing's bytes read for their entries
constexpr int kWhole = 13;         // a file read whole for what it holds

// The channels that belong to an area from its sorting to its finish.
constexpr int kAreaChannels[] = {kListing, kBackup, kChunk1, kChunk2, kEntries, kWhole};

}  // namespace listomat::channel
