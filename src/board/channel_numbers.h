// The channel each of the run's files is open on, all in one table, so no two
// steps can pick the same number for different files and a put-back knows
// which channels belong to the area in progress.
#pragma once

namespace listomat::channel {

constexpr int kConfiguration = 1;  // read
constexpr int kAreaFile = 2;       // SFFAREA.DAT, record access, open for the run
constexpr int kListing = 3;        // the new SFFILES.BBS (written); read back for the master list
constexpr int kBackup = 4;         // FILE_LST.OLD, read
constexpr int kChunk1 = 5;         // the first chunk of a large listing
constexpr int kChunk2 = 6;         // the second chunk
constexpr int kProgress = 8;       // LISTOMAT.RUN, the in-progress record
constexpr int kCdromListing = 9;   // a CD-ROM area's ready-made listing, read
constexpr int kMaster = 10;        // the master list, written for the whole run
constexpr int kMasterHeader = 11;  // the master header file, read
constexpr int kUpload = 12;        // a listing that arrived during the sort, read
constexpr int kWhole = 13;         // a file read whole for what it holds
constexpr int kNewFiles = 14;      // the list of the entries new since the last night, written

// The channels that belong to an area between its move and its finish.
constexpr int kAreaChannels[] = {kListing, kBackup, kChunk1, kChunk2, kUpload, kWhole};

}  // namespace listomat::channel
