// Writes record-format .FLX algorithm files for the tests from a short text description, one
// directive a line ('#' starts a comment; numbers are decimal or 0x hexadecimal, may be negative):
//
//   description TEXT        header text (the rest of the line, at most 128 bytes)
//   type N | base N | size N | erased N
//   start-code N | erase-code N | program-code N | finish-code N
//                           header fields
//   sectors S,A S,A ...     the sector table from its first pair (the pairs not given are 0);
//                           a later line replaces the whole table
//   segment KIND ADDRESS DATA
//                           a load segment (record 0xB9) with DATA one of:
//       header FROM COUNT   COUNT bytes of the 1186-byte header from offset FROM
//       descriptor          the loader's descriptor: the words 0x4C46, the start, erase, program
//                           and finish codes, 0, 0, 0
//       pattern COUNT       COUNT bytes of a fixed pattern
//       bytes B B ...       the bytes given (none: an empty segment)
//   record TYPE B B ...     a record of any type with the body bytes given
//   raw B B ...             bytes written as they are, outside any record
//   checksum +N | -N        the checksum byte of the record before is off by N
//   repeat N LINE           LINE, N times
//   cut N                   the file loses its last N bytes
//
// Header fields are taken when the file is written, so a line may change a field that earlier
// segments carry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace flxwriter {

// The file the description gives. False with a message naming the line when it is malformed.
bool BuildFlx(const std::string& description, std::vector<uint8_t>& file, std::string& error);

}  // namespace flxwriter
