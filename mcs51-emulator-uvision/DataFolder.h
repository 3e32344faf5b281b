// The RQ emulator driver's data folder: the C51\BIN folder beside the host program's folder,
// where RQ.MDB, RQ.FMD and TARQKEIL.DSK live.
#pragma once
#include <cstddef>
#include <string>

#include "platform/HostProgram.h"

namespace rq {

constexpr size_t kDataFolderLength = 255;

// The data folder of a host program's full path, with its final backslash:
// "C:\Keil\UV4\Uv4.exe" gives "C:\Keil\C51\BIN\". Empty when the path has no folder above the
// program's own or the result would be longer than 255 characters.
std::string DataFolderOf(const std::string& programPath);

// The data folder of the host program the seam names.
std::string FindDataFolder(platform::HostProgram& host);

}  // namespace rq
